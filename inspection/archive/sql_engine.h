// What the archive asks of a database engine: statements with bound parameters, transactions, and
// the few words in which the engines' SQL differs. The statements are written with "?" for each
// parameter; a value is never put into a statement's text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::inspection::archive {

// A parameter: NULL, an integer, a text or bytes (a BLOB, a bytea).
struct SqlValue {
    enum class Kind { Null, Integer, Text, Bytes } kind = Kind::Null;
    int64_t integer = 0;
    std::string text;  // the text or the bytes

    static SqlValue Null() { return {}; }
    static SqlValue Int(int64_t v) { return {Kind::Integer, v, {}}; }
    static SqlValue Text(std::string v) { return {Kind::Text, 0, std::move(v)}; }
    static SqlValue Bytes(std::string v) { return {Kind::Bytes, 0, std::move(v)}; }
    static SqlValue OptionalText(const std::optional<std::string>& v) {
        return v ? Text(*v) : Null();
    }
};

// A row of a result: each column as its text (an integer in decimal, bytes as they are), or
// nothing for NULL.
using SqlRow = std::vector<std::optional<std::string>>;

class SqlEngine {
public:
    virtual ~SqlEngine() = default;

    virtual std::string_view Name() const = 0;  // "sqlite", "postgresql"

    // Runs one statement with `params` bound in order; its rows go to `rows` when given. False,
    // with the reason, when it failed (a failed statement inside a transaction leaves the
    // transaction to be rolled back).
    virtual bool Run(std::string_view sql, const std::vector<SqlValue>& params,
                     std::vector<SqlRow>* rows, std::string& reason) = 0;

    // A transaction that writes. SQLite takes its write lock at once, so that two writers queue
    // at the start (waiting up to the busy timeout) rather than fail half-way.
    virtual bool Begin(std::string& reason) = 0;
    virtual bool Commit(std::string& reason) = 0;
    virtual void Rollback() = 0;

    // Inside a transaction: no other process changes the schema until it ends (PostgreSQL takes
    // an advisory lock; SQLite's write lock already is one).
    virtual bool LockSchema(std::string& reason) = 0;

    // The column types that the engines spell differently.
    virtual std::string_view IdColumn() const = 0;     // an integer key the engine numbers
    virtual std::string_view BytesColumn() const = 0;  // BLOB, bytea

    // Checks of the engine's own (SQLite: its integrity and foreign-key checks); a sentence for
    // each fault found goes to `faults`.
    virtual bool EngineChecks(std::vector<std::string>& faults, std::string& reason) = 0;
};

// Opens (making it, 0600 in a folder only its owner may enter, when missing) the SQLite archive
// at `path`, in WAL mode with a busy timeout. Nothing, with the reason, when it cannot.
// `private_folder`: the folder is ombrix's own (the default place), made 0700 and kept so.
std::unique_ptr<SqlEngine> OpenSqlite(const std::string& path, bool private_folder,
                                      std::string& reason);

// Connects to the PostgreSQL server that `url` names (libpq's URL form; sslmode and the other
// parameters as the URL gives them). `shown` is the URL with any password masked: the only form
// that reaches a message. Nothing, with the reason, when it cannot connect.
std::unique_ptr<SqlEngine> ConnectPostgres(const std::string& url, const std::string& shown,
                                           std::string& reason);

}  // namespace ombrix::inspection::archive
