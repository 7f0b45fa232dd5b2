#include "inspection/archive/archive_download.h"

#include <cstdlib>

#include "inspection/export/source_file.h"
#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace ombrix::inspection::archive {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

#ifdef OMBRIX_HAVE_ARCHIVE
bool ArchiveBuiltIn() { return true; }

Result<std::unique_ptr<Archive>> OpenArchive(const std::optional<std::string>& url) {
    std::string reason;
    const std::optional<ArchiveLocation> location = ResolveArchiveLocation(url, reason);
    if (!location) return Error(ErrorKind::InputFailed, reason);
    return Archive::Open(*location);
}
Result<AddResult> ArchiveDownloadFile(const std::optional<std::string>& url, const Download& model,
                                      const std::filesystem::path& file, bool is_document,
                                      const CancelToken& cancel) {
    const std::string prefix = "cannot archive the download: ";
    DownloadSource source{platform::utf8_from_path(file.filename()), {}, is_document,
                          CurrentUserName(), CurrentHostName()};
    std::string reason;
    if (!ReadFileBytes(file, source.bytes, reason)) {
        return Error(ErrorKind::OutputFailed, prefix + platform::utf8_from_path(file) + " " + reason);
    }
    Result<std::unique_ptr<Archive>> archive = OpenArchive(url);
    if (!archive) return Error(ErrorKind::OutputFailed, prefix + archive.error().message);
    Result<AddResult> added = (*archive)->Add(model, source, cancel);
    if (!added && added.error().kind != ErrorKind::Cancelled) {
        return Error(ErrorKind::OutputFailed, prefix + added.error().message);
    }
    return added;
}
#else
// Only a build without SQLite and libpq says this; the other build has no use for the text.
constexpr const char* kNotBuiltIn =
    "the archive is not built into this ombrix (it was built without SQLite and libpq)";

bool ArchiveBuiltIn() { return false; }

Result<std::unique_ptr<Archive>> OpenArchive(const std::optional<std::string>&) {
    return Error(ErrorKind::Usage, kNotBuiltIn);
}

Result<AddResult> ArchiveDownloadFile(const std::optional<std::string>&, const Download&,
                                      const std::filesystem::path&, bool, const CancelToken&) {
    return Error(ErrorKind::Usage, kNotBuiltIn);
}
#endif

std::string CurrentUserName() {
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        if (std::string user = Variable(name); !user.empty()) return user;
    }
#ifndef _WIN32
    // A service or a container may set none of them; the account database knows.
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
        return found->pw_name;
    }
#endif
    return "unknown";
}

std::string CurrentHostName() {
#ifdef _WIN32
    std::string host = Variable("COMPUTERNAME");
#else
    char buffer[256] = {};
    std::string host = gethostname(buffer, sizeof buffer - 1) == 0 ? buffer : "";
#endif
    return host.empty() ? "unknown" : host;
}

std::string AddedWords(const Download& model, const AddResult& added) {
    const std::string id = "download " + std::to_string(added.download_id);
    if (model.family == GaugeFamily::Adhesion) {
        return id + " (" + std::to_string(model.tests.size()) + " tests)";
    }
    return id + " (" + std::to_string(added.batches_stored) + " batches new, " +
           std::to_string(added.batches_linked) + " already archived)";
}

}  // namespace ombrix::inspection::archive
