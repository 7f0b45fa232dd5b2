// The command line of ombrix: what each form asks for, and the words a wrong one gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "cli/command_line.h"

namespace ombrix::cli {
namespace {

// One accepted command line and the options it must give. The rows fill the fields by position, so
// a new field belongs at the end or in each row. An empty serial or units means the option was not
// given. Only these fields are compared: a flag outside them, such as -q, is merely shown to be
// accepted.
struct GoodCase {
    std::vector<std::string> args;
    Command command;
    std::vector<OutputFormat> formats;
    std::optional<std::string> serial;
    std::optional<UnitSystem> units;
    std::string out;
    // In seconds; 15 is what a row expects when --stall-timeout is absent, as "." is for --out.
    double stall_timeout_s;
};

// Some rows pin down finer points. In --serial=-7 the value may begin with a dash and stays text.
// In download --serial 1 -h the help wins over the command, yet the serial read before it is kept,
// while the formats stay empty.
TEST(OmbrixCommandLine, ReadsWhatEachFormAsksFor) {
    // Expected where no --format is given, even for list. The report rows expect Report instead,
    // and the help and version rows expect no format.
    const std::vector<OutputFormat> folders{OutputFormat::Folders};
    const std::vector<GoodCase> cases = {
        {{"list"}, Command::List, folders, {}, {}, ".", 15},
        {{"download"}, Command::Download, folders, {}, {}, ".", 15},
        {{"download", "--serial", "812", "--units=imperial", "--out", "a b"}, Command::Download,
         folders, "812", UnitSystem::Imperial, "a b", 15},
        {{"download", "--serial=-7", "--stall-timeout", "0.5"}, Command::Download, folders, "-7", {},
         ".", 0.5},
        // A serial text need not be a number.
        {{"download", "--serial", "SN 12ab"}, Command::Download, folders, "SN 12ab", {}, ".", 15},
        // The short forms, their values apart or glued on.
        {{"download", "-s", "1001", "-uimperial", "-o", "x", "-f", "csv", "-fjson", "-q"},
         Command::Download, {OutputFormat::Csv, OutputFormat::Json}, "1001",
         UnitSystem::Imperial, "x", 15},
        {{"convert", "-o", "o", "x.xml", "-u", "metric"}, Command::Convert, folders, {},
         UnitSystem::Metric, "o", 15},
        // Repeated and comma-separated formats keep their first order, each once.
        {{"download", "--format", "json,csv", "--format=folders", "--format", "csv"},
         Command::Download, {OutputFormat::Json, OutputFormat::Csv, OutputFormat::Folders}, {}, {},
         ".", 15},
        {{"convert", "x.xml", "--format", "xml", "--units", "metric"}, Command::Convert,
         {OutputFormat::Xml}, {}, UnitSystem::Metric, ".", 15},
        // Options may come before the file.
        {{"convert", "--out", "o", "x.px.dat"}, Command::Convert, folders, {}, {}, "o", 15},
        {{"download", "--format", "folders,report"}, Command::Download,
         {OutputFormat::Folders, OutputFormat::Report}, {}, {}, ".", 15},
        // report makes the one page and nothing else.
        {{"report", "x.xml", "--out", "o"}, Command::Report, {OutputFormat::Report}, {}, {}, "o",
         15},
        {{"report", "--units", "imperial", "x.dat"}, Command::Report, {OutputFormat::Report}, {},
         UnitSystem::Imperial, ".", 15},
        {{"--help"}, Command::Help, {}, {}, {}, ".", 15},
        {{"download", "--serial", "1", "-h"}, Command::Help, {}, "1", {}, ".", 15},
        {{"--version"}, Command::Version, {}, {}, {}, ".", 15},
    };
    for (const GoodCase& c : cases) {
        std::string name;
        // Brackets show where each argument begins and ends, so "a b" is seen to be one argument
        // and an empty one appears as [].
        for (const std::string& a : c.args) name += "[" + a + "]";
        SCOPED_TRACE(name);
        Options options;
        std::string error;
        // A refused line ends the whole test here, since its options would mean nothing; the
        // comparisons below let the remaining rows run.
        ASSERT_TRUE(ParseCommandLine(c.args, options, error)) << error;
        EXPECT_EQ(options.command, c.command);
        EXPECT_EQ(options.formats, c.formats);
        EXPECT_EQ(options.serial, c.serial);
        EXPECT_EQ(options.units, c.units);
        EXPECT_EQ(options.out, c.out);
        EXPECT_EQ(options.stall_timeout_s, c.stall_timeout_s);
    }
}

TEST(OmbrixCommandLine, PathAndProgressForDownloads) {
    Options options;
    std::string error;
    // The path holds spaces but is one argument, and it must come back whole, not split at them.
    ASSERT_TRUE(ParseCommandLine({"download", "--path", "/run/sim.sock gauge 1", "--progress"},
                                 options, error))
        << error;
    EXPECT_EQ(options.path, "/run/sim.sock gauge 1");
    // Choosing the gauge by path leaves the serial unset; giving both is refused, as the table of
    // wrong lines shows.
    EXPECT_FALSE(options.serial);
    EXPECT_TRUE(options.progress);
    // The file is given, so --progress is the only thing wrong with this line.
    EXPECT_FALSE(ParseCommandLine({"convert", "x.xml", "--progress"}, options, error));
    EXPECT_EQ(error, "--progress does not go with convert");
}

TEST(OmbrixCommandLine, RefusesWhatItCannotUseWithAReason) {
    // Each message is compared whole, so a change of wording must be made here too. Short options
    // are reported by their long names: -q1 gives "--quiet takes no value", while the unknown -x
    // is quoted as typed. A known option with the wrong command (list --verbose) gets other words
    // than an unknown one (list --unknown). The format list "csv," splits into "csv" and an empty
    // piece, which is the one refused. "nan" matters because it compares false with both 0 and
    // 86400, so a check for values outside the range would let it through.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no command given"},
        {{"fetch"}, "unknown command \"fetch\""},
        {{"list", "--serial", "1"}, "--serial does not go with list"},
        {{"convert", "--json", "x.xml"}, "--json does not go with convert"},
        {{"download", "--serial"}, "--serial needs a value"},
        {{"download", "--serial", ""}, "--serial takes the serial number that ombrix list shows"},
        {{"download", "--serial", "1", "--path", "/dev/hidraw0"},
         "--serial and --path both choose the gauge: give one of them"},
        {{"download", "-q", "--progress"}, "--quiet and --progress do not go together"},
        {{"download", "-x"}, "unknown option \"-x\""},
        {{"download", "-q1"}, "--quiet takes no value"},
        {{"download", "-s"}, "--serial needs a value"},
        {{"list", "-q"}, "--quiet does not go with list"},
        {{"download", "--units", "Metric"}, "--units takes metric or imperial, not \"Metric\""},
        {{"download", "--format", "csv,docx"},
         "unknown format \"docx\" (folders, csv, json, xml, report or pdf)"},
        {{"download", "--format", "csv,"},
         "unknown format \"\" (folders, csv, json, xml, report or pdf)"},
        {{"download", "--stall-timeout", "-1"},
         "--stall-timeout takes seconds (0 to 86400), not \"-1\""},
        {{"download", "--busy-timeout", "nan"},
         "--busy-timeout takes seconds (0 to 86400), not \"nan\""},
        {{"download", "--timeout", "-3"}, "--timeout takes seconds (0 to 86400), not \"-3\""},
        {{"download", "--quiet=yes"}, "--quiet takes no value"},
        {{"download", "--out="}, "--out takes a folder"},
        {{"download", "812"}, "unexpected argument \"812\""},
        {{"convert"}, "convert needs the file to convert"},
        {{"convert", "a.xml", "b.xml"}, "unexpected argument \"b.xml\""},
        {{"report"}, "report needs the download document or adhesion data file to report on"},
        {{"report", "x.xml", "--format", "csv"}, "--format does not go with report"},
        {{"report", "x.xml", "--serial", "1"}, "--serial does not go with report"},
        {{"list", "--verbose"}, "--verbose does not go with list"},
        {{"list", "--unknown"}, "unknown option \"--unknown\""},
        {{"list", "--rule", "pspc"}, "--rule does not go with list"},
        {{"convert", "x.xml", "--rule", "pa2:spots=0"},
         "--rule pa2: spots takes a whole number from 1, not \"0\""},
        {{"report", "x.xml", "--rule=iso19840:ndft=100,nax=300"},
         "--rule iso19840: unknown parameter \"nax\" (ndft, max, correction)"},
        {{"download", "--rule"}, "--rule needs a value"},
        {{"download", "--fail-on-verdict=yes"}, "--fail-on-verdict takes no value"},
        // The watch chooses no gauge and ends no run by its verdicts.
        {{"watch", "--serial", "1"}, "--serial does not go with watch"},
        {{"watch", "--fail-on-verdict"}, "--fail-on-verdict does not go with watch"},
        {{"watch", "-q"}, "--quiet does not go with watch"},
        {{"download", "--once"}, "--once does not go with download"},
        {{"watch", "gauge"}, "unexpected argument \"gauge\""},
        {{"convert", "x.xml", "--job", "client"},
         "--job: a job field is KEY=VALUE (client=Harbour Board), not \"client\""},
        {{"convert", "x.xml", "--job", "=x"}, "--job: a job field needs a name before \"=\""},
        {{"list", "--job", "a=b"}, "--job does not go with list"},
        {{"convert", "x.xml", "--job-file", "a", "--job-file", "b"}, "--job-file may be given once"},
        {{"report", "x.xml", "--paper", "A5"}, "--paper takes a4 or letter, not \"A5\""},
        {{"convert", "x.xml", "--pdf"}, "--pdf does not go with convert"},
    };
    for (const auto& [args, expected] : cases) {
        std::string name;
        for (const std::string& a : args) name += "[" + a + "]";
        SCOPED_TRACE(name);
        // New for each row, so a message left by the row before cannot pass for this one's.
        Options options;
        std::string error;
        // EXPECT, not ASSERT: one line accepted by mistake does not hide the rows after it.
        EXPECT_FALSE(ParseCommandLine(args, options, error));
        EXPECT_EQ(error, expected);
    }
}

TEST(OmbrixCommandLine, RulesAreKeptInTheOrderGiven) {
    Options options;
    std::string error;
    // The two rules use both spellings, with the value apart and after "=", and land in one list.
    ASSERT_TRUE(ParseCommandLine({"convert", "x.xml", "--rule", "pspc:ndft=320", "--rule=dewpoint",
                                  "--fail-on-verdict"},
                                 options, error))
        << error;
    // Must hold before the two elements are read below, or the indexing would run past the end.
    ASSERT_EQ(options.rules.size(), 2u);
    EXPECT_EQ(options.rules[0].rule, inspection::verdicts::RuleName::Pspc);
    EXPECT_EQ(options.rules[1].rule, inspection::verdicts::RuleName::Dewpoint);
    EXPECT_TRUE(options.fail_on_verdict);
}

TEST(OmbrixCommandLine, WatchTakesDownloadsOutputsAndItsOwnOptions) {
    Options options;
    std::string error;
    // --archive is followed directly by -o here, so it must not take "-o" as its value: out still
    // becomes "station". The format list and the short options work as they do for download.
    ASSERT_TRUE(ParseCommandLine({"watch", "--once", "--json", "--archive", "-o", "station", "-f",
                                  "csv,json", "--rule", "pspc", "--busy-timeout", "0", "-v"},
                                 options, error))
        << error;
    EXPECT_EQ(options.command, Command::Watch);
    EXPECT_TRUE(options.once);
    EXPECT_TRUE(options.json);
    EXPECT_EQ(options.archive, "");  // the default archive
    EXPECT_EQ(options.out, "station");
    EXPECT_EQ(options.formats, (std::vector<OutputFormat>{OutputFormat::Csv, OutputFormat::Json}));
    EXPECT_EQ(options.rules.size(), 1u);
    // Zero is the lowest value in the accepted range of 0 to 86400 and must not be refused.
    EXPECT_EQ(options.busy_timeout_s, 0);
    EXPECT_TRUE(options.verbose);
    // Parsed into the same Options as before. A value for --archive is glued on with "=", and the
    // checks below show that once and the formats are back at their defaults, so a parse replaces
    // the earlier result instead of adding to it.
    ASSERT_TRUE(ParseCommandLine({"watch", "--archive=postgresql://station@db/inspections"},
                                 options, error));
    EXPECT_EQ(options.archive, "postgresql://station@db/inspections");
    EXPECT_FALSE(options.once);
    EXPECT_EQ(options.formats, std::vector<OutputFormat>{OutputFormat::Folders});
}

TEST(OmbrixCommandLine, TheJobThePaperAndThePdf) {
    Options options;
    std::string error;
    // In --job=client=Harbour Board only the first "=" belongs to the option. The rest, with its
    // own "=", is the field.
    ASSERT_TRUE(ParseCommandLine({"report", "x.xml", "--pdf", "--paper=letter", "--job",
                                  "site=Quay 2", "--job=client=Harbour Board"},
                                 options, error))
        << error;
    // --pdf adds a second format after the page that report makes anyway; it does not replace it.
    EXPECT_EQ(options.formats, (std::vector<OutputFormat>{OutputFormat::Report, OutputFormat::Pdf}));
    EXPECT_EQ(options.paper, inspection::report::Paper::Letter);
    // Still whole KEY=VALUE texts in the order given. Merging them with the file's fields is left
    // to JobOf.
    EXPECT_EQ(options.job_fields, (std::vector<std::string>{"site=Quay 2", "client=Harbour Board"}));
    // The options' fields over the file's: a key given again takes the later value.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("job-options-" + std::to_string(std::random_device{}()));
    // The unnamed stream closes at the end of this statement, so both lines are in the file before
    // JobOf reads it.
    std::ofstream(file) << "client = From the file\nproject = North pier\n";
    // Set directly on the parsed options, so JobOf has fields from both sources to merge.
    options.job_file = file.string();
    // Four entries go in: client and project from the file, site and client from the options.
    // Three come out, as the client given on the command line replaces "From the file".
    const inspection::Result<inspection::Job> job = JobOf(options);
    // Removed before the checks, so a failing one leaves no file behind. The second JobOf below
    // also needs it gone.
    std::filesystem::remove(file);
    ASSERT_TRUE(job) << job.error().message;
    ASSERT_EQ(job->size(), 3u);
    // The expected order, project, client, site, is neither the file's (client, project) nor the
    // options' (site, client), so these three lines test the order as well as the values.
    EXPECT_EQ((*job)[0].key + "=" + (*job)[0].value, "project=North pier");
    EXPECT_EQ((*job)[1].key + "=" + (*job)[1].value, "client=Harbour Board");
    EXPECT_EQ((*job)[2].key + "=" + (*job)[2].value, "site=Quay 2");
    // The same options again, with the file now missing: that is an input error, and the command
    // line's fields alone do not make up a job.
    const inspection::Result<inspection::Job> missing = JobOf(options);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, inspection::ErrorKind::InputFailed);
    ASSERT_TRUE(ParseCommandLine({"download", "--format", "json,pdf"}, options, error)) << error;
    EXPECT_EQ(options.formats, (std::vector<OutputFormat>{OutputFormat::Json, OutputFormat::Pdf}));
    // The letter paper of the first parse must not linger when a later line names none.
    EXPECT_FALSE(options.paper);
}

TEST(OmbrixCommandLine, ReadsTheArchivesQueriesAndRefusesWhatDoesNotGoWithThem) {
    Options o;
    std::string error;
    // One line with many of the query options together, so that none of them shuts out another.
    ASSERT_TRUE(ParseCommandLine({"archive", "batches", "--gauge", "1001", "--since", "2024",
                                  "--downloaded-until=2024-06", "--latest", "--units", "imperial",
                                  "--rule", "iso19840:ndft=300", "--failed", "iso19840", "--csv"},
                                 o, error))
        << error;
    EXPECT_EQ(o.archive_action, ArchiveAction::Batches);
    EXPECT_EQ(o.gauge, "1001");
    // The date limits are kept as typed: a bare year or a year and month is not filled out to a
    // full date at this stage.
    EXPECT_EQ(o.since, "2024");
    EXPECT_EQ(o.downloaded_until, "2024-06");
    EXPECT_TRUE(o.latest && o.csv && !o.json);
    EXPECT_EQ(o.units, UnitSystem::Imperial);
    EXPECT_EQ(o.rules.size(), 1u);
    EXPECT_EQ(o.failed, "iso19840");
    // Adding accepts --busy-timeout, while the table below shows archive list refusing it.
    ASSERT_TRUE(ParseCommandLine({"archive", "add", "a.xml", "--busy-timeout", "5"}, o, error));
    EXPECT_EQ(o.busy_timeout_s, 5);
    ASSERT_TRUE(ParseCommandLine({"archive", "upgrade"}, o, error)) << error;
    EXPECT_EQ(o.archive_action, ArchiveAction::Upgrade);
    // These are only the beginnings of the messages: the one for "sweep" breaks off inside its
    // list of commands, so commands can be added later in that list without touching this row.
    const std::vector<std::pair<std::vector<std::string>, std::string>> wrong{
        {{"archive", "batches", "--json", "--csv"}, "--json and --csv do not go together"},
        {{"archive", "batches", "--failed", "nothing"}, "--failed takes a rule's name"},
        {{"archive", "list", "--csv"}, "--csv does not go with archive list"},
        {{"archive", "show", "1", "--latest"}, "--latest does not go with archive show"},
        {{"archive", "list", "--busy-timeout", "5"}, "--busy-timeout does not go with archive list"},
        {{"archive", "sweep"}, "unknown archive command \"sweep\" (add, list, show, batches,"},
    };
    for (const auto& [args, words] : wrong) {
        SCOPED_TRACE(words);
        EXPECT_FALSE(ParseCommandLine(args, o, error));
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the words.
        EXPECT_EQ(error.rfind(words, 0), 0u) << error;
    }
}

TEST(OmbrixCommandLine, HelpFitsAScreenAndNamesEveryExitStatus) {
    const std::string help = HelpText();
    // Counts line ends, so the help may have at most 40 lines.
    EXPECT_LE(std::count(help.begin(), help.end(), '\n'), 40);
    // Each text is looked for exactly, with a single space between number and words, so aligning
    // the numbers with extra spaces in the help would fail here.
    for (const char* status : {"0 success", "1 transfer failed", "2 usage", "3 no such gauge",
                               "4 gauge stopped", "5 output could not be written",
                               "6 input could not be read", "7 gauges busy",
                               "8 a verdict failed", "9 a gauge cannot be opened",
                               "10 not finished within --timeout",
                               "11 archive check found a fault", "130 cancelled"}) {
        EXPECT_NE(help.find(status), std::string::npos) << status;
    }
    // The library is named too: a host's bug report needs both.
    EXPECT_EQ(VersionText(), std::string("ombrix ") + OMBRIX_VERSION + "\nOmbrixDll " +
                                 OMBRIX_VERSION + "\n");
}

}  // namespace
}  // namespace ombrix::cli
