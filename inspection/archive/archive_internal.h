// What the archive's parts share inside: transactions and cancels as objects, the columns of a
// batch as the queries read them, values read back from either engine, and the model made again
// of a stored file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "inspection/archive/archive.h"
#include "platform/events.h"

namespace ombrix::inspection::archive {

// An integer column's value; 0 for NULL or another text.
int64_t Integer(const std::optional<std::string>& text);
// The first column of the first row, as an integer; 0 when there is none.
int64_t FirstId(const std::vector<SqlRow>& rows);
// A BOOLEAN column's value as either engine gives it ("1"/"0", "t"/"f"); none for NULL.
std::optional<bool> Boolean(const std::optional<std::string>& text);
// A REAL / double precision column's value; none for NULL.
std::optional<double> Real(const std::optional<std::string>& text);
// A gauge's local time as either engine gives it, as "YYYY-MM-DDTHH:MM:SS".
std::optional<std::string> LocalTime(const std::optional<std::string>& text);
// An instant as either engine gives it, in seconds since 1970 (UTC).
std::optional<int64_t> InstantSeconds(const std::optional<std::string>& text);
// "2024-03-05T14:07:09Z": how the archive hands an instant to either engine.
std::string InstantText(int64_t seconds);

// The columns of a batch in the order ReadBatchRow reads them, each prefixed "b.".
extern const char* const kBatchColumns;
// The batch's ID and its row (without quantities) from `row`'s columns `first`... .
int64_t ReadBatchRow(const SqlRow& row, size_t first, BatchRow& batch);

// The quantities of the batches `batch_ids_sql` selects (SQL returning batch IDs, with `params`),
// by batch ID, in their order.
bool ReadQuantities(SqlEngine& engine, const std::string& batch_ids_sql,
                    const std::vector<SqlValue>& params,
                    std::vector<std::pair<int64_t, QuantityRow>>& quantities, std::string& reason);

// The reading cells of batch `batch_id` from `first` on, at most `limit` readings, in
// ForEachReadingCell's order.
bool ReadCells(SqlEngine& engine, int64_t batch_id, int64_t first, int64_t limit,
               std::vector<ReadingCell>& cells, std::string& reason);

// Replaces the engine's words in a schema statement ("{id}", "{bytes}", ...).
std::string Expanded(std::string sql, const SqlEngine& engine);

// Ends an unfinished transaction when it goes out of scope.
class Transaction {
public:
    explicit Transaction(SqlEngine& engine) : engine_(engine) {}
    ~Transaction() {
        if (open_) engine_.Rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Begin(std::string& reason) { return open_ = engine_.Begin(reason); }
    bool Commit(std::string& reason) {
        open_ = false;
        if (engine_.Commit(reason)) return true;
        engine_.Rollback();
        return false;
    }

private:
    SqlEngine& engine_;
    bool open_ = false;
};

// While it lives, a cancel of `token` interrupts the engine's statements (a wait for another
// writer's lock included): a thread of its own waits for the token and, once it is cancelled,
// asks the engine to stop every tenth of a second until Disarm() or the end. Disarm() before a
// commit: once the commit is under way, a cancel comes too late to undo it.
class CancelWatch {
public:
    CancelWatch(SqlEngine& engine, const CancelToken& token);
    ~CancelWatch();
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;
    void Disarm();

private:
    SqlEngine& engine_;
    platform::Event stop_ = platform::Event::create(platform::ResetMode::Manual);
    std::thread thread_;
};

// The model of a stored file, as `archive export` and Python's get read it: its bytes written
// under their own name into a private scratch folder and read as convert reads a file, with every
// reading. InputFailed, with the reason, when it is no download.
Result<Download> ModelOfStoredFile(const std::string& name, const std::string& bytes,
                                   bool is_document, UnitSystem units);

}  // namespace ombrix::inspection::archive
