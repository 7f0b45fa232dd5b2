// The archive on both engines: archiving the million-reading document (the time of the one
// transaction; the archive's size beside the document's), and listing an archive of 10,000
// downloads (50,000 batches). PostgreSQL runs in a temporary cluster of the bench's own, as in the
// tests; without Debian's server binaries only SQLite is measured.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "bench/million_reading_document.h"
#include "inspection/archive/archive.h"
#include "inspection/results/write_results.h"
#include "postgres_cluster.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrix;
using namespace ombrix::inspection;

constexpr int kListedDownloads = 10'000;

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

// An empty archive on the engine `engine` (0: SQLite, 1: PostgreSQL); nothing when there is none.
std::unique_ptr<archive::Archive> EmptyArchive(int engine, const std::string& name,
                                               benchmark::State& state) {
    std::string reason;
    std::unique_ptr<archive::SqlEngine> sql;
    if (engine == 0) {
        const fs::path file = Scratch() / (name + ".sqlite3");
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

double SizeMegabytes(archive::Archive& archive, int engine, const std::string& name) {
    std::vector<archive::SqlRow> rows;
    std::string reason;
    if (engine == 0) {
        archive.engine().Run("PRAGMA wal_checkpoint(TRUNCATE)", {}, nullptr, reason);
        return static_cast<double>(fs::file_size(Scratch() / (name + ".sqlite3"))) / 1e6;
    }
    archive.engine().Run("SELECT pg_database_size(current_database())", {}, &rows, reason);
    return rows.empty() ? 0 : std::stod(rows[0][0].value_or("0")) / 1e6;
}

void BM_ArchiveMillionReadings(benchmark::State& state, int engine) {
    static const ombrix_bench::MillionReadingDocument document("archive-bench");
    static const std::string bytes = Bytes(document.path());
    static const inspection::Result<inspection::Download> model = inspection::LoadModel(
        document.path(), true, inspection::UnitSystem::Metric, {inspection::OutputFormat::Json},
        true);
    if (!model) {
        state.SkipWithError(model.error().message.c_str());
        return;
    }
    double archive_mb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto archive = EmptyArchive(engine, "million", state);
        if (!archive) return;
        archive::DownloadSource source{"million_readings.xml", bytes, true, "bench", "bench"};
        state.ResumeTiming();
        if (const auto added = archive->Add(*model, source); !added) {
            state.SkipWithError(added.error().message.c_str());
            return;
        }
        state.PauseTiming();
        archive_mb = SizeMegabytes(*archive, engine, "million");
        state.ResumeTiming();
    }
    state.counters["document_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["archive_MB"] = archive_mb;
}
BENCHMARK_CAPTURE(BM_ArchiveMillionReadings, sqlite, 0)
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_ArchiveMillionReadings, postgresql, 1)
    ->Unit(benchmark::kMillisecond)->Iterations(2);

// The archive of 10,000 downloads on `engine`, made once a run: 2,000 gauges downloaded five
// times each, each gauge's five batches kept once.
archive::Archive* ListedArchive(int engine, benchmark::State& state) {
    static std::unique_ptr<archive::Archive> made[2];
    if (made[engine]) return made[engine].get();
    auto archive = EmptyArchive(engine, "list", state);
    if (!archive) return nullptr;
    const fs::path sample = fs::path(OMBRIX_SAMPLES) / "coating_verdicts_download.xml";
    const std::string document = Bytes(sample);
    const std::string serial = "<gage_sn>0734519</gage_sn>";
    for (int i = 0; i < kListedDownloads; ++i) {
        std::string copy = document;
        copy.replace(copy.find(serial), serial.size(),
                     "<gage_sn>" + std::to_string(1000000 + i % 2000) + "</gage_sn>");
        const fs::path file = Scratch() / "one.xml";
        std::ofstream(file, std::ios::binary) << copy;
        const auto model = inspection::LoadModel(file, true, inspection::UnitSystem::Metric,
                                                 {inspection::OutputFormat::Json}, true);
        if (!model) {
            state.SkipWithError(model.error().message.c_str());
            return nullptr;
        }
        archive::DownloadSource source{"download.xml", copy, true, "bench", "bench"};
        if (const auto added = archive->Add(*model, source); !added) {
            state.SkipWithError(added.error().message.c_str());
            return nullptr;
        }
    }
    made[engine] = std::move(archive);
    return made[engine].get();
}

// `details`: what `archive list --json` asks for (statistics, every batch's downloads); without,
// what the table of `archive list` asks for.
void BM_ListTenThousandDownloads(benchmark::State& state, int engine, bool details) {
    archive::Archive* archive = ListedArchive(engine, state);
    if (!archive) return;
    archive::ArchiveQuery query;
    query.details = details;
    size_t listed = 0;
    for (auto _ : state) {
        const auto downloads = archive->List(query);
        if (!downloads) {
            state.SkipWithError(downloads.error().message.c_str());
            return;
        }
        listed = downloads->size();
    }
    state.counters["downloads"] = static_cast<double>(listed);
}
BENCHMARK_CAPTURE(BM_ListTenThousandDownloads, sqlite_table, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListTenThousandDownloads, sqlite_json, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListTenThousandDownloads, postgresql_table, 1, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListTenThousandDownloads, postgresql_json, 1, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
