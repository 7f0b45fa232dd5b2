/*
 * Feeds hand-made packets to CHandlerWnd and checks what it makes of them: batch text, data
 * response text, adhesion bytes, progress and the handshake flag. Packets usually go into a
 * DATPacketList first, and OnDATPacketArrival then works through the queue in one pass. It answers
 * 0 while a response is unfinished, 1 when a batch or adhesion response is complete and
 * kResultPacketsLost when one has failed. Table-driven cases make a handler of their own; other
 * tests use the fixture's, whose flag and progress observer live outside it. The last tests cover
 * GetChildText and the word list of the fuzz dictionaries.
 */
#include "lib/transport/packet_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "lib/common/result_codes.h"
#include "lib/transport/data_responses.h"
#include "lib/transport/download_progress.h"
#include "fuzz/document_words.h"
#include "lib/transport/vocabulary.h"
#include "test_gauge.h"

namespace {

using ombrix::CHandlerWnd;
using ombrix::DATPacket;
using ombrix::DATPacketList;
using ombrix::testing::MakePacket;

// The length byte normally follows the text. A length of 0 or more overrides it, so that a case
// can claim more or less than the payload holds, such as 200 with 60 characters; the default is -1
// because 0 is a length under test.
DATPacket Chunk(uint16_t number, const std::string& text, int length = -1) {
    return MakePacket(ombrix::KR41_BatchDataResp,
                      static_cast<uint8_t>(length < 0 ? text.size() : length), number, text);
}

// Keeps what the handler last told of the response's progress.
class ProgressRecord final : public ombrix::DownloadObserver {
public:
    void OnProgress(const ombrix::DownloadProgress& progress) override {
        last = progress;
        ++calls;
    }
    ombrix::DownloadProgress last;
    int calls = 0;
};

// The order of the members matters: handler_ refers to handshake_ and progress_ and points at
// queue_, so they are declared before it and destroyed after it.
class Handler : public ::testing::Test {
protected:
    void SetUp() override {
        // Registers the types from 0 to kRoutableTypes - 1 for one receiver. The receiver is known
        // by the address of receiver_; its value plays no part in these tests.
        for (unsigned t = 0; t < ombrix::kRoutableTypes; ++t) {
            queue_.RegisterDATNotification(static_cast<uint8_t>(t), &receiver_);
        }
        handler_.m_pPacketList = &queue_;
    }
    // Queues the whole vector before the handler runs once, so its packets count as one pass.
    // Packets given in two calls make two passes, which matters where the result depends on what
    // has arrived together.
    int Pass(const std::vector<DATPacket>& packets) {
        for (const DATPacket& p : packets) queue_.InsertPacket(p);
        return handler_.OnDATPacketArrival();
    }
    const char receiver_ = 0;
    DATPacketList queue_;
    std::atomic<bool> handshake_{false};
    ProgressRecord progress_;
    CHandlerWnd handler_{handshake_, progress_};
};

// Calls AppendPacketToBuffer directly, without a queue. A chunk with the expected number is added
// and moves that number on; an older one is ignored with result 0. With 5 expected, 7 is a gap:
// the result is kResultPacketsLost, or 0 with the handshake, and either way the text is dropped
// and 5 stays expected.
TEST_F(Handler, AppendPacketToBufferSequenceRules) {
    struct Case {
        const char* name;
        uint16_t expected;
        DATPacket packet;
        bool handshake;
        int result;
        std::string text;     // added
        uint16_t next;        // expected afterwards
        bool loss;            // a gap: traced as a packet loss
    };
    // The numbers wrap in one direction only: 0 follows 65535, but with 0 expected, 65535 is a gap
    // and not the chunk before. The number moves on even if no text is added, as from 3 to 4 for a
    // chunk of length 0.
    const Case cases[] = {
        {"the expected chunk", 0, Chunk(0, "abc"), false, 0, "abc", 1, false},
        {"65535 wraps to 0", 65535, Chunk(65535, "z"), false, 0, "z", 0, false},
        {"with 0 expected, 65535 is a gap", 0, Chunk(65535, "z"), false, ombrix::kResultPacketsLost, "", 0, true},
        {"... and dropped with the handshake", 0, Chunk(65535, "z"), true, 0, "", 0, true},
        {"the last chunk again", 5, Chunk(4, "x"), false, 0, "", 5, false},
        {"an older chunk", 5, Chunk(2, "x"), false, 0, "", 5, false},
        {"a gap", 5, Chunk(7, "x"), false, ombrix::kResultPacketsLost, "", 5, true},
        {"a gap with the handshake", 5, Chunk(7, "x"), true, 0, "", 5, true},
        {"a first chunk numbered 5", 0, Chunk(5, "x"), false, ombrix::kResultPacketsLost, "", 0, true},
        {"length 0 advances and adds nothing", 3, Chunk(3, "abc", 0), false, 0, "", 4, false},
        {"a NUL ends the text", 0, Chunk(0, std::string("ab\0cd", 5)), false, 0, "ab", 1, false},
        {"a length beyond 60 takes the 60 payload bytes", 0, Chunk(0, std::string(60, 'q'), 200),
         false, 0, std::string(60, 'q'), 1, false},
        {"other types are ignored", 0, MakePacket(ombrix::KR41_BatchDataRespEnd, 3, 0, "abc"), false, 0,
         "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHandlerWnd handler;
        handler.m_bHidHandshakeSupport = c.handshake;
        // Starting from "<" shows that a chunk is appended to the text already there, and that a
        // refused chunk leaves that text alone.
        handler.m_strBatch = "<";
        handler.m_nNextBatchDownloadReqPacket = c.expected;
        EXPECT_EQ(handler.AppendPacketToBuffer(c.packet), c.result);
        EXPECT_EQ(handler.m_strBatch, "<" + c.text);
        EXPECT_EQ(handler.m_nNextBatchDownloadReqPacket, c.next);
    }
}

// A pass takes the packets by type, lowest type first, and within a type in order of arrival. An
// end packet queued ahead of a chunk therefore still closes the complete text.
TEST_F(Handler, PassesHandleTypesInAscendingOrderEachPacketOnce) {
    const auto start = MakePacket(ombrix::KR41_BatchDataRespStart, 0, 0);
    const auto end = MakePacket(ombrix::KR41_BatchDataRespEnd, 0, 0);
    const auto progress = MakePacket(ombrix::KR41_Progress, 5, 0, "<p/>");
    struct Case {
        const char* name;
        std::vector<std::vector<DATPacket>> passes;
        std::vector<int> results;
        std::string text;
        size_t left;  // packets still queued
    };
    // In the gap case chunk 0 is added, chunk 2 is taken out of the queue and fails the pass, and
    // the end packet is the 1 that stays queued.
    const Case cases[] = {
        {"the last chunk and the end in one pass", {{start, Chunk(0, "ab"), Chunk(1, "cd"), end}}, {1}, "abcd", 0},
        {"an end queued first is still handled after the chunks", {{end, Chunk(0, "ab")}}, {1}, "ab", 0},
        {"an end behind another type is handled in its turn", {{Chunk(0, "ab"), progress, end}}, {1}, "ab", 0},
        {"chunks keep their order of arrival", {{Chunk(0, "a"), progress, Chunk(1, "b"), Chunk(2, "c")}}, {0}, "abc", 0},
        // Chunks before a start belong to another response (one that went to another host, or
        // was cancelled): the fresh one counts from 0 again.
        {"a start mid-response begins the response afresh",
         {{start, Chunk(0, "ab"), Chunk(1, "xy"), Chunk(2, "zz")}, {start, Chunk(0, "cd"), end}},
         {0, 1}, "cd", 0},
        {"a gap ends the pass at once; the rest stays queued",
         {{Chunk(0, "ab"), Chunk(2, "ef"), end}}, {ombrix::kResultPacketsLost}, "ab", 1},
        {"unknown types are consumed", {{MakePacket(0x10, 0, 0), MakePacket(0x4A, 0, 0)}}, {0}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own queue, because the packet that the gap case leaves behind would
        // otherwise reach the next case.
        DATPacketList queue;
        for (unsigned t = 0; t < ombrix::kRoutableTypes; ++t) {
            queue.RegisterDATNotification(static_cast<uint8_t>(t), &receiver_);
        }
        CHandlerWnd handler;
        handler.m_pPacketList = &queue;
        std::vector<int> results;
        for (const auto& pass : c.passes) {
            for (const DATPacket& p : pass) queue.InsertPacket(p);
            results.push_back(handler.OnDATPacketArrival());
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(handler.m_strBatch, c.text);
        EXPECT_EQ(queue.size_for_testing(), c.left);
    }
    // Without m_pPacketList there is nothing to work through, and the result is 0.
    CHandlerWnd without_queue;
    EXPECT_EQ(without_queue.OnDATPacketArrival(), 0);
}

// Index 0 makes the packet a header. The index stands in byte 2, where a chunk has its length;
// byte 4 is the unit size and byte 5 the last index. The bytes 0x33 and 0x66 have to come back
// unchanged in the assembled data.
DATPacket PxHeader(uint8_t unit_size, uint8_t last) {
    DATPacket p = MakePacket(ombrix::KR41_PxData, 0, 0);
    p[3] = 0x33;
    p[4] = unit_size;
    p[5] = last;
    p[6] = 0x66;
    return p;
}

// Byte 4 counts units, not bytes: with a unit size of 2, a count of 2 stands for 4 bytes of data.
// The whole payload is filled, so that taking too many bytes would show in the result.
DATPacket PxData(uint8_t index, uint8_t units, uint8_t fill) {
    DATPacket p = MakePacket(ombrix::KR41_PxData, index, 0);
    p[4] = units;
    for (size_t i = 0; i < ombrix::kPayloadSize; ++i) p[ombrix::kPayloadOffset + i] = fill;
    return p;
}

// The six header bytes, then `units` bytes of each fill in turn.
std::vector<uint8_t> PxBytes(uint8_t unit_size, uint8_t last, std::vector<std::pair<size_t, uint8_t>> data) {
    // Bytes 1 to 6 of the header packet are kept, from its type to 0x66, and the data follow
    // directly. Each n is a count of bytes, with the unit size already multiplied in.
    std::vector<uint8_t> b{0x01, 0x00, 0x33, unit_size, last, 0x66};
    for (const auto& [n, fill] : data) b.insert(b.end(), n, fill);
    return b;
}

// The tester's data is taken by index: each index once, the first header only, and put together
// in index order once the last index is in. A missing index below the last is a lost packet:
// nothing of the response is kept.
TEST_F(Handler, TheBytesReceivedAreTheResponsesOwnNotTheReports) {
    const auto start = MakePacket(ombrix::KR41_BatchDataRespStart, 0, 0);
    const auto end = MakePacket(ombrix::KR41_BatchDataRespEnd, 0, 0);
    // A repeated chunk is not taken again, and a progress report is no part of the document.
    EXPECT_EQ(Pass({start, Chunk(0, "<batch>"), Chunk(0, "<batch>"),
                    MakePacket(ombrix::KR41_Progress, 5, 0, "<p/>"), Chunk(1, "12.5"),
                    Chunk(2, "</batch>"), end}),
              1);
    // The three chunks give 7 + 4 + 8 = 19 bytes. Counting the repeated "<batch>" as well would
    // give 26.
    EXPECT_EQ(handler_.m_strBatch, "<batch>12.5</batch>");
    EXPECT_EQ(progress_.last.bytes, handler_.m_strBatch.size());
    EXPECT_FALSE(progress_.last.totals) << "\"<p/>\" gives no totals";
    // A new response starts from nothing, and its progress report is told with its bytes.
    EXPECT_EQ(Pass({start, MakePacket(ombrix::KR41_Progress, 40, 0,
                                      "<progress total_counts=\"4\" count=\"1\"/>"),
                    Chunk(0, "ab")}),
              0);
    // The start packet has reset the count: 2 is "ab" alone, not 19 + 2, and the text of the
    // progress report is not in it.
    EXPECT_EQ(progress_.last.bytes, 2u);
    ASSERT_TRUE(progress_.last.totals);
    EXPECT_EQ(progress_.last.totals->total_counts, 4u);
    EXPECT_EQ(progress_.last.totals->count, 1u);
    // A report that does not read leaves the last good one.
    Pass({MakePacket(ombrix::KR41_Progress, 20, 0, "<progress count=\"3\"/>")});
    // The 3 in the later report is not taken over.
    ASSERT_TRUE(progress_.last.totals);
    EXPECT_EQ(progress_.last.totals->count, 1u);
}

// Result 0 means that the response still waits for packets, 1 that it is complete. In the first
// case the unit size is 2, so counts of 1 and 2 give 2 and 4 bytes; with the six header bytes
// m_PxData holds 12.
TEST_F(Handler, AdhesionDataIsAssembledByIndex) {
    struct Case {
        const char* name;
        std::vector<std::vector<DATPacket>> passes;
        std::vector<int> results;
        std::vector<uint8_t> bytes;  // m_PxData after the last pass
    };
    // Completeness is judged once the packets of a pass have been taken. Index 2 may therefore
    // come before index 1 within a pass, but it is a loss if index 1 is still missing when the
    // pass ends. The bytes are empty after a loss and as long as no header has come. In the last
    // case 31 * 2 = 62 bytes are claimed, and the 60 of the payload are taken.
    const Case cases[] = {
        {"header then data up to the last index",
         {{PxHeader(2, 2)}, {PxData(1, 1, 0xA1)}, {PxData(2, 2, 0xA2)}}, {0, 0, 1},
         PxBytes(2, 2, {{2, 0xA1}, {4, 0xA2}})},
        {"data out of order before the last is put back in order",
         {{PxHeader(1, 3)}, {PxData(2, 1, 0xA2)}, {PxData(1, 1, 0xA1)}, {PxData(3, 1, 0xA3)}},
         {0, 0, 0, 1}, PxBytes(1, 3, {{1, 0xA1}, {1, 0xA2}, {1, 0xA3}})},
        {"the last overtaking the one before it in one pass",
         {{PxHeader(1, 2), PxData(2, 1, 0xB2), PxData(1, 1, 0xB1)}}, {1},
         PxBytes(1, 2, {{1, 0xB1}, {1, 0xB2}})},
        {"the last with an index below it missing: lost",
         {{PxHeader(1, 3)}, {PxData(1, 1, 0xA1)}, {PxData(3, 1, 0xA3)}}, {0, 0, ombrix::kResultPacketsLost}, {}},
        {"the last overtaking the one before it in a pass of its own: lost",
         {{PxHeader(1, 2)}, {PxData(2, 1, 0xB2)}}, {0, ombrix::kResultPacketsLost}, {}},
        {"a repeated data packet is taken once",
         {{PxHeader(1, 2)}, {PxData(1, 1, 0xA1)}, {PxData(1, 1, 0xEE), PxData(1, 1, 0xEF)},
          {PxData(2, 1, 0xA2)}},
         {0, 0, 0, 1}, PxBytes(1, 2, {{1, 0xA1}, {1, 0xA2}})},
        {"a second header is ignored",
         {{PxHeader(1, 2)}, {PxData(1, 1, 0xA1)}, {PxHeader(4, 9)}, {PxData(2, 1, 0xA2)}},
         {0, 0, 0, 1}, PxBytes(1, 2, {{1, 0xA1}, {1, 0xA2}})},
        {"data before the header waits for it", {{PxData(1, 2, 0xA1)}, {PxHeader(1, 1)}}, {0, 1},
         PxBytes(1, 1, {{2, 0xA1}})},
        {"data before any header does not end", {{PxData(1, 4, 0xA1)}}, {0}, {}},
        {"a header whose last index is 0 never ends", {{PxHeader(1, 0)}, {PxData(1, 1, 0xA1)}},
         {0, 0}, PxBytes(1, 0, {})},
        {"an index beyond the last is not part of the response",
         {{PxHeader(1, 1)}, {PxData(9, 1, 0xA9)}, {PxData(1, 1, 0xA1)}}, {0, 0, 1},
         PxBytes(1, 1, {{1, 0xA1}})},
        {"more than a packet holds gives its 60 bytes", {{PxHeader(31, 1)}, {PxData(1, 2, 0xEE)}},
         {0, 1}, PxBytes(31, 1, {{60, 0xEE}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue is the fixture's, with the types registered in SetUp, but the handler is new,
        // so that a header or data it has already taken cannot reach the next case.
        CHandlerWnd handler;
        handler.m_pPacketList = &queue_;
        std::vector<int> results;
        for (const auto& pass : c.passes) {
            for (const DATPacket& p : pass) queue_.InsertPacket(p);
            results.push_back(handler.OnDATPacketArrival());
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(handler.m_PxData, c.bytes);
    }
}

// A gauge that never ends its response cannot make the process grow without end: past
// kMaxResponseBytes of batch text, or of data response text, the response fails and its text is
// freed.
TEST_F(Handler, ResponseTextsEndAtTheirLimit) {
    const std::string full(ombrix::kPayloadSize, 'x');
    // The division rounds down, and rest is the remainder of less than 60 bytes that brings the
    // text to the limit exactly. A limit of 1000 bytes, for example, would give 16 full chunks and
    // a rest of 40.
    constexpr size_t kFullChunks = ombrix::kMaxResponseBytes / ombrix::kPayloadSize;
    const size_t rest = ombrix::kMaxResponseBytes - kFullChunks * ombrix::kPayloadSize;
    struct Case {
        const char* name;
        // Only the batch chunks use n. Data response chunks are not numbered: they are added as
        // they come.
        std::function<DATPacket(uint32_t n, const std::string& text)> chunk;
        std::function<const std::string&(const CHandlerWnd&)> text;
    };
    const Case cases[] = {
        {"batch text",
         [](uint32_t n, const std::string& text) { return Chunk(static_cast<uint16_t>(n), text); },
         [](const CHandlerWnd& h) -> const std::string& { return h.m_strBatch; }},
        {"data response text",
         [](uint32_t, const std::string& text) {
             return MakePacket(ombrix::KR41_DataResp, static_cast<uint8_t>(text.size()), 0, text);
         },
         [](const CHandlerWnd& h) -> const std::string& { return h.m_strData; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHandlerWnd handler;
        handler.m_pPacketList = &queue_;
        // Counts on without wrapping, while the batch case narrows it to 16 bits. Chunk 65536
        // would thus go out as 0, the number the handler expects after 65535.
        uint32_t n = 0;
        int result = 0;
        // Up to the limit exactly, a few thousand chunks a pass.
        while (n < kFullChunks && result == 0) {
            for (int i = 0; i < 4096 && n < kFullChunks; ++i, ++n) queue_.InsertPacket(c.chunk(n, full));
            result = handler.OnDATPacketArrival();
        }
        // The loop also stops at the first result other than 0, so this check shows that no full
        // chunk was refused.
        EXPECT_EQ(result, 0);
        const auto pass = [&](const DATPacket& p) {
            queue_.InsertPacket(p);
            return handler.OnDATPacketArrival();
        };
        // A text of exactly the limit is still accepted. The numbering has to go on from the loop,
        // because a wrong number would be a gap, which gives the same kResultPacketsLost as the
        // limit does below.
        EXPECT_EQ(pass(c.chunk(n++, full.substr(0, rest))), 0);
        EXPECT_EQ(c.text(handler).size(), ombrix::kMaxResponseBytes);
        // One byte more.
        EXPECT_EQ(pass(c.chunk(n++, "y")), ombrix::kResultPacketsLost);
        EXPECT_TRUE(c.text(handler).empty());
        // An emptied std::string may keep its storage, so the capacity is checked as well. The
        // bound of 1024 leaves room for the small buffer a string can have built in.
        EXPECT_LT(c.text(handler).capacity(), 1024u) << "the text is freed, not only emptied";
    }
}

// The text is gathered chunk by chunk, and the handshake element is looked up only at the end
// packet. A "yes" sets the flag shared with the fixture, and a later "no" leaves it set. Unlike a
// batch, a finished data response gives result 0.
TEST_F(Handler, DataResponses) {
    const auto respond = [&](const std::string& text) {
        std::vector<DATPacket> packets = ombrix::testing::DataResponse(text);
        return Pass(packets);
    };
    const auto yes_doc = "<data><krxx_hid_handshake_support>yes</krxx_hid_handshake_support></data>";
    EXPECT_EQ(respond("<data><krxx_hid_handshake_support>no</krxx_hid_handshake_support></data>"), 0);
    EXPECT_FALSE(handshake_.load());
    // Chunks without a start are added to what is there; a chunk that begins with NUL adds nothing.
    Pass({MakePacket(ombrix::KR41_DataRespStart, 0, 0), MakePacket(ombrix::KR41_DataResp, 30, 0, "<data><krxx_hid_handshake_supp"),
          MakePacket(ombrix::KR41_DataResp, 5, 0, std::string("\0junk", 5))});
    // The element's name is split between the chunks: 30 characters came before, and "ort>"
    // continues them here. The length says 60 but the text has 43 characters, and the padding
    // behind it is not added.
    Pass({MakePacket(ombrix::KR41_DataResp, 60, 0, "ort>yes</krxx_hid_handshake_support></data>")});
    EXPECT_EQ(handler_.m_strData, yes_doc);
    EXPECT_FALSE(handshake_.load()) << "not before the end packet";
    Pass({MakePacket(ombrix::KR41_DataRespEnd, 0, 0)});
    EXPECT_TRUE(handshake_.load());
    EXPECT_EQ(handler_.m_strData, yes_doc) << "kept until the next start";
    respond("<data><krxx_hid_handshake_support>no</krxx_hid_handshake_support></data>");
    EXPECT_TRUE(handshake_.load()) << "never cleared";
    // A direct call with 0 does not clear the flag either.
    ombrix::SetHidHandshakeSupport(handler_, 0);
    EXPECT_TRUE(handshake_.load());
}

// Status 0 means that the child exists and has content, 1 that it is missing or empty.
TEST(GetChildTextTest, StatusAndTrimmedText) {
    ombrix::xmldoc::Document doc;
    ASSERT_TRUE(doc.load_text(
        "<data><a> \t yes \r\n</a><empty/><nested><b>x</b></nested><c>one<b/>two</c></data>"));
    const ombrix::xmldoc::Node data = doc.root().select_single("data");
    struct Case {
        const char* name;
        int status;
        std::string text;
    };
    // In "nested" the element b counts as content, so the status is 0, but b's own text is not
    // returned. For "c" only the text before the inner element is returned, "one" and not
    // "onetwo".
    const Case cases[] = {
        {"a", 0, "yes"}, {"missing", 1, ""}, {"empty", 1, ""}, {"nested", 0, ""}, {"c", 0, "one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old text shows that the output is overwritten even when there is nothing to return.
        std::string out = "stale";
        EXPECT_EQ(ombrix::GetChildText(data, c.name, out), c.status);
        EXPECT_EQ(out, c.text);
    }
    std::string out = "stale";
    // A null node gives the same answer as a missing child.
    EXPECT_EQ(ombrix::GetChildText(ombrix::xmldoc::Node(), "a", out), 1);
    EXPECT_EQ(out, "");
}

// The fuzz dictionaries' words hold the ones the transport looks for.
TEST(VocabularyTable, Shape) {
    const auto& names = ombrix_fuzz::kDocumentWords;
    // This is an ASSERT because the fixed positions below index the table. A word added or removed
    // ahead of one of them shifts it, so the size, the positions and the number of distinct words
    // have to be changed together.
    ASSERT_EQ(names.size(), 134u);
    EXPECT_EQ(names.front(), "adjustment");
    EXPECT_EQ(names.back(), "yes");
    EXPECT_EQ(names[21], ombrix::Vocabulary::kData);
    EXPECT_EQ(names[61], ombrix::Vocabulary::kHandshakeSupport);
    EXPECT_EQ(names[62], "download");
    EXPECT_EQ(names[72], "?xml version=\"1.0\" ?");
    // The string_view keys hold no text of their own. They stay valid because names refers to the
    // table itself, which outlives the map.
    std::map<std::string_view, int> seen;
    for (const auto& n : names) {
        EXPECT_FALSE(n.empty());
        ++seen[n];
    }
    EXPECT_EQ(seen["unit"], 2) << "\"unit\" stands in it twice";
    // This is 134 entries less the second "unit". The check has to stand before the loop below,
    // where seen[used] would insert a missing word with a count of 0 and so change the size.
    EXPECT_EQ(seen.size(), 133u) << "every other name once";
    for (const char* used : {"progress", "total_counts", "count", "batch", "readings", "reading",
                             "value", "fmin", "fmax", "fmean", "fstddev", "ndft", "PA2_data",
                             "t_air", "t_surface", "t_dew", "delta_t", "relative_humidity", "no"}) {
        EXPECT_EQ(seen[used], 1) << used;
    }
}

}  // namespace
