// The archive's queries: downloads with their batches (list, show, export), batches once each
// with their statistics and verdicts (batches), and reading values (Python's tables).
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "inspection/archive/archive.h"
#include "inspection/archive/archive_internal.h"
#include "inspection/archive/archive_query.h"
#include "inspection/verdicts/verdicts.h"

namespace ombrix::inspection::archive {

namespace {

// Verdicts in the order of the rules' names (iso19840, pspc, pa2, dewpoint), as download.json
// lists them.
void SortVerdicts(std::vector<VerdictRow>& verdicts) {
    // A rule's rank is its place in kRuleNames. A name not found there ranks after the known ones,
    // and the stable sort keeps such names in the order they were read.
    const auto rank = [](const std::string& rule) {
        const auto found =
            std::find(verdicts::kRuleNames.begin(), verdicts::kRuleNames.end(), rule);
        return found - verdicts::kRuleNames.begin();
    };
    std::stable_sort(verdicts.begin(), verdicts.end(), [&](const VerdictRow& a, const VerdictRow& b) {
        return rank(a.rule) < rank(b.rule);
    });
}

// Fills `verdicts` by batch ID. A batch without verdicts gets no entry, and the callers' use of []
// then gives them an empty list.
bool ReadVerdicts(SqlEngine& engine, const std::string& batch_ids_sql,
                  const std::vector<SqlValue>& params,
                  std::map<int64_t, std::vector<VerdictRow>>& verdicts, std::string& reason) {
    std::vector<SqlRow> rows;
    // The batch selection is spliced in as a subquery and is the only part with parameters, so
    // `params` fits it unchanged. No ORDER BY is needed, as the lists are sorted below.
    if (!engine.Run("SELECT v.batch_id, v.rule, v.passed FROM verdicts v WHERE v.batch_id IN (" +
                        batch_ids_sql + ")",
                    params, &rows, reason)) {
        return false;
    }
    for (const SqlRow& row : rows) {
        verdicts[Integer(row[0])].push_back({row[1].value_or(""), Boolean(row[2])});
    }
    for (auto& [id, list] : verdicts) SortVerdicts(list);
    return true;
}

// Collects, for each selected batch, the IDs of the downloads that hold it, in ascending order and
// once each.
bool ReadLinks(SqlEngine& engine, const std::string& batch_ids_sql,
               const std::vector<SqlValue>& params, std::map<int64_t, std::vector<int64_t>>& links,
               std::string& reason) {
    std::vector<SqlRow> rows;
    if (!engine.Run("SELECT k.batch_id, k.download_id FROM download_batches k WHERE k.batch_id IN (" +
                        batch_ids_sql + ") ORDER BY k.batch_id, k.download_id",
                    params, &rows, reason)) {
        return false;
    }
    for (const SqlRow& row : rows) {
        std::vector<int64_t>& list = links[Integer(row[0])];
        const int64_t download = Integer(row[1]);
        // Comparing with the last ID is enough because the rows are sorted by batch and then
        // download: 4, 4, 7 becomes 4, 7. Without that order repeats would slip through.
        if (list.empty() || list.back() != download) list.push_back(download);
    }
    return true;
}

// A statistic in `to`'s units: the value, its unit, and how it is shown once converted.
struct Conversion {
    // A converted value is value * factor + offset, rounded to `decimals` places.
    std::string unit;
    double factor = 1;
    double offset = 0;
    int decimals = -1;  // -1: not converted, the gauge's own value
};

// Gives the unit back unconverted when no system is asked for, when the unit already belongs to
// it, or when it is none of um, mils, C and F.
Conversion ConversionOf(const std::string& unit, std::optional<UnitSystem> to) {
    if (!to) return {unit};
    const bool imperial = *to == UnitSystem::Imperial;
    if (unit == "um" && imperial) return {"mils", 1 / 25.4, 0, 2};
    if (unit == "mils" && !imperial) return {"um", 25.4, 0, 1};
    if (unit == "C" && imperial) return {"F", 9.0 / 5.0, 32, 1};
    // The offset is applied after the factor, so the 32 is scaled too: 68 F gives 37.78 - 17.78 =
    // 20 C.
    if (unit == "F" && !imperial) return {"C", 5.0 / 9.0, -32 * 5.0 / 9.0, 1};
    return {unit};
}

// `difference` is for a standard deviation, which is a spread and must not be shifted: 9 F is 5 C,
// where the offset would make it -12.8.
std::optional<double> Converted(const std::optional<std::string>& text, const Conversion& c,
                                bool difference) {
    std::optional<double> value = NumberOf(text);
    // No number stays none, and a value that needs no conversion is not rounded either.
    if (!value || c.decimals < 0) return value;
    const double scale = std::pow(10.0, c.decimals);
    // Rounds by scaling up and down again: 125 um is 4.92126 mils, times 100 rounds to 492, which
    // gives 4.92.
    return std::round((*value * c.factor + (difference ? 0 : c.offset)) * scale) / scale;
}

// The batches a query matches, each once, oldest first: the SQL and its parameters.
std::pair<std::string, std::vector<SqlValue>> MatchingBatches(const Conditions& c,
                                                              const std::string& columns) {
    // EXISTS instead of a join, so a batch held by three downloads still comes once. The
    // parameters are joined in the order their conditions stand in the SQL, batch before download.
    // The conditions are spliced in as text, and the queries here name batches b and downloads d
    // for them.
    return {"SELECT " + columns + " FROM batches b WHERE " + c.batch +
                " AND EXISTS (SELECT 1 FROM download_batches l JOIN downloads d"
                " ON d.id = l.download_id WHERE l.batch_id = b.id AND " + c.download + ")",
            Joined({&c.batch_params, &c.download_params})};
}

// SQLite sorts NULL first and PostgreSQL last; the CASE puts batches without a time last in both.
// The ID settles equal times, so the order is the same on each run.
constexpr const char* kOldestFirst =
    " ORDER BY CASE WHEN b.batch_time IS NULL THEN 1 ELSE 0 END, b.batch_time, b.id";

}  // namespace

Result<std::vector<DownloadSummary>> Archive::List(const ArchiveQuery& query) {
    std::vector<DownloadSummary> downloads;
    Conditions c;
    std::string reason;
    // What the query asks is wrong in itself (a date that is none): the asker's slip.
    if (!BuildConditions(query, c, reason)) return Error(ErrorKind::Usage, reason);
    // A failure may leave `downloads` partly filled; the list is dropped and only the error goes
    // back.
    if (!ListRows(query, c, downloads, reason)) return Error(ErrorKind::InputFailed, reason);
    return downloads;
}

// Reads the downloads first, then their batches and quantities, and with details also verdicts,
// links and tests. Each later result is attached to its download through `index`.
bool Archive::ListRows(const ArchiveQuery& query, const Conditions& c,
                       std::vector<DownloadSummary>& downloads, std::string& reason) {
    std::string match = c.download;
    std::vector<SqlValue> params = c.download_params;
    // With a batch filter a download stays if one of its batches matches, or if it has no batches
    // at all and meets the `untimed` condition. Without the second half, downloads that hold only
    // tests could not be found. The parameters follow the order of the text: download, batch,
    // untimed.
    if (c.batch_filter) {
        match += " AND (EXISTS (SELECT 1 FROM download_batches l JOIN batches b ON b.id = l.batch_id"
                 " WHERE l.download_id = d.id AND " + c.batch + ")"
                 " OR (NOT EXISTS (SELECT 1 FROM download_batches l WHERE l.download_id = d.id)"
                 " AND " + c.untimed + "))";
        params = Joined({&c.download_params, &c.batch_params, &c.untimed_params});
    }
    std::vector<SqlRow> rows;
    // The tests are counted by a subquery, so the number is known even when the tests themselves
    // are not read.
    if (!engine_->Run(
            "SELECT d.id, d.family, d.kind, d.model, d.serial, d.usb_serial, d.firmware,"
            " d.downloaded_at, d.archived_at, d.units, d.pressure_unit, d.rate_unit,"
            " d.source_name, doc.sha256, doc.size, d.archived_by, d.host,"
            " (SELECT COUNT(*) FROM adhesion_tests t WHERE t.download_id = d.id)"
            " FROM downloads d JOIN documents doc ON doc.id = d.document_id WHERE " + match +
                " ORDER BY d.id",
            params, &rows, reason)) {
        return false;
    }
    // Holds positions, not pointers, from download ID to place in `downloads`.
    std::map<int64_t, size_t> index;
    downloads.reserve(rows.size());
    for (const SqlRow& row : rows) {
        DownloadSummary& s = downloads.emplace_back();
        s.id = Integer(row[0]);
        s.family = row[1].value_or("");
        s.kind = row[2].value_or("");
        s.model = row[3];
        s.serial = row[4].value_or("");
        s.usb_serial = row[5];
        s.firmware = row[6];
        s.downloaded_at = InstantSeconds(row[7]);
        s.archived_at = InstantSeconds(row[8]).value_or(0);
        s.units = row[9].value_or("");
        s.pressure_unit = row[10];
        s.rate_unit = row[11];
        s.source_name = row[12].value_or("");
        s.sha256 = row[13].value_or("");
        s.size = Integer(row[14]);
        s.user = row[15].value_or("");
        s.host = row[16].value_or("");
        s.test_count = Integer(row[17]);
        index[s.id] = downloads.size() - 1;
    }
    // With nothing listed there is nothing to attach, and the remaining queries are spared.
    if (downloads.empty()) return true;

    // The matching batches of those downloads, with what the details ask for.
    const std::string batches_of = " FROM download_batches l JOIN batches b ON b.id = l.batch_id"
                                   " JOIN downloads d ON d.id = l.download_id WHERE " +
                                   c.download + " AND " + c.batch;
    // Here the download condition comes first in the SQL, the reverse of MatchingBatches, and the
    // parameters must follow. The same list serves the quantity, verdict and link queries, which
    // splice in this selection too.
    const std::vector<SqlValue> batch_params = Joined({&c.download_params, &c.batch_params});
    rows.clear();
    // Only batches that match the conditions are listed, so a download found through one batch
    // does not show its others. They keep the order they have in the download.
    if (!engine_->Run(std::string("SELECT l.download_id, ") + kBatchColumns + batches_of +
                          " ORDER BY l.download_id, l.position",
                      batch_params, &rows, reason)) {
        return false;
    }
    for (const SqlRow& row : rows) {
        const auto found = index.find(Integer(row[0]));
        if (found == index.end()) continue;
        BatchRow b;
        BatchSummary& s = downloads[found->second].batches.emplace_back();
        // Column 0 is the download's ID, so the batch's own columns start at 1.
        s.id = ReadBatchRow(row, 1, b);
        s.name = b.name;
        s.set_number = b.set_number;
        s.root_batch = b.root_batch;
        s.time = b.time;
        s.probe_type = b.probe_type;
        s.probe_serial = b.probe_serial;
        s.coating = b.coating;
        s.substrate = b.substrate;
        s.calibration = b.calibration;
        s.reading_count = b.reading_count;
    }
    // This may yield a batch ID twice when two downloads hold the batch; inside IN that does no
    // harm.
    const std::string batch_ids = "SELECT l.batch_id" + batches_of;
    std::vector<std::pair<int64_t, QuantityRow>> quantities;
    std::map<int64_t, std::vector<VerdictRow>> verdicts;
    std::map<int64_t, std::vector<int64_t>> links;
    // The first quantity's unit is shown in every listing; the rest only in details.
    if (!ReadQuantities(*engine_, batch_ids, batch_params, quantities, reason)) return false;
    if (query.details && (!ReadVerdicts(*engine_, batch_ids, batch_params, verdicts, reason) ||
                          !ReadLinks(*engine_, batch_ids, batch_params, links, reason))) {
        return false;
    }
    // Grouping keeps the order ReadQuantities gives, so the front of each list is the batch's
    // first quantity.
    std::map<int64_t, std::vector<QuantityRow>> by_batch;
    for (auto& [id, q] : quantities) by_batch[id].push_back(std::move(q));
    for (DownloadSummary& d : downloads) {
        for (BatchSummary& b : d.batches) {
            const std::vector<QuantityRow>& q = by_batch[b.id];
            b.unit = q.empty() ? "" : q.front().unit;
            if (!query.details) continue;
            // Copied, not moved: the same batch may stand under another download of this list and
            // needs its values again.
            b.quantities = q;
            b.verdicts = verdicts[b.id];
            b.downloads = links[b.id];
        }
    }
    if (!query.details) return true;
    rows.clear();
    // Only the download condition applies here, not the batch filter.
    if (!engine_->Run("SELECT t.download_id, t.number, t.pressure_text, t.rate_text,"
                      " t.duration_text, t.dolly_mm_text, t.limit_pa, t.passed"
                      " FROM adhesion_tests t JOIN downloads d ON d.id = t.download_id WHERE " +
                          c.download + " ORDER BY t.download_id, t.position",
                      c.download_params, &rows, reason)) {
        return false;
    }
    for (const SqlRow& row : rows) {
        const auto found = index.find(Integer(row[0]));
        // Tests of downloads that the batch filter left out come back too and are skipped here.
        if (found == index.end()) continue;
        TestRow t;
        t.number = Integer(row[1]);
        t.pressure = row[2];
        t.rate = row[3];
        t.duration = row[4];
        t.dolly_mm = row[5];
        // Integer gives 0 for NULL, so the check keeps "no limit" apart from a limit of 0.
        if (row[6]) t.limit_pa = Integer(row[6]);
        t.passed = Boolean(row[7]);
        downloads[found->second].tests.push_back(std::move(t));
    }
    return true;
}

// Gives each matching batch once, with the statistics of its first quantity and with verdicts that
// are either the stored ones or judged anew by the rules asked for.
Result<BatchesResult> Archive::Batches(const ArchiveQuery& query, const BatchesOptions& options) {
    Conditions c;
    std::string reason;
    if (!BuildConditions(query, c, reason)) return Error(ErrorKind::Usage, reason);
    const auto [sql, params] = MatchingBatches(c, kBatchColumns);
    std::vector<SqlRow> rows;
    if (!engine_->Run(sql + kOldestFirst, params, &rows, reason)) {
        return Error(ErrorKind::InputFailed, reason);
    }
    // The same conditions with only the ID selected. The columns carry no parameters, so `params`
    // from the first call fits this text as well.
    const std::string batch_ids = MatchingBatches(c, "b.id").first;
    std::vector<std::pair<int64_t, QuantityRow>> quantities;
    std::map<int64_t, std::vector<VerdictRow>> verdicts;
    std::map<int64_t, std::vector<int64_t>> links;
    // Stored verdicts are read only when no rules are asked for, since otherwise they would be
    // replaced.
    if (!ReadQuantities(*engine_, batch_ids, params, quantities, reason) ||
        (options.rules.empty() && !ReadVerdicts(*engine_, batch_ids, params, verdicts, reason)) ||
        !ReadLinks(*engine_, batch_ids, params, links, reason)) {
        return Error(ErrorKind::InputFailed, reason);
    }
    std::map<int64_t, std::vector<QuantityRow>> by_batch;
    for (auto& [id, q] : quantities) by_batch[id].push_back(std::move(q));

    BatchesResult result;
    // A set, so that words repeated for many batches are reported once, in sorted order.
    std::set<std::string> unfit;
    for (const SqlRow& row : rows) {
        BatchRow b;
        const int64_t id = ReadBatchRow(row, 0, b);
        // Has to be set before BatchOfRows is called below, because ReadBatchRow leaves the
        // quantities out.
        b.quantities = by_batch[id];
        BatchLine line;
        line.id = id;
        line.kind = b.kind;
        line.model = b.model;
        line.serial = b.serial;
        line.name = b.name;
        line.time = b.time;
        line.coating = b.coating;
        line.substrate = b.substrate;
        line.probe_type = b.probe_type;
        line.probe_serial = b.probe_serial;
        // Only the first quantity makes it into the line. Its count has no unit and is not
        // converted; a batch without quantities keeps an empty name and unit.
        if (!b.quantities.empty()) {
            const QuantityRow& q = b.quantities.front();
            const Conversion conversion = ConversionOf(q.unit, options.units);
            line.quantity = q.name;
            line.unit = conversion.unit;
            line.count = NumberOf(q.count);
            line.min = Converted(q.min, conversion, false);
            line.max = Converted(q.max, conversion, false);
            line.mean = Converted(q.mean, conversion, false);
            line.stddev = Converted(q.stddev, conversion, true);
        }
        if (options.rules.empty()) {
            line.verdicts = verdicts[id];
        } else {
            // Judged again, from the stored readings, by the document's rules and the ones asked.
            std::vector<ReadingCell> cells;
            // Reads from the first reading on, with a limit one above the recorded count, so a
            // batch with as many readings as recorded comes whole.
            if (!ReadCells(*engine_, id, 0, b.reading_count + 1, cells, reason)) {
                return Error(ErrorKind::InputFailed, reason);
            }
            // ApplyVerdicts works on a download, so the batch is wrapped in one of its own. A
            // family other than "climate" is taken as thickness.
            Download one;
            one.family = b.family == "climate" ? GaugeFamily::Climate : GaugeFamily::Thickness;
            one.kind = b.kind;
            one.batches.push_back(BatchOfRows(b, cells));
            std::vector<std::string> words;
            verdicts::ApplyVerdicts(one, options.rules, words);
            unfit.insert(words.begin(), words.end());
            for (const Verdict& v : one.batches.front().verdicts) {
                line.verdicts.push_back({v.rule, v.passed});
            }
        }
        // Done here and not in SQL, because verdicts may have just been judged. Only a verdict
        // that says no counts as failed: one not judged, or a rule with no verdict, leaves the
        // batch out.
        if (options.failed) {
            const bool failed = std::any_of(line.verdicts.begin(), line.verdicts.end(),
                                            [&](const VerdictRow& v) {
                                                return v.rule == *options.failed && v.passed &&
                                                       !*v.passed;
                                            });
            if (!failed) continue;
        }
        line.downloads = links[id];
        result.batches.push_back(std::move(line));
    }
    // Includes words from batches the failed filter dropped, as they were collected before it.
    result.unfit.assign(unfit.begin(), unfit.end());
    return result;
}

// Gives the readings of the matching batches as one flat list, batch after batch, oldest first,
// each with its batch's ID. The whole list is held in memory.
Result<std::vector<ReadingRow>> Archive::Readings(const ArchiveQuery& query) {
    Conditions c;
    std::string reason;
    if (!BuildConditions(query, c, reason)) return Error(ErrorKind::Usage, reason);
    // Two columns are enough here, so they are read directly and not through ReadBatchRow.
    const auto [sql, params] = MatchingBatches(c, "b.id, b.reading_count");
    std::vector<SqlRow> rows;
    if (!engine_->Run(sql + kOldestFirst, params, &rows, reason)) {
        return Error(ErrorKind::InputFailed, reason);
    }
    std::vector<ReadingRow> readings;
    std::vector<ReadingCell> cells;
    for (const SqlRow& row : rows) {
        const int64_t id = Integer(row[0]);
        // The cells were moved from in the previous round and must go before the vector is used
        // again.
        cells.clear();
        // One query for each batch; if one fails, the readings gathered so far are dropped and the
        // error is returned.
        if (!ReadCells(*engine_, id, 0, Integer(row[1]) + 1, cells, reason)) {
            return Error(ErrorKind::InputFailed, reason);
        }
        for (ReadingCell& cell : cells) readings.push_back({id, std::move(cell)});
    }
    return readings;
}

}  // namespace ombrix::inspection::archive
