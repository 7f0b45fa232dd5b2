// The rules every output file follows, and the log entry's format.

#include "folderize/output_text.h"

#include <gtest/gtest.h>

#include "folderize/log.h"
#include "folderize_test_support.h"

namespace ombrix::folderize {
namespace {

using folderize_test::LogMessages;
using folderize_test::ReadBytes;
using folderize_test::ScopedWorkingDirectory;
using folderize_test::ScratchFolder;
using folderize_test::WriteBytes;

TEST(OutputText, StoresOneBytePerCharacterAndCrLf) {
    struct Case {
        const char* utf8;
        std::string stored;
    };
    for (const Case& c : {
             Case{"a,b\n", "a,b\r\n"},
             Case{"\n\n", "\r\n\r\n"},
             Case{"no line end", "no line end"},
             Case{"\r\n", "\r\r\n"},  // a text's own CR is a character like any other
             Case{"caf\u00e9 \u00ff\n", "caf\xe9 \xff\r\n"},
             Case{"\u2013 \u8a66\U0001F600", "? ??"},
             Case{"\xef\xbb\xbfx", "?x"},  // a byte-order mark in a text is no character here
             Case{"bad \xc3 byte", "bad ? byte"},
         }) {
        EXPECT_EQ(StoredTextBytes(c.utf8), c.stored) << c.utf8;
    }
}

TEST(OutputText, CreatesOrAppendsButNeverCreatesToAppend) {
    ScratchFolder scratch;
    // Declared after `scratch` so that it is destroyed first: the working directory is restored
    // before the folder is removed.
    ScopedWorkingDirectory here(scratch.path());
    const auto path = scratch.path() / "readings.txt";
    // These 28 bytes outnumber the 19 expected at the end, so a Create that overwrote without
    // truncating would leave a visible tail.
    WriteBytes(path, "old content that is longer\r\n");
    {
        OutputTextFile file(path, OutputTextFile::Opening::Create, LogFileSink());
        ASSERT_TRUE(file.is_open());
        file.Print("%d,%s\n", 1, "first");
        EXPECT_TRUE(file.Close());
    }
    {
        OutputTextFile file(path, OutputTextFile::Opening::Append, LogFileSink());
        ASSERT_TRUE(file.is_open());
        file.Write("2,second\n");
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadBytes(path), "1,first\r\n2,second\r\n");

    const auto missing = scratch.path() / "statistics.txt";
    OutputTextFile file(missing, OutputTextFile::Opening::Append, LogFileSink());
    EXPECT_FALSE(file.is_open());
    // Writing to a file that never opened must be harmless; the loss shows in Close returning
    // false.
    file.Write("lost\n");
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The list is the whole log, so the failed Write and Close must add no entries of their own.
    folderize_test::ExpectLogMessages(
        scratch.path() / kLogFileName,
        {"wmain: cannot open " + missing.string() + " to append: No such file or directory"});
}

TEST(LogEntry, AppendsDatedEntriesWholeWithCrLf) {
    ScratchFolder scratch;
    ScopedWorkingDirectory here(scratch.path());
    // Long enough to show up an entry cut off at a fixed buffer size; the path is only formatted,
    // never created.
    const std::string long_path(700, 'p');
    EXPECT_EQ(AppendLogEntry("%s: line %d: loadXML FAILED(hRes)\n", kProgramLabel, 184), 0);
    EXPECT_EQ(AppendLogEntry("%s: cannot create folder %s: %s\n", kProgramLabel,
                             long_path.c_str(), "R\u00e9ason \u2013"),
              0);
    const std::string bytes = ReadBytes(scratch.path() / kLogFileName);
    // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
    // \xe9 escape.
    EXPECT_NE(bytes.find("R\xe9" "ason ?\r\n"), std::string::npos);
    EXPECT_EQ(LogMessages(scratch.path() / kLogFileName),
              (std::vector<std::string>{
                  "wmain: line 184: loadXML FAILED(hRes)",
                  "wmain: cannot create folder " + long_path + ": R\xe9" "ason ?"}));

    // A log that cannot be opened loses the entry and says so to the caller.
    std::filesystem::remove(scratch.path() / kLogFileName);
    // A folder under the log's name makes opening it for writing fail.
    std::filesystem::create_directory(scratch.path() / kLogFileName);
    EXPECT_EQ(AppendLogEntry("%s: lost\n", kProgramLabel), -1);
}

}  // namespace
}  // namespace ombrix::folderize
