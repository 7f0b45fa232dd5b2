// `archive check`: every stored file against its SHA-256; every download, batch, reading, test and
// link against what its stored file makes of it (so that a row changed behind the archive's back
// is found, whoever changed it); what points nowhere; the engine's own checks.
#include <map>
#include <set>

#include "inspection/archive/archive.h"
#include "inspection/archive/archive_internal.h"
#include "inspection/archive/digest.h"

namespace ombrix::inspection::archive {

namespace {

// How many readings of a batch are compared at once: a batch of a million is never held whole.
constexpr int64_t kReadingsAtOnce = 20000;

// The names of the fields in which two rows differ ("coating, reading count").
std::string Differences(const DownloadRow& stored, const DownloadRow& made) {
    // The result is empty when the rows agree, and that is how CheckRows tells a match from a
    // fault. Each name after the first gets a comma before it, so rows that differ in model and
    // units give "model, units".
    std::string names;
    const auto field = [&](bool same, const char* name) {
        if (!same) names += (names.empty() ? "" : ", ") + std::string(name);
    };
    field(stored.family == made.family, "family");
    field(stored.kind == made.kind, "kind");
    field(stored.model == made.model, "model");
    field(stored.serial == made.serial, "serial");
    field(stored.firmware == made.firmware, "firmware");
    field(stored.units == made.units, "units");
    // The pressure and rate units share one name, so a change in either or in both is told once as
    // "test units".
    field(stored.pressure_unit == made.pressure_unit && stored.rate_unit == made.rate_unit,
          "test units");
    return names;
}

// Works as the overload for downloads does, with related columns grouped under one name: a change
// in set_number, in root_batch or in both reads "set". The quantities are compared here too, so
// the caller must have put them into the stored row first; otherwise a batch that has any would be
// told as different.
std::string Differences(const BatchRow& stored, const BatchRow& made) {
    std::string names;
    const auto field = [&](bool same, const char* name) {
        if (!same) names += (names.empty() ? "" : ", ") + std::string(name);
    };
    field(stored.identity == made.identity, "identity");
    field(stored.family == made.family && stored.kind == made.kind, "kind");
    field(stored.model == made.model, "model");
    field(stored.serial == made.serial, "serial");
    field(stored.name == made.name, "name");
    field(stored.set_number == made.set_number && stored.root_batch == made.root_batch, "set");
    field(stored.time == made.time, "time");
    field(stored.probe_type == made.probe_type && stored.probe_serial == made.probe_serial,
          "probe");
    field(stored.coating == made.coating, "coating");
    field(stored.substrate == made.substrate, "substrate");
    field(stored.calibration == made.calibration, "adjustment");
    field(stored.pa2 == made.pa2 && stored.pa2_max == made.pa2_max &&
              stored.pa2_min == made.pa2_min && stored.pa2_percent_max == made.pa2_percent_max &&
              stored.pa2_percent_min == made.pa2_percent_min &&
              stored.pa2_spots == made.pa2_spots && stored.pa2_readings == made.pa2_readings,
          "PA2 limits");
    field(stored.pspc_setpoint == made.pspc_setpoint && stored.ndft == made.ndft, "NDFT");
    field(stored.count == made.count && stored.reading_count == made.reading_count,
          "reading count");
    field(stored.quantities == made.quantities, "quantities and statistics");
    return names;
}

}  // namespace

// What is wrong with the archive goes into the report and still counts as success; an error means
// that the check itself could not be finished. CheckRows returns false for a cancel as well as for
// a failed query, and on a cancel it may leave the reason empty. The token is therefore asked
// before the reason is used.
Result<CheckReport> Archive::Check(const CancelToken& cancel) {
    CheckReport report;
    std::string reason;
    CancelWatch watch(*engine_, cancel);
    if (!CheckRows(report, reason, cancel)) {
        if (cancel.IsCancelled()) return CancelledError();
        return Error(ErrorKind::InputFailed, reason);
    }
    return report;
}

// Returns false only when a query fails or the token is cancelled, and the report is then half
// filled. Faults never stop the run: they are added to report.faults and the check moves on. The
// documents must come first, because the pass over the downloads skips those whose file is in the
// damaged set.
bool Archive::CheckRows(CheckReport& report, std::string& reason, const CancelToken& cancel) {
    report = {};
    std::vector<SqlRow> ids;
    if (!engine_->Run("SELECT id FROM documents ORDER BY id", {}, &ids, reason)) return false;
    report.documents = static_cast<int64_t>(ids.size());
    std::set<int64_t> damaged;  // documents whose bytes are not what was stored: told once
    for (const SqlRow& id : ids) {
        if (cancel.IsCancelled()) return false;
        // One document at a time: an archive larger than memory is checked all the same.
        std::vector<SqlRow> rows;
        // The inner join gives no row when the contents of a document are gone, which is the "lost
        // its bytes" case below. The ID came from documents itself, so an empty answer is not an
        // unknown ID.
        if (!engine_->Run("SELECT doc.sha256, doc.size, c.content FROM documents doc"
                          " JOIN document_contents c ON c.document_id = doc.id WHERE doc.id = ?",
                          {SqlValue::Int(Integer(id[0]))}, &rows, reason)) {
            return false;
        }
        if (rows.empty()) {
            report.faults.push_back("document " + id[0].value_or("?") + " has lost its bytes");
            damaged.insert(Integer(id[0]));
            continue;
        }
        // NULL contents are taken as an empty string and go through the same SHA-256 comparison as
        // any other bytes.
        const std::string content = rows[0][2].value_or("");
        const std::string stored = rows[0][0].value_or("");
        // The size is looked at only when the hash agrees, so a document gets one fault at most. A
        // fault about the size alone means that the bytes are still those that were hashed and the
        // size column is what differs.
        if (Sha256Hex(content) != stored) {
            report.faults.push_back("document " + id[0].value_or("?") +
                                    " no longer has its SHA-256 " + stored);
            damaged.insert(Integer(id[0]));
        } else if (static_cast<int64_t>(content.size()) != Integer(rows[0][1])) {
            report.faults.push_back("document " + id[0].value_or("?") + " no longer has its size");
            damaged.insert(Integer(id[0]));
        }
    }

    // Each download against what its file makes of it.
    ids.clear();
    if (!engine_->Run("SELECT id FROM downloads ORDER BY id", {}, &ids, reason)) return false;
    std::map<int64_t, std::string> verified;  // batch ID -> the identity its rows were found to have
    for (const SqlRow& id_row : ids) {
        if (cancel.IsCancelled()) return false;
        const int64_t id = Integer(id_row[0]);
        const std::string what = "download " + std::to_string(id);
        std::vector<SqlRow> rows;
        // The contents are joined by the download's own document_id, without going through
        // documents. A download whose documents row is gone while its contents remain is thus
        // still compared here, and the missing row is counted by the orphan queries further down.
        if (!engine_->Run("SELECT d.family, d.kind, d.model, d.serial, d.firmware, d.units,"
                          " d.pressure_unit, d.rate_unit, d.source_name, d.is_document, c.content,"
                          " d.document_id FROM downloads d JOIN document_contents c"
                          " ON c.document_id = d.document_id WHERE d.id = ?",
                          {SqlValue::Int(id)}, &rows, reason)) {
            return false;
        }
        if (rows.empty()) {
            report.faults.push_back(what + " has no stored file");
            continue;
        }
        const SqlRow& r = rows.front();
        // A damaged file is told already; what it makes of its rows would say nothing more.
        if (damaged.count(Integer(r[11]))) continue;
        // The fields are filled by position, so the first eight columns of the query must keep the
        // order of DownloadRow. Model, firmware and the two test units are passed on as optional
        // values, which keeps a NULL apart from an empty text when the rows are compared.
        const DownloadRow stored{r[0].value_or(""), r[1].value_or(""), r[2], r[3].value_or(""),
                                 r[4], r[5].value_or(""), r[6], r[7]};
        // The file is read again in the units the download was stored with, since the same bytes
        // are to give the same rows. Any word other than "imperial" is read as metric, and the
        // units column is then compared like the others. A NULL is_document counts as true.
        const Result<Download> model =
            ModelOfStoredFile(r[8].value_or(""), r[10].value_or(""), Boolean(r[9]).value_or(true),
                              stored.units == "imperial" ? UnitSystem::Imperial : UnitSystem::Metric);
        // Without a model there is nothing to hold the batches and tests against, so this one
        // fault stands for the whole download.
        if (!model) {
            report.faults.push_back(what + ": its stored file cannot be read (" +
                                    model.error().message + ")");
            continue;
        }
        // A difference here does not end the work on this download: its batches and tests are
        // still compared.
        if (const std::string names = Differences(stored, DownloadRowOf(*model)); !names.empty()) {
            report.faults.push_back(what + " is not what its file says (" + names + ")");
        }

        rows.clear();
        // The link's position is column 0 and the batch columns follow it, which is why
        // ReadBatchRow is told to start at column 1. The join drops links whose batch is gone, so
        // such a link also shows up as a count that is too low.
        if (!engine_->Run(std::string("SELECT l.position, ") + kBatchColumns +
                              " FROM download_batches l JOIN batches b ON b.id = l.batch_id"
                              " WHERE l.download_id = ? ORDER BY l.position",
                          {SqlValue::Int(id)}, &rows, reason)) {
            return false;
        }
        if (rows.size() != model->batches.size()) {
            report.faults.push_back(what + " is linked to " + std::to_string(rows.size()) +
                                    " batches; its file holds " +
                                    std::to_string(model->batches.size()));
        }
        // After a wrong count, the part that both sides have is still compared.
        for (size_t i = 0; i < rows.size() && i < model->batches.size(); ++i) {
            BatchRow batch;
            const int64_t position = Integer(rows[i][0]);
            const int64_t batch_id = ReadBatchRow(rows[i], 1, batch);
            const std::string where = what + ", batch " + std::to_string(batch_id) +
                                      " (position " + std::to_string(position) + ")";
            // Rows and the file's batches are paired by index, which holds only while the
            // positions run 0, 1, 2 without a gap. With stored positions 0 and 2, the second row
            // has i = 1 and position 2: position 1 is told as missing and the loop ends, since
            // every later pair would be shifted. The tests are still checked.
            if (position != static_cast<int64_t>(i)) {
                report.faults.push_back(what + " has no batch at position " + std::to_string(i));
                break;
            }
            const Batch& derived = model->batches[i];
            BatchRow made = BatchRowOf(*model, derived);
            // Several downloads may carry the same batch. Once its rows have matched one file in
            // full, a later download only needs to derive the same identity, and the readings are
            // not read again. A batch that had a fault is not in the map and is compared anew.
            if (const auto seen = verified.find(batch_id); seen != verified.end()) {
                if (seen->second != made.identity) {
                    report.faults.push_back(where + " is not the batch its file holds");
                }
                continue;
            }
            std::vector<std::pair<int64_t, QuantityRow>> quantities;
            // The query names the batches whose quantities are wanted, here just one, so the ID in
            // each pair can be ignored below. The cast gives the parameter an integer type, which
            // a bare one in a select list does not have for PostgreSQL.
            if (!ReadQuantities(*engine_, "SELECT CAST(? AS BIGINT)", {SqlValue::Int(batch_id)}, quantities,
                                reason)) {
                return false;
            }
            for (auto& [ignored, q] : quantities) batch.quantities.push_back(std::move(q));
            if (const std::string names = Differences(batch, made); !names.empty()) {
                report.faults.push_back(where + " is not what its file holds (" + names + ")");
                continue;
            }
            // Its readings, a piece at a time, against the file's.
            std::vector<ReadingCell> cells;
            // "at" is the place within the piece now held, next_first the position from which the
            // next piece is asked (0, then 20000, then 40000), and next the number of cells that
            // matched.
            size_t at = 0;
            int64_t next_first = 0;
            size_t next = 0;
            bool same = true;
            bool unread = false;
            // The callback returns nothing and so cannot end the walk; after a mismatch or a
            // failed read the remaining calls return at once. That also limits a batch to one
            // reading fault, the first.
            ForEachReadingCell(derived, [&](const ReadingCell& expected) {
                if (!same || unread) return;
                if (at == cells.size()) {
                    cells.clear();
                    at = 0;
                    if (!ReadCells(*engine_, batch_id, next_first, kReadingsAtOnce, cells, reason)) {
                        unread = true;
                        return;
                    }
                    next_first += kReadingsAtOnce;
                }
                // If the piece is still used up after a fetch, the stored readings end before the
                // file's do. This must be tested first, as cells[at] would otherwise be read past
                // the end.
                if (at == cells.size() || !(cells[at] == expected)) {
                    report.faults.push_back(where + ": the reading at position " +
                                            std::to_string(expected.position) + " (" +
                                            expected.quantity + ") is not what its file holds");
                    same = false;
                    return;
                }
                ++at;
                ++next;
            });
            // A failed read is not a difference: the whole check ends with the reason that
            // ReadCells gave.
            if (unread) return false;
            if (same) {
                // Nothing stored beyond what the file holds.
                if (at == cells.size()) {
                    cells.clear();
                    at = 0;
                    if (!ReadCells(*engine_, batch_id, next_first, kReadingsAtOnce, cells, reason)) {
                        return false;
                    }
                }
                if (at < cells.size()) {
                    report.faults.push_back(where + " holds reading values its file does not");
                    same = false;
                }
            }
            // Counts the cells that matched, up to the first mismatch. A batch already verified
            // through another download does not add to it again.
            report.readings += static_cast<int64_t>(next);
            if (same) verified[batch_id] = made.identity;
        }

        rows.clear();
        if (!engine_->Run("SELECT number, pressure_text, rate_text, duration_text, dolly_mm_text,"
                          " limit_pa, passed, pressure, rate, duration, dolly_mm"
                          " FROM adhesion_tests WHERE download_id = ? ORDER BY position",
                          {SqlValue::Int(id)}, &rows, reason)) {
            return false;
        }
        // Unequal counts settle the matter, and the loop, which indexes both lists with i, is then
        // not entered.
        bool tests_same = rows.size() == model->tests.size();
        for (size_t i = 0; tests_same && i < rows.size(); ++i) {
            const SqlRow& t = rows[i];
            // A NULL limit stays empty and is not turned into 0, so "no limit" and "a limit of 0"
            // remain different.
            TestRow stored_test{Integer(t[0]), t[1], t[2], t[3], t[4],
                                t[5] ? std::optional<int64_t>(Integer(t[5])) : std::nullopt,
                                Boolean(t[6])};
            const TestRow made = TestRowOf(model->tests[i]);
            // The numeric columns are held against the numbers derived from the file's texts, so a
            // number changed while its text was left alone is found too.
            tests_same = stored_test == made && Real(t[7]) == NumberOf(made.pressure) &&
                         Real(t[8]) == NumberOf(made.rate) && Real(t[9]) == NumberOf(made.duration) &&
                         Real(t[10]) == NumberOf(made.dolly_mm);
        }
        // One fault covers all tests of the download. Equal counts in it, such as 3 stored and 3
        // in the file, mean that the contents or the order differ.
        if (!tests_same) {
            report.faults.push_back(what + ": its tests are not what its file holds (" +
                                    std::to_string(rows.size()) + " stored, " +
                                    std::to_string(model->tests.size()) + " in the file)");
        }
    }

    struct Orphans {
        const char* what;
        const char* sql;
    };
    // These rows escape the passes above, whose inner joins drop a link without its batch and
    // which never reach readings that belong to no linked batch. Each query must return one row
    // with one count, as the loop below reads nothing else.
    static constexpr Orphans kOrphans[] = {
        {"downloads whose document is missing",
         "SELECT COUNT(*) FROM downloads d LEFT JOIN documents doc ON doc.id = d.document_id"
         " WHERE doc.id IS NULL"},
        {"batch links whose download is missing",
         "SELECT COUNT(*) FROM download_batches l LEFT JOIN downloads d ON d.id = l.download_id"
         " WHERE d.id IS NULL"},
        {"batch links whose batch is missing",
         "SELECT COUNT(*) FROM download_batches l LEFT JOIN batches b ON b.id = l.batch_id"
         " WHERE b.id IS NULL"},
        {"adhesion tests whose download is missing",
         "SELECT COUNT(*) FROM adhesion_tests t LEFT JOIN downloads d ON d.id = t.download_id"
         " WHERE d.id IS NULL"},
        {"readings whose batch is missing",
         "SELECT COUNT(*) FROM readings r LEFT JOIN batches b ON b.id = r.batch_id"
         " WHERE b.id IS NULL"},
        {"batches that no download carries",
         "SELECT COUNT(*) FROM batches b WHERE NOT EXISTS"
         " (SELECT 1 FROM download_batches l WHERE l.batch_id = b.id)"},
    };
    for (const Orphans& orphans : kOrphans) {
        std::vector<SqlRow> rows;
        if (!engine_->Run(orphans.sql, {}, &rows, reason)) return false;
        if (const int64_t count = FirstId(rows); count > 0) {
            report.faults.push_back(std::to_string(count) + " " + orphans.what);
        }
    }
    // A table name cannot be bound as a parameter, so it is joined into the text from the
    // constants here. The documents were counted at the start and the readings during the
    // comparison.
    for (const auto& [table, count] : {std::pair<const char*, int64_t*>{"downloads", &report.downloads},
                                       {"batches", &report.batches}}) {
        std::vector<SqlRow> rows;
        if (!engine_->Run(std::string("SELECT COUNT(*) FROM ") + table, {}, &rows, reason)) {
            return false;
        }
        *count = FirstId(rows);
    }
    // The engine adds its findings to the same list of faults, after those found above; false
    // again means that the checks could not be run.
    return engine_->EngineChecks(report.faults, reason);
}

}  // namespace ombrix::inspection::archive
