// The report as a PDF, printed from the very page the HTML report is by a headless browser found
// on the system (Chromium on Linux, Microsoft Edge on Windows): what an inspector hands to a
// client without opening a browser and printing by hand.
//
// The browser runs from argument vectors, never a shell, with a private temporary profile that
// is removed afterwards, no network (every host name resolves to nothing; background services,
// updates and sync are off; the page itself fetches nothing), its sandbox (except as root, where
// Chromium refuses it) and a deadline. Its failure, a crash or the deadline is an error, never an
// empty or half-written PDF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/common/cancel_token.h"
#include "inspection/common/error.h"

namespace ombrix::inspection::report {

// The environment variables that choose the browser (a path, or a name found in PATH) and its
// deadline in seconds.
inline constexpr const char* kBrowserVariable = "OMBRIX_BROWSER";
inline constexpr const char* kBrowserTimeoutVariable = "OMBRIX_BROWSER_TIMEOUT";

// Long enough for a report of a thousand overview rows and a hundred batch sections on a slow
// machine; a browser that takes longer has hung.
inline constexpr uint32_t kDefaultBrowserDeadlineS = 180;

struct PdfSettings {
    std::filesystem::path browser;  // empty: OMBRIX_BROWSER, else the platform's own browser
    uint32_t deadline_s = 0;        // 0: OMBRIX_BROWSER_TIMEOUT, else kDefaultBrowserDeadlineS
};

// The browser `settings` and the environment choose: the path, or OutputFailed saying what to
// install (none found) or that OMBRIX_BROWSER names nothing that runs.
Result<std::filesystem::path> ChooseBrowser(const PdfSettings& settings);

// The arguments the browser is started with (after its own path) to print `page` (a file URL)
// into `pdf` with the profile `profile`.
std::vector<std::string> BrowserArguments(const std::filesystem::path& profile,
                                          const std::filesystem::path& pdf, std::string_view page,
                                          bool without_sandbox);

// "file:///tmp/x%20y/report.html": the URL of a file, each byte outside the unreserved characters
// and "/" percent-encoded.
std::string FileUrl(const std::filesystem::path& path);

// The bytes of `html` (a whole report page) printed to PDF. OutputFailed, with the reason, when
// no browser is found or it cannot print (it fails, crashes, outlives its deadline or writes no
// PDF); Cancelled when `cancel` said so, the browser then stopped at once.
Result<std::string> PrintPdf(std::string_view html, const PdfSettings& settings,
                             const CancelToken& cancel);

}  // namespace ombrix::inspection::report
