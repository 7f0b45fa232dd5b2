#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "download_host.h"
#include "lib/download/downloads.h"
#include "lib/postprocess/post_processing.h"
#include "lib/transport/output_reports.h"
#include "platform/text.h"

namespace {

using namespace ombrix::testing;
using ombrix::DATPacket;

const std::string kHandshakeYes =
    "<?xml version=\"1.0\"?><data><krxx_hid_handshake_support>yes</krxx_hid_handshake_support></data>";

// A document long enough for several chunks; product 99 keeps post-processing out of the way.
const std::string kText = "<download><batch><batch_name>B1</batch_name><readings>"
                          "<reading><value>1.234</value></reading></readings></batch></download>";
constexpr int32_t kNoPostProcessing = 99;

std::vector<DATPacket> Chunks(const std::vector<std::pair<uint16_t, std::string>>& numbered) {
    std::vector<DATPacket> out;
    for (const auto& [n, text] : numbered) {
        out.push_back(MakePacket(ombrix::KR41_BatchDataResp, static_cast<uint8_t>(text.size()), n, text));
    }
    return out;
}

std::vector<DATPacket> Concat(std::initializer_list<std::vector<DATPacket>> parts) {
    std::vector<DATPacket> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const DATPacket kStart = MakePacket(ombrix::KR41_BatchDataRespStart, 0, 0);
const DATPacket kEnd = MakePacket(ombrix::KR41_BatchDataRespEnd, 0, 0);

class BatchDownload : public ::testing::Test {
protected:
    int32_t Download(TestGauge& gauge, int32_t product = kNoPostProcessing, const char* file = nullptr,
                     int32_t units = 0) {
        return fnTarnelM40Download(AsHandle(gauge.Handle()), file, units, product, nullptr,
                                   host_.target(), kMessages);
    }
    Host host_;
};

// The batch download's session run by the test itself, which can look into it: what the gauge
// sent, and the handshake flag while and after it runs.
class BatchSession {
public:
    explicit BatchSession(TestGauge& gauge) : gauge_(gauge) {}
    // Runs the session and ends it on the same thread, which the session lock asks for.
    ombrix::SessionResult Run() {
        ombrix::SessionResult result =
            session_.Run(ombrix::BatchSessionVariant(), gauge_.Handle(), std::nullopt);
        session_.End();
        return result;
    }
    std::future<ombrix::SessionResult> Start() {
        return std::async(std::launch::async, [this] { return Run(); });
    }
    ombrix::DownloadSession& session() { return session_; }

private:
    TestGauge& gauge_;
    ombrix::DownloadObserver observer_;
    ombrix::DownloadSession session_{observer_};
};

// The reassembled text for every way the chunks can arrive without the handshake.
TEST_F(BatchDownload, ResponsesWithoutHandshake) {
    std::vector<DATPacket> wrapped{kStart};
    std::string wrapped_text;
    for (uint32_t n = 0; n <= 65536; ++n) {
        // Mostly empty chunks: the number counts, not the size.
        const std::string text = n % 16384 == 0 || n >= 65534 ? std::to_string(n) + ";" : "";
        wrapped.push_back(MakePacket(ombrix::KR41_BatchDataResp, static_cast<uint8_t>(text.size()),
                                     static_cast<uint16_t>(n), text));
        wrapped_text += text;
    }
    std::vector<DATPacket> wrapped_gap = wrapped;
    wrapped.push_back(kEnd);
    wrapped_gap.push_back(MakePacket(ombrix::KR41_BatchDataResp, 2, 65535, "xx"));
    wrapped_gap.push_back(kEnd);

    // A response whose packets were lost ends as such (-206), at once, and leaves no text behind:
    // neither a short document nor a length that looks like success.
    constexpr int32_t kLost = OMBRIX_E_PACKETS_LOST;
    struct Case {
        const char* name;
        std::vector<DATPacket> response;
        std::string text;
        bool lost;
    };
    const Case cases[] = {
        {"whole text", BatchResponse(kText), kText, false},
        {"empty response", {kStart, kEnd}, "", false},
        {"a gap ends the response as lost",
         Concat({{kStart}, Chunks({{0, "ab"}, {1, "cd"}, {3, "gh"}, {2, "ef"}}), {kEnd}}), "", true},
        {"a first chunk numbered 5 is a gap", Concat({{kStart}, Chunks({{5, "ab"}}), {kEnd}}), "", true},
        {"a repeat and an older chunk add nothing",
         Concat({{kStart}, Chunks({{0, "ab"}, {1, "cd"}, {1, "cd"}, {0, "ab"}, {2, "ef"}}), {kEnd}}),
         "abcdef", false},
        {"progress reports are consumed",
         Concat({{kStart, MakePacket(ombrix::KR41_Progress, 40, 0,
                                     "<progress><total_counts>2</total_counts><count>1</count></progress>")},
                 Chunks({{0, "ab"}}), {MakePacket(ombrix::KR41_Progress, 0, 0)}, Chunks({{1, "cd"}}), {kEnd}}),
         "abcd", false},
        {"numbers wrap from 65535 to 0", wrapped, wrapped_text, false},
        {"after the wrap, 65535 is a gap", wrapped_gap, "", true},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        // 65,539 reports, each an overlapped read and a window message, take minutes under Wine;
        // the numbering is the same on every platform and its wrap is checked on Linux.
        if (c.response.size() > 1000) continue;
#endif
        SCOPED_TRACE(c.name);
        {
            // What the session hands on.
            TestGauge gauge;
            gauge.Answer(ombrix::KR41_BatchDataReq, c.response);
            const ombrix::SessionResult received = BatchSession(gauge).Run();
            EXPECT_EQ(received.status, c.lost ? kLost : 0);
            EXPECT_EQ(received.document, c.text);
            EXPECT_TRUE(OfType(gauge.Received(), 0x4A).empty()) << "no acknowledgements without the handshake";
            EXPECT_TRUE(gauge.HandleClosed());
        }
        if (c.response.size() > 1000) continue;  // the exported call adds nothing to the wrap
        // What the host learns of it.
        TestGauge gauge;
        Host host;
        gauge.Answer(ombrix::KR41_BatchDataReq, c.response);
        EXPECT_EQ(fnTarnelM40Download(AsHandle(gauge.Handle()), nullptr, 0, kNoPostProcessing, nullptr,
                                      host.target(), kMessages),
                  c.lost ? kLost : static_cast<int32_t>(c.text.size()));
        EXPECT_TRUE(gauge.HandleClosed());
        EXPECT_EQ(host.Count(kEndMessage), c.lost ? 0 : 1);
    }
}

TEST_F(BatchDownload, RequestsAreTheDataRequestThenTheBatchRequest) {
    TestGauge gauge;
    gauge.Answer(ombrix::KR41_BatchDataReq, BatchResponse(kText));
    const auto started = std::chrono::system_clock::now();
    ASSERT_EQ(Download(gauge), static_cast<int32_t>(kText.size()));
    ASSERT_TRUE(gauge.WaitForReports(2));
    const auto reports = gauge.Received();
    ASSERT_EQ(reports.size(), 2u);
    std::vector<uint8_t> data_request(65, 0);
    data_request[1] = 0x32;
    data_request[2] = 26;
    const std::string item = "krxx_hid_handshake_support";
    std::copy(item.begin(), item.end(), data_request.begin() + 5);
    std::vector<uint8_t> batch_request(65, 0);
    batch_request[1] = 0x02;
    EXPECT_EQ(reports[0], data_request);
    EXPECT_EQ(reports[1], batch_request);
    // The library waits 10 ms after sending the first request. The gauge's reader may take the
    // first report late, so the gap between the two arrivals can look shorter; but the second
    // cannot arrive earlier than 10 ms after the download began.
    const auto times = gauge.ReceivedTimes();
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GE(times[1] - started, std::chrono::milliseconds(10));
}

// With the handshake every batch packet is acknowledged, and a gap is waited out.
TEST_F(BatchDownload, ResponsesWithHandshake) {
    struct Case {
        const char* name;
        std::vector<DATPacket> response;
        std::string text;
    };
    const Case cases[] = {
        {"whole text", BatchResponse(kText), kText},
        {"a gap is dropped and the resent chunks complete the text",
         Concat({{kStart}, Chunks({{0, "ab"}, {2, "ef"}, {1, "cd"}, {2, "ef"}, {3, "gh"}}), {kEnd}}),
         "abcdefgh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGauge gauge;
        gauge.Answer(ombrix::KR41_DataReq, DataResponse(kHandshakeYes));
        BatchSession session(gauge);
        std::future<ombrix::SessionResult> result = session.Start();
        ASSERT_TRUE(gauge.WaitForReports(2));
        // The gauge holds its answer until the library has read the data response.
        ASSERT_TRUE(Eventually([&] { return session.session().m_bHidHandshakeSupport.load(); }));
        gauge.Send(c.response);
        ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
        const ombrix::SessionResult received = result.get();
        EXPECT_EQ(received.status, 0);
        EXPECT_EQ(received.document, c.text);

        std::vector<std::vector<uint8_t>> expected;
        for (const DATPacket& p : c.response) expected.push_back(AckFor(p));
        // Each acknowledgement was written before its packet went on; the gauge reads them on its
        // own thread.
        ASSERT_TRUE(gauge.WaitForReports(2 + expected.size()));
        EXPECT_EQ(OfType(gauge.Received(), 0x4A), expected) << "one per batch packet, in order";
    }
}

TEST_F(BatchDownload, DataResponsesDecideTheHandshake) {
    const auto doc = [](const std::string& value) {
        return "<?xml version=\"1.0\"?>\n<data>\n  <krxx_hid_handshake_support>" + value +
               "</krxx_hid_handshake_support>\n</data>\n";
    };
    struct Case {
        const char* name;
        std::vector<std::string> answers;  // one download each, in this order
        bool flag;
    };
    const Case cases[] = {
        {"yes", {doc("yes")}, true},
        {"yes with white space and a line break", {doc("\n\t yes \r\n")}, true},
        {"capitalised", {doc(" Yes")}, false},
        {"no", {doc("no")}, false},
        // Every download asks its gauge again.
        {"no after yes clears it", {doc("yes"), doc("no")}, false},
        {"nothing after yes clears it", {doc("yes"), ""}, false},
        {"another root", {"<answer><krxx_hid_handshake_support>yes</krxx_hid_handshake_support></answer>"}, false},
        {"empty element", {doc("")}, false},
        {"not XML", {"<data><krxx_hid_handshake_support>yes"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool flag = false;
        for (const std::string& answer : c.answers) {
            TestGauge gauge;
            if (!answer.empty()) gauge.Answer(ombrix::KR41_DataReq, DataResponse(answer));
            gauge.Answer(ombrix::KR41_BatchDataReq, BatchResponse(kText));
            BatchSession session(gauge);
            EXPECT_EQ(session.Run().status, 0);
            flag = session.session().m_bHidHandshakeSupport.load();
        }
        EXPECT_EQ(flag, c.flag);
    }
}

TEST_F(BatchDownload, NotificationsPerReportAndAtTheEnd) {
    TestGauge gauge;
    const auto response = BatchResponse(kText);
    gauge.Answer(ombrix::KR41_BatchDataReq, response);
    ASSERT_EQ(Download(gauge), static_cast<int32_t>(kText.size()));
    EXPECT_EQ(host_.Count(kReportMessage), static_cast<int>(response.size()));
#ifndef _WIN32
    // A callback target runs on the delivering thread (on Windows the window's thread handles both).
    EXPECT_EQ(host_.Threads(kEndMessage), std::vector<std::thread::id>{std::this_thread::get_id()})
        << "the end message comes once, on the calling thread";
    for (const auto& id : host_.Threads(kReportMessage)) EXPECT_NE(id, std::this_thread::get_id());
#else
    EXPECT_EQ(host_.Count(kEndMessage), 1);
#endif

    struct Case {
        const char* name;
        bool window;
        const uint32_t* messages;
        int reports, ends;
    };
    const uint32_t no_end[2] = {0, kReportMessage};
    const Case cases[] = {
        {"no window", false, kMessages, 0, 0},
        {"no message numbers", true, nullptr, 0, 0},
        {"end message 0", true, no_end, static_cast<int>(response.size()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        TestGauge g;
        g.Answer(ombrix::KR41_BatchDataReq, response);
        ASSERT_EQ(fnTarnelM40Download(AsHandle(g.Handle()), nullptr, 0, kNoPostProcessing, nullptr,
                                      c.window ? host.target() : nullptr, c.messages),
                  static_cast<int32_t>(kText.size()));
        EXPECT_EQ(host.Count(kReportMessage), c.reports);
        EXPECT_EQ(host.Count(kEndMessage), c.ends);
    }
}

// Thickness (17) and climate (21) documents are saved as the post-processing makes them.
TEST_F(BatchDownload, SavesThePostProcessedDocument) {
    struct Case {
        const char* input;
        int32_t product;
        int32_t units;
    };
    const Case cases[] = {{"thickness.xml", 17, 1}, {"thickness.xml", 17, 0}, {"climate.xml", 21, 1},
                          {"climate.xml", 21, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + std::to_string(c.units));
        // The gauge speaks narrow text; the fixture is UTF-8.
        const std::string text = ombrix::platform::narrow_from_utf8(
            ReadFile(std::filesystem::path(OMBRIX_TEST_DATA) / "postprocess" / c.input));
        ASSERT_FALSE(text.empty());
        TempFolder dir;
        const auto saved = dir / "download.xml";
        const auto expected = dir / "expected.xml";
        Host host;
        TestGauge gauge;
        gauge.Answer(ombrix::KR41_BatchDataReq, BatchResponse(text));
        EXPECT_EQ(fnTarnelM40Download(AsHandle(gauge.Handle()), Narrow(saved).c_str(), c.units, c.product,
                                      nullptr, host.target(), kMessages),
                  static_cast<int32_t>(text.size()));
        ASSERT_EQ(ombrix::PostProcessDownload(text, expected, c.units, c.product,
                                              ombrix::DiscardedLog()),
                  0);
        EXPECT_EQ(ReadFile(saved), ReadFile(expected));
        EXPECT_NE(ReadFile(saved), text) << "values were rewritten";
        EXPECT_EQ(host.Count(kEndMessage), 1);
    }
}

// The internal downloads take the platform's own paths: a folder named in letters that no ANSI
// code page holds (Greek, Polish, Japanese) receives the document or data file whole, under the
// name it was given, and the stale file named so goes first.
TEST(InternalDownloads, SaveUnderAFolderNamedInAnyLetters) {
    TempFolder dir;
    const std::filesystem::path folder =
        dir.path() / ombrix::platform::path_from_utf8("Μετρήσεις Łódź 検査");
    std::filesystem::create_directory(folder);
    const std::string thickness = ombrix::platform::narrow_from_utf8(
        ReadFile(std::filesystem::path(OMBRIX_TEST_DATA) / "postprocess" / "thickness.xml"));
    ombrix::DownloadObserver observer;
    for (const bool batch : {true, false}) {
        SCOPED_TRACE(batch ? "batch" : "adhesion");
        const std::filesystem::path file =
            folder / ombrix::platform::path_from_utf8(batch ? "Brücke ΣΤ.xml" : "Prüfung ΣΤ.dat");
        std::ofstream(file) << "an earlier download";
        TestGauge gauge(GaugeIdentity(batch ? 17 : 2));
        if (batch) {
            gauge.Answer(ombrix::KR41_BatchDataReq, BatchResponse(thickness));
            EXPECT_EQ(ombrix::RunBatchDownload(gauge.Handle(), file, 0, 17, file, observer),
                      static_cast<int32_t>(thickness.size()));
        } else {
            ombrix::DATPacket header, data;
            header[1] = data[1] = ombrix::KR41_PxData;
            header[4] = 1;  // unit size
            header[5] = 1;  // last index
            data[2] = 1;
            data[4] = 1;
            data[5] = 0x42;
            gauge.Answer(ombrix::KR41_PxData, {header, data});
            EXPECT_EQ(ombrix::RunAdhesionDownload(gauge.Handle(), file, 2, 812, file, observer), 0);
        }
        const std::string saved = ReadFile(file);
        EXPECT_NE(saved, "an earlier download");
        EXPECT_EQ(saved.rfind(batch ? "<?xml" : "812\r\nPX-A\r\n", 0), 0u) << saved;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(ombrix::platform::utf8_from_path(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Brücke ΣΤ.xml", "Prüfung ΣΤ.dat"}));
}

TEST_F(BatchDownload, PostProcessingResults) {
    struct Case {
        const char* name;
        std::string text;
        bool writable;
        int32_t result;
        int ends;  // end messages
    };
    const std::string thickness =
        ReadFile(std::filesystem::path(OMBRIX_TEST_DATA) / "postprocess" / "thickness.xml");
    const Case cases[] = {
        {"not well-formed: nothing saved, no end message", "<download><batch>", true, OMBRIX_E_DOCUMENT_FAILED, 0},
        {"not a download document", "<upload/>", true, OMBRIX_E_POST_PROCESSING_FAILED, 0},
        {"save failed: the session still ends normally", thickness, false, OMBRIX_E_DOCUMENT_FAILED, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        TempFolder dir;
        const auto file = c.writable ? dir / "out.xml" : dir / "missing" / "out.xml";
        TestGauge gauge;
        gauge.Answer(ombrix::KR41_BatchDataReq, BatchResponse(c.text));
        EXPECT_EQ(fnTarnelM40Download(AsHandle(gauge.Handle()), Narrow(file).c_str(), 0, 17, nullptr,
                                      host.target(), kMessages),
                  c.result);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(host.Count(kEndMessage), c.ends);
        EXPECT_TRUE(gauge.HandleClosed());
    }
}

// The handshake is the gauge's, not the process's: a gauge without it that loses a chunk ends
// its download as lost, even when a gauge downloaded before it in this process had confirmed it.
TEST_F(BatchDownload, EveryDownloadAsksItsOwnGaugeForTheHandshake) {
    {
        TestGauge first;
        first.Answer(ombrix::KR41_DataReq, DataResponse(kHandshakeYes));
        BatchSession session(first);
        std::future<ombrix::SessionResult> result = session.Start();
        ASSERT_TRUE(first.WaitForReports(2));
        ASSERT_TRUE(Eventually([&] { return session.session().m_bHidHandshakeSupport.load(); }));
        first.Send(BatchResponse(kText));
        ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
        EXPECT_EQ(result.get().document, kText);
    }
    TestGauge second;
    second.Answer(ombrix::KR41_DataReq,
                  DataResponse("<data><krxx_hid_handshake_support>no</krxx_hid_handshake_support></data>"));
    second.Answer(ombrix::KR41_BatchDataReq,
                  Concat({{kStart}, Chunks({{0, "ab"}, {2, "ef"}, {3, "gh"}}), {kEnd}}));
    BatchSession session(second);
    std::future<ombrix::SessionResult> result = session.Start();
    const bool ended = result.wait_for(kBound) == std::future_status::ready;
    EXPECT_TRUE(ended) << "waits for a resend the gauge never makes";
    if (!ended) fnTarnelCancelIO();
    EXPECT_EQ(result.get().status, OMBRIX_E_PACKETS_LOST);
    EXPECT_FALSE(session.session().m_bHidHandshakeSupport.load());
    EXPECT_TRUE(OfType(second.Received(), 0x4A).empty()) << "no acknowledgements to this gauge";
}

// An acknowledgement that cannot be sent ends the download with -203, instead of leaving it
// waiting for a cancel.
TEST_F(BatchDownload, AcknowledgementThatCannotBeSentEndsTheDownload) {
    TestGauge gauge;
    gauge.Answer(ombrix::KR41_DataReq, DataResponse(kHandshakeYes));
    BatchSession session(gauge);
    std::future<ombrix::SessionResult> result = session.Start();
    ASSERT_TRUE(gauge.WaitForReports(2));
    ASSERT_TRUE(Eventually([&] { return session.session().m_bHidHandshakeSupport.load(); }));
    {
        // The requests are out; from now on only acknowledgements use the output record. Without a
        // device in it, the first one fails.
        ombrix::WriteInfo& record = session.session().writeInfo;
        const auto sending = ombrix::LockOutputReport(record);
        record.m_hUSBDevice = ombrix::platform::invalid_device_handle();
    }
    gauge.Send(BatchResponse(kText));
    const bool ended = result.wait_for(kBound) == std::future_status::ready;
    EXPECT_TRUE(ended) << "waits for a cancel";
    if (!ended) fnTarnelCancelIO();
    EXPECT_EQ(result.get().status, OMBRIX_E_SEND_FAILED);
    EXPECT_TRUE(gauge.HandleClosed());
}

}  // namespace
