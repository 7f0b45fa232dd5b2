// The SQLite engine: one file, WAL mode (readers never wait for the writer), a bounded and
// cancellable wait for another writer, foreign keys enforced. A reader opens the file read-only
// and changes nothing, not even the file's mode; a writer refuses a file that is not an ombrix
// archive before anything is written to it.
#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "inspection/archive/sql_engine.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ombrix::inspection::archive {

namespace {

// How often a writer kept waiting for another one looks again, and at its cancel.
constexpr int kBusyPollMs = 10;

// What every ombrix archive records in its header (PRAGMA application_id): "OMBX".
constexpr int kApplicationId = 0x4F4D4258;

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// The folders of `folder` that are missing, made 0700 whatever the umask: an archive's folder is
// its owner's alone. With `private_folder`, `folder` itself must be the user's and is kept 0700.
bool PrepareFolder(const std::filesystem::path& folder, bool private_folder, std::string& reason) {
    if (folder.empty()) return true;
#ifndef _WIN32
    std::vector<std::filesystem::path> missing;
    std::error_code error;
    for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, error);
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        if (mkdir(made->c_str(), 0700) != 0 && errno != EEXIST) {
            reason = "cannot make " + made->string() + ": " + ErrnoText(errno);
            return false;
        }
        chmod(made->c_str(), 0700);
    }
    if (private_folder) {
        struct stat info {};
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid()) {
            reason = folder.string() + " is not a folder of this user's";
            return false;
        }
        if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0) {
            reason = "cannot make " + folder.string() + " private: " + ErrnoText(errno);
            return false;
        }
    }
#else
    (void)private_folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        reason = "cannot make " + folder.string() + ": " + error.message();
        return false;
    }
#endif
    return true;
}

// The archive file made, readable and writable by its owner alone, before SQLite opens it (SQLite
// would make it with the umask's mode); an existing one must be a plain file, never a link, and
// is left as it is until it is known to be an archive. `made`: it did not exist.
bool PrepareFile(const std::string& path, bool& made, std::string& reason) {
    made = false;
#ifndef _WIN32
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        made = true;
        fchmod(fd, 0600);
    } else if (errno == EEXIST) {
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        reason = "cannot open the archive " + path + ": " + ErrnoText(errno);
        return false;
    }
    struct stat info {};
    const bool plain = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!plain) {
        reason = "the archive " + path + " is not a plain file";
        return false;
    }
#else
    std::error_code error;
    made = !std::filesystem::exists(path, error);
    (void)reason;
#endif
    return true;
}

// An existing archive that others may read is closed to them, once it is known to be one.
void KeepPrivate(const std::string& path) {
#ifndef _WIN32
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 077) != 0) {
        chmod(path.c_str(), 0600);
    }
#else
    (void)path;
#endif
}

std::string ShortestText(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

// A path as the file: URI SQLite takes ("file:/a%20b?immutable=1").
std::string FileUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#' || static_cast<unsigned char>(c) < 0x20) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[static_cast<unsigned char>(c) & 15];
        } else {
            uri += c;
        }
    }
    return uri;
}

class SqliteEngine final : public SqlEngine {
public:
    explicit SqliteEngine(sqlite3* db) : db_(db) {
        sqlite3_extended_result_codes(db_.get(), 1);
        sqlite3_busy_handler(db_.get(), &SqliteEngine::OnBusy, this);
    }
    ~SqliteEngine() override { statements_.clear(); }

    std::string_view Name() const override { return "sqlite"; }
    std::string_view IdColumn() const override { return "INTEGER PRIMARY KEY"; }
    std::string_view BytesColumn() const override { return "BLOB"; }
    std::string_view WithoutRowid() const override { return " WITHOUT ROWID"; }
    SqlFailure Failure() const override { return failure_; }

    bool Run(std::string_view sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
             std::string& reason) override {
        if (interrupted_.load()) return Interrupted(reason);
        sqlite3_stmt* statement = Prepared(sql, reason);
        if (!statement) return false;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (size_t i = 0; i < params.size(); ++i) {
            if (!Bind(statement, static_cast<int>(i + 1), params[i])) return Failed(reason);
        }
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                Failed(reason, rc);
                sqlite3_reset(statement);
                return false;
            }
            if (!rows) continue;
            SqlRow& row = rows->emplace_back();
            const int columns = sqlite3_column_count(statement);
            row.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(statement, c);
                if (type == SQLITE_NULL) {
                    row.emplace_back();
                    continue;
                }
                if (type == SQLITE_FLOAT) {
                    // The shortest text that reads back as the same double (SQLite's own text of
                    // a REAL keeps 15 digits only).
                    row.emplace_back(ShortestText(sqlite3_column_double(statement, c)));
                    continue;
                }
                const void* bytes = sqlite3_column_blob(statement, c);
                const int size = sqlite3_column_bytes(statement, c);
                row.emplace_back(bytes ? std::string(static_cast<const char*>(bytes), size)
                                       : std::string());
            }
        }
        sqlite3_reset(statement);
        return true;
    }

    std::unique_ptr<BulkInsert> Bulk(std::string_view table,
                                     const std::vector<std::string_view>& columns,
                                     std::string& reason) override;

    bool Begin(std::string& reason) override { return Plain("BEGIN IMMEDIATE", reason); }
    bool Commit(std::string& reason) override { return Plain("COMMIT", reason); }
    void Rollback() override {
        std::string ignored;
        if (!sqlite3_get_autocommit(db_.get())) {
            // A rollback is never interrupted: what was begun must end.
            const bool was = interrupted_.exchange(false);
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            interrupted_.store(was);
        }
    }
    bool LockSchema(std::string&) override { return true; }

    void SetWait(double seconds, std::function<void()> waiting) override {
        wait_ = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        waiting_ = std::move(waiting);
    }
    void Interrupt() override {
        interrupted_.store(true);
        sqlite3_interrupt(db_.get());
    }
    void ClearInterrupt() override { interrupted_.store(false); }

    bool EngineChecks(std::vector<std::string>& faults, std::string& reason) override {
        // integrity_check, not quick_check: it also compares every index with its table.
        std::vector<SqlRow> rows;
        if (!Run("PRAGMA integrity_check", {}, &rows, reason)) return false;
        for (const SqlRow& row : rows) {
            if (!row.empty() && row[0] && *row[0] != "ok") faults.push_back("sqlite: " + *row[0]);
        }
        rows.clear();
        if (!Run("PRAGMA foreign_key_check", {}, &rows, reason)) return false;
        for (const SqlRow& row : rows) {
            if (row.size() < 3) continue;
            faults.push_back("a row of " + row[0].value_or("?") + " (rowid " +
                             row[1].value_or("?") + ") refers to a missing row of " +
                             row[2].value_or("?"));
        }
        return true;
    }

    sqlite3* db() { return db_.get(); }

    bool Failed(std::string& reason, int rc = SQLITE_ERROR) {
        const int primary = rc & 0xff;
        failure_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? SqlFailure::Busy
                   : primary == SQLITE_INTERRUPT                       ? SqlFailure::Interrupted
                   : primary == SQLITE_NOTADB                          ? SqlFailure::NotAnArchive
                                                                       : SqlFailure::Other;
        if (failure_ == SqlFailure::Interrupted) return Interrupted(reason);
        reason = std::string("sqlite: ") + sqlite3_errmsg(db_.get());
        return false;
    }

    bool Interrupted(std::string& reason) {
        failure_ = SqlFailure::Interrupted;
        reason = "interrupted";
        return false;
    }

    static bool Bind(sqlite3_stmt* statement, int n, const SqlValue& value) {
        switch (value.kind) {
            case SqlValue::Kind::Null: return sqlite3_bind_null(statement, n) == SQLITE_OK;
            case SqlValue::Kind::Integer:
                return sqlite3_bind_int64(statement, n, value.integer) == SQLITE_OK;
            case SqlValue::Kind::Real: return sqlite3_bind_double(statement, n, value.real) == SQLITE_OK;
            case SqlValue::Kind::Text:
                return sqlite3_bind_text64(statement, n, value.text.data(), value.text.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
            case SqlValue::Kind::Bytes:
                return sqlite3_bind_blob64(statement, n, value.text.data(), value.text.size(),
                                           SQLITE_TRANSIENT) == SQLITE_OK;
        }
        return false;
    }

    sqlite3_stmt* Prepared(std::string_view sql, std::string& reason) {
        const std::string key(sql);
        if (const auto found = statements_.find(key); found != statements_.end()) {
            return found->second.get();
        }
        sqlite3_stmt* statement = nullptr;
        if (const int rc = sqlite3_prepare_v3(db_.get(), key.c_str(), static_cast<int>(key.size() + 1),
                                              SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
            rc != SQLITE_OK) {
            Failed(reason, rc);
            sqlite3_finalize(statement);
            return nullptr;
        }
        return statements_.emplace(key, Statement(statement)).first->second.get();
    }

private:
    bool Plain(const char* sql, std::string& reason) {
        if (interrupted_.load()) return Interrupted(reason);
        const int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK || Failed(reason, sqlite3_extended_errcode(db_.get()));
    }

    // SQLite's busy handler: another connection holds the lock. Waits in short steps until the
    // limit, and gives up at once when interrupted.
    static int OnBusy(void* self, int calls) {
        auto* engine = static_cast<SqliteEngine*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (calls == 0) {
            engine->wait_started_ = now;
            if (engine->waiting_) engine->waiting_();
        }
        if (engine->interrupted_.load()) return 0;
        if (engine->wait_.count() > 0 && now - engine->wait_started_ >= engine->wait_) return 0;
        sqlite3_sleep(kBusyPollMs);
        return 1;
    }

    Database db_;
    std::unordered_map<std::string, Statement> statements_;
    std::atomic<bool> interrupted_{false};
    SqlFailure failure_ = SqlFailure::Other;
    std::chrono::milliseconds wait_{60000};
    std::function<void()> waiting_;
    std::chrono::steady_clock::time_point wait_started_;
};

class SqliteBulk final : public BulkInsert {
public:
    SqliteBulk(SqliteEngine& engine, sqlite3_stmt* statement)
        : engine_(engine), statement_(statement) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

    void Null() override { sqlite3_bind_null(statement_, ++column_); }
    void Integer(int64_t value) override { sqlite3_bind_int64(statement_, ++column_, value); }
    void Real(double value) override { sqlite3_bind_double(statement_, ++column_, value); }
    void Text(std::string_view value) override {
        sqlite3_bind_text64(statement_, ++column_, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    bool End(std::string& reason) override {
        column_ = 0;
        const int rc = sqlite3_step(statement_);
        sqlite3_reset(statement_);
        if (rc != SQLITE_DONE) return engine_.Failed(reason, rc);
        return true;
    }
    bool Finish(std::string&) override { return true; }

private:
    SqliteEngine& engine_;
    sqlite3_stmt* statement_;
    int column_ = 0;
};

std::unique_ptr<BulkInsert> SqliteEngine::Bulk(std::string_view table,
                                               const std::vector<std::string_view>& columns,
                                               std::string& reason) {
    std::string sql = "INSERT INTO " + std::string(table) + " (";
    std::string marks;
    for (size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? ", " : "") + std::string(columns[i]);
        marks += i ? ", ?" : "?";
    }
    sql += ") VALUES (" + marks + ")";
    sqlite3_stmt* statement = Prepared(sql, reason);
    if (!statement) return nullptr;
    return std::make_unique<SqliteBulk>(*this, statement);
}

// What the open file is: an ombrix archive (with its schema or still empty), or not. Reads only.
bool IsArchive(SqliteEngine& engine, bool& empty, std::string& reason, SqlFailure& failure) {
    std::vector<SqlRow> rows;
    if (!engine.Run("SELECT name FROM sqlite_master WHERE type = 'table'", {}, &rows, reason)) {
        failure = engine.Failure() == SqlFailure::NotAnArchive ? SqlFailure::NotAnArchive
                                                               : engine.Failure();
        return false;
    }
    empty = rows.empty();
    if (empty) return true;
    for (const SqlRow& row : rows) {
        if (!row.empty() && row[0] == "schema_version") return true;
    }
    failure = SqlFailure::NotAnArchive;
    reason = "it is another program's SQLite database, not an ombrix archive";
    return false;
}

}  // namespace

std::unique_ptr<SqlEngine> OpenSqlite(const std::string& path, ArchiveAccess access,
                                      bool private_folder, std::string& reason,
                                      SqlFailure* failure) {
    SqlFailure ignored_failure = SqlFailure::Other;
    SqlFailure& failed = failure ? *failure : ignored_failure;
    failed = SqlFailure::Other;
    const std::filesystem::path file(path);
    if (access == ArchiveAccess::Read) {
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            reason = "there is no archive at " + path +
                     " (one is made by the first download archived into it)";
            return nullptr;
        }
        if (!std::filesystem::is_regular_file(file, error)) {
            reason = "the archive " + path + " is not a plain file";
            return nullptr;
        }
        // Read-only, never through a link; a copy on read-only media, or one whose folder this
        // user may not write into (a WAL file's shared memory cannot be made there), is opened as
        // the unchanging file it is.
        for (const bool immutable : {false, true}) {
            sqlite3* raw = nullptr;
            const std::string name = immutable ? FileUri(path) + "?immutable=1" : path;
            const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW |
                              (immutable ? SQLITE_OPEN_URI : 0);
            const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
            Database db(raw);
            if (rc != SQLITE_OK) {
                reason = "cannot open the archive " + path + ": " +
                         (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
                return nullptr;
            }
            auto engine = std::make_unique<SqliteEngine>(db.release());
            bool empty = false;
            std::string why;
            if (IsArchive(*engine, empty, why, failed)) {
                if (empty) {
                    failed = SqlFailure::NotAnArchive;
                    reason = "the archive " + path + " is an empty database, not an ombrix archive";
                    return nullptr;
                }
                std::string ignored;
                engine->Run("PRAGMA query_only = 1", {}, nullptr, ignored);
                engine->Run("PRAGMA foreign_keys = ON", {}, nullptr, ignored);
                return engine;
            }
            const int code = sqlite3_extended_errcode(engine->db()) & 0xff;
            if (!immutable && (code == SQLITE_CANTOPEN || code == SQLITE_READONLY)) continue;
            reason = "cannot read the archive " + path + ": " + why;
            return nullptr;
        }
        return nullptr;
    }

    if (!PrepareFolder(file.parent_path(), private_folder, reason)) return nullptr;
    bool made = false;
    if (!PrepareFile(path, made, reason)) return nullptr;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK) {
        reason = "cannot open the archive " + path + ": " +
                 (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
        return nullptr;
    }
    auto engine = std::make_unique<SqliteEngine>(db.release());
    bool empty = false;
    std::string why;
    // Nothing is written before the file is known to be an archive, or a database with nothing
    // in it yet (the one just made).
    if (!IsArchive(*engine, empty, why, failed)) {
        reason = "cannot use " + path + " as the archive: " + why;
        return nullptr;
    }
    if (!made) KeepPrivate(path);
    // WAL: readers never block the writer; NORMAL: a commit survives a crash of the program (a
    // power cut may lose the last commits, never corrupt the file).
    std::vector<std::string> pragmas{"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                                     "PRAGMA foreign_keys=ON"};
    // A new archive says what it is in the file's header.
    if (empty) pragmas.push_back("PRAGMA application_id=" + std::to_string(kApplicationId));
    for (const std::string& pragma : pragmas) {
        if (sqlite3_exec(engine->db(), pragma.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            reason = "cannot set up the archive " + path + ": " + sqlite3_errmsg(engine->db());
            return nullptr;
        }
    }
    return engine;
}

}  // namespace ombrix::inspection::archive
