// The archive on both engines, beside each engine's own floor:
//   - archiving 100 batches of 10,000 readings (one transaction), against inserting the same
//     reading rows the engine's own bulk way in one transaction (SQLite: one prepared statement;
//     PostgreSQL: COPY), on tables of the same definition; the goal is at most 3 times the floor;
//   - `archive list` (its table and its JSON) and `archive batches` on an archive of 1,000
//     downloads (200 gauges, each downloaded five times, its batches kept once); the goal is under
//     0.2 s each.
// Times are wall-clock seconds (the "seconds" counter): a server's work is not this process's
// CPU time. PostgreSQL runs in a temporary cluster of the bench's own, as in the tests; without
// Debian's server binaries only SQLite is measured.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "bench/million_reading_document.h"
#include "bench/ratio_reporter.h"
#include "inspection/archive/archive.h"
#include "inspection/archive/archive_download.h"
#include "postgres_cluster.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrix;
using namespace ombrix::inspection;
using Clock = std::chrono::steady_clock;

constexpr int kGauges = 200;
constexpr int kDownloadsEach = 5;

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

archive_test::PostgresCluster& Cluster() {
    static archive_test::PostgresCluster cluster;
    return cluster;
}

// The bench's folder, removed when the process ends.
fs::path Scratch() {
    struct Folder {
        fs::path path = fs::temp_directory_path() / ("archive-bench-" + std::to_string(getpid()));
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    fs::create_directories(folder.path);
    return folder.path;
}

fs::path SqliteFile(const std::string& name) { return Scratch() / (name + ".sqlite3"); }

// An empty archive on `engine` (0: SQLite, 1: PostgreSQL) with its schema made; nothing when
// there is none.
std::unique_ptr<archive::Archive> EmptyArchive(int engine, const std::string& name,
                                               benchmark::State& state) {
    std::string reason;
    std::unique_ptr<archive::SqlEngine> sql;
    if (engine == 0) {
        const fs::path file = SqliteFile(name);
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
        sql = archive::OpenSqlite(file.string(), false, reason);
    } else {
        if (!Cluster().problem().empty()) {
            state.SkipWithError(Cluster().problem().c_str());
            return nullptr;
        }
        sql = archive::ConnectPostgres(Cluster().url(), Cluster().url(), reason);
        if (sql && (!sql->Run("DROP SCHEMA public CASCADE", {}, nullptr, reason) ||
                    !sql->Run("CREATE SCHEMA public", {}, nullptr, reason))) {
            sql.reset();
        }
    }
    if (!sql) {
        state.SkipWithError(reason.c_str());
        return nullptr;
    }
    auto opened = archive::Archive::Open(std::move(sql));
    if (!opened) {
        state.SkipWithError(opened.error().message.c_str());
        return nullptr;
    }
    return std::move(*opened);
}

// The document of 100 batches of 10,000 readings, read once.
struct Large {
    ombrix_bench::MillionReadingDocument document{"archive-bench", 100};
    std::string bytes = Bytes(document.path());
    Result<archive::ArchivableFile> read = archive::ReadArchivableFile(document.path(), std::nullopt);
};

const Large& LargeDocument() {
    static const Large large;
    return large;
}

void BM_Archive(benchmark::State& state, int engine) {
    const Large& large = LargeDocument();
    if (!large.read) {
        state.SkipWithError(large.read.error().message.c_str());
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto archive = EmptyArchive(engine, "large", state);
        if (!archive) return;
        state.ResumeTiming();
        const auto start = Clock::now();
        if (const auto added = archive->Add(large.read->model, large.read->source); !added) {
            state.SkipWithError(added.error().message.c_str());
            return;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["seconds"] = seconds;
    state.counters["readings"] = 1e6;
}
BENCHMARK_CAPTURE(BM_Archive, sqlite, 0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Archive, postgresql, 1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The reading rows of the large document, as the readings table takes them, made beforehand.
struct FloorRows {
    std::vector<archive::ReadingCell> cells;
    std::vector<int64_t> batch_of;  // the batch's position, per cell
};

const FloorRows& Rows() {
    static const FloorRows rows = [] {
        FloorRows made;
        const Download& model = LargeDocument().read->model;
        for (size_t b = 0; b < model.batches.size(); ++b) {
            archive::ForEachReadingCell(model.batches[b], [&](const archive::ReadingCell& cell) {
                made.cells.push_back(cell);
                made.batch_of.push_back(static_cast<int64_t>(b) + 1);
            });
        }
        return made;
    }();
    return rows;
}

// The floor on SQLite: the batches' rows and then every reading row by one prepared statement,
// in one transaction, on a connection of its own (WAL, synchronous NORMAL, as the archive's).
double SqliteFloor(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(SqliteFile("floor").c_str(), &db);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close_v2);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON",
                 nullptr, nullptr, nullptr);
    const FloorRows& rows = Rows();
    const auto start = Clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* batch = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO batches (id, identity, family, kind, serial, name, set_number,"
                       " pa2, reading_count) VALUES (?, ?, 'thickness', 'thickness', '0734512', ?,"
                       " 1, 0, 10000)",
                       -1, &batch, nullptr);
    for (int b = 1; b <= 100; ++b) {
        const std::string name = "B" + std::to_string(b);
        sqlite3_bind_int64(batch, 1, b);
        sqlite3_bind_text(batch, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(batch, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(batch);
        sqlite3_reset(batch);
    }
    sqlite3_finalize(batch);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO readings (batch_id, position, quantity, unit, reading_index,"
                       " time, time_text, value, text) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (size_t i = 0; i < rows.cells.size(); ++i) {
        const archive::ReadingCell& c = rows.cells[i];
        sqlite3_bind_int64(insert, 1, rows.batch_of[i]);
        sqlite3_bind_int64(insert, 2, c.position);
        sqlite3_bind_text(insert, 3, c.quantity.data(), static_cast<int>(c.quantity.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, c.unit.data(), static_cast<int>(c.unit.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert, 5, c.index.value_or(0));
        sqlite3_bind_text(insert, 6, c.time.time->data(), static_cast<int>(c.time.time->size()), SQLITE_STATIC);
        sqlite3_bind_null(insert, 7);
        sqlite3_bind_double(insert, 8, c.value.value_or(0));
        sqlite3_bind_text(insert, 9, c.text->data(), static_cast<int>(c.text->size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The floor on PostgreSQL: the batches' rows and then every reading row by COPY, in one
// transaction, on a connection of its own.
double PostgresFloor(benchmark::State& state) {
    const std::unique_ptr<PGconn, void (*)(PGconn*)> connection(
        PQconnectdb(Cluster().url().c_str()), PQfinish);
    PGconn* c = connection.get();
    const auto exec = [&](const char* sql) { PQclear(PQexec(c, sql)); };
    // The COPY's text, made beforehand: the floor is the server's work and the wire.
    std::string text;
    const FloorRows& rows = Rows();
    char number[32];
    for (size_t i = 0; i < rows.cells.size(); ++i) {
        const archive::ReadingCell& cell = rows.cells[i];
        text += std::to_string(rows.batch_of[i]) + '\t' + std::to_string(cell.position) + '\t' +
                cell.quantity + '\t' + cell.unit + '\t' + std::to_string(cell.index.value_or(0)) +
                '\t' + *cell.time.time + "\t\\N\t";
        text.append(number, std::to_chars(number, number + sizeof number, cell.value.value_or(0)).ptr);
        text += '\t' + *cell.text + '\n';
    }
    const auto start = Clock::now();
    exec("BEGIN");
    exec("INSERT INTO batches (id, identity, family, kind, serial, name, set_number, pa2,"
         " reading_count) SELECT b, 'B' || b, 'thickness', 'thickness', '0734512', 'B' || b, 1,"
         " false, 10000 FROM generate_series(1, 100) AS b");
    PQclear(PQexec(c, "COPY readings (batch_id, position, quantity, unit, reading_index, time,"
                      " time_text, value, text) FROM STDIN"));
    for (size_t at = 0; at < text.size(); at += 1 << 16) {
        const size_t size = std::min<size_t>(1 << 16, text.size() - at);
        PQputCopyData(c, text.data() + at, static_cast<int>(size));
    }
    PQputCopyEnd(c, nullptr);
    while (PGresult* result = PQgetResult(c)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK) state.SkipWithError(PQresultErrorMessage(result));
        PQclear(result);
    }
    exec("COMMIT");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Floor(benchmark::State& state, int engine) {
    if (!LargeDocument().read) {
        state.SkipWithError(LargeDocument().read.error().message.c_str());
        return;
    }
    Rows();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!EmptyArchive(engine, "floor", state)) return;
        state.ResumeTiming();
        seconds = engine == 0 ? SqliteFloor(state) : PostgresFloor(state);
    }
    state.counters["seconds"] = seconds;
    state.counters["readings"] = 1e6;
}
BENCHMARK_CAPTURE(BM_Floor, sqlite, 0)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Floor, postgresql, 1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The archive of 1,000 downloads on `engine`, made once a run: 200 gauges downloaded five times
// each (at five times), each gauge's five batches kept once.
archive::Archive* ListedArchive(int engine, benchmark::State& state) {
    static std::unique_ptr<archive::Archive> made[2];
    if (made[engine]) return made[engine].get();
    auto archive = EmptyArchive(engine, "list", state);
    if (!archive) return nullptr;
    const fs::path sample = fs::path(OMBRIX_SAMPLES) / "coating_verdicts_download.xml";
    const std::string document = Bytes(sample);
    const std::string serial = "<gage_sn>0734519</gage_sn>";
    for (int gauge = 0; gauge < kGauges; ++gauge) {
        std::string copy = document;
        copy.replace(copy.find(serial), serial.size(),
                     "<gage_sn>" + std::to_string(1000000 + gauge) + "</gage_sn>");
        const fs::path file = Scratch() / "download.xml";
        std::ofstream(file, std::ios::binary) << copy;
        auto read = archive::ReadArchivableFile(file, std::nullopt);
        if (!read) {
            state.SkipWithError(read.error().message.c_str());
            return nullptr;
        }
        for (int time = 0; time < kDownloadsEach; ++time) {
            read->model.downloaded_at = 1717236000 + gauge * 100 + time;
            read->source.usb_serial = std::to_string(gauge);
            if (const auto added = archive->Add(read->model, read->source); !added) {
                state.SkipWithError(added.error().message.c_str());
                return nullptr;
            }
        }
    }
    made[engine] = std::move(archive);
    return made[engine].get();
}

// What `archive list` asks for (`details` for --json: statistics, verdicts, every batch's
// downloads), and what `archive batches` asks for.
enum class Query { ListTable, ListJson, Batches };

void BM_Query(benchmark::State& state, int engine, Query what) {
    archive::Archive* archive = ListedArchive(engine, state);
    if (!archive) return;
    archive::ArchiveQuery query;
    query.details = what == Query::ListJson;
    size_t found = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (what == Query::Batches) {
            const auto batches = archive->Batches(query, {});
            if (!batches) {
                state.SkipWithError(batches.error().message.c_str());
                return;
            }
            found = batches->batches.size();
        } else {
            const auto downloads = archive->List(query);
            if (!downloads) {
                state.SkipWithError(downloads.error().message.c_str());
                return;
            }
            found = downloads->size();
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["seconds"] = seconds;
}
BENCHMARK_CAPTURE(BM_Query, sqlite_list, 0, Query::ListTable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, sqlite_list_json, 0, Query::ListJson)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, sqlite_batches, 0, Query::Batches)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, postgresql_list, 1, Query::ListTable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, postgresql_list_json, 1, Query::ListJson)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Query, postgresql_batches, 1, Query::Batches)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {{"archive on SQLite / one prepared statement", "BM_Archive/sqlite", "BM_Floor/sqlite",
          "seconds", 3.0},
         {"archive on PostgreSQL / COPY", "BM_Archive/postgresql", "BM_Floor/postgresql",
          "seconds", 3.0}});
}
