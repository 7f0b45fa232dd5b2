// The native side of ombrix.Archive: one archive (inspection/archive/), what `ombrix archive` asks
// of it, and the archived files read back as downloads. The Python side (ombrix/_archive.py) makes
// the objects and tables; here each call releases the GIL while the database works.
//
// An archive is opened for reading, never made or changed by that; the first add() opens it for
// writing (making it when missing, upgrading an older schema).
#include <cstdint>
#include <map>
#include <memory>

#include "python/bindings.h"

#ifdef OMBRIX_HAVE_ARCHIVE
#include "inspection/archive/archive_download.h"
#include "inspection/archive/archive_formats.h"
#include "inspection/results/judging.h"
#include "inspection/results/load_input.h"
#include "platform/files.h"
#include "platform/text.h"
#endif

namespace ombrix::python {

namespace {

#ifndef OMBRIX_HAVE_ARCHIVE

// A build without the archive still offers open_archive, so a caller gets an error that names the
// cause and not a missing attribute. archive_built_in lets Python ask beforehand.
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

// An absent value becomes None. Both branches are wrapped as py::object because the conditional
// needs one common type; the three helpers below do the same.
py::object OptionalText(const std::optional<std::string>& text) {
    return text ? py::object(py::str(*text)) : py::object(py::none());
}

py::object OptionalReal(const std::optional<double>& value) {
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

py::object OptionalBool(const std::optional<bool>& value) {
    return value ? py::object(py::bool_(*value)) : py::object(py::none());
}

py::object OptionalInt(const std::optional<int64_t>& value) {
    return value ? py::object(py::int_(*value)) : py::object(py::none());
}

// A time as Python's side reads it: the ISO text, or the gauge's own text where it is no time.
py::object TimeText(const archive::StoredTime& time) {
    // With neither a time nor a text the result is None.
    return OptionalText(time.time ? time.time : time.text);
}

py::dict VerdictsDict(const std::vector<archive::VerdictRow>& verdicts) {
    py::dict all;
    // None stands for a rule that has a row but no verdict. If a rule came twice, the later row
    // would replace the earlier one.
    for (const archive::VerdictRow& v : verdicts) all[py::str(v.rule)] = OptionalBool(v.passed);
    return all;
}

// The filters, as ombrix archive's options give them.
struct Query {
    // The order matters: BindArchiveParts fills this struct by position, and as all six are
    // optional strings, two that were swapped would still compile.
    std::optional<std::string> gauge, since, until, downloaded_since, downloaded_until, coating;
    bool latest = false;

    // `details` is no filter of the user's but a choice of the calling method: Batches asks for
    // true, Readings for false, and List passes on what its caller gave.
    archive::ArchiveQuery Archive(bool details) const {
        archive::ArchiveQuery query;
        query.gauge = gauge;
        query.since = since;
        query.until = until;
        query.downloaded_since = downloaded_since;
        query.downloaded_until = downloaded_until;
        query.coating = coating;
        query.latest = latest;
        query.details = details;
        return query;
    }
};

// Runs `work` without the GIL and raises its error.
template <class T, class Work>
T Unlocked(Work work) {
    // Declared outside the inner block so that the result outlives it: the GIL is held again
    // before an error is raised or a Python object is made from the value. `work` itself must not
    // touch Python objects, as other threads may be running Python at that time.
    std::optional<inspection::Result<T>> result;
    {
        const py::gil_scoped_release unlocked;
        result.emplace(work());
    }
    if (!*result) throw Failure(result->error());
    // The first * reaches the Result and the second its value, which is moved out, so long row
    // lists are not copied.
    return std::move(**result);
}

// One archive, opened for reading at first and for writing when that is needed. Until Close() is
// called, either archive_ is set or unreadable_ says why there is nothing to read. The methods
// that use the database get it through Reader() or Writer(), which check this state and raise an
// error where it does not fit, so a new method should do the same and not use archive_ directly.
class NativeArchive {
public:
    explicit NativeArchive(const std::optional<std::string>& url) : url_(url) {
        std::string reason;
        // A std::string can hold a NUL, but a C interface would take it for the end of the name
        // and open something else.
        if (url && url->find('\0') != std::string::npos) {
            throw Failure(ErrorKind::Usage, "an archive's name or URL cannot hold a NUL character");
        }
        const std::optional<archive::ArchiveLocation> location =
            archive::ResolveArchiveLocation(url, reason);
        if (!location) throw Failure(ErrorKind::InputFailed, reason);
        shown_ = location->shown;
        archive::ArchiveOptions reading;
        reading.access = archive::ArchiveAccess::Read;
        archive::OpenProblem problem = archive::OpenProblem::None;
        std::optional<inspection::Result<std::unique_ptr<archive::Archive>>> opened;
        {
            const py::gil_scoped_release unlocked;
            opened.emplace(archive::OpenArchive(url_, reading, &problem));
        }
        // A missing archive or an older schema does not stop the object from being made, since
        // AddFile, AddDownload and Upgrade can still put that right. The error is kept for
        // Reader() to raise; other problems are raised here.
        if (*opened) {
            archive_ = std::move(**opened);
        } else if (problem == archive::OpenProblem::NoArchive ||
                   problem == archive::OpenProblem::OlderSchema) {
            // Nothing to read yet, or not until it is upgraded: the first writer does either.
            unreadable_ = opened->error();
        } else {
            throw Failure(opened->error());
        }
    }

    const std::string& shown() const { return shown_; }
    bool closed() const { return closed_; }
    void Close() {
        // The archive is let go here and not when Python drops the object. A second call changes
        // nothing.
        archive_.reset();
        closed_ = true;
    }

    // Archives the file at `path`, an adhesion data file in `units` (metric when none).
    py::dict AddFile(const std::string& path, const std::optional<std::string>& units,
                     const std::string& user, const std::string& host) {
        std::optional<inspection::UnitSystem> wanted;
        // Looked up before Writer(), so that an error about the units comes before an archive can
        // be made or upgraded.
        if (units) wanted = UnitsNamed(*units);
        archive::Archive& archive = Writer();
        archive::ArchivableFile read = Unlocked<archive::ArchivableFile>(
            [&] { return archive::ReadArchivableFile(platform::path_from_utf8(path), wanted); });
        // Replaces whatever time the reader set with the one recorded for this path.
        read.model.downloaded_at = inspection::DownloadTimeRecordedFor(platform::path_from_utf8(path));
        return Add(archive, read.model, std::move(read.source), user, host, path);
    }

    // Archives a download made or loaded by the module: its model as it is (a download keeps its
    // time) and the bytes of the file it was made from, which must still be what was loaded.
    py::dict AddDownload(const NativeDownload& download, const std::string& user,
                         const std::string& host) {
        archive::Archive& archive = Writer();
        const std::string path = platform::utf8_from_path(download.file);
        // Every family but Adhesion counts as a document. The flag is stored with the bytes, and
        // Get() hands it to LoadModel to have them read the same way.
        const bool is_document = download.model.family != inspection::GaugeFamily::Adhesion;
        archive::ArchivableFile now = Unlocked<archive::ArchivableFile>([&] {
            return archive::ReadArchivableFile(download.file, download.model.units);
        });
        // The file was read again in the model's own units, so that a difference in the rows comes
        // from the contents and not from a conversion. The fresh model serves only this
        // comparison: what is archived is download.model, together with the bytes just read.
        if (!archive::SameRows(download.model, now.model)) {
            throw Failure(ErrorKind::InputFailed,
                          path + " has changed since it was loaded: load it again to archive it");
        }
        now.source.is_document = is_document;
        return Add(archive, download.model, std::move(now.source), user, host, path);
    }

    // The downloads the query matches, each a dict with its matched batches (`ombrix archive list
    // --json`'s fields; times as seconds since 1970, UTC).
    py::list List(const Query& q, bool details) {
        archive::Archive& archive = Reader();
        // The rows are fetched in full without the GIL, which the loops below need back to build
        // Python objects. The query can be made inside the lambda because it copies only C++
        // values.
        const std::vector<archive::DownloadSummary> listed =
            Unlocked<std::vector<archive::DownloadSummary>>(
                [&] { return archive.List(q.Archive(details)); });
        py::list all;
        for (const archive::DownloadSummary& d : listed) {
            py::list batches;
            for (const archive::BatchSummary& b : d.batches) {
                py::dict batch;
                batch["id"] = b.id;
                batch["name"] = b.name;
                // This is text, as TimeText gives it, while the download's own downloaded_at is a
                // number.
                batch["time"] = TimeText(b.time);
                batch["probe"] = OptionalText(b.probe_type);
                batch["coating"] = OptionalText(b.coating);
                batch["substrate"] = OptionalText(b.substrate);
                batch["readings"] = b.reading_count;
                batch["unit"] = b.unit;
                py::list statistics;
                for (const archive::QuantityRow& s : b.quantities) {
                    // A tuple's meaning lies in its positions: name, unit, count, min, max, mean,
                    // stddev. The figures are text here, whereas Batches gives them as numbers.
                    statistics.append(py::make_tuple(s.name, s.unit, OptionalText(s.count),
                                                     OptionalText(s.min), OptionalText(s.max),
                                                     OptionalText(s.mean), OptionalText(s.stddev)));
                }
                batch["statistics"] = statistics;
                batch["verdicts"] = VerdictsDict(b.verdicts);
                batch["downloads"] = b.downloads;
                batches.append(batch);
            }
            py::dict entry;
            entry["id"] = d.id;
            entry["family"] = d.family;
            entry["kind"] = d.kind;
            entry["model"] = OptionalText(d.model);
            entry["serial"] = d.serial;
            entry["usb_serial"] = OptionalText(d.usb_serial);
            entry["firmware"] = OptionalText(d.firmware);
            entry["downloaded_at"] = OptionalInt(d.downloaded_at);
            entry["archived_at"] = d.archived_at;
            entry["units"] = d.units;
            entry["source"] = d.source_name;
            entry["sha256"] = d.sha256;
            entry["size"] = d.size;
            entry["archived_by"] = d.user;
            entry["host"] = d.host;
            entry["tests"] = d.test_count;
            entry["batches"] = batches;
            all.append(entry);
        }
        return all;
    }

    // `ombrix archive batches`: the columns of its rows, each a list.
    py::dict Batches(const Query& q, const std::optional<std::string>& units,
                     const std::vector<std::string>& rule_names,
                     const std::optional<std::string>& failed) {
        archive::BatchesOptions options;
        // Units and rules are looked up with the GIL held and before the archive is asked for, so
        // an error in them is raised first.
        if (units) options.units = UnitsNamed(*units);
        options.rules = RulesNamed(rule_names);
        options.failed = failed;
        archive::Archive& archive = Reader();
        const archive::BatchesResult found = Unlocked<archive::BatchesResult>(
            [&] { return archive.Batches(q.Archive(true), options); });
        std::map<std::string, py::list> columns;
        // Each column starts as an empty list, so a query that finds nothing still returns all of
        // them. The names used in the loop below must agree with kBatchColumnNames: a list under
        // another name would be filled but never reach the result.
        for (const std::string& name : archive::kBatchColumnNames) columns[name] = py::list();
        for (const archive::BatchLine& b : found.batches) {
            // Each pass appends exactly one entry to every column, None where a value is absent. A
            // skipped append would shift the later rows of that column against the others.
            columns["id"].append(b.id);
            columns["gauge"].append(b.kind);
            columns["model"].append(OptionalText(b.model));
            columns["serial"].append(b.serial);
            columns["batch"].append(b.name);
            columns["time"].append(TimeText(b.time));
            columns["coating"].append(OptionalText(b.coating));
            columns["substrate"].append(OptionalText(b.substrate));
            columns["probe"].append(OptionalText(b.probe_type));
            // For the quantity and the unit, absence is marked by empty text and not by an empty
            // optional, so it is turned into None here.
            columns["quantity"].append(b.quantity.empty() ? py::object(py::none()) : py::str(b.quantity));
            columns["unit"].append(b.unit.empty() ? py::object(py::none()) : py::str(b.unit));
            // Wrapped again as the int64_t that OptionalInt takes. A count of 0 stays 0; only an
            // absent one becomes None.
            columns["count"].append(OptionalInt(b.count ? std::optional<int64_t>(*b.count) : std::nullopt));
            columns["min"].append(OptionalReal(b.min));
            columns["max"].append(OptionalReal(b.max));
            columns["mean"].append(OptionalReal(b.mean));
            columns["stddev"].append(OptionalReal(b.stddev));
            columns["verdicts"].append(VerdictsDict(b.verdicts));
            columns["downloads"].append(b.downloads);
        }
        py::dict result;
        // The map is sorted by name, but a Python dict keeps the order of insertion, so this loop
        // gives the columns the order of kBatchColumnNames.
        for (const std::string& name : archive::kBatchColumnNames) result[py::str(name)] = columns[name];
        // Not a column: code that makes a table of this dict has to take it out first.
        result["unfit"] = found.unfit;
        return result;
    }

    // The reading values of the batches the query matches, each batch once: a dict of columns.
    py::dict Readings(const Query& q) {
        archive::Archive& archive = Reader();
        const std::vector<archive::ReadingRow> rows = Unlocked<std::vector<archive::ReadingRow>>(
            [&] { return archive.Readings(q.Archive(false)); });
        // The lists run in step: entries at the same position belong to one row, and batch_id says
        // which batch it is from. A row's value and text are independent, and either may be None.
        py::list batch_id, index, time, quantity, unit, value, text;
        for (const archive::ReadingRow& row : rows) {
            batch_id.append(row.batch_id);
            index.append(OptionalInt(row.cell.index));
            time.append(TimeText(row.cell.time));
            quantity.append(row.cell.quantity);
            unit.append(row.cell.unit);
            value.append(OptionalReal(row.cell.value));
            text.append(OptionalText(row.cell.text));
        }
        py::dict columns;
        columns["batch_id"] = batch_id;
        columns["index"] = index;
        columns["time"] = time;
        columns["quantity"] = quantity;
        columns["unit"] = unit;
        columns["value"] = value;
        columns["text"] = text;
        return columns;
    }

    // Archived download `id` read back as `ombrix.load` reads a file: its bytes written under
    // their own name into `scratch`, then read as `ombrix convert` reads them, with the time of
    // the download they came from.
    NativeDownload Get(int64_t id, const std::string& scratch) {
        archive::Archive& archive = Reader();
        // Reader() comes first and needs the GIL no longer than that; the rest works on C++ values
        // alone. When a Failure is thrown below, leaving the scope takes the GIL back before
        // Python sees the error.
        const py::gil_scoped_release unlocked;
        inspection::Result<archive::StoredDocument> document = archive.Document(id);
        if (!document) throw Failure(document.error());
        const archive::StoredDocument& stored = *document;
        std::string reason;
        // Joining an absolute path with / would drop the scratch folder, so the stored name is not
        // joined as it stands but goes through SafeStoredName.
        const fs::path input = platform::path_from_utf8(scratch) /
                               platform::path_from_utf8(
                                   archive::SafeStoredName(stored.name, stored.is_document));
        if (!platform::replace_file_contents(input, stored.bytes, &reason)) {
            throw Failure(ErrorKind::OutputFailed, reason);
        }
        // Any text other than "imperial" is read as metric.
        const inspection::UnitSystem units = stored.units == "imperial"
                                                 ? inspection::UnitSystem::Imperial
                                                 : inspection::UnitSystem::Metric;
        inspection::Result<inspection::Download> model = inspection::LoadModel(
            input, stored.is_document, units, inspection::EveryFormat(), true);
        if (!model) {
            throw Failure(ErrorKind::InputFailed, "archived download " + std::to_string(id) +
                                                      " cannot be read: " + model.error().message);
        }
        // The scratch file was written a moment ago, so its own time says nothing about the
        // download. An archived download without a time stays without one.
        model->downloaded_at = stored.downloaded_at;
        // The result refers to the file in `scratch`. AddDownload reads that file again, so the
        // folder has to stay for as long as the result may be archived.
        NativeDownload loaded{std::move(*model), input};
        inspection::JudgeModel(loaded.model, {}, true);
        return loaded;
    }

    // `ombrix archive check`: the counts and one sentence per fault found.
    py::dict Check() {
        archive::Archive& archive = Reader();
        archive::CheckReport report;
        // The lambda returns nothing, so the report leaves it through the variable outside, and
        // the dict is made after RunWatched has returned.
        RunWatched([&](const inspection::CancelToken& cancel) {
            inspection::Result<archive::CheckReport> checked = archive.Check(cancel);
            if (!checked) throw Failure(checked.error());
            report = std::move(*checked);
        });
        py::dict result;
        result["downloads"] = report.downloads;
        result["batches"] = report.batches;
        result["documents"] = report.documents;
        result["faults"] = report.faults;
        return result;
    }

    // Brings an archive made by an older ombrix to this one's schema.
    void Upgrade() { Writer(); }

private:
    archive::Archive& Reader() {
        // Tested before archive_, because Close() empties that as well, and unreadable_ may hold
        // no error to raise by then.
        if (closed_) throw Failure(ErrorKind::Usage, "the archive " + shown_ + " is closed");
        if (!archive_) throw Failure(*unreadable_);
        return *archive_;
    }

    archive::Archive& Writer() {
        // writable_ stays true after Close(), so without this test a closed archive would be
        // dereferenced as null at the end.
        if (closed_) throw Failure(ErrorKind::Usage, "the archive " + shown_ + " is closed");
        if (!writable_) {
            // Options left at their defaults open for writing; the constructor is the one place
            // that sets the access, to Read.
            archive::ArchiveOptions writing;
            std::optional<inspection::Result<std::unique_ptr<archive::Archive>>> opened;
            {
                const py::gil_scoped_release unlocked;
                opened.emplace(archive::OpenArchive(url_, writing));
            }
            // Nothing has been changed up to here. If opening fails, an archive that could be read
            // still can be, and the next write tries again.
            if (!*opened) throw Failure(opened->error());
            // This destroys the archive opened for reading, and with it any reference Reader()
            // gave out. The methods therefore ask for the archive on each call and keep no
            // reference.
            archive_ = std::move(**opened);
            writable_ = true;
            unreadable_.reset();
        }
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
                // Only these two kinds get the file's path put in front of the message. The kind
                // itself is kept, and other errors pass unchanged.
                if (error.kind == ErrorKind::OutputFailed || error.kind == ErrorKind::Busy) {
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
        result["already_archived"] = added.already_archived;
        return result;
    }

    // Kept as the caller gave it, absent included, because Writer() opens the archive a second
    // time with it. Messages use shown_, where a URL's password is masked.
    std::optional<std::string> url_;
    std::string shown_;
    std::unique_ptr<archive::Archive> archive_;
    std::optional<inspection::Error> unreadable_;  // why there is nothing to read yet
    bool writable_ = false;
    bool closed_ = false;
};

// Has the same name as the function in the other branch of the #ifndef, so BindArchive calls it
// without a condition, and Python finds archive_built_in and open_archive in both builds.
void BindArchiveParts(py::module_& module) {
    module.attr("archive_built_in") = true;
    // The same names are the keys of the dict that Batches returns, so Python can pick the columns
    // by them.
    module.attr("batch_columns") = archive::kBatchColumnNames;
    py::class_<Query>(module, "ArchiveQuery", "The filters of an archive's queries.")
        .def(py::init([](std::optional<std::string> gauge, std::optional<std::string> since,
                         std::optional<std::string> until,
                         std::optional<std::string> downloaded_since,
                         std::optional<std::string> downloaded_until,
                         std::optional<std::string> coating, bool latest) {
                 // The arguments have names but no defaults: Python must pass every one, with None
                 // for a filter that is not set.
                 return Query{gauge, since, until, downloaded_since, downloaded_until, coating,
                              latest};
             }),
             py::arg("gauge"), py::arg("since"), py::arg("until"), py::arg("downloaded_since"),
             py::arg("downloaded_until"), py::arg("coating"), py::arg("latest"));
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
        .def("list", &NativeArchive::List, py::arg("query"), py::arg("details"))
        .def("batches", &NativeArchive::Batches, py::arg("query"), py::arg("units"),
             py::arg("rules"), py::arg("failed"))
        .def("readings", &NativeArchive::Readings, py::arg("query"))
        .def("get", &NativeArchive::Get, py::arg("id"), py::arg("scratch"))
        .def("check", &NativeArchive::Check)
        .def("upgrade", &NativeArchive::Upgrade);
    // The object is returned by value and moved into the one Python owns. It cannot be copied,
    // since it holds a unique_ptr.
    module.def(
        "open_archive",
        [](const std::optional<std::string>& url) { return NativeArchive(url); },
        py::arg("url"), "Opens the archive at `url` (None: OMBRIX_ARCHIVE, else the default).");
}

#endif

}  // namespace

// The one function here with external linkage; the rest sits in the unnamed namespace and is
// reached through the module's bindings.
void BindArchive(py::module_& module) { BindArchiveParts(module); }

}  // namespace ombrix::python
