// What the archive asks of a database engine: statements with bound parameters, transactions, a
// bulk path for many rows, a way to stop a statement from another thread, and the few words in
// which the engines' SQL differs. The statements are written with "?" for each parameter; a value
// is never put into a statement's text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::inspection::archive {

// A parameter: NULL, an integer, a number, a text or bytes (a BLOB, a bytea).
struct SqlValue {
    enum class Kind { Null, Integer, Real, Text, Bytes } kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;  // the text or the bytes

    static SqlValue Null() { return {}; }
    static SqlValue Int(int64_t v) { return {Kind::Integer, v, 0, {}}; }
    static SqlValue Real(double v) { return {Kind::Real, 0, v, {}}; }
    static SqlValue Text(std::string v) { return {Kind::Text, 0, 0, std::move(v)}; }
    static SqlValue Bytes(std::string v) { return {Kind::Bytes, 0, 0, std::move(v)}; }
    static SqlValue OptionalText(const std::optional<std::string>& v) {
        return v ? Text(*v) : Null();
    }
    static SqlValue OptionalReal(const std::optional<double>& v) { return v ? Real(*v) : Null(); }
    // A truth value: 1 or 0, NULL for "unknown"; both engines take it for a BOOLEAN column.
    static SqlValue OptionalBool(const std::optional<bool>& v) { return v ? Int(*v ? 1 : 0) : Null(); }
};

// A row of a result: each column as its text (an integer or a number in decimal, bytes as they
// are), or nothing for NULL.
using SqlRow = std::vector<std::optional<std::string>>;

// How the last failed statement failed, where the archive acts on it.
enum class SqlFailure {
    Other,
    Retry,        // the server ended the transaction for a deadlock or a serialization failure
    Busy,         // another writer held what was needed beyond the wait's limit
    Interrupted,  // Interrupt() stopped it
    NotAnArchive, // the file is no database, or another program's
};

// Many rows into one table, in the engine's fastest way (SQLite: one prepared statement;
// PostgreSQL: COPY). Values of a row are given in the columns' order, then End(); Finish() once.
class BulkInsert {
public:
    virtual ~BulkInsert() = default;
    virtual void Null() = 0;
    virtual void Integer(int64_t value) = 0;
    virtual void Real(double value) = 0;
    virtual void Text(std::string_view value) = 0;
    void OptionalText(const std::optional<std::string>& value) {
        if (value) {
            Text(*value);
        } else {
            Null();
        }
    }
    void OptionalReal(const std::optional<double>& value) {
        if (value) {
            Real(*value);
        } else {
            Null();
        }
    }
    void OptionalBool(const std::optional<bool>& value) {
        if (value) {
            Integer(*value ? 1 : 0);
        } else {
            Null();
        }
    }
    // The row is complete; false, with the reason, when it cannot be stored.
    virtual bool End(std::string& reason) = 0;
    virtual bool Finish(std::string& reason) = 0;
};

// Who opens an archive for what. Reading never makes a file or a table, never changes one, and
// needs no more than the right to read; writing makes and upgrades.
enum class ArchiveAccess { Read, Write };

class SqlEngine {
public:
    virtual ~SqlEngine() = default;

    virtual std::string_view Name() const = 0;  // "sqlite", "postgresql"

    // Runs one statement with `params` bound in order; its rows go to `rows` when given. False,
    // with the reason, when it failed (a failed statement inside a transaction leaves the
    // transaction to be rolled back); Failure() tells how.
    virtual bool Run(std::string_view sql, const std::vector<SqlValue>& params,
                     std::vector<SqlRow>* rows, std::string& reason) = 0;
    virtual SqlFailure Failure() const { return SqlFailure::Other; }

    // The rows of `table` in `columns`, the engine's bulk way; nothing, with the reason, when it
    // cannot start. Inside a transaction.
    virtual std::unique_ptr<BulkInsert> Bulk(std::string_view table,
                                             const std::vector<std::string_view>& columns,
                                             std::string& reason);

    // A transaction that writes. SQLite takes its write lock at once, so that two writers queue
    // at the start (waiting up to the busy timeout) rather than fail half-way.
    virtual bool Begin(std::string& reason) = 0;
    virtual bool Commit(std::string& reason) = 0;
    virtual void Rollback() = 0;

    // Inside a transaction: no other process changes the schema until it ends (PostgreSQL takes
    // an advisory lock; SQLite's write lock already is one).
    virtual bool LockSchema(std::string& reason) = 0;

    // Inside a transaction: takes a lock for each of `keys` (batch identities), in an order of the
    // engine's own, so that two writers of the same batches never hold one each and wait for the
    // other's (PostgreSQL: advisory locks; SQLite's one writer needs none).
    virtual bool LockKeys(const std::vector<std::string>& keys, std::string& reason) {
        (void)keys;
        (void)reason;
        return true;
    }

    // How long a statement waits for another writer's transaction (0: for ever), and what to call
    // once when such a wait begins. SQLite and PostgreSQL end the wait with Failure() Busy.
    virtual void SetWait(double seconds, std::function<void()> waiting) {
        (void)seconds;
        (void)waiting;
    }
    // Stops the statement running now on another thread, and every later one until
    // ClearInterrupt(): safe to call from any thread at any time.
    virtual void Interrupt() {}
    virtual void ClearInterrupt() {}

    // The column types that the engines spell differently.
    virtual std::string_view IdColumn() const = 0;     // an integer key the engine numbers
    virtual std::string_view BytesColumn() const = 0;  // BLOB, bytea
    virtual std::string_view RealColumn() const { return "REAL"; }    // double precision
    virtual std::string_view TimeColumn() const { return "TEXT"; }    // a gauge's local time
    virtual std::string_view InstantColumn() const { return "TEXT"; } // an instant (UTC)
    virtual std::string_view BoolColumn() const { return "BOOLEAN"; }
    virtual std::string_view WithoutRowid() const { return ""; }      // a table kept in its key

    // After rows were given their ids explicitly: the engine's next ids come after them.
    virtual bool ContinueIds(std::string_view table, std::string& reason) {
        (void)table;
        (void)reason;
        return true;
    }

    // Checks of the engine's own (SQLite: its integrity and foreign-key checks); a sentence for
    // each fault found goes to `faults`.
    virtual bool EngineChecks(std::vector<std::string>& faults, std::string& reason) = 0;
};

// Opens the SQLite archive at `path`. For writing, makes it when missing (0600, in folders made
// 0700 where missing; `private_folder`: the folder is ombrix's own, the default place, and kept
// 0700), in WAL mode; an existing file must be an ombrix archive or an empty database. For
// reading, opens an existing file read-only and changes nothing. Nothing, with the reason (and
// `failure` NotAnArchive for a file that is no archive), when it cannot.
std::unique_ptr<SqlEngine> OpenSqlite(const std::string& path, ArchiveAccess access,
                                      bool private_folder, std::string& reason,
                                      SqlFailure* failure = nullptr);
// For writing: what the tests and tools that make archives call.
inline std::unique_ptr<SqlEngine> OpenSqlite(const std::string& path, bool private_folder,
                                             std::string& reason) {
    return OpenSqlite(path, ArchiveAccess::Write, private_folder, reason);
}

// Connects to the PostgreSQL server that `url` names (libpq's URL form; sslmode and the other
// parameters as the URL gives them). `shown` is the URL with any password masked: the only form
// that reaches a message. For reading, the session's transactions are read-only. Nothing, with the
// reason, when it cannot connect.
std::unique_ptr<SqlEngine> ConnectPostgres(const std::string& url, const std::string& shown,
                                           ArchiveAccess access, std::string& reason);
inline std::unique_ptr<SqlEngine> ConnectPostgres(const std::string& url, const std::string& shown,
                                                  std::string& reason) {
    return ConnectPostgres(url, shown, ArchiveAccess::Write, reason);
}

}  // namespace ombrix::inspection::archive
