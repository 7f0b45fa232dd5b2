#include "inspection/archive/archive_location.h"

#include <algorithm>
#include <cstdlib>

namespace ombrix::inspection::archive {

namespace {

constexpr std::string_view kMask = "***";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& url) {
    std::vector<std::pair<size_t, size_t>> spans;
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return spans;
    const size_t start = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const size_t at = end > start ? url.rfind('@', end - 1) : std::string::npos;
    if (at != std::string::npos && at >= start) {
        const size_t colon = url.find(':', start);
        if (colon != std::string::npos && colon < at) spans.emplace_back(colon + 1, at - colon - 1);
    }
    // password=... among the parameters, wherever it stands.
    for (size_t pos = url.find('?', end); pos != std::string::npos;) {
        const size_t name = pos + 1;
        const size_t next = url.find('&', name);
        const size_t stop = next == std::string::npos ? url.size() : next;
        if (url.compare(name, 9, "password=") == 0 && name + 9 <= stop) {
            spans.emplace_back(name + 9, stop - name - 9);
        }
        pos = next;
    }
    return spans;
}

std::string MaskPassword(const std::string& url) {
    std::string masked = url;
    const auto spans = PasswordSpans(url);
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        masked.replace(span->first, span->second, kMask);
    }
    return masked;
}

std::string DefaultArchivePath() {
#ifdef _WIN32
    const std::string local = Variable("LOCALAPPDATA");
    if (local.empty()) return {};
    return local + "\\ombrix\\archive.sqlite3";
#else
    std::string data = Variable("XDG_DATA_HOME");
    // XDG base directories: a relative value is to be ignored.
    if (data.empty() || data.front() != '/') {
        const std::string home = Variable("HOME");
        if (home.empty()) return {};
        data = home + "/.local/share";
    }
    return data + "/ombrix/archive.sqlite3";
#endif
}

std::optional<ArchiveLocation> ResolveArchiveLocation(const std::optional<std::string>& url,
                                                      std::string& reason) {
    std::string text = url.value_or("");
    if (text.empty()) text = Variable("OMBRIX_ARCHIVE");
    ArchiveLocation location;
    if (text.empty()) {
        location.target = DefaultArchivePath();
        if (location.target.empty()) {
#ifdef _WIN32
            reason = "cannot find the archive's place: LOCALAPPDATA is not set (give --archive)";
#else
            reason = "cannot find the archive's place: neither XDG_DATA_HOME nor HOME is set "
                     "(give --archive)";
#endif
            return std::nullopt;
        }
        location.shown = location.target;
        location.default_place = true;
        return location;
    }
    if (StartsWith(text, "postgresql://") || StartsWith(text, "postgres://")) {
        location.engine = ArchiveLocation::Engine::Postgres;
        location.target = text;
        location.shown = MaskPassword(text);
        return location;
    }
    if (StartsWith(text, "sqlite:///")) {
        text = text.substr(9);  // keeps the path's leading "/"
    } else if (StartsWith(text, "sqlite:")) {
        text = text.substr(7);
    } else if (text.find("://") != std::string::npos) {
        reason = "\"" + MaskPassword(text) +
                 "\" is no archive: give a SQLite file or a postgresql:// URL";
        return std::nullopt;
    }
    if (text.empty()) {
        reason = "the archive's URL names no file";
        return std::nullopt;
    }
    location.target = text;
    location.shown = text;
    return location;
}

}  // namespace ombrix::inspection::archive
