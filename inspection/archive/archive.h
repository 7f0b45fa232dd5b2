// The inspection archive: every download kept once, searchable, on SQLite (a file of the user's)
// or PostgreSQL (a team's server), behind this one interface. Each download keeps its raw
// document byte for byte with its SHA-256; each batch is kept once by its identity (its canonical
// form, stored_rows.h: everything a reader sees of it) and linked to every download that carried
// it; each reading value is a row, with its number and its text.
//
// This is what `ombrix archive`, `ombrix download --archive` and the Python module call. Reading
// opens never make or change anything; writing opens make the archive and upgrade its schema.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inspection/archive/archive_location.h"
#include "inspection/archive/sql_engine.h"
#include "inspection/archive/stored_rows.h"
#include "inspection/common/cancel_token.h"
#include "inspection/common/error.h"
#include "inspection/export/export_model.h"
#include "inspection/verdicts/rule_request.h"

namespace ombrix::inspection::archive {

using ombrix::inspection::Download;

// What is archived beside the model: the bytes the model was read from and where they came from.
struct DownloadSource {
    std::string name;   // the file's name ("download.xml", "1001.px.dat")
    std::string bytes;  // the document or adhesion data file, byte for byte
    bool is_document = true;  // a download document, else an adhesion data file
    std::string user;   // who archived it
    std::string host;   // on which computer
    // The serial the gauge gave over USB, for a download made from a gauge (its document's own
    // serial may differ).
    std::optional<std::string> usb_serial;
    // A download made just now, from a gauge: a download of its own even when its file and its
    // time (to the second) are those of one archived before. Otherwise the same file (and
    // download time) archived again records nothing.
    bool made_now = false;
};

struct AddResult {
    int64_t download_id = 0;
    int batches_stored = 0;  // new in the archive
    int batches_linked = 0;  // already there, linked to this download too
    bool document_stored = false;  // false: the same bytes were there already
    // The same file (and, for a download, the same download time) was archived before, as
    // download `download_id`: nothing new was recorded.
    bool already_archived = false;
};

// How an archive is opened.
struct ArchiveOptions {
    ArchiveAccess access = ArchiveAccess::Write;
    // How long a writer waits for another writer's transaction; 0 waits for ever.
    double busy_timeout_s = 60;
    // Called once when a writer starts to wait for another (SQLite tells; PostgreSQL does not).
    std::function<void()> waiting;
    // Stops a wait for another writer while the schema is made or upgraded (Cancelled).
    CancelToken cancel;
};

// Why an archive could not be opened, where a caller acts on it.
enum class OpenProblem {
    None,
    NoArchive,     // nothing there: no file, or a database without an archive
    NotAnArchive,  // a file that is no database, another program's database, an empty one
    Damaged,       // an archive that cannot be read
    OlderSchema,   // opened for reading, made by an older ombrix: a writer upgrades it
    Other,         // anything else (no connection, no rights)
};

// The filters of list, batches and export; each one left out matches everything.
struct ArchiveQuery {
    // The gauge's serial as its document gives it or as it gave it over USB (leading zeros left
    // out of a number match too: "1001" finds "0001001").
    std::optional<std::string> gauge;
    // The batches' own times, and the downloads' times: "YYYY", "YYYY-MM", "YYYY-MM-DD",
    // "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" (a space for the T too), each bound taking in
    // its whole period. A download without a time of its own (a file archived by add) has its
    // archiving time.
    std::optional<std::string> since, until;
    std::optional<std::string> downloaded_since, downloaded_until;
    std::optional<std::string> coating;  // a part of the batch's coating, any case (ASCII)
    std::optional<int64_t> download_id;  // one download
    bool latest = false;  // each gauge's newest download only (by its time, then its ID)
    // false: BatchSummary's statistics, verdicts and downloads and the tests left empty (what a
    // plain listing needs not)
    bool details = true;
};

struct BatchSummary {
    int64_t id = 0;
    std::string name;
    int64_t set_number = 1;
    std::optional<std::string> root_batch;
    StoredTime time;
    std::optional<std::string> probe_type, probe_serial, coating, substrate, calibration;
    int64_t reading_count = 0;
    std::string unit;                      // of its first quantity ("um", "mils", "C")
    std::vector<QuantityRow> quantities;   // with their statistics (details)
    std::vector<VerdictRow> verdicts;      // of the rules its document asks for (details)
    std::vector<int64_t> downloads;        // every download that carried it (details)
};

struct DownloadSummary {
    int64_t id = 0;
    std::string family;  // "thickness", "climate", "adhesion"
    std::string kind;
    std::optional<std::string> model;
    std::string serial;
    std::optional<std::string> usb_serial;
    std::optional<std::string> firmware;
    std::optional<int64_t> downloaded_at;  // by a download command; a saved file does not say
    int64_t archived_at = 0;
    std::string units;  // "metric", "imperial"
    std::optional<std::string> pressure_unit, rate_unit;  // testers
    std::string source_name;
    std::string sha256;
    int64_t size = 0;
    std::string user;
    std::string host;
    int64_t test_count = 0;              // adhesion testers
    std::vector<TestRow> tests;          // details
    std::vector<BatchSummary> batches;   // the batches the query matched, in the download's order
};

struct StoredDocument {
    std::string name;
    std::string bytes;
    bool is_document = true;
    std::string units;  // "metric", "imperial": what an adhesion data file is converted in
    std::optional<int64_t> downloaded_at;
};

// One row of `ombrix archive batches`: a batch with its first quantity's statistics.
struct BatchLine {
    int64_t id = 0;
    std::string kind;
    std::optional<std::string> model;
    std::string serial;
    std::string name;
    StoredTime time;
    std::optional<std::string> coating, substrate, probe_type, probe_serial;
    std::string quantity;  // empty for a batch without quantities
    std::string unit;
    std::optional<double> count, min, max, mean, stddev;  // in `unit`
    std::vector<VerdictRow> verdicts;
    std::vector<int64_t> downloads;
};

struct BatchesOptions {
    std::optional<UnitSystem> units;  // none: each batch in its own units
    // Judge by these rules too (the rules' words, as download's); the verdicts shown are then
    // judged again from the stored readings, else they are the stored ones.
    std::vector<verdicts::RuleRequest> rules;
    std::optional<std::string> failed;  // only batches that failed this rule
};

struct BatchesResult {
    std::vector<BatchLine> batches;  // oldest first (by time, then ID)
    std::vector<std::string> unfit;  // rules for other kinds of gauge, not applied
};

// One reading value of a batch, for tables of readings (the Python module's DataFrames).
struct ReadingRow {
    int64_t batch_id = 0;
    ReadingCell cell;
};

struct CheckReport {
    int64_t documents = 0;
    int64_t downloads = 0;
    int64_t batches = 0;
    int64_t readings = 0;
    std::vector<std::string> faults;  // one sentence each
};

// A stored file's name as a plain name to write it under: its last part, never a path, never
// hidden (download.xml or download.px.dat in place of one that would be).
std::string SafeStoredName(const std::string& name, bool is_document);

struct Conditions;

class Archive {
public:
    // Opens the archive at `location`: for writing, creating or upgrading its schema; for
    // reading, as it is. InputFailed, with the reason (a URL's password masked), when it cannot;
    // `problem` says why where a caller acts on it.
    static Result<std::unique_ptr<Archive>> Open(const ArchiveLocation& location,
                                                 const ArchiveOptions& options = {},
                                                 OpenProblem* problem = nullptr);
    // The same over an engine already open (the tests' hands on the tables).
    static Result<std::unique_ptr<Archive>> Open(std::unique_ptr<SqlEngine> engine,
                                                 const ArchiveOptions& options = {},
                                                 OpenProblem* problem = nullptr);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Archives one download in one transaction: all of it or, on any failure (OutputFailed; Busy
    // when another writer kept it waiting beyond the limit) or when `cancel` says so before the
    // commit (Cancelled), nothing. A cancel once the commit has begun is too late: the download
    // is archived. A transaction the server ended for a deadlock is tried again.
    Result<AddResult> Add(const Download& model, const DownloadSource& source,
                          const CancelToken& cancel = {});

    // The downloads that `query` matches, oldest first: with a batch filter (since, until,
    // coating) those with a batch it matches, and only those batches. A download without batches
    // (a tester's) is matched by its time. Usage for a query that is wrong in itself (a date that
    // is none), InputFailed when the archive cannot be read.
    Result<std::vector<DownloadSummary>> List(const ArchiveQuery& query);

    // Every batch `query` matches once, however many downloads carried it.
    Result<BatchesResult> Batches(const ArchiveQuery& query, const BatchesOptions& options);

    // The reading values of every batch `query` matches, each batch once, in the order of
    // Batches(): by batch, position and quantity.
    Result<std::vector<ReadingRow>> Readings(const ArchiveQuery& query);

    // One download's raw bytes, as archived. InputFailed when there is none such.
    Result<StoredDocument> Document(int64_t download_id);

    // Every stored file hashes to its SHA-256 and has its size; every download, batch, reading,
    // verdict, test and link is what its stored file makes of it; the engine's own checks (SQLite:
    // every index against its table). InputFailed when it cannot be done; Cancelled.
    Result<CheckReport> Check(const CancelToken& cancel = {});

    SqlEngine& engine() { return *engine_; }

    // The schema version this program makes (the migrations' count).
    static int SchemaVersion();

private:
    explicit Archive(std::unique_ptr<SqlEngine> engine) : engine_(std::move(engine)) {}
    Status Migrate(OpenProblem& problem, const CancelToken& cancel);
    Status Rederive();
    Status StoreRows(const Download& model, int64_t download_id, AddResult& result,
                     const CancelToken& cancel);
    bool AddOnce(const Download& model, const DownloadSource& source, AddResult& result,
                 std::string& reason, const CancelToken& cancel);
    bool ListRows(const ArchiveQuery& query, const Conditions& c,
                  std::vector<DownloadSummary>& downloads, std::string& reason);
    bool CheckRows(CheckReport& report, std::string& reason, const CancelToken& cancel);

    std::unique_ptr<SqlEngine> engine_;
};

}  // namespace ombrix::inspection::archive
