// The PDF of the report, through the real program with stand-in browsers (shell scripts in
// tests/data/report/browsers): a browser that is missing, hangs, crashes, fails or writes no
// whole PDF gives a clear error and exit status 5, and no PDF; everything else asked for is
// published all the same. A browser that prints is started with the flags that keep it private
// and off the network, and its PDF is the one published.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ombrix_support.h"
#include "tests/support/process_end.h"

namespace ombrix_test {
namespace {

const fs::path kBrowsers = fs::path(OMBRIX_REPORT_DATA) / "browsers";
const std::string kThickness = kSamples + "/thickness_download.xml";

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the output folder holds, by name, folders with a "/" at the end, each folder's own files
// after it.
std::vector<std::string> Published(const fs::path& out) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(out)) {
        names.push_back(fs::relative(e.path(), out).string() + (e.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct BrokenBrowser {
    std::string what;
    Environment environment;
    std::string words;  // what the error says of it
};

TEST(OmbrixPdf, ABrowserThatCannotPrintGivesStatusFiveAndNoPdf) {
    const std::vector<BrokenBrowser> browsers = {
        // No browser in PATH and none named: the error names what to install.
        {"missing", {{"PATH", "/nonexistent"}, {"OMBRIX_BROWSER", std::nullopt}},
         "no browser to print it with was found; install Chromium (Debian and Ubuntu: apt "
         "install chromium)"},
        {"named but missing", {{"OMBRIX_BROWSER", "no-such-browser"}},
         "OMBRIX_BROWSER names no-such-browser, which is no program here"},
        {"hangs", {{"OMBRIX_BROWSER", (kBrowsers / "hangs.sh").string()},
                   {"OMBRIX_BROWSER_TIMEOUT", "1"}},
         "had not printed it within 1 s, and was stopped (OMBRIX_BROWSER_TIMEOUT sets the limit)"},
        {"crashes", {{"OMBRIX_BROWSER", (kBrowsers / "crashes.sh").string()}},
         "crashed with signal 11 (Segmentation fault); it printed: Received signal 11 SEGV_MAPERR"},
        {"fails", {{"OMBRIX_BROWSER", (kBrowsers / "fails.sh").string()}},
         "ended with status 21; it printed: [0101/000000.000001:FATAL:zygote_host_impl_linux.cc"
         "(127)] No usable sandbox!"},
        {"writes nothing", {{"OMBRIX_BROWSER", (kBrowsers / "writes_nothing.sh").string()}},
         "wrote no PDF"},
        {"cuts it off", {{"OMBRIX_BROWSER", (kBrowsers / "cuts_off.sh").string()}},
         "wrote a PDF that is cut off"},
    };
    for (const BrokenBrowser& b : browsers) {
        SCOPED_TRACE(b.what);
        // Beside other outputs: they are published, and the status says what is missing.
        {
            OmbrixFolders folders;
            Environment env = folders.For(nullptr);
            for (const auto& [name, value] : b.environment) env[name] = value;
            const ProgramRun run = end_to_end_test::RunProgram(
                kOmbrix, {"convert", kThickness, "--format", "json,pdf", "--out", folders.out().string()},
                env, folders.work());
            EXPECT_EQ(run.exit_status, 5);
            EXPECT_NE(run.err.find("ombrix: the PDF could not be printed: "), std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find(b.words), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("; everything else was written"), std::string::npos) << run.err;
            EXPECT_EQ(Published(folders.out()),
                      (std::vector<std::string>{"thickness_download/",
                                                "thickness_download/download.json"}));
            EXPECT_EQ(run.out, (folders.out() / "thickness_download" / "download.json").string() + "\n");
            // The private folder the browser worked in is gone.
            for (const fs::directory_entry& e : fs::directory_iterator(folders.scratch().path())) {
                EXPECT_NE(e.path().filename().string().rfind("ombrix-pdf-", 0), 0u) << e.path();
            }
        }
        // The report beside its PDF: the page is published alone.
        {
            OmbrixFolders folders;
            Environment env = folders.For(nullptr);
            for (const auto& [name, value] : b.environment) env[name] = value;
            const ProgramRun run = end_to_end_test::RunProgram(
                kOmbrix, {"report", kThickness, "--pdf", "--out", folders.out().string()}, env,
                folders.work());
            EXPECT_EQ(run.exit_status, 5);
            EXPECT_EQ(Published(folders.out()), (std::vector<std::string>{"thickness_download.html"}));
        }
    }
    // The PDF alone: nothing is published.
    OmbrixFolders folders;
    Environment env = folders.For(nullptr);
    env["OMBRIX_BROWSER"] = (kBrowsers / "fails.sh").string();
    const ProgramRun run = end_to_end_test::RunProgram(
        kOmbrix, {"convert", kThickness, "--format", "pdf", "--out", folders.out().string()}, env,
        folders.work());
    EXPECT_EQ(run.exit_status, 5);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("everything else"), std::string::npos) << run.err;
    EXPECT_TRUE(Published(folders.out()).empty());
}

using ombrix_test_support::EndsWithin;

TEST(OmbrixPdf, AHungBrowserAndWhatItStartedAreKilledAtTheDeadline) {
    OmbrixFolders folders;
    const fs::path log = folders.scratch() / "browser.log";
    Environment env = folders.For(nullptr);
    env["OMBRIX_BROWSER"] = (kBrowsers / "hangs.sh").string();
    env["OMBRIX_BROWSER_TIMEOUT"] = "1";
    env["OMBRIX_TEST_BROWSER_LOG"] = log.string();
    const ProgramRun run = end_to_end_test::RunProgram(
        kOmbrix, {"report", kThickness, "--pdf", "--out", folders.out().string()}, env,
        folders.work());
    EXPECT_EQ(run.exit_status, 5) << run.err;
    std::istringstream pids(FileText(log));
    pid_t browser = 0, helper = 0;
    ASSERT_TRUE(pids >> browser >> helper) << FileText(log);
    // Neither runs once ombrix has returned.
    EXPECT_TRUE(EndsWithin(browser, std::chrono::seconds(10)));
    EXPECT_TRUE(EndsWithin(helper, std::chrono::seconds(10)));
}

// A download is never lost for want of a browser: its folder is published without the PDF, and
// the status says what is missing; with a browser, the PDF is in it with the job.
TEST(OmbrixPdf, ADownloadIsPublishedWithoutThePdfItCouldNotPrint) {
    end_to_end_test::SimulatorProcess simulator(
        kGaugesim, {"pid=17,sn=1001,memory=" + kSamples + "/thickness_download.xml"});
    for (const char* browser : {"fails.sh", "prints.sh"}) {
        SCOPED_TRACE(browser);
        OmbrixFolders folders;
        Environment env = folders.For(&simulator);
        env["OMBRIX_BROWSER"] = (kBrowsers / browser).string();
        const ProgramRun run = end_to_end_test::RunProgram(
            kOmbrix,
            {"download", "--out", folders.out().string(), "--format", "json,pdf", "--job",
             "site=Quay 2"},
            env, folders.work());
        const bool prints = std::string(browser) == "prints.sh";
        EXPECT_EQ(run.exit_status, prints ? 0 : 5) << run.err;
        const fs::path result = ResultFolder(folders.out());
        ASSERT_FALSE(result.empty());
        EXPECT_EQ(run.out, ListingOf(result));
        EXPECT_EQ(fs::exists(result / "report.pdf"), prints);
        EXPECT_NE(FileText(result / "download.json").find("\"site\": \"Quay 2\""),
                  std::string::npos);
        EXPECT_EQ(run.err.find("ombrix: the PDF could not be printed: the browser ") !=
                      std::string::npos,
                  !prints)
            << run.err;
    }
}

TEST(OmbrixPdf, APrintingBrowserRunsPrivatelyOffTheNetworkAndItsPdfIsPublished) {
    OmbrixFolders folders;
    const fs::path log = folders.scratch() / "browser.log";
    Environment env = folders.For(nullptr);
    env["OMBRIX_BROWSER"] = (kBrowsers / "prints.sh").string();
    env["OMBRIX_TEST_BROWSER_LOG"] = log.string();
    const ProgramRun run = end_to_end_test::RunProgram(
        kOmbrix, {"report", kThickness, "--pdf", "--out", folders.out().string(), "--job",
                  "client=Harbour Board"},
        env, folders.work());
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const fs::path html = folders.out() / "thickness_download.html";
    const fs::path pdf = folders.out() / "thickness_download.pdf";
    EXPECT_EQ(run.out, html.string() + "\n" + pdf.string() + "\n");
    EXPECT_EQ(FileText(pdf).rfind("%PDF-1.4\n% stand-in\n", 0), 0u);
    const std::string said = FileText(log);
    for (const std::string expected :
         {"argument --headless\n", "argument --no-pdf-header-footer\n",
          "argument --disable-background-networking\n", "argument --disable-component-update\n",
          "argument --host-resolver-rules=MAP * ~NOTFOUND\n", "argument --disable-sync\n",
          "page exists\n", "profile is new\n"}) {
        EXPECT_NE(said.find(expected), std::string::npos) << expected << " in:\n" << said;
    }
    // Chromium refuses its sandbox as root, and only there is it left out.
    EXPECT_EQ(said.find("argument --no-sandbox\n") != std::string::npos, geteuid() == 0) << said;
    // The page printed is the one published, with the job.
    EXPECT_NE(FileText(html).find("Harbour Board"), std::string::npos);

    // Another report of the same file takes the next name for both files together.
    const ProgramRun again = end_to_end_test::RunProgram(
        kOmbrix, {"report", kThickness, "--pdf", "--out", folders.out().string()}, env,
        folders.work());
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.out, (folders.out() / "thickness_download-2.html").string() + "\n" +
                             (folders.out() / "thickness_download-2.pdf").string() + "\n");
}

}  // namespace
}  // namespace ombrix_test
