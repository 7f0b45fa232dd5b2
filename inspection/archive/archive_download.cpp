/*
 * Gives the rest of the program plain calls for opening, filling and checking an archive, and
 * turns what goes wrong into errors of a fitting kind. One path reads a file and derives the model
 * from its bytes; the other takes a model already made, reads the file's bytes and adds both to an
 * archive it opens for that one call. A build without archive support has the same functions,
 * which answer with a usage error, so callers need no conditional code. The user name, host name
 * and result wording are shared by both builds.
 */
#include "inspection/archive/archive_download.h"

#include <cstdlib>

#include "inspection/export/source_file.h"
#include "platform/text.h"

#ifdef OMBRIX_HAVE_ARCHIVE
#include "inspection/archive/archive_internal.h"
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace ombrix::inspection::archive {

namespace {

// An unset variable gives a null pointer, from which no std::string may be made; here it becomes
// empty, just like a variable set to nothing.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

#ifdef OMBRIX_HAVE_ARCHIVE
bool ArchiveBuiltIn() { return true; }

Result<std::unique_ptr<Archive>> OpenArchive(const std::optional<std::string>& url,
                                             const ArchiveOptions& options, OpenProblem* problem) {
    // Set before anything can fail, so a location that cannot be resolved is reported as Other and
    // not as whatever the caller had in the variable.
    if (problem) *problem = OpenProblem::Other;
    std::string reason;
    const std::optional<ArchiveLocation> location = ResolveArchiveLocation(url, reason);
    if (!location) {
        // A name that cannot be one (a NUL inside) is the caller's slip, never cut short.
        const bool slip = url && url->find('\0') != std::string::npos;
        return Error(slip ? ErrorKind::Usage : ErrorKind::InputFailed, reason);
    }
    return Archive::Open(*location, options, problem);
}

Result<ArchivableFile> ReadArchivableFile(const std::filesystem::path& file,
                                          std::optional<UnitSystem> units) {
    const std::string shown = platform::utf8_from_path(file);
    ArchivableFile read;
    std::error_code error;
    // The form with an error code does not throw. For a directory it is false without an error,
    // and the message then says "not a file".
    if (!std::filesystem::is_regular_file(file, error)) {
        return Error(ErrorKind::InputFailed,
                     "cannot read " + shown + ": " + (error ? error.message() : "not a file"));
    }
    std::string reason;
    if (!ReadFileBytes(file, read.source.bytes, reason)) {
        return Error(ErrorKind::InputFailed, "cannot read " + shown + ": " + reason);
    }
    read.source.is_document = LooksLikeDocument(file);
    // Only the file name is archived, without its folder; the full path is used for messages
    // alone.
    read.source.name = platform::utf8_from_path(file.filename());
    read.source.user = CurrentUserName();
    read.source.host = CurrentHostName();
    // The model of the bytes that are archived, not of the file again: a file replaced meanwhile
    // cannot put one thing into the tables and another into the stored file.
    Result<Download> model = ModelOfStoredFile(read.source.name, read.source.bytes,
                                               read.source.is_document,
                                               units.value_or(UnitSystem::Metric));
    if (!model) return Error(ErrorKind::InputFailed, shown + ": " + model.error().message);
    read.model = std::move(*model);
    read.model.source = read.source.name;
    return read;
}

// A cancel is passed on as it is and Busy stays Busy, so the caller can tell both from a real
// failure. Every other kind becomes OutputFailed with the prefix: even the InputFailed of a
// location that cannot be resolved, because to someone archiving a download the archive is the
// output.
Result<AddResult> ArchiveDownloadFile(const std::optional<std::string>& url, const Download& model,
                                      const std::filesystem::path& file, bool is_document,
                                      const CancelToken& cancel, const ArchivingOptions& options) {
    const std::string prefix = "cannot archive the download: ";
    DownloadSource source{platform::utf8_from_path(file.filename()), {}, is_document,
                          CurrentUserName(), CurrentHostName(), options.usb_serial, true};
    std::string reason;
    // The bytes are read before the archive is opened, so an unreadable file ends the call without
    // touching the archive.
    if (!ReadFileBytes(file, source.bytes, reason)) {
        return Error(ErrorKind::OutputFailed, prefix + platform::utf8_from_path(file) + " " + reason);
    }
    ArchiveOptions opening;
    opening.busy_timeout_s = options.busy_timeout_s;
    opening.waiting = options.waiting;
    opening.cancel = cancel;
    Result<std::unique_ptr<Archive>> archive = OpenArchive(url, opening);
    if (!archive) {
        const ErrorKind kind = archive.error().kind;
        if (kind == ErrorKind::Cancelled) return std::move(archive).error();
        return Error(kind == ErrorKind::Busy ? ErrorKind::Busy : ErrorKind::OutputFailed,
                     prefix + archive.error().message);
    }
    Result<AddResult> added = (*archive)->Add(model, source, cancel);
    // A cancelled Add skips this branch and is returned unchanged below, as a success is.
    if (!added && added.error().kind != ErrorKind::Cancelled) {
        return Error(added.error().kind == ErrorKind::Busy ? ErrorKind::Busy : ErrorKind::OutputFailed,
                     prefix + added.error().message);
    }
    return added;
}

// Opens the archive for reading only. An archive that is damaged, or a thing that is no archive,
// is a finding of the check and comes back as a report with one fault; other failures to open stay
// errors, as they say nothing about the contents.
Result<CheckReport> CheckArchive(const std::optional<std::string>& url, const CancelToken& cancel) {
    ArchiveOptions reading;
    reading.access = ArchiveAccess::Read;
    OpenProblem problem = OpenProblem::None;
    Result<std::unique_ptr<Archive>> archive = OpenArchive(url, reading, &problem);
    if (!archive) {
        if (problem == OpenProblem::NotAnArchive || problem == OpenProblem::Damaged) {
            CheckReport report;
            report.faults.push_back(archive.error().message);
            return report;
        }
        return std::move(archive).error();
    }
    return (*archive)->Check(cancel);
}
#else
// Only a build without SQLite and libpq says this; the other build has no use for the text.
constexpr const char* kNotBuiltIn =
    "the archive is not built into this ombrix (it was built without SQLite and libpq)";

bool ArchiveBuiltIn() { return false; }

// The problem variable is not written in this build, so it keeps the value the caller gave it.
Result<std::unique_ptr<Archive>> OpenArchive(const std::optional<std::string>&,
                                             const ArchiveOptions&, OpenProblem*) {
    return Error(ErrorKind::Usage, kNotBuiltIn);
}

Result<ArchivableFile> ReadArchivableFile(const std::filesystem::path&, std::optional<UnitSystem>) {
    return Error(ErrorKind::Usage, kNotBuiltIn);
}

Result<AddResult> ArchiveDownloadFile(const std::optional<std::string>&, const Download&,
                                      const std::filesystem::path&, bool, const CancelToken&,
                                      const ArchivingOptions&) {
    return Error(ErrorKind::Usage, kNotBuiltIn);
}

Result<CheckReport> CheckArchive(const std::optional<std::string>&, const CancelToken&) {
    return Error(ErrorKind::Usage, kNotBuiltIn);
}
#endif

std::string CurrentUserName() {
    // The first variable that is not empty wins: with USER empty and LOGNAME set, LOGNAME is
    // taken.
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        if (std::string user = Variable(name); !user.empty()) return user;
    }
#ifndef _WIN32
    // A service or a container may set none of them; the account database knows.
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    // getpwuid_r also returns 0 when the user has no entry, and then leaves found null, so both
    // must be tested. The name lies in the local buffer and is copied into the returned string
    // before that goes away. A buffer that is too small counts as a failure and ends in "unknown".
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
    // gethostname need not end a shortened name with a NUL. The buffer is zeroed and its last byte
    // is never offered, so the text always ends.
    char buffer[256] = {};
    std::string host = gethostname(buffer, sizeof buffer - 1) == 0 ? buffer : "";
#endif
    return host.empty() ? "unknown" : host;
}

// A download that was already there gives only its ID, whatever the counts are. Otherwise adhesion
// downloads tell their tests and all others their batches: ID 7 with 2 stored and 3 linked reads
// "download 7 (2 batches new, 3 already archived)".
std::string AddedWords(const Download& model, const AddResult& added) {
    const std::string id = "download " + std::to_string(added.download_id);
    if (added.already_archived) return "already archived as " + id;
    if (model.family == GaugeFamily::Adhesion) {
        return id + " (" + std::to_string(model.tests.size()) + " tests)";
    }
    return id + " (" + std::to_string(added.batches_stored) + " batches new, " +
           std::to_string(added.batches_linked) + " already archived)";
}

}  // namespace ombrix::inspection::archive
