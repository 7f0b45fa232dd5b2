// Reading adhesion data files and writing their records, called directly.

#include "folderize/adhesion_file.h"
#include "folderize/adhesion_records.h"

#include <gtest/gtest.h>

#include <set>

#include "folderize/log.h"
#include "folderize_test_support.h"

namespace ombrix::folderize {
namespace {

using folderize_test::ReadBytes;
using folderize_test::ScopedWorkingDirectory;
using folderize_test::ScratchFolder;
using folderize_test::WriteBytes;

// Walks the gauge catalogue, keeps the adhesion testers and checks each one's record size, raw
// value flag and lookup by label, then the figures used to convert readings. The set at the end
// proves that exactly three labels exist.
TEST(AdhesionTables, HaveTheirShape) {
    std::set<std::string_view> labels;
    // Taken by reference, since the lookup below must return the address of this very entry; a
    // second entry with the same label would fail there.
    for (const AdhesionModel& model : ombrix::kGaugeCatalogue) {
        if (model.family != ombrix::GaugeFamily::Adhesion) continue;
        labels.insert(model.label);
        EXPECT_EQ(model.record_size, model.label == "PX-M" ? 7 : 8) << model.label;
        EXPECT_EQ(model.reads_raw_values, model.label == "VX") << model.label;
        EXPECT_EQ(ombrix::FindAdhesionModel(model.label), &model) << model.label;
    }
    EXPECT_EQ(labels, (std::set<std::string_view>{"PX-M", "PX-A", "VX"}));
    // Labels match exactly: case, a trailing blank and an empty label all miss.
    EXPECT_FALSE(ombrix::FindAdhesionModel("px-m"));
    EXPECT_FALSE(ombrix::FindAdhesionModel("VX "));
    EXPECT_FALSE(ombrix::FindAdhesionModel(""));

    struct Dolly {
        int diameter;
        float scaled_1000;
    };
    // A 20 mm dolly is the reference with factor 1; 10 mm gives 4, 14 mm gives 2 and 50 mm gives
    // 0.16. Sizes without a factor of their own, such as 25 and 0, leave the reading as it is.
    for (const Dolly& d : {Dolly{10, 4000.0f}, Dolly{14, 2000.0f}, Dolly{20, 1000.0f},
                           Dolly{50, 160.0f}, Dolly{25, 1000.0f}, Dolly{0, 1000.0f}}) {
        const DollyFactor f = DollyFactorFor(d.diameter);
        EXPECT_EQ(1000.0f * f.multiplier / f.divisor, d.scaled_1000) << d.diameter;
    }
    // The code is an index: code 0 means 100, code 1 means 200, and so on.
    for (size_t code = 0; code < kVXLimits.size(); ++code) {
        EXPECT_EQ(kVXLimits[code], 100 * static_cast<int>(code + 1));
    }
    EXPECT_EQ(kPsiToMPa, 0.00689476f);
}

// Line one is the serial number, line two the probe type, and each further line gives one byte.
// Missing lines leave their part empty, so even an empty file is read successfully.
TEST(AdhesionDataFile, ReadsOneBytePerLineWhateverTheLineEnds) {
    struct Case {
        const char* what;
        std::string content;
        const char* serial;
        const char* probe;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c : {
             // A line that does not scan still yields a byte, so the bytes after it keep their
             // positions: 0x7, zz, blank, 0x8 gives 7, 7, 7, 8.
             Case{"CR LF", "812\r\nPX-A\r\n0x1\r\n0x0\r\n0xff\r\n", "812", "PX-A", {1, 0, 0xff}},
             Case{"LF, no final line end", "-7\nVX\n0x10\n0x2a", "-7", "VX", {0x10, 0x2a}},
             Case{"only the low 8 bits", "1\nVX\n0x1ff\n0x100\n", "1", "VX", {0xff, 0}},
             Case{"a line that does not scan repeats the last byte", "1\nVX\n0x7\nzz\n\n0x8\n",
                  "1", "VX", {7, 7, 7, 8}},
             Case{"or is 0 before any line has scanned", "1\nVX\n\nnope\n0x9\n", "1", "VX",
                  {0, 0, 9}},
             Case{"no byte lines", "45012\r\nPX-M\r\n", "45012", "PX-M", {}},
             Case{"serial number only", "45012", "45012", "", {}},
             Case{"empty file", "", "", "", {}},
         }) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        WriteBytes(scratch.path() / "d.dat", c.content);
        std::string reason;
        const auto file = ReadAdhesionDataFile(scratch.path() / "d.dat", reason);
        ASSERT_TRUE(file) << reason;
        EXPECT_EQ(file->serial_text, c.serial);
        EXPECT_EQ(file->probe_type, c.probe);
        EXPECT_EQ(file->bytes, c.bytes);
    }
}

// 5000 lines of five characters and a nine character head make a file of 25009 bytes.
TEST(AdhesionDataFile, KeepsEveryByteOfAFileLongerThanTheFirstBuffer) {
    ScratchFolder scratch;
    std::string content = "1\r\nPX-A\r\n";
    std::vector<uint8_t> expected;
    for (int i = 0; i < 5000; ++i) {
        // to_string writes decimal, so the value stays below 10, where decimal and hex digits
        // agree; "0x10" would be read back as 16.
        content += "0x" + std::to_string(i % 10) + "\r\n";
        expected.push_back(static_cast<uint8_t>(i % 10));
    }
    WriteBytes(scratch.path() / "d.dat", content);
    std::string reason;
    const auto file = ReadAdhesionDataFile(scratch.path() / "d.dat", reason);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes, expected);
}

// An annotation file that cannot be made is skipped, its record still gets its readings line, the
// following records are written, and the caller learns that output was lost.
TEST(AdhesionRecords, SkipsAnAnnotationThatCannotBeMadeAndReportsIt) {
    ScratchFolder scratch;
    // The log goes to the working directory, so this puts it in the scratch folder, where the last
    // check reads it.
    ScopedWorkingDirectory here(scratch.path());
    const auto folder = scratch.path() / "B00001_0000812_20240305_140709";
    // A folder holding the annotation's name makes creating the file fail, for root as well; the
    // call also makes the output folder above it.
    std::filesystem::create_directories(folder / "annotation.2.xml");
    // Six bytes come before the first record.
    std::vector<uint8_t> bytes{1, 0, 7, 0, 5, 0};
    for (int record = 0; record < 3; ++record) {
        // Values are low byte first: e8 03 is 1000, the pressure; dc 05 is 1500, shown as rate
        // 150.0; d2 04 is 1234, shown as 12.34 sec; then dolly 20, whose factor 1 leaves the
        // pressure unchanged.
        bytes.insert(bytes.end(), {0xe8, 0x03, 0xdc, 0x05, 0xd2, 0x04, 20, 0});
    }
    // False reports the lost annotation, although everything else was written.
    EXPECT_FALSE(WriteAdhesionRecords(bytes, "PX-A", "Imperial", folder.string(), LogFileSink()));
    EXPECT_EQ(ReadBytes(folder / "readings.txt"),
              "set_no,index,timestamp,Pressure\r\n1,1,,1000.0\r\n1,2,,1000.0\r\n1,3,,1000.0\r\n");
    const std::string annotation =
        "<location><attr>Rate 150.0 psi/sec, Dur. 12.34 sec, Dolly 20 mm.</attr></location>";
    EXPECT_EQ(ReadBytes(folder / "annotation.1.xml"), annotation);
    EXPECT_EQ(ReadBytes(folder / "annotation.3.xml"), annotation);
    folderize_test::ExpectLogMessages(
        scratch.path() / kLogFileName,
        {"wmain: cannot create " + (folder / "annotation.2.xml").string() + ": Is a directory"});
}

}  // namespace
}  // namespace ombrix::folderize
