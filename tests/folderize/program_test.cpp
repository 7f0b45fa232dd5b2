// The folderize program as its callers see it: command line, standard output, exit status, the
// log file, and what is left in the file system when something goes wrong.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "folderize_test_support.h"
#include "ombrix_version.h"
#include "platform/text.h"

namespace folderize_test {
namespace {

constexpr int kFailure = 255;  // -1 as a POSIX shell sees it

// Every file and folder under `root`, except the log, as relative paths.
std::vector<std::string> Entries(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).generic_string();
        if (name != "folderize.log") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// {dir} in an argument or expected text stands for the scratch folder, {data} for the fixtures.
std::string Expand(std::string text, const ScratchFolder& scratch) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{dir}", scratch.path().string()},
          {"{data}", TestData("").string()}}) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

struct CommandLineCase {
    const char* what;
    std::vector<std::string> arguments;
    int exit_status;
    const char* out;
};

// Argument errors and inputs of no known kind: nothing is converted and nothing is logged.
TEST(FolderizeProgram, RefusesBadArgumentsAndIgnoresUnknownInputs) {
    for (const CommandLineCase& c : {
             CommandLineCase{"no arguments", {}, kFailure, "wmain incorrect command args\n"},
             CommandLineCase{"two arguments",
                             {"{data}thickness_groups.xml", "{dir}/"},
                             kFailure,
                             "wmain incorrect command args\n"},
             CommandLineCase{"four arguments",
                             {"{data}thickness_groups.xml", "{dir}/", "Metric", "x"},
                             kFailure,
                             "wmain incorrect command args\n"},
             CommandLineCase{"input that does not exist",
                             {"{dir}/nothing.xml", "{dir}/", "Metric"},
                             kFailure,
                             "wmain invalid input file {dir}/nothing.xml\n"},
             CommandLineCase{"output prefix naming a plain file",
                             {"{data}thickness_groups.xml", "{data}thickness_groups.xml", "Metric"},
                             kFailure,
                             "wmain invalid output directory {data}thickness_groups.xml\n"},
             CommandLineCase{"upper-case .XML is no known kind",
                             {"{dir}/copy.XML", "{dir}/", "Metric"},
                             0,
                             ""},
             CommandLineCase{"neither .xml nor .dat",
                             {"{dir}/copy.txt", "{dir}/", "Metric"},
                             0,
                             ""},
             // --version and --help are answered only as the sole argument.
             CommandLineCase{"--version", {"--version"}, 0, "folderize " OMBRIX_VERSION_TEXT "\n"},
             CommandLineCase{"--version beside another argument",
                             {"--version", "{dir}/"},
                             kFailure,
                             "wmain incorrect command args\n"},
             CommandLineCase{"--help as the input of a whole command line",
                             {"--help", "{dir}/", "Metric"},
                             kFailure,
                             "wmain invalid input file --help\n"},
         }) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        // Valid documents under names that are no known kind.
        fs::copy_file(TestData("thickness_groups.xml"), scratch.path() / "copy.XML");
        fs::copy_file(TestData("thickness_groups.xml"), scratch.path() / "copy.txt");
        std::vector<std::string> arguments;
        for (const auto& a : c.arguments) arguments.push_back(Expand(a, scratch));
        const ProgramRun run = RunFolderize(arguments, scratch.path());
        EXPECT_EQ(run.exit_status, c.exit_status);
        EXPECT_EQ(run.out, Expand(c.out, scratch));
        EXPECT_FALSE(fs::exists(scratch.path() / "folderize.log"));
        EXPECT_EQ(Entries(scratch.path()), (std::vector<std::string>{"copy.XML", "copy.txt"}));
    }
}

TEST(FolderizeProgram, HelpAloneDescribesTheCommandLine) {
    ScratchFolder scratch;
    const ProgramRun run = RunFolderize({"--help"}, scratch.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out.rfind("usage: folderize <input> <output prefix> <Imperial|Metric>\n", 0), 0u)
        << run.out;
    for (const char* option :
         {"<input>", "<output prefix>", "<units word>", "--help", "--version"}) {
        EXPECT_NE(run.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
    }
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

struct PrefixCase {
    const char* what;
    const char* input;          // copied into the scratch folder under this name
    const char* prefix;         // relative to the scratch folder, which is the working folder
    std::vector<std::string> folders;  // the batch folders expected, relative to the scratch folder
};

// The output prefix is put in front of the folder names as it stands.
TEST(FolderizeProgram, PutsTheOutputPrefixInFrontOfEveryFolderName) {
    for (const PrefixCase& c : {
             PrefixCase{"empty prefix: the working folder",
                        "orphan_sub_batch.xml",
                        "",
                        {"B00005_0000555_20240305_140709"}},
             PrefixCase{"a folder without a trailing separator: beside it",
                        "orphan_sub_batch.xml",
                        "out",
                        {"outB00005_0000555_20240305_140709"}},
             PrefixCase{"a folder with a trailing separator: inside it",
                        "orphan_sub_batch.xml",
                        "out/",
                        {"out/B00005_0000555_20240305_140709"}},
             PrefixCase{"a prefix that names nothing yet: a name part",
                        "orphan_sub_batch.xml",
                        "run1_",
                        {"run1_B00005_0000555_20240305_140709"}},
             PrefixCase{"both .dat and .xml in the name: a download document",
                        "orphan_sub_batch.dat.xml",
                        "out/",
                        {"out/B00005_0000555_20240305_140709"}},
         }) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        fs::create_directory(scratch.path() / "out");
        fs::copy_file(TestData("orphan_sub_batch.xml"), scratch.path() / c.input);
        const ProgramRun run = RunFolderize({c.input, c.prefix, "Imperial"}, scratch.path());
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.out, "");
        for (const auto& folder : c.folders) {
            EXPECT_TRUE(fs::exists(scratch.path() / folder / "readings.txt")) << folder;
        }
        EXPECT_FALSE(fs::exists(scratch.path() / "folderize.log"));
    }
}

TEST(FolderizeProgram, LogsADocumentThatIsNotWellFormedAndAppendsToTheLog) {
    ScratchFolder scratch;
    const std::vector<std::string> arguments{TestData("not_well_formed.xml").string(),
                                             scratch.prefix(), "Metric"};
    for (int run_number = 1; run_number <= 2; ++run_number) {
        const ProgramRun run = RunFolderize(arguments, scratch.path());
        EXPECT_EQ(run.exit_status, kFailure);
        EXPECT_EQ(run.out, "");
    }
    // One entry per run, the first kept when the second is added.
    ExpectLogMessages(scratch.path() / "folderize.log",
                      {"wmain: line 191: loadXML vBool == VARIANT_FALSE",
                       "wmain: line 191: loadXML vBool == VARIANT_FALSE"});
    EXPECT_EQ(Entries(scratch.path()), std::vector<std::string>{});
}

// An element that gives an attribute twice makes the text no well-formed XML, wherever it stands:
// nothing is made, as for any other such text. The converter checks this in its own walk over the
// document rather than on loading, so every place that walk passes is tried; the same document
// with the attribute given once converts.
TEST(FolderizeProgram, RefusesADocumentThatGivesAnAttributeTwiceAnywhere) {
    // Thickness and climate readings are gathered apart.
    for (const std::string family : {"PTG", "CLX"}) {
    SCOPED_TRACE(family);
    const auto document = [&family](const std::map<std::string, std::string>& at) {
        const auto a = [&at](const char* where) {
            const auto found = at.find(where);
            return found == at.end() ? std::string() : found->second;
        };
        return "<?xml version='1.0'?>\n<download" + a("download") + "><gage_type" + a("gage_type") + ">" +
               family + "</gage_type><batch" + a("batch") + "><batch_name>B1</batch_name>"
               "<date_time>2024-03-05T14:07:09</date_time><note" + a("note") + "><b" + a("deep") +
               "/></note><readings" + a("readings") + "><other" + a("other") + "/><reading index='0'" +
               a("reading") + "><date_time" + a("date_time") + ">2024-03-05T14:07:09</date_time>"
               "<value" + a("value") + ">1.5</value><extra" + a("extra") + ">x<y" + a("mixed") +
               "/></extra></reading></readings></batch><batch" + a("second_batch") +
               "><batch_name>B2</batch_name></batch><after" + a("after") + "/></download>\n";
    };
    ScratchFolder scratch;
    const fs::path input = scratch.path() / "twice.xml";
    WriteBytes(input, document({}));
    fs::create_directory(scratch.path() / "out");
    ASSERT_EQ(RunFolderize({input.string(), scratch.prefix() + "out/", "Metric"}, scratch.path())
                  .exit_status,
              0);
    ASSERT_FALSE(Entries(scratch.path() / "out").empty());
    for (const char* where : {"download", "gage_type", "batch", "note", "deep", "readings", "other",
                              "reading", "date_time", "value", "extra", "mixed", "second_batch",
                              "after"}) {
        SCOPED_TRACE(where);
        ScratchFolder twice;
        // Another attribute between the two makes the repetition no neighbour's.
        WriteBytes(twice.path() / "twice.xml",
                   document({{where, " a='1' b='2' a='3'"}}));
        fs::create_directory(twice.path() / "out");
        const ProgramRun run = RunFolderize(
            {(twice.path() / "twice.xml").string(), twice.prefix() + "out/", "Metric"},
            twice.path());
        EXPECT_EQ(run.exit_status, kFailure);
        EXPECT_EQ(run.out, "");
        ExpectLogMessages(twice.path() / "folderize.log",
                          {"wmain: line 191: loadXML vBool == VARIANT_FALSE"});
        EXPECT_EQ(Entries(twice.path() / "out"), std::vector<std::string>{});
    }
    }
}

struct FailureCase {
    const char* what;
    const char* input;  // {data} and {dir} expanded
    const char* prefix;
    // Made in the scratch folder before the run: "d:<path>" a folder, "f:<path>" an empty file;
    // planted by somebody else (POSIX): "l:<path>" a symbolic link to the file "victim.txt",
    // "L:<path>" one to the folder "victim", "p:<path>" a named pipe.
    std::vector<std::string> obstacles;
    int exit_status;
    std::vector<std::string> log;  // expected messages; {dir} expanded
    std::vector<std::string> made;  // files that must exist afterwards, relative to the scratch
};

const std::string kVictimText = "not folderize's to change\r\n";

void RunFailureCase(const FailureCase& c) {
    SCOPED_TRACE(c.what);
    ScratchFolder scratch;
    fs::create_directory(scratch.path() / "out");
    WriteBytes(scratch.path() / "victim.txt", kVictimText);
    fs::create_directory(scratch.path() / "victim");
    for (const std::string& obstacle : c.obstacles) {
        const fs::path path = scratch.path() / obstacle.substr(2);
        fs::create_directories(path.parent_path());
        switch (obstacle[0]) {
            case 'd': fs::create_directory(path); break;
            case 'f': WriteBytes(path, ""); break;
            case 'l': fs::create_symlink(scratch.path() / "victim.txt", path); break;
            case 'L': fs::create_directory_symlink(scratch.path() / "victim", path); break;
            case 'p': ASSERT_TRUE(MakeNamedPipe(path)); break;
        }
    }
    const ProgramRun run =
        RunFolderize({Expand(c.input, scratch), c.prefix, "Imperial"}, scratch.path());
    EXPECT_EQ(run.exit_status, c.exit_status);
    EXPECT_EQ(run.out, "");
    std::vector<std::string> expected_log;
    for (const auto& message : c.log) expected_log.push_back(Expand(message, scratch));
    const bool log_planted = std::any_of(c.obstacles.begin(), c.obstacles.end(),
                                         [](const std::string& o) { return o.ends_with(":folderize.log"); });
    if (log_planted) {
        // Whatever stands there was not written through: the victims below say so.
    } else if (expected_log.empty()) {
        EXPECT_FALSE(fs::exists(scratch.path() / "folderize.log"));
    } else {
        ExpectLogMessages(scratch.path() / "folderize.log", expected_log);
    }
    for (const auto& file : c.made) EXPECT_TRUE(fs::exists(scratch.path() / file)) << file;
    if (c.made.empty()) {
        for (const auto& entry : Entries(scratch.path() / "out")) {
            ADD_FAILURE() << "unexpected " << entry;
        }
    }
    EXPECT_EQ(ReadBytes(scratch.path() / "victim.txt"), kVictimText);
    EXPECT_TRUE(fs::is_empty(scratch.path() / "victim"));
}

// Output that cannot be made is logged with its path and reason, the rest is still converted, and
// the run fails so that the program that started it knows.
TEST(FolderizeProgram, LogsWhatCouldNotBeMadeGoesOnAndFails) {
    const std::string b1 = "out/B00001_0123456_20240305_140709";
    const std::string b7 = "out/B00007_0123456_20240305_140709";
    const std::string b8 = "out/B00008_0123456_20240306_080000";
    for (const FailureCase& c : {
             FailureCase{"root element is not download",
                         "{data}root_not_download.xml",
                         "out/",
                         {},
                         kFailure,
                         {"wmain: no \"download\" root element in {data}root_not_download.xml"},
                         {}},
             FailureCase{"download without batches converts to nothing",
                         "{data}download_without_batches.xml",
                         "out/",
                         {},
                         0,
                         {},
                         {}},
             FailureCase{"prefix into a folder that does not exist",
                         "{data}orphan_sub_batch.xml",
                         "missing/",
                         {},
                         kFailure,
                         {"wmain: cannot create folder missing/B00005_0000555_20240305_140709: "
                          "No such file or directory"},
                         {}},
             FailureCase{"a root batch's folder blocked by a file: its group is lost, the rest made",
                         "{data}thickness_groups.xml",
                         "out/",
                         {"f:" + b7},
                         kFailure,
                         {"wmain: cannot create folder " + b7 + ": File exists"},
                         {b1 + "/readings.txt", b8 + "/readings.txt"}},
             FailureCase{"readings.txt blocked: statistics still written",
                         "{data}thickness_groups.xml",
                         "out/",
                         {"d:" + b1 + "/readings.txt"},
                         kFailure,
                         {"wmain: cannot create " + InFolder(b1, "readings.txt") +
                          ": Is a directory"},
                         {b1 + "/header.txt", b1 + "/statistics.txt", b7 + "/readings.txt"}},
             FailureCase{"a sub-batch cannot append to its root's missing file",
                         "{data}thickness_groups.xml",
                         "out/",
                         {"d:" + b7 + "/readings.txt"},
                         kFailure,
                         {"wmain: cannot create " + InFolder(b7, "readings.txt") +
                              ": Is a directory",
                          "wmain: cannot open " + InFolder(b7, "readings.txt") +
                              " to append: Is a directory",
                          "wmain: cannot open " + InFolder(b7, "readings.txt") +
                              " to append: Is a directory"},
                         {b7 + "/statistics.txt", b8 + "/readings.txt"}},
             FailureCase{"a data file that cannot be read",
                         "{dir}/folder.px.dat",
                         "out/",
                         {"d:folder.px.dat"},
                         kFailure,
                         {"wmain: cannot read {dir}/folder.px.dat: Is a directory"},
                         {}},
         }) {
        RunFailureCase(c);
    }
}

#ifndef _WIN32
// The output prefix may lead into a folder that others can write into: what they planted there
// under the names folderize is about to use is refused and logged, never written through or waited
// on, and the files of the other batches are still made.
TEST(FolderizeProgram, NeverWritesThroughWhatWasPlanted) {
    const std::string b1 = "out/B00001_0123456_20240305_140709";
    const std::string b7 = "out/B00007_0123456_20240305_140709";
    const std::string b8 = "out/B00008_0123456_20240306_080000";
    for (const FailureCase& c : {
             FailureCase{"a batch folder that is a link to another folder",
                         "{data}thickness_groups.xml",
                         "out/",
                         {"L:" + b1},
                         kFailure,
                         {"wmain: cannot create folder " + b1 + ": Too many levels of symbolic links"},
                         {b7 + "/readings.txt", b8 + "/readings.txt"}},
             FailureCase{"a file of the batch that is a link to another file",
                         "{data}thickness_groups.xml",
                         "out/",
                         {"l:" + b1 + "/readings.txt"},
                         kFailure,
                         {"wmain: cannot create " + InFolder(b1, "readings.txt") +
                          ": Too many levels of symbolic links"},
                         {b1 + "/header.txt", b1 + "/statistics.txt", b7 + "/readings.txt"}},
             FailureCase{"a file that sub-batches append to, planted as a link",
                         "{data}thickness_groups.xml",
                         "out/",
                         {"l:" + b7 + "/statistics.txt"},
                         kFailure,
                         {"wmain: cannot create " + InFolder(b7, "statistics.txt") +
                              ": Too many levels of symbolic links",
                          "wmain: cannot open " + InFolder(b7, "statistics.txt") +
                              " to append: Too many levels of symbolic links",
                          "wmain: cannot open " + InFolder(b7, "statistics.txt") +
                              " to append: Too many levels of symbolic links"},
                         {b7 + "/readings.txt", b8 + "/statistics.txt"}},
             FailureCase{"the log planted as a link to another file: the entry is lost",
                         "{data}orphan_sub_batch.xml",
                         "missing/",
                         {"l:folderize.log"},
                         kFailure,
                         {},
                         {}},
             FailureCase{"the log planted as a named pipe: nobody waits for a reader",
                         "{data}orphan_sub_batch.xml",
                         "missing/",
                         {"p:folderize.log"},
                         kFailure,
                         {},
                         {}},
             FailureCase{"a named pipe in the place of a file",
                         "{data}thickness_groups.xml",
                         "out/",
                         {"p:" + b1 + "/header.txt"},
                         kFailure,
                         {"wmain: cannot create " + InFolder(b1, "header.txt") + ": Invalid argument"},
                         {b1 + "/readings.txt", b7 + "/header.txt"}},
         }) {
        RunFailureCase(c);
    }
}
#endif

// A tester sends at most 255 data packets of 60 bytes: 2185 tests of 7 bytes (PX-M) or 1912 of 8
// (PX-A, VX). A data file holding more was made by no download, and would make a file per test
// for as long as the file goes on: it is refused and logged, and nothing is made.
TEST(FolderizeProgram, RefusesADataFileOfMoreTestsThanATesterSends) {
    struct Case {
        const char* model;
        int record_size;
        int tests;
        bool converted;
    };
    for (const Case& c : {Case{"PX-M", 7, 2185, true}, Case{"PX-M", 7, 2186, false},
                          Case{"VX", 8, 1912, true}, Case{"PX-A", 8, 1913, false}}) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.tests));
        ScratchFolder scratch;
        fs::create_directory(scratch.path() / "out");
        std::string text = "812\r\n" + std::string(c.model) + "\r\n";
        // Header bytes, whole records, and a partial record that holds no test.
        const int bytes = 6 + c.record_size * c.tests + c.record_size - 1;
        for (int i = 0; i < bytes; ++i) text += "0x14\r\n";
        const fs::path input = scratch.path() / "many.px.dat";
        WriteBytes(input, text);
        // At the bound the file is read as usual; an empty prefix spares making its files.
        const ProgramRun run =
            RunFolderize({input.string(), c.converted ? "" : "out/", "Metric"}, scratch.path());
        if (c.converted) {
            EXPECT_EQ(run.exit_status, 0);
            EXPECT_FALSE(fs::exists(scratch.path() / "folderize.log"));
            continue;
        }
        EXPECT_EQ(run.exit_status, kFailure);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Entries(scratch.path() / "out"), std::vector<std::string>{});
        ExpectLogMessages(scratch.path() / "folderize.log",
                          {"wmain: " + input.string() + " not converted: it holds " +
                           std::to_string(c.tests) + " tests, more than a " + c.model +
                           " tester can send (at most " + std::to_string(c.tests - 1) + ")"});
    }
}

TEST(FolderizeProgram, ReadsAnAdhesionFileWithAnEmptyPrefixAndMakesNothing) {
    ScratchFolder scratch;
    const ProgramRun run =
        RunFolderize({TestData("px_m_dolly_factors.px.dat").string(), "", "Metric"}, scratch.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Entries(scratch.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(scratch.path() / "folderize.log"));
}

// The folder path is printed whole in UTF-8, however long its UTF-8 form.
TEST(FolderizeProgram, PrintsALongNonAsciiFolderPathWhole) {
    ScratchFolder scratch;
    std::string prefix = scratch.prefix();
    for (int level = 0; level < 4; ++level) {
        // Few characters but many UTF-8 bytes, so that the path stays within what Windows allows.
        std::string name = "Prüfung-";
        for (int i = 0; i < 12; ++i) name += "試験";
        prefix += name + "/";
        fs::create_directory(ombrix::platform::path_from_utf8(prefix));
    }
    ASSERT_GT(prefix.size(), 260u);
    const ProgramRun run =
        RunFolderize({TestData("px_a_partial_record.px.dat").string(), prefix, "Metric"},
                     scratch.path());
    EXPECT_EQ(run.exit_status, 0);
    static const std::regex kPrinted(R"(^(.*)(B00001_0000812_\d{8}_\d{6})\n$)");
    std::smatch printed;
    ASSERT_TRUE(std::regex_match(run.out, printed, kPrinted)) << run.out;
    EXPECT_EQ(printed[1].str(), prefix);
    EXPECT_TRUE(
        fs::exists(ombrix::platform::path_from_utf8(prefix + printed[2].str()) / "annotation.2.xml"));
}

}  // namespace
}  // namespace folderize_test
