// Archiving a download: one transaction that stores its file once, its record, each batch once
// (after a lock on each identity taken in one order for all writers, so that two writers of the
// same batches never wait for each other in a circle), the rows of every new batch, the links.
#include <ctime>

#include "inspection/archive/archive.h"
#include "inspection/archive/archive_internal.h"
#include "inspection/archive/digest.h"

namespace ombrix::inspection::archive {

namespace {

// How often a transaction the server ended for a deadlock or a serialization failure is tried.
constexpr int kAttempts = 5;

// Between batches, whether the work was asked to stop.
bool Stopped(const CancelToken& cancel, std::string& reason) {
    // The text set here only fills the reason that the callers pass up. Add() tells a cancel from
    // other failures by asking the token again, so the wording decides nothing.
    if (!cancel.IsCancelled()) return false;
    reason = "cancelled";
    return true;
}

// The kind comes from the engine's Failure(), not from `reason`. For Busy the engine's own text is
// replaced by a fixed sentence; anything else, a Retry that used up its attempts included, becomes
// OutputFailed with the reason as it was given.
Error Failed(SqlEngine& engine, const std::string& reason) {
    return Error(engine.Failure() == SqlFailure::Busy ? ErrorKind::Busy : ErrorKind::OutputFailed,
                 engine.Failure() == SqlFailure::Busy
                     ? "another writer kept the archive busy beyond the wait's limit"
                     : reason);
}

}  // namespace

Result<AddResult> Archive::Add(const Download& model, const DownloadSource& source,
                               const CancelToken& cancel) {
    // Each turn starts with a fresh result and reason and runs the whole transaction again, so
    // counts from an attempt that failed never reach the caller.
    for (int attempt = 1;; ++attempt) {
        AddResult result;
        std::string reason;
        if (AddOnce(model, source, result, reason, cancel)) return result;
        const SqlFailure failure = engine_->Failure();
        // The token is asked before Retry is looked at: a cancelled add is not tried again, even
        // when the server ended its transaction for a deadlock. A cancel that came during a commit
        // that succeeded does not get here, as AddOnce() has then returned true.
        if (cancel.IsCancelled() || failure == SqlFailure::Interrupted) return CancelledError();
        // With kAttempts at 5, the failures of attempts 1 to 4 lead to another turn and the fifth
        // is reported. There is no pause between attempts.
        if (failure == SqlFailure::Retry && attempt < kAttempts) continue;
        return Failed(*engine_, reason);
    }
}

// One attempt at the whole transaction. False means that nothing was committed and `reason` says
// why. True means either that the download was committed or that the same one was found, which
// `already_archived` tells apart.
bool Archive::AddOnce(const Download& model, const DownloadSource& source, AddResult& result,
                      std::string& reason, const CancelToken& cancel) {
    result = {};
    const std::string sha256 = Sha256Hex(source.bytes);
    const std::string units(UnitSystemName(model.units));
    CancelWatch watch(*engine_, cancel);
    Transaction transaction(*engine_);
    if (!transaction.Begin(reason)) return false;
    std::vector<SqlRow> rows;
    if (!engine_->Run("INSERT INTO documents (sha256, size) VALUES (?, ?)"
                      " ON CONFLICT (sha256) DO NOTHING RETURNING id",
                      {SqlValue::Text(sha256), SqlValue::Int(static_cast<int64_t>(source.bytes.size()))},
                      &rows, reason)) {
        return false;
    }
    // ON CONFLICT DO NOTHING returns no row for a hash that is already there, and the ID is then
    // 0. Zero therefore stands for "stored before" here and for the batches in StoreRows().
    int64_t document_id = FirstId(rows);
    result.document_stored = document_id != 0;
    if (result.document_stored) {
        // The bytes are written only beside a new documents row, so downloads of the same file
        // share one copy of its content.
        if (!engine_->Run("INSERT INTO document_contents (document_id, content) VALUES (?, ?)",
                          {SqlValue::Int(document_id), SqlValue::Bytes(source.bytes)}, nullptr,
                          reason)) {
            return false;
        }
    } else if (!source.made_now) {
        // The same file (for a download, of the same time) archived before: nothing to record.
        // Asked only now, after the insert above waited for any writer of the same file to end.
        rows.clear();
        // The units are part of the match because an adhesion data file is converted in them: the
        // same bytes archived once as metric and once as imperial are two downloads of one
        // document.
        std::string same =
            "SELECT d.id FROM downloads d JOIN documents doc ON doc.id = d.document_id"
            " WHERE doc.sha256 = ? AND d.units = ? AND d.downloaded_at ";
        std::vector<SqlValue> params{SqlValue::Text(sha256), SqlValue::Text(units)};
        // A missing time needs its own form, since in SQL "= NULL" matches no row. A file without
        // a download time thus matches only an earlier download without one.
        if (model.downloaded_at) {
            same += "= ?";
            params.push_back(SqlValue::Text(InstantText(*model.downloaded_at)));
        } else {
            same += "IS NULL";
        }
        if (!engine_->Run(same + " ORDER BY d.id", params, &rows, reason)) return false;
        if (!rows.empty()) {
            result.already_archived = true;
            result.download_id = FirstId(rows);
            // Returning without a commit loses nothing: on this path the insert into documents met
            // a conflict and wrote no row. The batch counts stay 0, and the ID is that of the
            // earliest matching download.
            return true;
        }
    }
    // Reached for a known file that is still a new download: one made just now, or one whose time
    // or units differ from those archived. The insert gave no ID for it, so it is looked up by its
    // hash.
    if (!result.document_stored) {
        rows.clear();
        if (!engine_->Run("SELECT id FROM documents WHERE sha256 = ?", {SqlValue::Text(sha256)},
                          &rows, reason)) {
            return false;
        }
        document_id = FirstId(rows);
    }
    const DownloadRow row = DownloadRowOf(model);
    rows.clear();
    if (!engine_->Run(
            "INSERT INTO downloads (family, kind, model, serial, usb_serial, firmware,"
            " downloaded_at, archived_at, units, pressure_unit, rate_unit, source_name,"
            " is_document, document_id, archived_by, host)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
            {SqlValue::Text(row.family), SqlValue::Text(row.kind), SqlValue::OptionalText(row.model),
             SqlValue::Text(row.serial), SqlValue::OptionalText(StoredText(source.usb_serial)),
             SqlValue::OptionalText(row.firmware),
             model.downloaded_at ? SqlValue::Text(InstantText(*model.downloaded_at))
                                 : SqlValue::Null(),
             SqlValue::Text(InstantText(static_cast<int64_t>(std::time(nullptr)))),
             SqlValue::Text(row.units), SqlValue::OptionalText(row.pressure_unit),
             SqlValue::OptionalText(row.rate_unit),
             SqlValue::Text(StoredText(std::string_view(source.name))),
             SqlValue::OptionalBool(source.is_document), SqlValue::Int(document_id),
             SqlValue::Text(StoredText(std::string_view(source.user))),
             SqlValue::Text(StoredText(std::string_view(source.host)))},
            &rows, reason)) {
        return false;
    }
    result.download_id = FirstId(rows);
    // The downloads row has to come first, since the links and tests carry its ID. Only the
    // message of the error is kept; Add() works out the kind of failure again.
    if (Status stored = StoreRows(model, result.download_id, result, cancel); !stored) {
        reason = stored.error().message;
        return false;
    }
    if (Stopped(cancel, reason)) return false;
    // From here on a cancel comes too late: the download is archived, or the commit failed.
    watch.Disarm();
    // Catches a cancel that fell between the check above and Disarm(). The commit has not begun
    // yet, so giving up still leaves nothing archived.
    if (Stopped(cancel, reason)) return false;
    return transaction.Commit(reason);
}

// Writes inside the transaction its caller holds open and commits nothing. Every failure, a cancel
// too, comes back as OutputFailed. `result` is counted up as the batches go in, so it means
// nothing after a failure.
Status Archive::StoreRows(const Download& model, int64_t download_id, AddResult& result,
                          const CancelToken& cancel) {
    std::string reason;
    const auto failed = [&] { return Status(Error(ErrorKind::OutputFailed, reason)); };
    std::vector<BatchRow> batch_rows;
    batch_rows.reserve(model.batches.size());
    // All rows are built before any lock is asked for, because the locks are taken on the
    // identities that these rows carry.
    for (const Batch& batch : model.batches) {
        if (Stopped(cancel, reason)) return failed();
        batch_rows.push_back(BatchRowOf(model, batch));
    }
    std::vector<std::string> identities;
    identities.reserve(batch_rows.size());
    for (const BatchRow& b : batch_rows) identities.push_back(b.identity);
    // All identities go in one call, before the first insert. Without it, one writer inserting
    // batches A then B and another inserting B then A could each hold what the other waits for.
    // The list is in the download's order and may hold repeats.
    if (!engine_->LockKeys(identities, reason)) return failed();

    // `batch_ids`, `batch_rows` and `model.batches` share one index, the batch's position in the
    // download. After the loop below each position has its batch's ID, whether new or found.
    std::vector<int64_t> batch_ids(batch_rows.size(), 0);
    // Positions of the batches new to the archive. A batch that appears twice in one download
    // is one batch: its second insert finds the first.
    std::vector<size_t> fresh;
    for (size_t position = 0; position < batch_rows.size(); ++position) {
        if (Stopped(cancel, reason)) return failed();
        const BatchRow& b = batch_rows[position];
        std::vector<SqlRow> rows;
        if (!engine_->Run(
                "INSERT INTO batches (identity, family, kind, model, serial, name, set_number,"
                " root_batch, batch_time, batch_time_text, probe_type, probe_serial, coating,"
                " substrate, calibration, pa2, pa2_max, pa2_min, pa2_percent_max,"
                " pa2_percent_min, pa2_spots, pa2_readings, pspc_setpoint, ndft, count_text,"
                " reading_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                " ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (identity) DO NOTHING RETURNING id",
                {SqlValue::Text(b.identity), SqlValue::Text(b.family), SqlValue::Text(b.kind),
                 SqlValue::OptionalText(b.model), SqlValue::Text(b.serial),
                 SqlValue::Text(b.name), SqlValue::Int(b.set_number),
                 SqlValue::OptionalText(b.root_batch), SqlValue::OptionalText(b.time.time),
                 SqlValue::OptionalText(b.time.text), SqlValue::OptionalText(b.probe_type),
                 SqlValue::OptionalText(b.probe_serial), SqlValue::OptionalText(b.coating),
                 SqlValue::OptionalText(b.substrate), SqlValue::OptionalText(b.calibration),
                 SqlValue::OptionalBool(b.pa2), SqlValue::OptionalText(b.pa2_max),
                 SqlValue::OptionalText(b.pa2_min), SqlValue::OptionalText(b.pa2_percent_max),
                 SqlValue::OptionalText(b.pa2_percent_min), SqlValue::OptionalText(b.pa2_spots),
                 SqlValue::OptionalText(b.pa2_readings), SqlValue::OptionalText(b.pspc_setpoint),
                 SqlValue::OptionalText(b.ndft), SqlValue::OptionalText(b.count),
                 SqlValue::Int(b.reading_count)},
                &rows, reason)) {
            return failed();
        }
        // Example: a download carries A, B, A, where B is archived as 3 and A is new and gets 7.
        // Then `batch_ids` is {7, 3, 7}, `fresh` is {0}, one batch counts as stored and two as
        // linked.
        batch_ids[position] = FirstId(rows);
        if (batch_ids[position] != 0) {
            ++result.batches_stored;
            fresh.push_back(position);
            continue;
        }
        ++result.batches_linked;
        rows.clear();
        if (!engine_->Run("SELECT id FROM batches WHERE identity = ?",
                          {SqlValue::Text(b.identity)}, &rows, reason)) {
            return failed();
        }
        batch_ids[position] = FirstId(rows);
    }

    // Only new batches get quantities, readings and verdicts. A known batch had them written when
    // it was first stored, and writing them again would double its rows.
    if (!fresh.empty()) {
        std::unique_ptr<BulkInsert> quantities = engine_->Bulk(
            "quantities", {"batch_id", "position", "quantity", "unit", "count", "min", "max",
                           "mean", "stddev", "count_text", "min_text", "max_text", "mean_text",
                           "stddev_text"},
            reason);
        if (!quantities) return failed();
        for (const size_t position : fresh) {
            const BatchRow& b = batch_rows[position];
            for (size_t q = 0; q < b.quantities.size(); ++q) {
                const QuantityRow& row = b.quantities[q];
                quantities->Integer(batch_ids[position]);
                quantities->Integer(static_cast<int64_t>(q));
                quantities->Text(row.name);
                quantities->Text(row.unit);
                // Values go in by the order of the column list above: five numbers, then the same
                // five as text. Both loops must name the fields in that order, or a value lands in
                // its neighbour's column.
                for (const auto* text : {&row.count, &row.min, &row.max, &row.mean, &row.stddev}) {
                    quantities->OptionalReal(NumberOf(*text));
                }
                for (const auto* text : {&row.count, &row.min, &row.max, &row.mean, &row.stddev}) {
                    quantities->OptionalText(*text);
                }
                if (!quantities->End(reason)) return failed();
            }
        }
        if (!quantities->Finish(reason)) return failed();
        // Each bulk insert is finished and destroyed before the next one is opened, so the engine
        // has only one in hand at a time.
        quantities.reset();

        std::unique_ptr<BulkInsert> readings = engine_->Bulk(
            "readings", {"batch_id", "position", "quantity", "unit", "reading_index", "time",
                         "time_text", "value", "text"},
            reason);
        if (!readings) return failed();
        // The callback cannot end ForEachReadingCell() early. After the first row that fails this
        // flag makes it pass over the batch's remaining cells, so `reason` keeps the first
        // failure, and the check after the call returns it.
        bool stored = true;
        for (const size_t position : fresh) {
            if (Stopped(cancel, reason)) return failed();
            const int64_t id = batch_ids[position];
            ForEachReadingCell(model.batches[position], [&](const ReadingCell& cell) {
                if (!stored) return;
                readings->Integer(id);
                readings->Integer(cell.position);
                readings->Text(cell.quantity);
                readings->Text(cell.unit);
                // A cell without an index is stored as NULL, not as 0, which would read as a real
                // index.
                if (cell.index) {
                    readings->Integer(*cell.index);
                } else {
                    readings->Null();
                }
                readings->OptionalText(cell.time.time);
                readings->OptionalText(cell.time.text);
                readings->OptionalReal(cell.value);
                readings->OptionalText(cell.text);
                stored = readings->End(reason);
            });
            if (!stored) return failed();
        }
        if (!readings->Finish(reason)) return failed();
        readings.reset();

        std::unique_ptr<BulkInsert> verdicts =
            engine_->Bulk("verdicts", {"batch_id", "rule", "passed"}, reason);
        if (!verdicts) return failed();
        // Verdicts are worked out from the model, not from the stored rows, and only for new
        // batches. A batch for which there are none simply adds no row.
        for (const size_t position : fresh) {
            for (const VerdictRow& v : DocumentVerdicts(model, model.batches[position])) {
                verdicts->Integer(batch_ids[position]);
                verdicts->Text(v.rule);
                verdicts->OptionalBool(v.passed);
                if (!verdicts->End(reason)) return failed();
            }
        }
        if (!verdicts->Finish(reason)) return failed();
    }

    // Links are written for every position, known batches included, and keep the download's order.
    // In the example of A, B, A they are (0, 7), (1, 3) and (2, 7), so a repeated batch is linked
    // twice.
    if (!batch_ids.empty()) {
        std::unique_ptr<BulkInsert> links =
            engine_->Bulk("download_batches", {"download_id", "position", "batch_id"}, reason);
        if (!links) return failed();
        for (size_t position = 0; position < batch_ids.size(); ++position) {
            links->Integer(download_id);
            links->Integer(static_cast<int64_t>(position));
            links->Integer(batch_ids[position]);
            if (!links->End(reason)) return failed();
        }
        if (!links->Finish(reason)) return failed();
    }

    // Tests hang on the download and have no identity of their own, so each new download writes
    // its full set, even when its file was stored before.
    if (!model.tests.empty()) {
        std::unique_ptr<BulkInsert> tests = engine_->Bulk(
            "adhesion_tests", {"download_id", "position", "number", "pressure", "pressure_text",
                               "rate", "rate_text", "duration", "duration_text", "dolly_mm",
                               "dolly_mm_text", "limit_pa", "passed"},
            reason);
        if (!tests) return failed();
        for (size_t position = 0; position < model.tests.size(); ++position) {
            const TestRow t = TestRowOf(model.tests[position]);
            tests->Integer(download_id);
            tests->Integer(static_cast<int64_t>(position));
            tests->Integer(t.number);
            // Here each number is followed at once by its text, matching the column list, unlike
            // the quantities, where all the numbers come first.
            for (const auto* text : {&t.pressure, &t.rate, &t.duration, &t.dolly_mm}) {
                tests->OptionalReal(NumberOf(*text));
                tests->OptionalText(*text);
            }
            if (t.limit_pa) {
                tests->Integer(*t.limit_pa);
            } else {
                tests->Null();
            }
            tests->OptionalBool(t.passed);
            if (!tests->End(reason)) return failed();
        }
        if (!tests->Finish(reason)) return failed();
    }
    return {};
}

}  // namespace ombrix::inspection::archive
