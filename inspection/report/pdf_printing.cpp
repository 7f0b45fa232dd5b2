#include "inspection/report/pdf_printing.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/browser.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/text.h"

namespace ombrix::inspection::report {

namespace fs = std::filesystem;

namespace {

// The longest deadline the environment may ask for: a day.
constexpr uint32_t kMostDeadlineS = 86400;

// Of what the browser printed on a failure, the end is told (its start is a stream of notices
// about the missing desktop bus and the like).
constexpr size_t kToldLogBytes = 300;

// A folder of this run's own, removed with everything in it when its owner goes.
class ScratchFolder {
public:
    explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
    ~ScratchFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string Shown(const fs::path& path) { return platform::utf8_from_path(path); }

uint32_t DeadlineOf(const PdfSettings& settings) {
    if (settings.deadline_s > 0) return std::min(settings.deadline_s, kMostDeadlineS);
    if (const char* text = std::getenv(kBrowserTimeoutVariable); text && *text) {
        uint32_t seconds = 0;
        const char* end = text + std::char_traits<char>::length(text);
        const auto [at, error] = std::from_chars(text, end, seconds);
        if (error == std::errc() && at == end && seconds > 0) return std::min(seconds, kMostDeadlineS);
    }
    return kDefaultBrowserDeadlineS;
}

std::string FileText(const fs::path& path, size_t most) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > most ? text.substr(text.size() - most) : text;
}

// The last line the browser printed, for the words of a failure; empty when it printed nothing.
std::string LastWords(const fs::path& log) {
    std::string text = FileText(log, kToldLogBytes * 4);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    const size_t line = text.find_last_of('\n');
    if (line != std::string::npos) text.erase(0, line + 1);
    if (text.size() > kToldLogBytes) text = "..." + text.substr(text.size() - kToldLogBytes);
    return text.empty() ? std::string() : "; it printed: " + text;
}

// A PDF ends with "%%EOF" and a line end or two; anything else was cut off.
bool LooksLikePdf(const std::string& bytes) {
    if (bytes.rfind("%PDF-", 0) != 0) return false;
    const size_t end = bytes.rfind("%%EOF");
    return end != std::string::npos && bytes.size() - end <= 8;
}

Error PrintFailed(const fs::path& browser, const std::string& what) {
    return Error(ErrorKind::OutputFailed,
                 "the PDF could not be printed: the browser " + Shown(browser) + " " + what);
}

}  // namespace

Result<fs::path> ChooseBrowser(const PdfSettings& settings) {
    if (!settings.browser.empty()) return settings.browser;
    if (const char* named = std::getenv(kBrowserVariable); named && *named) {
        fs::path found = platform::find_program_in_path(named);
        if (found.empty()) {
            return Error(ErrorKind::OutputFailed, "the PDF could not be printed: " +
                                                      std::string(kBrowserVariable) + " names " +
                                                      named + ", which is no program here");
        }
        return found;
    }
    fs::path found = platform::find_headless_browser();
    if (found.empty()) {
        return Error(ErrorKind::OutputFailed,
                     "the PDF could not be printed: no browser to print it with was found; " +
                         std::string(platform::headless_browser_hint()));
    }
    return found;
}

std::vector<std::string> BrowserArguments(const fs::path& profile, const fs::path& pdf,
                                          std::string_view page, bool without_sandbox) {
    std::vector<std::string> arguments{
        "--headless",
        "--disable-gpu",
        // A profile of its own, used once: nothing of the user's browser is read or changed.
        "--user-data-dir=" + Shown(profile),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-extensions",
        "--disable-default-apps",
        "--disable-sync",
        "--disable-breakpad",
        // No network: no background requests, no updates, and no host name that resolves.
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-domain-reliability",
        "--disable-quic",
        "--host-resolver-rules=MAP * ~NOTFOUND",
        "--mute-audio",
        "--hide-scrollbars",
        // The page's own margin boxes number the pages and name the job; the browser's header and
        // footer (the URL, the date) would print over them. (The second is the switch's name in
        // browsers before 2023, which take no other.)
        "--no-pdf-header-footer",
        "--print-to-pdf-no-header",
        "--print-to-pdf=" + Shown(pdf),
    };
    if (without_sandbox) arguments.insert(arguments.begin() + 1, "--no-sandbox");
    arguments.emplace_back(page);
    return arguments;
}

std::string FileUrl(const fs::path& path) {
    std::string text = Shown(path);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    // A Windows path (C:/...) gets the empty host's third slash.
    std::string url = text.starts_with('/') ? "file://" : "file:///";
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool drive = !text.starts_with('/');
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/' || (c == ':' && drive && i == 1);
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

Result<std::string> PrintPdf(std::string_view html, const PdfSettings& settings,
                             const CancelToken& cancel) {
    Result<fs::path> browser = ChooseBrowser(settings);
    if (!browser) return std::move(browser).error();
    std::string why;
    const ScratchFolder scratch(platform::make_private_folder("ombrix-pdf-", &why));
    if (scratch.path().empty()) {
        return Error(ErrorKind::OutputFailed, "the PDF could not be printed: " + why);
    }
    const fs::path page = scratch.path() / "report.html";
    const fs::path pdf = scratch.path() / "report.pdf";
    const fs::path log = scratch.path() / "browser.log";
    if (!platform::replace_file_contents(page, std::string(html), &why)) {
        return Error(ErrorKind::OutputFailed, "the PDF could not be printed: " + why);
    }
    std::vector<std::string> argv{Shown(*browser)};
    for (std::string& a : BrowserArguments(scratch.path() / "profile", pdf, FileUrl(page),
                                           platform::browser_needs_no_sandbox())) {
        argv.push_back(std::move(a));
    }
    platform::ProgramLimits limits;
    const uint32_t deadline_s = DeadlineOf(settings);
    limits.deadline_ms = deadline_s * 1000;
    limits.stop = [&cancel] { return cancel.IsCancelled(); };
    limits.output = log;
    const platform::ProgramOutcome run = platform::run_program_limited(argv, limits);
    switch (run.end) {
        case platform::ProgramEnd::Stopped: return CancelledError();
        case platform::ProgramEnd::NotStarted: return PrintFailed(*browser, "cannot be started: " + run.error);
        case platform::ProgramEnd::TimedOut:
            return PrintFailed(*browser, "had not printed it within " + std::to_string(deadline_s) +
                                             " s, and was stopped (" +
                                             kBrowserTimeoutVariable + " sets the limit)");
        case platform::ProgramEnd::Crashed:
            return PrintFailed(*browser, "crashed with " + run.error + LastWords(log));
        case platform::ProgramEnd::Exited: break;
    }
    if (run.exit_status != 0) {
        return PrintFailed(*browser, "ended with status " + std::to_string(run.exit_status) +
                                         LastWords(log));
    }
    std::string bytes = FileText(pdf, SIZE_MAX);
    if (!LooksLikePdf(bytes)) {
        return PrintFailed(*browser, bytes.empty() ? "wrote no PDF" + LastWords(log)
                                                   : "wrote a PDF that is cut off" + LastWords(log));
    }
    return bytes;
}

}  // namespace ombrix::inspection::report
