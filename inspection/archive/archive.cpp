#include "inspection/archive/archive.h"

#include <ctime>
#include <map>
#include <nlohmann/json.hpp>

#include "inspection/archive/archive_schema.h"
#include "inspection/archive/sha256.h"

namespace ombrix::inspection::archive {

namespace {

using Json = nlohmann::ordered_json;
using ombrix::inspection::Batch;

std::string FamilyName(GaugeFamily family) {
    switch (family) {
        case GaugeFamily::Thickness: return "thickness";
        case GaugeFamily::Climate: return "climate";
        case GaugeFamily::Adhesion: return "adhesion";
    }
    return "thickness";
}

Json Optional(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

std::string QuantitiesJson(const Batch& batch) {
    Json quantities = Json::array();
    for (const auto& q : batch.quantities) quantities.push_back({{"name", q.name}, {"unit", q.unit}});
    return quantities.dump();
}

std::string StatisticsJson(const Batch& batch) {
    Json statistics = Json::array();
    for (size_t i = 0; i < batch.statistics.size(); ++i) {
        const auto& s = batch.statistics[i];
        Json entry;
        if (i < batch.quantities.size()) {
            entry["quantity"] = batch.quantities[i].name;
            entry["unit"] = batch.quantities[i].unit;
        }
        entry["count"] = Optional(s.count);
        entry["minimum"] = Optional(s.minimum);
        entry["maximum"] = Optional(s.maximum);
        entry["mean"] = Optional(s.mean);
        entry["deviation"] = Optional(s.deviation);
        statistics.push_back(std::move(entry));
    }
    return statistics.dump();
}

// [[index, timestamp, value, ...], ...]: one array a reading, values as the converter writes them.
std::string ReadingsJson(const Batch& batch) {
    std::string out = "[";
    for (size_t r = 0; r < batch.readings.size(); ++r) {
        const auto& reading = batch.readings[r];
        Json row = Json::array();
        row.push_back(reading.index ? Json(*reading.index) : Json(nullptr));
        row.push_back(Optional(reading.timestamp));
        for (const auto& value : reading.values) row.push_back(Optional(value));
        if (r > 0) out += ',';
        out += row.dump();
    }
    out += ']';
    return out;
}

// A field of an identity: its length first, so that no two lists of fields read the same.
void Field(Sha256& hash, std::string_view text) {
    const std::string length = std::to_string(text.size()) + ":";
    hash.Add(length);
    hash.Add(text);
}

std::string Identity(const Download& model, const Batch& batch, const std::string& quantities,
                     const std::string& readings) {
    Sha256 hash;
    Field(hash, "batch 1");
    Field(hash, model.serial);
    Field(hash, batch.name);
    Field(hash, std::to_string(batch.set_number));
    Field(hash, batch.root_batch.value_or(""));
    Field(hash, batch.timestamp ? "t" + *batch.timestamp : "-");
    Field(hash, quantities);
    Field(hash, readings);
    return hash.HexDigest();
}

int64_t Integer(const std::optional<std::string>& text) {
    if (!text) return 0;
    try {
        return std::stoll(*text);
    } catch (...) {
        return 0;
    }
}

// The first id of a RETURNING or SELECT, or 0.
int64_t FirstId(const std::vector<SqlRow>& rows) {
    return rows.empty() || rows.front().empty() ? 0 : Integer(rows.front().front());
}

bool Digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM:SS" (a space for the T too) as the second form, a date alone
// at the start of its day (`end`: at its last second); nothing when it is neither.
std::optional<std::string> TimeBound(std::string text, bool end) {
    if (text.size() == 10) text += end ? "T23:59:59" : "T00:00:00";
    if (text.size() != 19) return std::nullopt;
    if (text[10] == ' ') text[10] = 'T';
    const std::string_view t(text);
    if (!Digits(t.substr(0, 4)) || t[4] != '-' || !Digits(t.substr(5, 2)) || t[7] != '-' ||
        !Digits(t.substr(8, 2)) || t[10] != 'T' || !Digits(t.substr(11, 2)) || t[13] != ':' ||
        !Digits(t.substr(14, 2)) || t[16] != ':' || !Digits(t.substr(17, 2))) {
        return std::nullopt;
    }
    return text;
}

// Seconds since 1970 (UTC) of a bound that TimeBound accepted.
int64_t EpochOf(const std::string& bound) {
    std::tm tm{};
    tm.tm_year = std::stoi(bound.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(bound.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(bound.substr(8, 2));
    tm.tm_hour = std::stoi(bound.substr(11, 2));
    tm.tm_min = std::stoi(bound.substr(14, 2));
    tm.tm_sec = std::stoi(bound.substr(17, 2));
    // Days from the civil date, so that no time zone of the process enters.
    const int64_t y = tm.tm_year + 1900 - (tm.tm_mon < 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t m = tm.tm_mon + 1;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + tm.tm_mday - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace

// The SQL conditions of a query, with their parameters in order.
struct Conditions {
    std::string download;  // on d
    std::vector<SqlValue> download_params;
    std::string batch;  // on b
    std::vector<SqlValue> batch_params;
    std::string untimed;  // on d, for a download without batches
    std::vector<SqlValue> untimed_params;
    bool batch_filter = false;
};

namespace {

bool Build(const ArchiveQuery& query, Conditions& c, std::string& reason) {
    c.download = "1=1";
    c.batch = "1=1";
    c.untimed = "1=1";
    if (query.gauge) {
        // A serial number matches its text with leading zeros too ("1001" finds "0001001"), as
        // gauges that print their serial with zeros in front are known by the number.
        const std::string& gauge = *query.gauge;
        const size_t zeros = gauge.find_first_not_of('0');
        if (!gauge.empty() && Digits(gauge) && zeros != std::string::npos) {
            c.download += " AND (d.serial = ? OR LTRIM(d.serial, '0') = ?)";
            c.download_params.push_back(SqlValue::Text(gauge));
            c.download_params.push_back(SqlValue::Text(gauge.substr(zeros)));
        } else {
            c.download += " AND d.serial = ?";
            c.download_params.push_back(SqlValue::Text(gauge));
        }
    }
    if (query.download_id) {
        c.download += " AND d.id = ?";
        c.download_params.push_back(SqlValue::Int(*query.download_id));
    }
    const std::pair<const std::optional<std::string>*, bool> bounds[] = {{&query.since, false},
                                                                         {&query.until, true}};
    for (const auto& [text, end] : bounds) {
        if (!*text) continue;
        const std::optional<std::string> bound = TimeBound(**text, end);
        if (!bound) {
            reason = "\"" + **text + "\" is no date: give YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS";
            return false;
        }
        c.batch_filter = true;
        c.batch += end ? " AND b.batch_time <= ?" : " AND b.batch_time >= ?";
        c.batch_params.push_back(SqlValue::Text(*bound));
        c.untimed += end ? " AND COALESCE(d.downloaded_at, d.archived_at) <= ?"
                         : " AND COALESCE(d.downloaded_at, d.archived_at) >= ?";
        c.untimed_params.push_back(SqlValue::Int(EpochOf(*bound)));
    }
    if (query.coating) {
        std::string pattern = "%";
        for (const char ch : *query.coating) {
            if (ch == '%' || ch == '_' || ch == '\\') pattern += '\\';
            pattern += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
        }
        pattern += '%';
        c.batch_filter = true;
        c.batch += " AND LOWER(b.coating) LIKE ? ESCAPE '\\'";
        c.batch_params.push_back(SqlValue::Text(pattern));
        c.untimed += " AND 1=0";
    }
    return true;
}

std::vector<SqlValue> Joined(std::initializer_list<const std::vector<SqlValue>*> lists) {
    std::vector<SqlValue> all;
    for (const auto* list : lists) all.insert(all.end(), list->begin(), list->end());
    return all;
}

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

std::string Expanded(std::string sql, const SqlEngine& engine) {
    for (const auto& [word, column] : {std::pair<std::string_view, std::string_view>{"{id}", engine.IdColumn()},
                                       {"{bytes}", engine.BytesColumn()}}) {
        for (size_t pos = sql.find(word); pos != std::string::npos; pos = sql.find(word, pos)) {
            sql.replace(pos, word.size(), column);
        }
    }
    return sql;
}

}  // namespace

int Archive::SchemaVersion() { return Migrations().back().version; }

std::string BatchIdentity(const Download& model, const Batch& batch) {
    return Identity(model, batch, QuantitiesJson(batch), ReadingsJson(batch));
}

Result<std::unique_ptr<Archive>> Archive::Open(const ArchiveLocation& location) {
    std::string reason;
    std::unique_ptr<SqlEngine> engine =
        location.engine == ArchiveLocation::Engine::Postgres
            ? ConnectPostgres(location.target, location.shown, reason)
            : OpenSqlite(location.target, location.default_place, reason);
    if (!engine) return Error(ErrorKind::InputFailed, reason);
    Result<std::unique_ptr<Archive>> archive = Open(std::move(engine));
    if (!archive) {
        return Error(ErrorKind::InputFailed, location.shown + ": " + archive.error().message);
    }
    return archive;
}

Result<std::unique_ptr<Archive>> Archive::Open(std::unique_ptr<SqlEngine> engine) {
    if (!engine) return Error(ErrorKind::InputFailed, "no archive engine");
    std::unique_ptr<Archive> archive(new Archive(std::move(engine)));
    std::string reason;
    if (!archive->Migrate(reason)) return Error(ErrorKind::InputFailed, reason);
    return archive;
}

bool Archive::Migrate(std::string& reason) {
    // Most opens find the schema current: a read, without the write lock.
    std::vector<SqlRow> rows;
    std::string ignored;
    if (engine_->Run("SELECT MAX(version) FROM schema_version", {}, &rows, ignored) &&
        FirstId(rows) == SchemaVersion()) {
        return true;
    }
    Transaction transaction(*engine_);
    if (!transaction.Begin(reason) || !engine_->LockSchema(reason) ||
        !engine_->Run("CREATE TABLE IF NOT EXISTS schema_version ("
                      " version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)",
                      {}, nullptr, reason)) {
        return false;
    }
    rows.clear();
    if (!engine_->Run("SELECT MAX(version) FROM schema_version", {}, &rows, reason)) return false;
    const int64_t current = FirstId(rows);
    if (current > SchemaVersion()) {
        reason = "the archive has schema version " + std::to_string(current) +
                 ", made by a newer ombrix than this one (" + std::to_string(SchemaVersion()) + ")";
        return false;
    }
    for (const Migration& migration : Migrations()) {
        if (migration.version <= current) continue;
        for (const std::string& statement : migration.statements) {
            if (!engine_->Run(Expanded(statement, *engine_), {}, nullptr, reason)) return false;
        }
        if (!engine_->Run("INSERT INTO schema_version (version, applied_at) VALUES (?, ?)",
                          {SqlValue::Int(migration.version),
                           SqlValue::Int(static_cast<int64_t>(std::time(nullptr)))},
                          nullptr, reason)) {
            return false;
        }
    }
    return transaction.Commit(reason);
}

Result<AddResult> Archive::Add(const Download& model, const DownloadSource& source,
                               const CancelToken& cancel) {
    AddResult result;
    std::string reason;
    if (AddRows(model, source, result, reason, cancel)) return result;
    if (cancel.IsCancelled()) return CancelledError();
    return Error(ErrorKind::OutputFailed, reason);
}

bool Archive::AddRows(const Download& model, const DownloadSource& source, AddResult& result,
                      std::string& reason, const CancelToken& cancel) {
    result = {};
    const std::string sha256 = Sha256Hex(source.bytes);
    const auto stop = [&] {
        if (cancel.IsCancelled()) {
            reason = "cancelled";
            return true;
        }
        return false;
    };
    Transaction transaction(*engine_);
    if (!transaction.Begin(reason)) return false;
    std::vector<SqlRow> rows;
    if (!engine_->Run("INSERT INTO documents (sha256, size) VALUES (?, ?)"
                      " ON CONFLICT (sha256) DO NOTHING RETURNING id",
                      {SqlValue::Text(sha256), SqlValue::Int(static_cast<int64_t>(source.bytes.size()))},
                      &rows, reason)) {
        return false;
    }
    int64_t document_id = FirstId(rows);
    result.document_stored = document_id != 0;
    if (result.document_stored) {
        if (!engine_->Run("INSERT INTO document_contents (document_id, content) VALUES (?, ?)",
                          {SqlValue::Int(document_id), SqlValue::Bytes(source.bytes)}, nullptr,
                          reason)) {
            return false;
        }
    } else {
        rows.clear();
        if (!engine_->Run("SELECT id FROM documents WHERE sha256 = ?", {SqlValue::Text(sha256)},
                          &rows, reason)) {
            return false;
        }
        document_id = FirstId(rows);
    }
    rows.clear();
    if (!engine_->Run(
            "INSERT INTO downloads (family, kind, model, serial, firmware, downloaded_at,"
            " archived_at, units, source_name, is_document, document_id, archived_by, host)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
            {SqlValue::Text(FamilyName(model.family)), SqlValue::Text(model.kind),
             SqlValue::OptionalText(model.model), SqlValue::Text(model.serial),
             SqlValue::OptionalText(model.firmware),
             model.downloaded_at ? SqlValue::Int(*model.downloaded_at) : SqlValue::Null(),
             SqlValue::Int(static_cast<int64_t>(std::time(nullptr))),
             SqlValue::Text(std::string(UnitSystemName(model.units))), SqlValue::Text(source.name),
             SqlValue::Int(source.is_document ? 1 : 0), SqlValue::Int(document_id),
             SqlValue::Text(source.user), SqlValue::Text(source.host)},
            &rows, reason)) {
        return false;
    }
    result.download_id = FirstId(rows);
    for (size_t position = 0; position < model.batches.size(); ++position) {
        if (stop()) return false;
        const Batch& batch = model.batches[position];
        const std::string quantities = QuantitiesJson(batch);
        const std::string readings = ReadingsJson(batch);
        const std::string identity = Identity(model, batch, quantities, readings);
        rows.clear();
        if (!engine_->Run(
                "INSERT INTO batches (identity, serial, name, set_number, root_batch, batch_time,"
                " probe_type, probe_serial, coating, substrate, units, quantities, reading_count,"
                " statistics) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                " ON CONFLICT (identity) DO NOTHING RETURNING id",
                {SqlValue::Text(identity), SqlValue::Text(model.serial), SqlValue::Text(batch.name),
                 SqlValue::Int(batch.set_number), SqlValue::OptionalText(batch.root_batch),
                 SqlValue::OptionalText(batch.timestamp), SqlValue::OptionalText(batch.probe_type),
                 SqlValue::OptionalText(batch.probe_serial), SqlValue::OptionalText(batch.coating),
                 SqlValue::OptionalText(batch.substrate),
                 SqlValue::Text(batch.quantities.empty() ? "" : batch.quantities.front().unit),
                 SqlValue::Text(quantities),
                 SqlValue::Int(static_cast<int64_t>(batch.readings.size())),
                 SqlValue::Text(StatisticsJson(batch))},
                &rows, reason)) {
            return false;
        }
        int64_t batch_id = FirstId(rows);
        if (batch_id != 0) {
            ++result.batches_stored;
            if (!engine_->Run("INSERT INTO batch_readings (batch_id, readings) VALUES (?, ?)",
                              {SqlValue::Int(batch_id), SqlValue::Text(readings)}, nullptr,
                              reason)) {
                return false;
            }
        } else {
            ++result.batches_linked;
            rows.clear();
            if (!engine_->Run("SELECT id FROM batches WHERE identity = ?",
                              {SqlValue::Text(identity)}, &rows, reason)) {
                return false;
            }
            batch_id = FirstId(rows);
        }
        if (!engine_->Run(
                "INSERT INTO download_batches (download_id, position, batch_id) VALUES (?, ?, ?)",
                {SqlValue::Int(result.download_id), SqlValue::Int(static_cast<int64_t>(position)),
                 SqlValue::Int(batch_id)},
                nullptr, reason)) {
            return false;
        }
    }
    for (size_t position = 0; position < model.tests.size(); ++position) {
        const auto& test = model.tests[position];
        if (!engine_->Run("INSERT INTO adhesion_tests (download_id, position, number, pressure,"
                          " rate, duration, dolly_mm) VALUES (?, ?, ?, ?, ?, ?, ?)",
                          {SqlValue::Int(result.download_id),
                           SqlValue::Int(static_cast<int64_t>(position)), SqlValue::Int(test.number),
                           SqlValue::Text(test.pressure), SqlValue::Text(test.rate),
                           SqlValue::Text(test.duration), SqlValue::OptionalText(test.dolly_mm)},
                          nullptr, reason)) {
            return false;
        }
    }
    if (stop()) return false;
    return transaction.Commit(reason);
}

Result<std::vector<DownloadSummary>> Archive::List(const ArchiveQuery& query) {
    std::vector<DownloadSummary> downloads;
    Conditions c;
    std::string reason;
    // What the query asks is wrong in itself (a date that is none): the asker's slip.
    if (!Build(query, c, reason)) return Error(ErrorKind::Usage, reason);
    if (!ListRows(query, c, downloads, reason)) return Error(ErrorKind::InputFailed, reason);
    return downloads;
}

bool Archive::ListRows(const ArchiveQuery& query, const Conditions& c,
                       std::vector<DownloadSummary>& downloads, std::string& reason) {
    std::string match = c.download;
    std::vector<SqlValue> params = c.download_params;
    if (c.batch_filter) {
        match += " AND (EXISTS (SELECT 1 FROM download_batches l JOIN batches b ON b.id = l.batch_id"
                 " WHERE l.download_id = d.id AND " + c.batch + ")"
                 " OR (NOT EXISTS (SELECT 1 FROM download_batches l WHERE l.download_id = d.id)"
                 " AND " + c.untimed + "))";
        params = Joined({&c.download_params, &c.batch_params, &c.untimed_params});
    }
    std::vector<SqlRow> rows;
    if (!engine_->Run(
            "SELECT d.id, d.family, d.kind, d.model, d.serial, d.firmware, d.downloaded_at,"
            " d.archived_at, d.units, d.source_name, doc.sha256, doc.size, d.archived_by, d.host,"
            " (SELECT COUNT(*) FROM adhesion_tests t WHERE t.download_id = d.id)"
            " FROM downloads d JOIN documents doc ON doc.id = d.document_id WHERE " + match +
                " ORDER BY d.id",
            params, &rows, reason)) {
        return false;
    }
    std::map<int64_t, size_t> index;
    downloads.reserve(rows.size());
    for (const SqlRow& row : rows) {
        DownloadSummary& s = downloads.emplace_back();
        s.id = Integer(row[0]);
        s.family = row[1].value_or("");
        s.kind = row[2].value_or("");
        s.model = row[3];
        s.serial = row[4].value_or("");
        s.firmware = row[5];
        if (row[6]) s.downloaded_at = Integer(row[6]);
        s.archived_at = Integer(row[7]);
        s.units = row[8].value_or("");
        s.source_name = row[9].value_or("");
        s.sha256 = row[10].value_or("");
        s.size = Integer(row[11]);
        s.user = row[12].value_or("");
        s.host = row[13].value_or("");
        s.tests = Integer(row[14]);
        index[s.id] = downloads.size() - 1;
    }
    if (downloads.empty()) return true;

    // The matching batches of those downloads, then every download each of them is linked to.
    const std::string batches_of = " FROM download_batches l JOIN batches b ON b.id = l.batch_id"
                                   " JOIN downloads d ON d.id = l.download_id WHERE " +
                                   c.download + " AND " + c.batch;
    const std::vector<SqlValue> batch_params = Joined({&c.download_params, &c.batch_params});
    rows.clear();
    if (!engine_->Run(std::string("SELECT l.download_id, b.id, b.name, b.batch_time, b.probe_type,"
                      " b.coating, b.substrate, b.reading_count, b.units, ") +
                          (query.details ? "b.statistics" : "NULL") + batches_of +
                          " ORDER BY l.download_id, l.position",
                      batch_params, &rows, reason)) {
        return false;
    }
    std::map<int64_t, std::vector<BatchSummary*>> by_batch;
    for (const SqlRow& row : rows) {
        const auto found = index.find(Integer(row[0]));
        if (found == index.end()) continue;
        BatchSummary& b = downloads[found->second].batches.emplace_back();
        b.id = Integer(row[1]);
        b.name = row[2].value_or("");
        b.time = row[3];
        b.probe = row[4];
        b.coating = row[5];
        b.substrate = row[6];
        b.readings = Integer(row[7]);
        b.units = row[8].value_or("");
        if (row[9]) b.statistics = *row[9];
    }
    if (!query.details) return true;
    for (DownloadSummary& d : downloads) {
        for (BatchSummary& b : d.batches) by_batch[b.id].push_back(&b);
    }
    rows.clear();
    if (!engine_->Run("SELECT k.batch_id, k.download_id FROM download_batches k WHERE k.batch_id IN"
                      " (SELECT l.batch_id" + batches_of + ") ORDER BY k.download_id",
                      batch_params, &rows, reason)) {
        return false;
    }
    for (const SqlRow& row : rows) {
        const auto found = by_batch.find(Integer(row[0]));
        if (found == by_batch.end()) continue;
        for (BatchSummary* b : found->second) {
            const int64_t download = Integer(row[1]);
            if (b->downloads.empty() || b->downloads.back() != download) {
                b->downloads.push_back(download);
            }
        }
    }
    return true;
}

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
    if (rows.empty()) {
        return Error(ErrorKind::InputFailed,
                     "the archive holds no download " + std::to_string(download_id));
    }
    const SqlRow& row = rows.front();
    document.name = row[0].value_or("");
    document.bytes = row[1].value_or("");
    document.is_document = Integer(row[2]) != 0;
    document.units = row[3].value_or("metric");
    document.downloaded_at.reset();
    if (row[4]) document.downloaded_at = Integer(row[4]);
    return document;
}

Result<BatchReadings> Archive::Readings(int64_t batch_id) {
    BatchReadings readings;
    std::string reason;
    std::vector<SqlRow> rows;
    if (!engine_->Run("SELECT b.quantities, r.readings FROM batches b"
                      " JOIN batch_readings r ON r.batch_id = b.id WHERE b.id = ?",
                      {SqlValue::Int(batch_id)}, &rows, reason)) {
        return Error(ErrorKind::InputFailed, reason);
    }
    if (rows.empty()) {
        return Error(ErrorKind::InputFailed, "the archive holds no batch " + std::to_string(batch_id));
    }
    readings.quantities = rows[0][0].value_or("[]");
    readings.readings = rows[0][1].value_or("[]");
    return readings;
}

Result<CheckReport> Archive::Check() {
    CheckReport report;
    std::string reason;
    if (!CheckRows(report, reason)) return Error(ErrorKind::InputFailed, reason);
    return report;
}

bool Archive::CheckRows(CheckReport& report, std::string& reason) {
    report = {};
    std::vector<SqlRow> ids;
    if (!engine_->Run("SELECT id FROM documents ORDER BY id", {}, &ids, reason)) return false;
    report.documents = static_cast<int64_t>(ids.size());
    for (const SqlRow& id : ids) {
        // One document at a time: an archive larger than memory is checked all the same.
        std::vector<SqlRow> rows;
        if (!engine_->Run("SELECT doc.sha256, doc.size, c.content FROM documents doc"
                          " JOIN document_contents c ON c.document_id = doc.id WHERE doc.id = ?",
                          {SqlValue::Int(Integer(id[0]))}, &rows, reason)) {
            return false;
        }
        if (rows.empty()) {
            report.faults.push_back("document " + id[0].value_or("?") + " has lost its bytes");
            continue;
        }
        const std::string content = rows[0][2].value_or("");
        const std::string stored = rows[0][0].value_or("");
        if (Sha256Hex(content) != stored) {
            report.faults.push_back("document " + id[0].value_or("?") +
                                    " no longer has its SHA-256 " + stored);
        } else if (static_cast<int64_t>(content.size()) != Integer(rows[0][1])) {
            report.faults.push_back("document " + id[0].value_or("?") + " no longer has its size");
        }
    }
    struct Orphans {
        const char* what;
        const char* sql;
    };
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
        {"batches without their readings",
         "SELECT COUNT(*) FROM batches b LEFT JOIN batch_readings r ON r.batch_id = b.id"
         " WHERE r.batch_id IS NULL"},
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
    for (const auto& [table, count] : {std::pair<const char*, int64_t*>{"downloads", &report.downloads},
                                       {"batches", &report.batches}}) {
        std::vector<SqlRow> rows;
        if (!engine_->Run(std::string("SELECT COUNT(*) FROM ") + table, {}, &rows, reason)) {
            return false;
        }
        *count = FirstId(rows);
    }
    return engine_->EngineChecks(report.faults, reason);
}

}  // namespace ombrix::inspection::archive
