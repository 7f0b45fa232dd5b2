// Opening an archive: its engine, its schema made or upgraded, and what its parts share.
#include "inspection/archive/archive.h"

#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/number_text.h"
#include "inspection/archive/archive_internal.h"
#include "inspection/archive/archive_schema.h"
#include "inspection/export/download_time.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ombrix::inspection::archive {

namespace fs = std::filesystem;

// ReadBatchRow picks these up by position, 0 (b.id) to 26 (b.reading_count), so a column added or
// moved here needs the same change there. Queries that use the list must give the batches table
// the alias b.
const char* const kBatchColumns =
    "b.id, b.identity, b.family, b.kind, b.model, b.serial, b.name, b.set_number, b.root_batch,"
    " b.batch_time, b.batch_time_text, b.probe_type, b.probe_serial, b.coating, b.substrate,"
    " b.calibration, b.pa2, b.pa2_max, b.pa2_min, b.pa2_percent_max, b.pa2_percent_min,"
    " b.pa2_spots, b.pa2_readings, b.pspc_setpoint, b.ndft, b.count_text, b.reading_count";

// Never fails: NULL, text without a leading number and values beyond 64 bits all become 0. stoll
// stops at the first character that does not fit, so "12x" gives 12. Callers that must tell NULL
// from 0 test the text first, as ReadCells does for the reading index.
int64_t Integer(const std::optional<std::string>& text) {
    if (!text) return 0;
    try {
        return std::stoll(*text);
    } catch (...) {
        return 0;
    }
}

// Also serves for MAX(...) queries: over an empty table these return one row holding NULL, which
// becomes 0, the same as no row at all.
int64_t FirstId(const std::vector<SqlRow>& rows) {
    return rows.empty() || rows.front().empty() ? 0 : Integer(rows.front().front());
}

// The engines spell truth differently: SQLite returns 1 or 0, PostgreSQL t or f. Any other text
// that is not NULL counts as false.
std::optional<bool> Boolean(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return *text == "1" || *text == "t" || *text == "true";
}

std::optional<double> Real(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return ParseClassicNumber(*text);
}

// Brings the engines' spellings to one form by keeping the first 19 characters and putting a T at
// index 10: "YYYY-MM-DD HH:MM:SS.123+00" becomes "YYYY-MM-DDTHH:MM:SS". A bare date of 10
// characters passes unchanged.
std::optional<std::string> LocalTime(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string time = text->substr(0, 19);
    if (time.size() > 10 && time[10] == ' ') time[10] = 'T';
    return time;
}

// Fractions and a zone offset are cut off by LocalTime before the parse, so an offset in the text
// has no effect on the result.
std::optional<int64_t> InstantSeconds(const std::optional<std::string>& text) {
    const std::optional<std::string> time = LocalTime(text);
    if (!time) return std::nullopt;
    return SecondsOfDateTimeText(*time);
}

std::string InstantText(int64_t seconds) { return UtcTimeText(seconds); }

// `first` is where the batch columns begin, so a query may select others ahead of them: with first
// = 2, the batch ID is row[2] and the identity row[3]. The row must hold 27 columns from there on.
// Returns the batch ID, which BatchRow itself does not get.
int64_t ReadBatchRow(const SqlRow& row, size_t first, BatchRow& b) {
    const auto at = [&](size_t i) -> const std::optional<std::string>& { return row[first + i]; };
    // Cleared first, so that a BatchRow reused in a loop carries nothing over from the previous
    // row.
    b = {};
    b.identity = at(1).value_or("");
    b.family = at(2).value_or("");
    b.kind = at(3).value_or("");
    b.model = at(4);
    b.serial = at(5).value_or("");
    b.name = at(6).value_or("");
    b.set_number = Integer(at(7));
    b.root_batch = at(8);
    b.time = {LocalTime(at(9)), at(10)};
    b.probe_type = at(11);
    b.probe_serial = at(12);
    b.coating = at(13);
    b.substrate = at(14);
    b.calibration = at(15);
    b.pa2 = Boolean(at(16)).value_or(false);
    b.pa2_max = at(17);
    b.pa2_min = at(18);
    b.pa2_percent_max = at(19);
    b.pa2_percent_min = at(20);
    b.pa2_spots = at(21);
    b.pa2_readings = at(22);
    b.pspc_setpoint = at(23);
    b.ndft = at(24);
    b.count = at(25);
    b.reading_count = Integer(at(26));
    return Integer(at(0));
}

// batch_ids_sql is pasted into the statement as the inside of IN (...), so it must be SQL composed
// by the program, with values passed through `params`. Rows come back grouped by batch ID and in
// position order within each batch, so a caller can match them to batches in one pass. Results are
// appended.
bool ReadQuantities(SqlEngine& engine, const std::string& batch_ids_sql,
                    const std::vector<SqlValue>& params,
                    std::vector<std::pair<int64_t, QuantityRow>>& quantities, std::string& reason) {
    std::vector<SqlRow> rows;
    if (!engine.Run("SELECT q.batch_id, q.quantity, q.unit, q.count_text, q.min_text, q.max_text,"
                    " q.mean_text, q.stddev_text FROM quantities q WHERE q.batch_id IN (" +
                        batch_ids_sql + ") ORDER BY q.batch_id, q.position",
                    params, &rows, reason)) {
        return false;
    }
    quantities.reserve(rows.size());
    for (const SqlRow& row : rows) {
        quantities.emplace_back(Integer(row[0]),
                                QuantityRow{row[1].value_or(""), row[2].value_or(""), row[3],
                                            row[4], row[5], row[6], row[7]});
    }
    return true;
}

// `limit` counts positions, not cells: first = 100 and limit = 50 read positions 100 to 149. A
// position has one row per quantity, so more than 50 cells may come back, and the cells of one
// reading are never split between two calls. Cells are appended to those already there.
bool ReadCells(SqlEngine& engine, int64_t batch_id, int64_t first, int64_t limit,
               std::vector<ReadingCell>& cells, std::string& reason) {
    std::vector<SqlRow> rows;
    if (!engine.Run("SELECT position, reading_index, time, time_text, quantity, unit, value, text"
                    " FROM readings WHERE batch_id = ? AND position >= ? AND position < ?"
                    " ORDER BY position, quantity",
                    {SqlValue::Int(batch_id), SqlValue::Int(first), SqlValue::Int(first + limit)},
                    &rows, reason)) {
        return false;
    }
    cells.reserve(cells.size() + rows.size());
    for (const SqlRow& row : rows) {
        ReadingCell& cell = cells.emplace_back();
        cell.position = Integer(row[0]);
        // A NULL index stays unset instead of turning into 0, which Integer would make of it.
        if (row[1]) cell.index = Integer(row[1]);
        cell.time = {LocalTime(row[2]), row[3]};
        cell.quantity = row[4].value_or("");
        cell.unit = row[5].value_or("");
        cell.value = Real(row[6]);
        cell.text = row[7];
    }
    return true;
}

// Turns the shared migration text into the engine's own dialect by replacing each placeholder with
// that engine's column type or clause.
std::string Expanded(std::string sql, const SqlEngine& engine) {
    const std::pair<std::string_view, std::string_view> words[] = {
        {"{id}", engine.IdColumn()},           {"{bytes}", engine.BytesColumn()},
        {"{real}", engine.RealColumn()},       {"{time}", engine.TimeColumn()},
        {"{instant}", engine.InstantColumn()}, {"{bool}", engine.BoolColumn()},
        {"{without_rowid}", engine.WithoutRowid()}};
    for (const auto& [word, column] : words) {
        // The search resumes at the start of the inserted text, so a replacement must not contain
        // its own placeholder, or the loop would not end.
        for (size_t pos = sql.find(word); pos != std::string::npos; pos = sql.find(word, pos)) {
            sql.replace(pos, word.size(), column);
        }
    }
    return sql;
}

// Lets a cancel break into a statement that is blocking the calling thread: a second thread sleeps
// until either the token's event or stop_ is signalled. Tokens that cannot be cancelled cost no
// thread. An interrupt left from earlier work is cleared first, so that it does not hit the first
// new statement.
CancelWatch::CancelWatch(SqlEngine& engine, const CancelToken& token) : engine_(engine) {
    engine_.ClearInterrupt();
    if (!token.CanBeCancelled() || !stop_) return;
    thread_ = std::thread([this, token] {
        const platform::WaitResult woken =
            platform::wait_any({stop_.waitable(), token.Event().waitable()});
        // Index 1 is the token's event, by its place in the list above. Waking for stop_ or
        // through a failed wait means there is nothing to interrupt.
        if (woken.status != platform::WaitStatus::Signalled || woken.index != 1) return;
        // A statement that had not reached the server when it was asked to stop is asked again.
        do {
            // Repeated every 100 ms until Disarm sets stop_, because an interrupt that arrives
            // between two statements may have no effect.
            engine_.Interrupt();
        } while (platform::wait_any({stop_.waitable()}, 100).status == platform::WaitStatus::Timeout);
    });
}

// The thread is joined before the interrupt is cleared. The other way round, it could interrupt
// once more and break the next user's statement.
CancelWatch::~CancelWatch() {
    Disarm();
    engine_.ClearInterrupt();
}

// May be called more than once: after the first join the thread is no longer joinable, so the
// destructor's call does nothing.
void CancelWatch::Disarm() {
    if (!thread_.joinable()) return;
    stop_.set();
    thread_.join();
}

// Keeps only the last part of a stored name, so that the file written from it stays in its folder:
// "../../a/b.xml" becomes "b.xml". Both kinds of slash count on every platform, as the name may
// come from another one. An empty rest, as from "dir/", or one with a leading dot, such as "..",
// is replaced by a fixed name.
std::string SafeStoredName(const std::string& name, bool is_document) {
    const size_t slash = name.find_last_of("/\\");
    std::string safe = slash == std::string::npos ? name : name.substr(slash + 1);
    // The names a download gives its document and data file.
    if (safe.empty() || safe.front() == '.') safe = is_document ? "download.xml" : "download.px.dat";
    return safe;
}

// The model readers take a path, so the stored bytes are written out to a temporary file and read
// back from there. `units` matters only for adhesion files; the document reader is not given it.
Result<Download> ModelOfStoredFile(const std::string& name, const std::string& bytes,
                                   bool is_document, UnitSystem units) {
    // A private folder of its own, removed with what is in it.
    struct Scratch {
        fs::path path;
        // Uses the overload that reports through an error code, since an exception must not leave
        // a destructor. The empty path is the case where no folder was made.
        ~Scratch() {
            std::error_code ignored;
            if (!path.empty()) fs::remove_all(path, ignored);
        }
    } scratch;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error) return Error(ErrorKind::InputFailed, "no temporary folder: " + error.message());
    std::random_device random;
    for (int attempt = 0; attempt < 16 && scratch.path.empty(); ++attempt) {
        const fs::path candidate =
            temporary / ("ombrix-archive-" + std::to_string(random()) + std::to_string(random()));
        // create_directory returns false without an error when the name already exists, so only a
        // folder made by this call is accepted, and thereby later deleted. A taken name leads to
        // another random one, up to 16 times.
        if (fs::create_directory(candidate, error)) scratch.path = candidate;
    }
    if (scratch.path.empty()) {
        return Error(ErrorKind::InputFailed, "cannot make a temporary folder: " + error.message());
    }
    fs::permissions(scratch.path, fs::perms::owner_all, error);
    const fs::path file = scratch.path / platform::path_from_utf8(SafeStoredName(name, is_document));
    std::string reason;
    if (!platform::replace_file_contents(file, bytes, &reason)) {
        return Error(ErrorKind::InputFailed, reason);
    }
    // As convert reads a file, every reading with it.
    std::optional<Download> model = is_document
                                         ? ModelFromDocument(file, reason, ModelDepth::Full)
                                         : ModelFromAdhesionFile(file, units, reason);
    if (!model) return Error(ErrorKind::InputFailed, reason);
    return std::move(*model);
}

// The newest version is that of the last migration, so the list must stay in ascending order and a
// new migration goes at its end.
int Archive::SchemaVersion() { return Migrations().back().version; }

Archive::~Archive() = default;

// Connects to the place first and then leaves the schema to the overload below. `problem` may be
// null; the reason then goes to a local that nobody reads.
Result<std::unique_ptr<Archive>> Archive::Open(const ArchiveLocation& location,
                                               const ArchiveOptions& options,
                                               OpenProblem* problem) {
    OpenProblem ignored = OpenProblem::None;
    OpenProblem& why = problem ? *problem : ignored;
    why = OpenProblem::None;
    std::string reason;
    std::unique_ptr<SqlEngine> engine;
    if (location.engine == ArchiveLocation::Engine::Postgres) {
        engine = ConnectPostgres(location.target, location.shown, options.access, reason);
        if (!engine) why = OpenProblem::Other;
    } else {
        SqlFailure failure = SqlFailure::Other;
        engine = OpenSqlite(location.target, options.access, location.default_place, reason,
                            &failure);
        if (!engine) {
            std::error_code error;
            // A missing file is checked for first, so it is reported as NoArchive whatever failure
            // the engine gave.
            why = !fs::exists(platform::path_from_utf8(location.target), error)
                      ? OpenProblem::NoArchive
                  : failure == SqlFailure::NotAnArchive ? OpenProblem::NotAnArchive
                                                        : OpenProblem::Other;
        }
    }
    if (!engine) return Error(ErrorKind::InputFailed, reason);
    // The overload knows only the engine, not where it leads, so the place is put in front of its
    // message here.
    Result<std::unique_ptr<Archive>> archive = Open(std::move(engine), options, &why);
    if (!archive) {
        return Error(archive.error().kind, location.shown + ": " + archive.error().message);
    }
    return archive;
}

// A reader never changes the archive: it accepts exactly the current schema version and refuses
// older and newer ones. A writer goes through Migrate, which brings an older schema up to date.
Result<std::unique_ptr<Archive>> Archive::Open(std::unique_ptr<SqlEngine> engine,
                                               const ArchiveOptions& options,
                                               OpenProblem* problem) {
    OpenProblem ignored = OpenProblem::None;
    OpenProblem& why = problem ? *problem : ignored;
    if (!engine) return Error(ErrorKind::InputFailed, "no archive engine");
    // Set before the first statement, so that even the version query waits for a busy database as
    // the options ask.
    engine->SetWait(options.busy_timeout_s, options.waiting);
    std::unique_ptr<Archive> archive(new Archive(std::move(engine)));
    if (options.access == ArchiveAccess::Read) {
        std::vector<SqlRow> rows;
        std::string reason;
        if (!archive->engine_->Run("SELECT MAX(version) FROM schema_version", {}, &rows, reason)) {
            // The engine did open, so a file that now turns out to be no archive counts as
            // damaged. On PostgreSQL, connecting succeeds for any database, and the failed query
            // is taken to mean that no archive was made in it.
            why = archive->engine_->Failure() == SqlFailure::NotAnArchive ? OpenProblem::Damaged
                  : archive->engine_->Name() == "postgresql"             ? OpenProblem::NoArchive
                                                                          : OpenProblem::Damaged;
            return Error(ErrorKind::InputFailed,
                         why == OpenProblem::NoArchive
                             ? "the database holds no ombrix archive (" + reason + ")"
                             : "the archive cannot be read: " + reason);
        }
        // An empty version table gives 0, which is below every real version and so ends up as an
        // older schema.
        const int64_t version = FirstId(rows);
        if (version < SchemaVersion()) {
            why = OpenProblem::OlderSchema;
            return Error(ErrorKind::InputFailed,
                         "the archive has schema version " + std::to_string(version) +
                             ", made by an older ombrix; this one reads version " +
                             std::to_string(SchemaVersion()) +
                             ", to which the next writer upgrades it");
        }
        if (version > SchemaVersion()) {
            why = OpenProblem::Other;
            return Error(ErrorKind::InputFailed,
                         "the archive has schema version " + std::to_string(version) +
                             ", made by a newer ombrix than this one (" +
                             std::to_string(SchemaVersion()) + ")");
        }
        return archive;
    }
    if (Status migrated = archive->Migrate(why, options.cancel); !migrated) {
        // A cancel interrupts whichever statement runs: the failure it causes is the cancel.
        if (options.cancel.IsCancelled()) return CancelledError();
        return std::move(migrated).error();
    }
    return archive;
}

// Brings the schema to the current version inside one transaction, under the engine's schema lock,
// so that two programs opening the archive together do not both upgrade it.
Status Archive::Migrate(OpenProblem& problem, const CancelToken& cancel) {
    // Most opens find the schema current: a read, without the write lock.
    std::vector<SqlRow> rows;
    std::string ignored;
    // A failure here is not an error: a new database has no version table yet, and the part below
    // creates it.
    if (engine_->Run("SELECT MAX(version) FROM schema_version", {}, &rows, ignored) &&
        FirstId(rows) == SchemaVersion()) {
        return {};
    }
    std::string reason;
    // Watches from before the transaction begins, so that a cancel also ends the wait for the
    // lock.
    CancelWatch watch(*engine_, cancel);
    Transaction transaction(*engine_);
    if (!transaction.Begin(reason) || !engine_->LockSchema(reason) ||
        !engine_->Run("CREATE TABLE IF NOT EXISTS schema_version ("
                      " version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)",
                      {}, nullptr, reason)) {
        problem = engine_->Failure() == SqlFailure::NotAnArchive ? OpenProblem::Damaged
                                                                 : OpenProblem::Other;
        if (cancel.IsCancelled()) return CancelledError();
        return Error(engine_->Failure() == SqlFailure::Busy ? ErrorKind::Busy : ErrorKind::InputFailed,
                     reason);
    }
    rows.clear();
    // Read again now that the lock is held, because another program may have upgraded the archive
    // since the first look.
    if (!engine_->Run("SELECT MAX(version) FROM schema_version", {}, &rows, reason)) {
        return Error(ErrorKind::InputFailed, reason);
    }
    const int64_t current = FirstId(rows);
    if (current > SchemaVersion()) {
        problem = OpenProblem::Other;
        return Error(ErrorKind::InputFailed,
                     "the archive has schema version " + std::to_string(current) +
                         ", made by a newer ombrix than this one (" +
                         std::to_string(SchemaVersion()) + ")");
    }
    for (const Migration& migration : Migrations()) {
        // An archive at version 1 with migrations 1, 2 and 3 runs 2 and 3; a new one is at 0 and
        // runs them all.
        if (migration.version <= current) continue;
        for (const std::string& statement : migration.statements) {
            // A marker in the statement list rather than SQL. It runs Rederive at exactly this
            // point, between the statements before and after it.
            if (statement == kRederive) {
                if (Status made = Rederive(); !made) return made;
                continue;
            }
            if (!engine_->Run(Expanded(statement, *engine_), {}, nullptr, reason)) {
                return Error(ErrorKind::InputFailed,
                             "cannot upgrade the archive to schema version " +
                                 std::to_string(migration.version) + ": " + reason);
            }
        }
        // One row per migration, with the Unix time it was applied, so the table keeps the history
        // and MAX(version) is the current state.
        if (!engine_->Run("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)",
                          {SqlValue::Int(migration.version),
                           SqlValue::Int(static_cast<int64_t>(std::time(nullptr)))},
                          nullptr, reason)) {
            return Error(ErrorKind::InputFailed, reason);
        }
    }
    // From here on a cancel comes too late: the watch is ended first, so that it cannot interrupt
    // the commit.
    watch.Disarm();
    if (!transaction.Commit(reason)) return Error(ErrorKind::InputFailed, reason);
    return {};
}

// Version 1's downloads, each with its rows made again from its stored file; the downloads keep
// their IDs, who archived them and when.
Status Archive::Rederive() {
    std::string reason;
    std::vector<SqlRow> ids;
    // Only the IDs are fetched up front. The stored files are loaded one at a time in the loop, so
    // that memory holds one of them and not the whole archive.
    if (!engine_->Run("SELECT id FROM v1_downloads ORDER BY id", {}, &ids, reason)) {
        return Error(ErrorKind::InputFailed, reason);
    }
    for (const SqlRow& id_row : ids) {
        const int64_t id = Integer(id_row[0]);
        std::vector<SqlRow> rows;
        if (!engine_->Run("SELECT d.family, d.kind, d.model, d.serial, d.firmware,"
                          " d.downloaded_at, d.archived_at, d.units, d.source_name,"
                          " d.is_document, d.document_id, d.archived_by, d.host, c.content"
                          " FROM v1_downloads d JOIN document_contents c"
                          " ON c.document_id = d.document_id WHERE d.id = ?",
                          {SqlValue::Int(id)}, &rows, reason)) {
            return Error(ErrorKind::InputFailed, reason);
        }
        if (rows.empty()) continue;  // a download without its file: nothing to make it of
        const SqlRow& r = rows.front();
        const bool is_document = Integer(r[9]) != 0;
        // NULL and any text other than "imperial" count as metric.
        const UnitSystem units = r[7] == "imperial" ? UnitSystem::Imperial : UnitSystem::Metric;
        const std::string name = r[8].value_or("");
        Result<Download> model = ModelOfStoredFile(name, r[13].value_or(""), is_document, units);
        DownloadRow row;
        if (model) {
            row = DownloadRowOf(*model);
        } else {
            // When the file cannot be read, the download is kept with what version 1 recorded of
            // it. The pressure and rate units stay unset, as version 1 has no columns to take them
            // from here.
            row = {StoredText(std::string_view(r[0].value_or(""))),
                   StoredText(std::string_view(r[1].value_or(""))), StoredText(r[2]),
                   StoredText(std::string_view(r[3].value_or(""))), StoredText(r[4]),
                   r[7].value_or("metric"), std::nullopt, std::nullopt};
        }
        // The old ID is inserted explicitly, so that references to the download stay valid. The
        // USB serial is NULL, not being among the version 1 columns read above. Times held as
        // seconds are stored as text through InstantText, and a missing download time stays NULL.
        if (!engine_->Run(
                "INSERT INTO downloads (id, family, kind, model, serial, usb_serial, firmware,"
                " downloaded_at, archived_at, units, pressure_unit, rate_unit, source_name,"
                " is_document, document_id, archived_by, host)"
                " VALUES (?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {SqlValue::Int(id), SqlValue::Text(row.family), SqlValue::Text(row.kind),
                 SqlValue::OptionalText(row.model), SqlValue::Text(row.serial),
                 SqlValue::OptionalText(row.firmware),
                 r[5] ? SqlValue::Text(InstantText(Integer(r[5]))) : SqlValue::Null(),
                 SqlValue::Text(InstantText(Integer(r[6]))), SqlValue::Text(row.units),
                 SqlValue::OptionalText(row.pressure_unit), SqlValue::OptionalText(row.rate_unit),
                 SqlValue::Text(StoredText(std::string_view(name))),
                 SqlValue::OptionalBool(is_document), SqlValue::Int(Integer(r[10])),
                 SqlValue::Text(StoredText(std::string_view(r[11].value_or("")))),
                 SqlValue::Text(StoredText(std::string_view(r[12].value_or(""))))},
                nullptr, reason)) {
            return Error(ErrorKind::InputFailed, reason);
        }
        if (!model) continue;  // `check` tells that its file cannot be read
        AddResult ignored;
        // Comes after the insert, as the rows made from the model are stored under this download's
        // ID.
        if (Status stored = StoreRows(*model, id, ignored, {}); !stored) return stored;
    }
    // The rows above brought their own IDs, which a PostgreSQL sequence does not notice. Numbering
    // has to go on after the highest of them, or a later download could be given one already in
    // use.
    if (!engine_->ContinueIds("downloads", reason)) return Error(ErrorKind::InputFailed, reason);
    return {};
}

// Returns the file as it was archived, with what is needed to read it again.
Result<StoredDocument> Archive::Document(int64_t download_id) {
    StoredDocument document;
    std::string reason;
    std::vector<SqlRow> rows;
    if (!engine_->Run("SELECT d.source_name, c.content, d.is_document, d.units, d.downloaded_at"
                      " FROM downloads d JOIN document_contents c ON c.document_id = d.document_id"
                      " WHERE d.id = ?",
                      {SqlValue::Int(download_id)}, &rows, reason)) {
        return Error(ErrorKind::InputFailed, reason);
    }
    // The join drops a download whose content row is missing, so that case gives the same message
    // as an unknown ID.
    if (rows.empty()) {
        return Error(ErrorKind::InputFailed,
                     "the archive holds no download " + std::to_string(download_id));
    }
    const SqlRow& row = rows.front();
    document.name = row[0].value_or("");
    document.bytes = row[1].value_or("");
    // NULL columns fall back to a document in metric units; only the download time is left unset,
    // so a caller can tell that it is unknown.
    document.is_document = Boolean(row[2]).value_or(true);
    document.units = row[3].value_or("metric");
    document.downloaded_at = InstantSeconds(row[4]);
    return document;
}

}  // namespace ombrix::inspection::archive
