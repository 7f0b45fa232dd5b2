// The native side of ombrix.Archive: one open archive (inspection/archive/), what `ombrix archive` asks
// of it, and the archived files read back as downloads. The Python side (ombrix/_archive.py) makes
// the objects and tables; here each call releases the GIL while the database works.
#include <cstdint>
#include <memory>

#include "python/bindings.h"

#ifdef OMBRIX_HAVE_ARCHIVE
#include "inspection/archive/archive_download.h"
#include "inspection/results/judging.h"
#include "inspection/results/load_input.h"
#include "platform/files.h"
#include "platform/text.h"
#endif

namespace ombrix::python {

namespace {

#ifndef OMBRIX_HAVE_ARCHIVE

void BindArchiveParts(py::module_& module) {
    module.attr("archive_built_in") = false;
    module.def(
        "open_archive",
        [](const std::optional<std::string>&) {
            throw Failure(inspection::ErrorKind::Usage,
                          "the archive is not built into this ombrix module (it was built "
                          "without SQLite and libpq)");
        },
        py::arg("url"));
}

#else

namespace fs = std::filesystem;
namespace archive = inspection::archive;
using inspection::ErrorKind;

py::object OptionalText(const std::optional<std::string>& text) {
    return text ? py::object(py::str(*text)) : py::object(py::none());
}

// The bytes of the file at `input` (`path` in messages).
void ReadWhole(const fs::path& input, const std::string& path, std::string& bytes) {
    std::error_code error;
    if (!fs::is_regular_file(input, error)) {
        throw Failure(ErrorKind::InputFailed,
                      "cannot read " + path + ": " + (error ? error.message() : "not a file"));
    }
    std::string reason;
    if (!inspection::ReadFileBytes(input, bytes, reason)) {
        throw Failure(ErrorKind::InputFailed, "cannot read " + path);
    }
}

// One open archive; closed when the Python side says so or when it goes.
class NativeArchive {
public:
    explicit NativeArchive(const std::optional<std::string>& url) {
        std::string reason;
        std::optional<inspection::Error> failed;
        {
            const py::gil_scoped_release unlocked;
            const std::optional<archive::ArchiveLocation> location =
                archive::ResolveArchiveLocation(url, reason);
            if (!location) {
                failed = inspection::Error(ErrorKind::InputFailed, reason);
            } else {
                shown_ = location->shown;
                inspection::Result<std::unique_ptr<archive::Archive>> opened =
                    archive::Archive::Open(*location);
                if (opened) {
                    archive_ = std::move(*opened);
                } else {
                    failed = opened.error();
                }
            }
        }
        if (failed) throw Failure(std::move(*failed));
    }

    const std::string& shown() const { return shown_; }
    bool closed() const { return !archive_; }
    void Close() { archive_.reset(); }

    // Archives the file at `path`, an adhesion data file in `units` (metric when none).
    py::dict AddFile(const std::string& path, const std::optional<std::string>& units,
                     const std::string& user, const std::string& host) {
        const inspection::UnitSystem wanted =
            units ? UnitsNamed(*units) : inspection::UnitSystem::Metric;
        archive::Archive& archive = Open();
        std::optional<inspection::Download> model;
        archive::DownloadSource source;
        {
            const py::gil_scoped_release unlocked;
            const fs::path input = platform::path_from_utf8(path);
            ReadWhole(input, path, source.bytes);
            source.is_document = inspection::LooksLikeDocument(input);
            source.name = platform::utf8_from_path(input.filename());
            inspection::Result<inspection::Download> read = inspection::LoadModel(
                input, source.is_document, wanted, {inspection::OutputFormat::Json}, true);
            if (!read) {
                throw Failure(ErrorKind::InputFailed,
                              "cannot archive " + path + ": " + read.error().message);
            }
            model = std::move(*read);
        }
        return Add(archive, *model, std::move(source), user, host, path);
    }

    // Archives a download made or loaded by the module: its model as it is (a download keeps its
    // time) and the bytes of the file it was made from.
    py::dict AddDownload(const NativeDownload& download, const std::string& user,
                         const std::string& host) {
        archive::Archive& archive = Open();
        archive::DownloadSource source;
        const std::string path = platform::utf8_from_path(download.file);
        {
            const py::gil_scoped_release unlocked;
            ReadWhole(download.file, path, source.bytes);
        }
        source.is_document = download.model.family != inspection::GaugeFamily::Adhesion;
        source.name = platform::utf8_from_path(download.file.filename());
        return Add(archive, download.model, std::move(source), user, host, path);
    }

    // The downloads the query matches, each a dict with its matched batches (`ombrix archive list
    // --json`'s fields; times as seconds since 1970, UTC); without `details`, the batches'
    // statistics and links are left empty.
    py::list List(const std::optional<std::string>& gauge, const std::optional<std::string>& since,
                  const std::optional<std::string>& until,
                  const std::optional<std::string>& coating, bool details) {
        archive::Archive& archive = Open();
        archive::ArchiveQuery query;
        query.gauge = gauge;
        query.since = since;
        query.until = until;
        query.coating = coating;
        query.details = details;
        std::optional<inspection::Result<std::vector<archive::DownloadSummary>>> listed;
        {
            const py::gil_scoped_release unlocked;
            listed.emplace(archive.List(query));
        }
        if (!*listed) throw Failure(listed->error());
        py::list all;
        for (const archive::DownloadSummary& d : **listed) {
            py::list batches;
            for (const archive::BatchSummary& b : d.batches) {
                py::dict batch;
                batch["id"] = b.id;
                batch["name"] = b.name;
                batch["time"] = OptionalText(b.time);
                batch["probe"] = OptionalText(b.probe);
                batch["coating"] = OptionalText(b.coating);
                batch["substrate"] = OptionalText(b.substrate);
                batch["readings"] = b.readings;
                batch["unit"] = b.units;
                batch["statistics"] = b.statistics;
                batch["downloads"] = b.downloads;
                batches.append(batch);
            }
            py::dict entry;
            entry["id"] = d.id;
            entry["family"] = d.family;
            entry["kind"] = d.kind;
            entry["model"] = OptionalText(d.model);
            entry["serial"] = d.serial;
            entry["firmware"] = OptionalText(d.firmware);
            entry["downloaded_at"] =
                d.downloaded_at ? py::object(py::int_(*d.downloaded_at)) : py::object(py::none());
            entry["archived_at"] = d.archived_at;
            entry["units"] = d.units;
            entry["source"] = d.source_name;
            entry["sha256"] = d.sha256;
            entry["size"] = d.size;
            entry["archived_by"] = d.user;
            entry["host"] = d.host;
            entry["tests"] = d.tests;
            entry["batches"] = batches;
            all.append(entry);
        }
        return all;
    }

    // The quantities and readings of one batch, as the archive keeps them (JSON texts).
    py::tuple Readings(int64_t batch_id) {
        archive::Archive& archive = Open();
        std::optional<inspection::Result<archive::BatchReadings>> read;
        {
            const py::gil_scoped_release unlocked;
            read.emplace(archive.Readings(batch_id));
        }
        if (!*read) throw Failure(read->error());
        return py::make_tuple((*read)->quantities, (*read)->readings);
    }

    // Archived download `id` read back as `ombrix.load` reads a file: its bytes written under
    // their own name into `scratch`, then read as `ombrix convert` reads them, with the time of
    // the download they came from.
    NativeDownload Get(int64_t id, const std::string& scratch) {
        archive::Archive& archive = Open();
        const py::gil_scoped_release unlocked;
        inspection::Result<archive::StoredDocument> document = archive.Document(id);
        if (!document) throw Failure(document.error());
        const archive::StoredDocument& stored = *document;
        std::string reason;
        // The stored name is taken as a name only (never a path, never a hidden file).
        fs::path name = platform::path_from_utf8(stored.name).filename();
        if (name.empty() || platform::utf8_from_path(name).front() == '.') {
            name = stored.is_document ? inspection::kDocumentName : inspection::kDataFileName;
        }
        const fs::path input = platform::path_from_utf8(scratch) / name;
        if (!platform::replace_file_contents(input, stored.bytes, &reason)) {
            throw Failure(ErrorKind::OutputFailed, reason);
        }
        const inspection::UnitSystem units = stored.units == "imperial"
                                                 ? inspection::UnitSystem::Imperial
                                                 : inspection::UnitSystem::Metric;
        inspection::Result<inspection::Download> model = inspection::LoadModel(
            input, stored.is_document, units, inspection::EveryFormat(), true);
        if (!model) {
            throw Failure(ErrorKind::InputFailed, "archived download " + std::to_string(id) +
                                                      " cannot be read: " + model.error().message);
        }
        model->downloaded_at = stored.downloaded_at;
        NativeDownload loaded{std::move(*model), input};
        inspection::JudgeModel(loaded.model, {}, true);
        return loaded;
    }

    // `ombrix archive check`: the counts and one sentence per fault found.
    py::dict Check() {
        archive::Archive& archive = Open();
        std::optional<inspection::Result<archive::CheckReport>> checked;
        {
            const py::gil_scoped_release unlocked;
            checked.emplace(archive.Check());
        }
        if (!*checked) throw Failure(checked->error());
        const archive::CheckReport& report = **checked;
        py::dict result;
        result["downloads"] = report.downloads;
        result["batches"] = report.batches;
        result["documents"] = report.documents;
        result["faults"] = report.faults;
        return result;
    }

private:
    archive::Archive& Open() {
        if (!archive_) throw Failure(ErrorKind::Usage, "the archive " + shown_ + " is closed");
        return *archive_;
    }

    // One transaction; Ctrl-C (KeyboardInterrupt) while it runs rolls it back and is raised.
    static py::dict Add(archive::Archive& archive, const inspection::Download& model,
                        archive::DownloadSource source, const std::string& user,
                        const std::string& host, const std::string& path) {
        source.user = user;
        source.host = host;
        archive::AddResult added;
        RunWatched([&](const inspection::CancelToken& cancel) {
            inspection::Result<archive::AddResult> stored = archive.Add(model, source, cancel);
            if (!stored) {
                inspection::Error error = std::move(stored).error();
                if (error.kind == ErrorKind::OutputFailed) {
                    error.message = "cannot archive " + path + ": " + error.message;
                }
                throw Failure(std::move(error));
            }
            added = *stored;
        });
        py::dict result;
        result["download_id"] = added.download_id;
        result["batches_stored"] = added.batches_stored;
        result["batches_linked"] = added.batches_linked;
        result["document_stored"] = added.document_stored;
        return result;
    }

    std::string shown_;
    std::unique_ptr<archive::Archive> archive_;
};

void BindArchiveParts(py::module_& module) {
    module.attr("archive_built_in") = true;
    py::class_<NativeArchive>(module, "NativeArchive",
                              "The native side of an ombrix.Archive: use that class instead.")
        .def_property_readonly("location", &NativeArchive::shown,
                               "The SQLite file, or the URL with its password masked.")
        .def_property_readonly("closed", &NativeArchive::closed)
        .def("close", &NativeArchive::Close)
        .def("add_file", &NativeArchive::AddFile, py::arg("path"), py::arg("units"),
             py::arg("user"), py::arg("host"))
        .def("add_download", &NativeArchive::AddDownload, py::arg("download"), py::arg("user"),
             py::arg("host"))
        .def("list", &NativeArchive::List, py::arg("gauge"), py::arg("since"), py::arg("until"),
             py::arg("coating"), py::arg("details"))
        .def("readings", &NativeArchive::Readings, py::arg("batch_id"))
        .def("get", &NativeArchive::Get, py::arg("id"), py::arg("scratch"))
        .def("check", &NativeArchive::Check);
    module.def(
        "open_archive",
        [](const std::optional<std::string>& url) { return NativeArchive(url); },
        py::arg("url"), "Opens the archive at `url` (None: OMBRIX_ARCHIVE, else the default).");
}

#endif

}  // namespace

void BindArchive(py::module_& module) { BindArchiveParts(module); }

}  // namespace ombrix::python
