// The report as pages to hand to a client: the job (read from the command line's texts and from a
// job file, ordered, bounded), shown in the header, on every printed page and in the JSON
// document, always as the characters it holds; the paper; an overview laid out to the page's
// width; the sign-off block; and the browser's command line and the page's address.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "inspection/export/json_writer.h"
#include "inspection/report/pdf_printing.h"
#include "inspection/report/report_page.h"
#include "platform/text.h"

namespace ombrix::inspection::report {
namespace {

namespace fs = std::filesystem;

// The search resumes one byte past each match's start, so overlapping matches count too: "aa" is
// in "aaa" twice.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Joining key and value lets one vector comparison check the fields' order, spelling and values
// together.
std::vector<std::string> Keys(const Job& job) {
    std::vector<std::string> keys;
    for (const JobField& f : job) keys.push_back(f.key + "=" + f.value);
    return keys;
}

// Seven texts give six fields. "CLIENT" and "Client" both land in the known key "client", whatever
// their case, and the later value wins. Unknown keys keep their own spelling and the order they
// came in, after the known ones.
TEST(OmbrixJob, KnownKeysComeFirstInTheirOrderAndALaterValueReplacesAnEarlier) {
    Job job;
    for (const char* text : {"Tank = T-4 #3", "notes=", "CLIENT=Harbour Board", "project=North pier",
                             "Client=Harbour Board Ltd", "hull=A=B", "site=Quay 2"}) {
        ASSERT_TRUE(SetJobFieldFromText(job, text)) << text;
    }
    // The blanks around "Tank = T-4 #3" are trimmed at the equals sign, the "#" stays in the
    // value, and "notes=" is kept as a field with an empty value.
    EXPECT_EQ(Keys(job), (std::vector<std::string>{"project=North pier",
                                                   "client=Harbour Board Ltd", "site=Quay 2",
                                                   "notes=", "Tank=T-4 #3", "hull=A=B"}));
    // A known key is stored in lower case and gets a capitalised title; a key of the user's own is
    // its own title.
    EXPECT_EQ(JobKeyTitle("client"), "Client");
    EXPECT_EQ(JobKeyTitle("Tank"), "Tank");
}

TEST(OmbrixJob, WrongFieldsAreRefusedWithTheirReason) {
    // The two long cases sit one byte past their limits: a name of 65 bytes against 64, and a
    // value of 1001 against 1000. The control character is tried on both sides of the equals sign,
    // since names are checked as well as values.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"client", "a job field is KEY=VALUE"},
        {"=x", "a job field needs a name before \"=\""},
        {std::string(65, 'k') + "=x", "is longer than 64 bytes"},
        {"client=" + std::string(1001, 'v'), "is longer than 1000 bytes"},
        {"client=a\nb", "holds a control character"},
        {"client=\xff", "is not UTF-8 text"},
        {"cli\x01nt=a", "holds a control character"},
    };
    for (const auto& [text, words] : cases) {
        // The trace is cut to 20 bytes so that the thousand-byte value does not flood a failure's
        // output.
        SCOPED_TRACE(text.substr(0, 20));
        Job job;
        const Status set = SetJobFieldFromText(job, text);
        ASSERT_FALSE(set);
        // A field given as text fails as a Usage error, whereas the same mistake inside a job file
        // is InputFailed, as the job file test expects.
        EXPECT_EQ(set.error().kind, ErrorKind::Usage);
        EXPECT_NE(set.error().message.find(words), std::string::npos) << set.error().message;
    }
    // The limit is on the number of fields, not on calls. Once the job is full a new key is
    // refused, but a key already there can still take a new value. "k3" exists only while
    // kMostJobFields is at least 4.
    Job full;
    for (size_t i = 0; i < kMostJobFields; ++i) {
        ASSERT_TRUE(SetJobField(full, "k" + std::to_string(i), "v"));
    }
    EXPECT_FALSE(SetJobField(full, "one more", "v"));
    EXPECT_TRUE(SetJobField(full, "k3", "replaced"));  // no new field
}

TEST(OmbrixJob, AJobFileHoldsALinePerFieldWithCommentsAndSaysWhichLineIsWrong) {
    const fs::path file =
        fs::temp_directory_path() / ("job-" + std::to_string(std::random_device{}()) + ".txt");
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // ReadJobFile opens the file. Binary mode keeps the bytes as written, so the CRLF line ends
    // reach the parser on every platform. Each call replaces the file's earlier content.
    const auto read = [&](const std::string& bytes, Job& job) {
        std::ofstream(file, std::ios::binary) << bytes;
        return ReadJobFile(file, job);
    };
    Job job;
    // The parser has to skip the UTF-8 byte order mark, blank lines and lines whose first visible
    // character is "#", and to take a last line with no line end. A "#" later in a line belongs to
    // the value, as in "ISO 12944 # C5".
    ASSERT_TRUE(read("\xEF\xBB\xBF# the pier job\r\nclient = Harbour Board\r\n\r\n  # indented\r\n"
                     "specification = ISO 12944 # C5\r\nproject=North pier",
                     job));
    EXPECT_EQ(Keys(job), (std::vector<std::string>{"project=North pier", "client=Harbour Board",
                                                   "specification=ISO 12944 # C5"}));
    Job wrong;
    const Status bad = read("client = A\nno equals sign here\n", wrong);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ErrorKind::InputFailed);
    EXPECT_NE(bad.error().message.find(", line 2: a job field is KEY=VALUE"), std::string::npos)
        << bad.error().message;
    // The content is nothing but "#", which would pass as one long comment, so only the size, one
    // byte over the limit, can make this fail.
    const Status large = read(std::string(kMostJobFileBytes + 1, '#'), wrong);
    ASSERT_FALSE(large);
    EXPECT_NE(large.error().message.find("is larger than 64 KiB"), std::string::npos);
    // Removing the file cleans up and also sets up the next case, a path where no file exists.
    fs::remove(file);
    const Status missing = ReadJobFile(file, wrong);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::InputFailed);
}

// The gauge's own mean is 338.2, while the verdict's text gives 338.3, from (330 + 339 + 346) / 3
// = 338.33. The two differ on purpose: the page shows both and has to say whose each one is.
Download VerdictDownload() {
    Download d;
    d.family = GaugeFamily::Thickness;
    d.kind = "thickness";
    d.serial = "0734512";
    d.source = "download.xml";
    Batch b;
    b.name = "B1";
    b.quantities = {{"thickness", "um"}};
    b.statistics = {{"3", "330", "346", "338.2", "8.0"}};
    for (const char* v : {"330", "339", "346"}) b.readings.push_back({1, std::nullopt, {v}});
    b.verdicts = {{"iso19840", true, {{"ndft", "320"}, {"unit", "um"}},
                   {"mean 338.3 um of 3 readings: at least NDFT 320 um"}, {}, {}}};
    d.batches = {b};
    d.rules_applied = {"iso19840: asked for"};
    return d;
}

// A text that tries every way out of where it is put: the HTML, an attribute, the style sheet,
// a CSS string.
const std::string kHostile = "\"</style><script>x()</script>\\\" } @page { margin: 0 } &amp;'";

TEST(OmbrixReportPages, TheJobIsInTheHeaderOnEveryPageAndInTheJsonAsTheCharactersItHolds) {
    Download d = VerdictDownload();
    // The client is set before the project, so the order found on the page and in the JSON comes
    // from the known keys and not from these calls.
    ASSERT_TRUE(SetJobField(d.job, "client", kHostile));
    ASSERT_TRUE(SetJobField(d.job, "project", "North pier"));
    ASSERT_TRUE(SetJobField(d.job, "inspector", "J. Smith"));
    const std::string page = ReportHtml(d, {"ombrix 9.9.9", "", Paper::Letter});
    // The style sheet holds the page's rules and ends where it should: once.
    EXPECT_EQ(Count(page, "</style>"), 1u);
    // The pattern has no closing bracket, so a script tag with attributes would be found too.
    EXPECT_EQ(Count(page, "<script"), 0u);
    // This slice ends at the first closing tag, so it is the whole style sheet only because the
    // count above is one.
    const std::string style = page.substr(page.find("<style>"), page.find("</style>") - page.find("<style>"));
    EXPECT_NE(style.find("size: letter;"), std::string::npos);
    EXPECT_NE(style.find("@bottom-right { content: \"Page \" counter(page) \" of \" counter(pages);"),
              std::string::npos);
    // The job's line: the known keys in their order, every character escaped inside its string.
    EXPECT_NE(style.find("@top-left { content: \"Project: North pier \u00b7 Client: \\22 \\3c "
                         "/style\\3e \\3c script\\3e x()\\3c /script\\3e \\5c \\22  } @page { "
                         "margin: 0 } \\26 amp;' \u00b7 Inspector: J. Smith\";"),
              std::string::npos)
        << style.substr(style.find("@top-left"), 300);
    EXPECT_NE(style.find("@bottom-left { content: \"Coating thickness report \u2014 thickness "
                         "0734512 \u00b7 download.xml\";"),
              std::string::npos);
    // The header's block, escaped as every other text.
    EXPECT_NE(page.find("<tr data-job=\"client\"><th scope=\"row\">Client</th><td>&quot;&lt;/style"
                        "&gt;&lt;script&gt;x()&lt;/script&gt;\\&quot; } @page { margin: 0 } "
                        "&amp;amp;&#39;</td></tr>"),
              std::string::npos);
    // The sign-off block names the inspector and leaves the date and signature to fill in.
    const std::string sign_off = page.substr(page.find("<section class=\"sign-off\">"));
    EXPECT_NE(sign_off.find("<th scope=\"row\">Inspector</th><td>J. Smith</td>"), std::string::npos);
    EXPECT_NE(sign_off.find("<th scope=\"row\">Signature</th><td></td>"), std::string::npos);
    // JSON: an object in the job's order, the text as it is.
    const auto json = nlohmann::ordered_json::parse(DownloadJson(d));
    // An ordered_json object compares its members in sequence, so this checks their order as well
    // as their values.
    EXPECT_EQ(json.at("job"), (nlohmann::ordered_json{
                                  {"project", "North pier"}, {"client", kHostile}, {"inspector", "J. Smith"}}));
    // The document must be parsed as ordered_json for this to mean anything: plain json sorts its
    // keys, which would put "batches" before "job".
    EXPECT_EQ(std::next(json.find("job")).key(), "batches");
    // Without a job: no line at the top of the pages, no "job" in the JSON, a blank inspector.
    const Download plain = VerdictDownload();
    const std::string plain_page = ReportHtml(plain, {"ombrix 9.9.9", "", Paper::A4});
    EXPECT_EQ(plain_page.find("@top-left"), std::string::npos);
    EXPECT_NE(plain_page.find("size: A4;"), std::string::npos);
    EXPECT_NE(plain_page.find("<th scope=\"row\">Inspector</th><td></td>"), std::string::npos);
    // The quotes are part of the search, so it looks for the key and not for the letters inside
    // some other text.
    EXPECT_EQ(DownloadJson(plain).find("\"job\""), std::string::npos);
}

TEST(OmbrixReportPages, AJobLineTooLongForThePageEndsInAnEllipsisOnACodePoint) {
    Job job;
    ASSERT_TRUE(SetJobField(job, "notes", std::string(60, 'a') + "\u00e9\u00e9\u00e9" + std::string(60, 'b')));
    // The limit counts code points, not bytes, and includes the ellipsis: 7 for "Notes: ", 60
    // letters, two accented letters and the ellipsis make 70, though they take 74 bytes.
    const std::string line = JobLine(job, 70);
    EXPECT_EQ(line, "Notes: " + std::string(60, 'a') + "\u00e9\u00e9\u2026");
    // With room to spare nothing is cut: 7 + 60 + 6 + 60 = 133 bytes, the three accented letters
    // taking two bytes each.
    EXPECT_EQ(JobLine(job, 1000).size(), 7 + 60 + 6 + 60u);
    // A control character turns into an escaped space and a byte that is not UTF-8 into U+FFFD.
    // The blank after "\20" ends the escape, since a hex digit following it directly would be read
    // as part of the number.
    EXPECT_EQ(CssString("a\x01\xff"), "\"a\\20 \xEF\xBF\xBD\"");
}

TEST(OmbrixReportPages, TheOverviewHasAColumnForEveryHeaderAndBothMeansSayWhoseTheyAre) {
    Download thickness = VerdictDownload();
    thickness.batches.front().pa2 = PA2Limits{"400", "300", {}, {}, {}, {}};
    Download climate;
    climate.family = GaugeFamily::Climate;
    climate.kind = "climate";
    Download tester;
    tester.family = GaugeFamily::Adhesion;
    tester.kind = "VX";
    tester.tests = {{1, "412", "50", "9", {}, 400, true}};
    // The three families are tried because their overviews differ. The climate download has no
    // batches at all and must still give a table with a head.
    for (const Download* d : {&thickness, &climate, &tester}) {
        const std::string page = ReportHtml(*d, {"ombrix 9.9.9", "", Paper::A4});
        const size_t at = page.find("<table class=\"overview\">");
        ASSERT_NE(at, std::string::npos);
        const std::string head = page.substr(at, page.find("</thead>", at) - at);
        // Each tag is counted both bare and with attributes. A plain "<col" would also match
        // "<colgroup", and "<th" would match "<thead".
        EXPECT_EQ(Count(head, "<col>") + Count(head, "<col "),
                  Count(head, "<th>") + Count(head, "<th "))
            << head;
    }
    const std::string page = ReportHtml(thickness, {"ombrix 9.9.9", "", Paper::A4});
    EXPECT_NE(page.find("<caption>The gauge's statistics</caption>"), std::string::npos);
    EXPECT_EQ(Count(page, "class=\"none means-note\""), 1u);
    // Only the verdicts go and the PA2 limits stay, which ties the note on the two means to the
    // verdict.
    thickness.batches.front().verdicts.clear();
    EXPECT_EQ(Count(ReportHtml(thickness, {"ombrix 9.9.9", "", Paper::A4}),
                    "class=\"none means-note\""),
              0u);
}

TEST(OmbrixPdfPrinting, ThePageIsAFileUrlAndTheBrowserRunsPrivatelyOffTheNetwork) {
    // In a URL "#" starts the fragment, "?" the query and "%" an escape, so each must be encoded
    // for the browser to open the right file. The accented letter becomes its two UTF-8 bytes, C3
    // and A9.
    const std::vector<std::pair<std::string, std::string>> urls = {
        {"/tmp/ombrix-pdf-x/report.html", "file:///tmp/ombrix-pdf-x/report.html"},
        {"/tmp/a b/#%?\u00e9.html", "file:///tmp/a%20b/%23%25%3F%C3%A9.html"},
        // A Windows path: its drive's colon stays, its separators become slashes.
        {"C:\\Users\\x y\\report.html", "file:///C:/Users/x%20y/report.html"},
    };
    for (const auto& [path, url] : urls) EXPECT_EQ(FileUrl(platform::path_from_utf8(path)), url);
    const std::vector<std::string> arguments =
        BrowserArguments("/p/profile", "/p/report.pdf", "file:///p/report.html", false);
    EXPECT_EQ(arguments.front(), "--headless");
    EXPECT_EQ(arguments.back(), "file:///p/report.html");
    // The resolver rule makes every host name fail to resolve, which a file URL does not need. The
    // profile folder passed in keeps the run apart from the user's own browser profile.
    for (const std::string expected :
         {"--user-data-dir=/p/profile", "--print-to-pdf=/p/report.pdf", "--no-pdf-header-footer",
          "--disable-background-networking", "--host-resolver-rules=MAP * ~NOTFOUND"}) {
        EXPECT_NE(std::find(arguments.begin(), arguments.end(), expected), arguments.end())
            << expected;
    }
    // Chromium will not start as root with its sandbox on, so the flag is added in that case alone
    // and must not appear for an ordinary user.
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--no-sandbox"), 0);
    const std::vector<std::string> as_root =
        BrowserArguments("/p/profile", "/p/report.pdf", "file:///p/report.html", true);
    EXPECT_EQ(std::count(as_root.begin(), as_root.end(), "--no-sandbox"), 1);
}

}  // namespace
}  // namespace ombrix::inspection::report
