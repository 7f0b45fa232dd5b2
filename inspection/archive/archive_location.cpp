#include "inspection/archive/archive_location.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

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

// `text` with its %XX escapes decoded, as libpq decodes a URL's parts.
std::string PercentDecoded(std::string_view text) {
    const auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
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
    // Every parameter libpq takes for the password, its name decoded as libpq decodes it.
    for (size_t pos = url.find('?', end); pos != std::string::npos;) {
        const size_t name = pos + 1;
        const size_t next = url.find('&', name);
        const size_t stop = next == std::string::npos ? url.size() : next;
        const size_t equals = url.find('=', name);
        if (equals != std::string::npos && equals < stop &&
            PercentDecoded(std::string_view(url).substr(name, equals - name)) == "password") {
            spans.emplace_back(equals + 1, stop - equals - 1);
        }
        pos = next;
    }
    return spans;
}

std::vector<std::string> PasswordsOf(const std::string& url) {
    std::vector<std::string> secrets;
    for (const auto& [position, length] : PasswordSpans(url)) {
        if (length == 0) continue;
        const std::string written = url.substr(position, length);
        secrets.push_back(written);
        if (std::string decoded = PercentDecoded(written); decoded != written && !decoded.empty()) {
            secrets.push_back(std::move(decoded));
        }
    }
    // The longest first, so that a secret inside another is never left half-masked.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return secrets;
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
    if (text.find('\0') != std::string::npos) {
        reason = "an archive's name or URL cannot hold a NUL character";
        return std::nullopt;
    }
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
