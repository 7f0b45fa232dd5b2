// The SQLite engine: one file, WAL mode (readers never wait for the writer), a busy timeout so
// that two processes archiving at once queue instead of failing, foreign keys enforced.
#include <sqlite3.h>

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

// How long a writer waits for another one's transaction: the longest an archiving of a large
// document takes, with room to spare.
constexpr int kBusyTimeoutMs = 60000;

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// The folder `folder` made (with its parents) when missing; with `private_folder`, given mode 0700.
bool PrepareFolder(const std::filesystem::path& folder, bool private_folder, std::string& reason) {
    std::error_code error;
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) {
        reason = "cannot make " + folder.string() + ": " + error.message();
        return false;
    }
#ifndef _WIN32
    if (private_folder) {
        struct stat info {};
        if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid()) {
            reason = folder.string() + " is not a folder of this user's";
            return false;
        }
        if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0) {
            reason = "cannot make " + folder.string() + " private: " +
                     std::error_code(errno, std::generic_category()).message();
            return false;
        }
    }
#else
    (void)private_folder;
#endif
    return true;
}

// Makes the archive file, readable and writable by its owner alone, before SQLite opens it (SQLite
// would make it with the umask's mode); an existing one must be a plain file, never a link.
bool PrepareFile(const std::string& path, std::string& reason) {
#ifndef _WIN32
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = "cannot open the archive " + path + ": " +
                 std::error_code(errno, std::generic_category()).message();
        return false;
    }
    struct stat info {};
    const bool plain = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // A file made now has 0600 already; an older one that others may read is closed to them.
    if (plain && info.st_uid == geteuid() && (info.st_mode & 077) != 0) fchmod(fd, 0600);
    close(fd);
    if (!plain) {
        reason = "the archive " + path + " is not a plain file";
        return false;
    }
#else
    (void)path;
    (void)reason;
#endif
    return true;
}

class SqliteEngine final : public SqlEngine {
public:
    explicit SqliteEngine(sqlite3* db) : db_(db) {}
    ~SqliteEngine() override { statements_.clear(); }

    std::string_view Name() const override { return "sqlite"; }
    std::string_view IdColumn() const override { return "INTEGER PRIMARY KEY"; }
    std::string_view BytesColumn() const override { return "BLOB"; }

    bool Run(std::string_view sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
             std::string& reason) override {
        sqlite3_stmt* statement = Prepared(sql, reason);
        if (!statement) return false;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (size_t i = 0; i < params.size(); ++i) {
            const SqlValue& value = params[i];
            const int n = static_cast<int>(i + 1);
            int rc = SQLITE_OK;
            switch (value.kind) {
                case SqlValue::Kind::Null: rc = sqlite3_bind_null(statement, n); break;
                case SqlValue::Kind::Integer:
                    rc = sqlite3_bind_int64(statement, n, value.integer);
                    break;
                case SqlValue::Kind::Text:
                    rc = sqlite3_bind_text64(statement, n, value.text.data(), value.text.size(),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                case SqlValue::Kind::Bytes:
                    rc = sqlite3_bind_blob64(statement, n, value.text.data(), value.text.size(),
                                             SQLITE_TRANSIENT);
                    break;
            }
            if (rc != SQLITE_OK) return Failed(reason);
        }
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                Failed(reason);
                sqlite3_reset(statement);
                return false;
            }
            if (!rows) continue;
            SqlRow& row = rows->emplace_back();
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                    row.emplace_back();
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

    bool Begin(std::string& reason) override { return Plain("BEGIN IMMEDIATE", reason); }
    bool Commit(std::string& reason) override { return Plain("COMMIT", reason); }
    void Rollback() override {
        std::string ignored;
        if (!sqlite3_get_autocommit(db_.get())) Plain("ROLLBACK", ignored);
    }
    bool LockSchema(std::string&) override { return true; }

    bool EngineChecks(std::vector<std::string>& faults, std::string& reason) override {
        std::vector<SqlRow> rows;
        if (!Run("PRAGMA quick_check", {}, &rows, reason)) return false;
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

private:
    bool Failed(std::string& reason) {
        reason = std::string("sqlite: ") + sqlite3_errmsg(db_.get());
        return false;
    }

    bool Plain(const char* sql, std::string& reason) {
        return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK ||
               Failed(reason);
    }

    sqlite3_stmt* Prepared(std::string_view sql, std::string& reason) {
        const std::string key(sql);
        if (const auto found = statements_.find(key); found != statements_.end()) {
            return found->second.get();
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_.get(), key.c_str(), static_cast<int>(key.size() + 1),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            Failed(reason);
            sqlite3_finalize(statement);
            return nullptr;
        }
        return statements_.emplace(key, Statement(statement)).first->second.get();
    }

    std::unique_ptr<sqlite3, DatabaseCloser> db_;
    std::unordered_map<std::string, Statement> statements_;
};

}  // namespace

std::unique_ptr<SqlEngine> OpenSqlite(const std::string& path, bool private_folder,
                                      std::string& reason) {
    const std::filesystem::path file(path);
    if (!PrepareFolder(file.parent_path(), private_folder, reason)) return nullptr;
    if (!PrepareFile(path, reason)) return nullptr;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
    if (rc != SQLITE_OK) {
        reason = "cannot open the archive " + path + ": " +
                 (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
        return nullptr;
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    sqlite3_extended_result_codes(db.get(), 1);
    // WAL: readers never block the writer; NORMAL: a commit survives a crash of the program (a
    // power cut may lose the last commits, never corrupt the file).
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
                               "PRAGMA foreign_keys=ON"}) {
        if (sqlite3_exec(db.get(), pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
            reason = "cannot set up the archive " + path + ": " + sqlite3_errmsg(db.get());
            return nullptr;
        }
    }
    return std::make_unique<SqliteEngine>(db.release());
}

}  // namespace ombrix::inspection::archive
