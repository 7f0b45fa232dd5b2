// Gauge options, memories and the constant tables.
#include <gtest/gtest.h>

#include <set>

#include "gaugesim/adhesion_memory.h"
#include "gaugesim/command_line.h"
#include "gaugesim/gauge_memory.h"
#include "gaugesim/gauge_option.h"
#include "gaugesim/kr41_packet.h"
#include "test_host.h"

namespace gaugesim::test {
namespace {

TEST(GaugeTables, PacketTypesAndModels) {
    // Collects the codes seen so far: insert reports false in its second member for a code that is
    // already there, so two packet types sharing a code fail here.
    std::set<std::uint8_t> codes;
    for (const auto& t : kPacketTypes) {
        EXPECT_TRUE(codes.insert(t.code).second) << t.name;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(t.name).rfind("KR41_", 0), 0u) << t.name;
        EXPECT_EQ(packet_type_name(t.code), std::string(t.name));
    }
    // A code outside the table yields a printable name, not a null pointer.
    EXPECT_EQ(packet_type_name(0x4B), std::string("unknown"));
    ASSERT_EQ(kAdhesionModels.size(), 3u);
    for (const auto& m : kAdhesionModels) {
        // Compares addresses: the lookup has to return the table's own entry. Two models with the
        // same product id or label would fail, as one of them would be found under the other's
        // key.
        EXPECT_EQ(adhesion_model_for_product(m.product_id), &m);
        EXPECT_EQ(adhesion_model_for_label(m.label), &m);
        // Whole records per packet, at least one.
        EXPECT_GE(kPayloadSize / m.record_size, 1u);
    }
    // A thickness gauge's product id is no tester, and labels are matched with their capitals. The
    // looser reading of a model line in a data file, tested further down, is not part of this
    // lookup.
    EXPECT_EQ(adhesion_model_for_product(17), nullptr);
    EXPECT_EQ(adhesion_model_for_label("px-a"), nullptr);
    std::set<std::string> names;
    for (const auto& f : kFaultKinds) EXPECT_TRUE(names.insert(f.name).second) << f.name;
    // Relies on malformed being the last fault kind and on the values counting up from 0, so that
    // its value plus one is the number of kinds. A kind added before it without a table row fails
    // here; one added after it has to take its place in this line.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(FaultKind::malformed) + 1);
}

TEST(GaugeMemoryFiles, LoadAsTheirKind) {
    // The model is null for a document, which has no tester model, and the record count then goes
    // unchecked.
    struct Case {
        const char* file;
        GaugeMemory::Kind kind;
        const char* serial;
        const char* model;
        std::size_t records;
        bool noted;
    };
    using K = GaugeMemory::Kind;
    for (const Case& c : {
             Case{"px-m.dat", K::adhesion, "4711", "PX-M", 10, false},
             Case{"px-a.dat", K::adhesion, "812", "PX-A", 15, false},
             Case{"vx.dat", K::adhesion, "3003", "VX", 7, false},
             Case{"no-records.dat", K::adhesion, "90210", "PX-A", 0, false},
             Case{"header-differs.dat", K::adhesion, "812", "PX-A", 1, true},
             Case{"thickness.xml", K::document, "", nullptr, 0, false},
         }) {
        SCOPED_TRACE(c.file);
        // A fresh memory for each file, so that no serial or note from the file before can satisfy
        // the checks.
        GaugeMemory memory;
        std::string error;
        ASSERT_TRUE(load_memory_file(data_path(c.file), memory, error)) << error;
        EXPECT_EQ(memory.kind, c.kind);
        EXPECT_EQ(memory.serial_text, c.serial);
        EXPECT_EQ(!memory.notes.empty(), c.noted);
        // Only a tester's memory has the adhesion part, so it is looked into only where the case
        // names a model.
        if (c.model) {
            EXPECT_EQ(memory.adhesion->model().label, std::string(c.model));
            EXPECT_EQ(memory.adhesion->record_count(), c.records);
        }
    }
}

TEST(GaugeMemoryFiles, HeaderIsWhatTheTesterSends) {
    // The file's header 1, 0, 7, 0, 5, 0 keeps its bytes 3 and 6; unit size and last index are
    // the tester's own.
    GaugeMemory memory;
    std::string error;
    ASSERT_TRUE(load_memory_file(data_path("header-differs.dat"), memory, error)) << error;
    const std::vector<std::uint8_t> stream = memory.adhesion->host_stream();
    // Six header bytes and one PX-A record of 8 bytes make 14.
    ASSERT_EQ(stream.size(), 6u + 8u);
    // The fourth byte goes from 0 to 8, the PX-A record size, and the fifth from 5 to 1, since one
    // record needs one data packet. The 7 in the third byte is passed on as the file has it.
    EXPECT_EQ(std::vector<std::uint8_t>(stream.begin(), stream.begin() + 6),
              (std::vector<std::uint8_t>{1, 0, 7, 8, 1, 0}));
}

// Whatever the converter converts, the simulator serves: bytes after the last whole record (the
// converter leaves them out too) and a model line in other capitals, each with a note; the
// shipped samples hold what a tester sends, so they need none.
TEST(GaugeMemoryFiles, ServesWhatTheConverterConverts) {
    GaugeMemory memory;
    std::string error;
    ASSERT_TRUE(load_memory_file(data_path("partial-record.dat"), memory, error)) << error;
    // Its header's last index (2) is not what one record needs: that note comes too.
    ASSERT_EQ(memory.notes.size(), 2u);
    // The notes come in a fixed order, the leftover byte first, and the test relies on it.
    EXPECT_NE(memory.notes[0].find("1 byte after the last whole PX-A record"), std::string::npos)
        << memory.notes[0];
    // Still 14 bytes: the leftover byte is not sent.
    EXPECT_EQ(memory.adhesion->host_stream().size(), 6u + 8u);

    // The lines are the serial, the model, six header bytes and one 8-byte record. Unit size 8 and
    // last index 1 already suit a single VX record, so the spelling of the model is the only thing
    // left to note.
    ASSERT_TRUE(parse_adhesion_data_file("30077\nvx\n0x1\n0x0\n0x3\n0x8\n0x1\n0x0\n"
                                         "0x1\n0x2\n0x3\n0x4\n0x5\n0x6\n0x7\n0x8\n", memory,
                                         error))
        << error;
    EXPECT_EQ(std::string(memory.adhesion->model().label), "VX");
    // The same memory held two notes from the file before; finding one shows that parsing replaces
    // the old notes and does not add to them.
    ASSERT_EQ(memory.notes.size(), 1u);
    EXPECT_NE(memory.notes[0].find("model \"vx\" served as VX"), std::string::npos);

    for (const char* sample : {"adhesion_PX-M.px.dat", "adhesion_PX-A.px.dat", "adhesion_VX.px.dat"}) {
        SCOPED_TRACE(sample);
        ASSERT_TRUE(load_memory_file(std::filesystem::path(OMBRIX_SAMPLES) / sample, memory, error))
            << error;
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(memory.notes.empty()) << memory.notes.front();
    }
}

TEST(GaugeMemoryFiles, RefusesWhatNoGaugeCouldHold) {
    // The error is a part of the message, not the whole of it; the file name is looked for
    // separately.
    struct Case {
        const char* file;
        const char* error;
    };
    for (const Case& c : {
             Case{"bad-byte-line.dat", "line 5: \"0xg1\" is not a byte"},
             Case{"unknown-model.dat", "line 2: unknown tester model \"PX-Z\""},
             Case{"short-header.dat", "fewer than its 6-byte header"},
             Case{"nul.xml", "NUL byte at offset 17"},
             Case{"missing.dat", "not a readable file"},
         }) {
        SCOPED_TRACE(c.file);
        GaugeMemory memory;
        std::string error;
        EXPECT_FALSE(load_memory_file(data_path(c.file), memory, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The message has to name the file, so that a user who gives several gauges can tell which
        // memory was refused.
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
    }
    // More records than 255 data packets carry.
    GaugeMemory memory;
    std::string error;
    std::string text = "1\nVX\n0x1\n0x0\n0x0\n0x8\n0x1\n0x0\n";
    // A data packet carries 7 VX records of 8 bytes in its 60 payload bytes, so 255 packets hold
    // 1785 records or 14280 bytes. The 8 bytes on top are one whole record more, which would need
    // packet 256; fewer than 8 would only be a leftover.
    for (int i = 0; i < 255 * 7 * 8 + 8; ++i) text += "0x1\n";
    EXPECT_FALSE(parse_adhesion_data_file(text, memory, error));
    EXPECT_NE(error.find("more than 255 data packets"), std::string::npos) << error;
}

// A gauge sends mils and degrees Celsius: a saved document in microns or degrees Fahrenheit is
// refused with the unit it names (the host would take its values for the gauge's own), one in the
// gauge's units is served as it is.
TEST(GaugeMemoryFiles, DocumentsInOtherUnitsThanTheGaugesAreRefused) {
    struct Case {
        const char* name;
        std::string document;
        const char* error;  // nullptr: served
    };
    // Only the text of a unit or t_unit element counts, with attributes ignored and white space
    // trimmed. A first batch in mils does not clear a second one in microns, while a units
    // element, a unit attribute and an empty unit element declare nothing.
    const Case cases[] = {
        {"microns", "<download><batch><unit>microns</unit></batch></download>",
         "declares its values in microns (<unit>microns</unit>)"},
        {"microns with an attribute and white space",
         "<download><batch><unit kind=\"t\">\n microns </unit></batch></download>",
         "declares its values in microns"},
        {"degrees Fahrenheit", "<download><batch><t_unit>deg f</t_unit></batch></download>",
         "declares its values in degrees Fahrenheit (<t_unit>deg f</t_unit>)"},
        {"a second batch in microns",
         "<download><batch><unit>mils</unit></batch><batch><unit>microns</unit></batch>"
         "</download>",
         "convert it back first (ombrix convert FILE --units imperial --format xml)"},
        {"mils", "<download><batch><unit>mils</unit></batch></download>", nullptr},
        {"degrees Celsius", "<download><batch><t_unit>deg c</t_unit></batch></download>", nullptr},
        {"a unit attribute and other elements", "<download><batch><units>microns</units>"
         "<value unit=\"microns\">1</value><unit/></batch></download>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GaugeMemory memory;
        std::string error;
        // One check for both outcomes: the call has to succeed exactly where the case expects no
        // error.
        EXPECT_EQ(make_document_memory(c.document, memory, error), c.error == nullptr) << error;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    GaugeMemory memory;
    std::string error;
    EXPECT_FALSE(load_memory_file(std::filesystem::path(OMBRIX_SAMPLES) /
                                      "coating_verdicts_download.xml",
                                  memory, error));
    // Loading from a file puts the file's name in front of the message that the document check
    // gives.
    EXPECT_NE(error.find("coating_verdicts_download.xml: the document declares its values in microns"),
              std::string::npos)
        << error;
    // Reuses the memory and error of the refused load, so a refusal must not get in the way of a
    // later load.
    for (const char* sample : {"thickness_download.xml", "climate_download.xml"}) {
        EXPECT_TRUE(load_memory_file(std::filesystem::path(OMBRIX_SAMPLES) / sample, memory, error))
            << error;
    }
}

TEST(GaugeOption, ValidSpecs) {
    const std::string pxa = data_path("px-a.dat");
    struct Case {
        std::string spec;
        std::uint16_t vid, pid;
        const char* sn;
        HandshakeAnswer handshake;
        std::vector<Fault> faults;
        GaugeMemory::Kind kind;
    };
    using K = GaugeMemory::Kind;
    const std::uint16_t v = default_vendor_id();
    // Left-out keys fall back on defaults or on the memory file: px-a.dat alone gives pid 2 and
    // serial 812, while an explicit sn=99 wins over the file's. An empty serial is accepted and
    // spaces in one are kept. Without a memory the product id decides the kind, as with 17 for a
    // document, 2 for a tester and 4 for none.
    const std::vector<Case> cases = {
        {"pid=17,sn=1001", v, 17, "1001", HandshakeAnswer::no, {}, K::document},
        {"pid=0x15,sn=,handshake=silent", v, 21, "", HandshakeAnswer::silent, {}, K::document},
        {"vid=0x1234,pid=4,sn= 12 ab", 0x1234, 4, " 12 ab", HandshakeAnswer::no, {}, K::none},
        {"memory=" + pxa, v, 2, "812", HandshakeAnswer::no, {}, K::adhesion},
        {"pid=2,sn=99,memory=" + pxa + ",handshake=yes", v, 2, "99", HandshakeAnswer::yes, {},
         K::adhesion},
        {"pid=1,sn=5,fault=drop:5,fault=never-accept,fault=swap:0", v, 1, "5", HandshakeAnswer::no,
         {{FaultKind::drop, 5}, {FaultKind::never_accept, 0}, {FaultKind::swap, 0}}, K::adhesion},
        {"pid=3,sn=1,fault=stall:4294967295,fault=malformed", v, 3, "1", HandshakeAnswer::no,
         {{FaultKind::stall, 4294967295u}, {FaultKind::malformed, 0}}, K::adhesion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        GaugeConfig config;
        std::string error;
        ASSERT_TRUE(parse_gauge_option(c.spec, config, error)) << error;
        EXPECT_EQ(config.vendor_id, c.vid);
        EXPECT_EQ(config.product_id, c.pid);
        EXPECT_EQ(config.serial_text, c.sn);
        EXPECT_EQ(config.handshake, c.handshake);
        // Compares the whole list, so the faults have to stay in the order given. A fault that
        // takes no number, such as never-accept, is stored with 0.
        EXPECT_EQ(config.faults, c.faults);
        EXPECT_EQ(config.memory.kind, c.kind);
    }
    GaugeConfig config;
    std::string error;
    // Zero is a valid number of retries and a valid progress interval, but not a valid
    // ack-timeout, which the refused specs cover.
    ASSERT_TRUE(parse_gauge_option(
        "pid=17,sn=1,ack-timeout=15,retries=0,progress=0,in=33,out=100", config, error));
    EXPECT_EQ(config.ack_timeout, std::chrono::milliseconds(15));
    EXPECT_EQ(config.ack_retries, 0u);
    EXPECT_EQ(config.progress_interval, 0u);
    EXPECT_EQ(config.input_report_length, 33u);
    EXPECT_EQ(config.output_report_length, 100u);
}

TEST(GaugeOption, RefusedSpecs) {
    const std::string pxa = data_path("px-a.dat");
    const std::string xml = data_path("thickness.xml");
    struct Case {
        std::string spec;
        const char* error;
    };
    // Many of these sit right at an edge: 65536 is one more than a 16-bit product id holds, and a
    // trailing comma leaves an empty last item that is not key=value. With px-a.dat, pid 1 is
    // refused for being another tester model and pid 17 for being no tester at all.
    const std::vector<Case> cases = {
        {"", "is not key=value"},
        {"pid=17,sn=1,", "is not key=value"},
        {"pid=17", "sn is missing"},
        {"sn=1", "pid is missing"},
        {"pid=17,sn=1,colour=red", "unknown key \"colour\""},
        {"pid=17,pid=21,sn=1", "\"pid\" is given twice"},
        {"pid=65536,sn=1", "bad value for pid"},
        {"pid=-1,sn=1", "bad value for pid"},
        {"pid=0x,sn=1", "bad value for pid"},
        {"pid=17,sn=1,handshake=Yes", "bad value for handshake"},
        {"pid=17,sn=1,ack-timeout=0", "bad value for ack-timeout"},
        {"pid=17,sn=1,in=1", "bad value for in"},
        {"pid=17,sn=1,out=4097", "bad value for out"},
        {"pid=17,sn=1,fault=drop", "bad value for fault"},
        {"pid=17,sn=1,fault=drop:x", "bad value for fault"},
        {"pid=17,sn=1,fault=malformed:3", "bad value for fault"},
        {"pid=17,sn=1,fault=explode:1", "bad value for fault"},
        {"pid=17,sn=" + std::string(127, '7'), "bad value for sn"},
        {"pid=17,sn=a\tb", "bad value for sn"},
        {"pid=17,sn=1,memory=", "bad value for memory"},
        {"pid=2,sn=1,memory=" + xml, "holds test records, not a document"},
        {"pid=1,memory=" + pxa, "holds PX-A data, but pid 1 is a PX-M tester"},
        {"pid=17,memory=" + pxa, "not a tester"},
        {"pid=17,sn=1,memory=" + data_path("nul.xml"), "NUL byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        GaugeConfig config;
        std::string error;
        EXPECT_FALSE(parse_gauge_option(c.spec, config, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(GaugeCommandLine, OptionsAndErrors) {
    CommandLine cmd;
    std::string error;
    // Covers both ways to give a value, after an equals sign and as the next argument. The first
    // gauge's spec has equals signs of its own, so only the first one in the argument may split
    // it.
    ASSERT_TRUE(parse_command_line({"--socket", "/tmp/x.sock", "--gauge=pid=17,sn=1", "--verbose",
                                    "--gauge", "pid=2,sn=2"},
                                   cmd, error))
        << error;
    EXPECT_EQ(cmd.socket_path, "/tmp/x.sock");
    EXPECT_TRUE(cmd.verbose);
    EXPECT_FALSE(cmd.help);
    ASSERT_EQ(cmd.gauges.size(), 2u);
    // The gauges keep the order of the command line: the second one is pid 2.
    EXPECT_EQ(cmd.gauges[1].product_id, 2);

    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // A bad gauge spec is reported with the option and the spec in front of the parser's own
    // message, which shows which of several gauges is meant.
    for (const Case& c : {
             Case{{"--gauge"}, "--gauge needs a value"},
             Case{{"--socket="}, "--socket needs a path"},
             Case{{"--verbose=1"}, "--verbose takes no value"},
             Case{{"--gauge", "pid=17"}, "--gauge pid=17: sn is missing"},
             Case{{"gauge"}, "unknown argument \"gauge\""},
         }) {
        // The command line still holds the options parsed above. Only the result and the message
        // are checked, so nothing here says what a failed parse leaves in it.
        EXPECT_FALSE(parse_command_line(c.args, cmd, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace gaugesim::test
