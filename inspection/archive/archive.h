// The inspection archive: every download kept once, searchable, on SQLite (a file of the user's)
// or PostgreSQL (a team's server), behind this one interface. Each download keeps its raw
// document byte for byte with its SHA-256; each batch is kept once by its identity (the gauge's
// serial, the batch's name and time, its readings) and linked to every download that carried it.
//
// This is what `ombrix archive`, `ombrix download --archive` and the Python module call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inspection/archive/archive_location.h"
#include "inspection/common/cancel_token.h"
#include "inspection/common/error.h"
#include "inspection/archive/sql_engine.h"
#include "inspection/export/export_model.h"

namespace ombrix::inspection::archive {

using ombrix::inspection::Download;

// What is archived beside the model: the bytes the model was read from and where they came from.
struct DownloadSource {
    std::string name;   // the file's name ("download.xml", "1001.px.dat")
    std::string bytes;  // the document or adhesion data file, byte for byte
    bool is_document = true;  // a download document, else an adhesion data file
    std::string user;   // who archived it
    std::string host;   // on which computer
};

struct AddResult {
    int64_t download_id = 0;
    int batches_stored = 0;  // new in the archive
    int batches_linked = 0;  // already there, linked to this download too
    bool document_stored = false;  // false: the same bytes were there already
};

// The filters of list and export; each one left out matches everything.
struct ArchiveQuery {
    std::optional<std::string> gauge;    // the serial, as the gauge gives it
    std::optional<std::string> since;    // "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS", inclusive
    std::optional<std::string> until;    // the same; a date alone takes in its whole day
    std::optional<std::string> coating;  // a part of the batch's coating, any case (ASCII)
    std::optional<int64_t> download_id;  // one download
    // false: BatchSummary's statistics and downloads left empty (what a plain listing needs not)
    bool details = true;
};

struct BatchSummary {
    int64_t id = 0;
    std::string name;
    std::optional<std::string> time;
    std::optional<std::string> probe;
    std::optional<std::string> coating;
    std::optional<std::string> substrate;
    int64_t readings = 0;
    std::string units;       // "um", ... of its first quantity
    std::string statistics;  // JSON: [{"quantity","unit","count","minimum",...}], or empty
    std::vector<int64_t> downloads;  // every download that carried it
};

struct DownloadSummary {
    int64_t id = 0;
    std::string family;  // "thickness", "climate", "adhesion"
    std::string kind;
    std::optional<std::string> model;
    std::string serial;
    std::optional<std::string> firmware;
    std::optional<int64_t> downloaded_at;  // by a download command; a saved file does not say
    int64_t archived_at = 0;
    std::string units;  // "metric", "imperial"
    std::string source_name;
    std::string sha256;
    int64_t size = 0;
    std::string user;
    std::string host;
    int64_t tests = 0;  // adhesion testers
    std::vector<BatchSummary> batches;  // the batches the query matched, in the download's order
};

struct StoredDocument {
    std::string name;
    std::string bytes;
    bool is_document = true;
    std::string units;  // "metric", "imperial": what an adhesion data file is converted in
    std::optional<int64_t> downloaded_at;
};

// One batch's readings, for tables of readings (the Python module's DataFrames).
struct BatchReadings {
    std::string quantities;  // JSON: [{"name": "thickness", "unit": "um"}, ...]
    std::string readings;    // JSON: [[index, "timestamp", value, ...], ...], values as texts
};

struct CheckReport {
    int64_t documents = 0;
    int64_t downloads = 0;
    int64_t batches = 0;
    std::vector<std::string> faults;  // one sentence each
};

struct Conditions;

class Archive {
public:
    // Opens the archive at `location`, creating or upgrading its schema. InputFailed, with the
    // reason (a URL's password masked), when it cannot.
    static Result<std::unique_ptr<Archive>> Open(const ArchiveLocation& location);
    // The same over an engine already open (the tests' hands on the tables).
    static Result<std::unique_ptr<Archive>> Open(std::unique_ptr<SqlEngine> engine);

    // Archives one download in one transaction: all of it or, on any failure (OutputFailed) or
    // when `cancel` says so (asked between batches; Cancelled), nothing.
    Result<AddResult> Add(const Download& model, const DownloadSource& source,
                          const CancelToken& cancel = {});

    // The downloads that `query` matches, oldest first: with a batch filter (since, until,
    // coating) those with a batch it matches, and only those batches. A download without batches
    // (a tester's) is matched by its time. Usage for a query that is wrong in itself (a date that
    // is none), InputFailed when the archive cannot be read.
    Result<std::vector<DownloadSummary>> List(const ArchiveQuery& query);

    // One download's raw bytes, as archived. InputFailed when there is none such.
    Result<StoredDocument> Document(int64_t download_id);

    // The readings of batch `batch_id`. InputFailed when there is none such.
    Result<BatchReadings> Readings(int64_t batch_id);

    // Every stored document hashes to its SHA-256 and has its size; every link and download
    // points at rows that exist; the engine's own checks. InputFailed when it cannot be done.
    Result<CheckReport> Check();

    SqlEngine& engine() { return *engine_; }

    // The schema version this program makes (the migrations' count).
    static int SchemaVersion();

private:
    explicit Archive(std::unique_ptr<SqlEngine> engine) : engine_(std::move(engine)) {}
    bool Migrate(std::string& reason);
    bool AddRows(const Download& model, const DownloadSource& source, AddResult& result,
                 std::string& reason, const CancelToken& cancel);
    bool ListRows(const ArchiveQuery& query, const Conditions& c,
                  std::vector<DownloadSummary>& downloads, std::string& reason);
    bool CheckRows(CheckReport& report, std::string& reason);

    std::unique_ptr<SqlEngine> engine_;
};

// The identity of a batch of `model` by which the archive keeps it once: the SHA-256 of the
// gauge's serial, the batch's name, set, time, quantities and readings.
std::string BatchIdentity(const Download& model, const ombrix::inspection::Batch& batch);

}  // namespace ombrix::inspection::archive
