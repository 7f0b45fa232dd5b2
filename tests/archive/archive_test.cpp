// The archive against real engines: every case runs on SQLite and on a PostgreSQL server that the
// test starts itself (skipped, saying why, where Debian's server binaries are not installed).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "inspection/archive/archive.h"
#include "inspection/archive/sha256.h"
#include "inspection/results/write_results.h"
#include "piped_child.h"
#include "platform/process.h"
#include "postgres_cluster.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrix;
using namespace ombrix::inspection;
using archive::Archive;
using archive::ArchiveQuery;
using archive::SqlRow;
using archive::SqlValue;

const fs::path kSamples = OMBRIX_SAMPLES;
const fs::path kThickness = kSamples / "thickness_download.xml";
const fs::path kVerdicts = kSamples / "coating_verdicts_download.xml";
const fs::path kClimate = kSamples / "climate_download.xml";

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class Scratch {
public:
    Scratch() {
        std::string name = (fs::temp_directory_path() / "ombrix-archive-XXXXXX").string();
        path_ = mkdtemp(name.data()) ? fs::path(name) : fs::path();
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// One server for the whole run; stopped and removed when the process ends.
archive_test::PostgresCluster& Cluster() {
    static archive_test::PostgresCluster cluster;
    return cluster;
}

int RunOmbrix(const std::vector<std::string>& args) {
    std::vector<std::string> argv{OMBRIX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = -1;
    std::string error;
    EXPECT_TRUE(platform::run_program(argv, status, &error)) << error;
    return status;
}

// Every file under `root` (relative path → bytes).
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        files[relative] = entry.is_regular_file() ? Bytes(entry.path()) : "(folder)";
    }
    return files;
}

class ArchiveEngines : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        if (GetParam() == "sqlite") {
            url_ = (scratch_.path() / "archive.sqlite3").string();
            return;
        }
        archive_test::PostgresCluster& cluster = Cluster();
        if (cluster.missing_binaries()) GTEST_SKIP() << cluster.problem();
        ASSERT_EQ(cluster.problem(), "");
        url_ = cluster.url();
        // Each case starts from an empty database.
        std::string reason;
        const auto engine = archive::ConnectPostgres(url_, url_, reason);
        ASSERT_TRUE(engine) << reason;
        ASSERT_TRUE(engine->Run("DROP SCHEMA public CASCADE", {}, nullptr, reason)) << reason;
        ASSERT_TRUE(engine->Run("CREATE SCHEMA public", {}, nullptr, reason)) << reason;
    }

    std::unique_ptr<Archive> Open() {
        std::string reason;
        const auto location = archive::ResolveArchiveLocation(url_, reason);
        EXPECT_TRUE(location) << reason;
        if (!location) return nullptr;
        auto opened = Archive::Open(*location);
        EXPECT_TRUE(opened) << opened.error().message;
        return opened ? std::move(*opened) : nullptr;
    }

    archive::AddResult Add(Archive& archive, const fs::path& file) {
        const auto model = inspection::LoadModel(file, true, inspection::UnitSystem::Metric,
                                                 {inspection::OutputFormat::Json}, true);
        EXPECT_TRUE(model) << model.error().message;
        archive::DownloadSource source{file.filename().string(), Bytes(file), true, "tester",
                                       "host"};
        const auto added = archive.Add(*model, source);
        EXPECT_TRUE(added) << added.error().message;
        return added ? *added : archive::AddResult{};
    }

    int64_t Count(Archive& archive, const std::string& table) {
        std::vector<SqlRow> rows;
        std::string reason;
        EXPECT_TRUE(archive.engine().Run("SELECT COUNT(*) FROM " + table, {}, &rows, reason))
            << reason;
        return rows.empty() ? -1 : std::stoll(rows[0][0].value_or("-1"));
    }

    Scratch scratch_;
    std::string url_;
};

TEST_P(ArchiveEngines, KeepsEachBatchOnceAndLinksItToEveryDownload) {
    const auto archive = Open();
    ASSERT_TRUE(archive);
    const archive::AddResult first = Add(*archive, kThickness);
    const archive::AddResult second = Add(*archive, kThickness);
    const archive::AddResult other = Add(*archive, kClimate);
    EXPECT_GT(first.batches_stored, 0);
    EXPECT_EQ(first.batches_linked, 0);
    EXPECT_TRUE(first.document_stored);
    EXPECT_EQ(second.batches_stored, 0);
    EXPECT_EQ(second.batches_linked, first.batches_stored);
    EXPECT_FALSE(second.document_stored);
    EXPECT_EQ(other.batches_linked, 0);
    EXPECT_EQ(Count(*archive, "downloads"), 3);
    EXPECT_EQ(Count(*archive, "documents"), 2);
    EXPECT_EQ(Count(*archive, "batches"), first.batches_stored + other.batches_stored);

    const auto all = archive->List({});
    ASSERT_TRUE(all) << all.error().message;
    const std::vector<archive::DownloadSummary>& listed = *all;
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].serial, "0734512");
    EXPECT_EQ(listed[0].sha256, archive::Sha256Hex(Bytes(kThickness)));
    for (size_t i = 0; i < listed[0].batches.size(); ++i) {
        SCOPED_TRACE(listed[0].batches[i].name);
        EXPECT_EQ(listed[0].batches[i].id, listed[1].batches[i].id);
        EXPECT_EQ(listed[0].batches[i].downloads,
                  (std::vector<int64_t>{first.download_id, second.download_id}));
    }
    // A batch's readings come back whole: B1's five thickness readings, in the document's mils.
    const auto read = archive->Readings(listed[0].batches[0].id);
    ASSERT_TRUE(read) << read.error().message;
    const archive::BatchReadings& readings = *read;
    EXPECT_EQ(readings.quantities, R"([{"name":"thickness","unit":"mils"}])");
    EXPECT_EQ(std::count(readings.readings.begin(), readings.readings.end(), '['), 1 + 5)
        << readings.readings;
    // The raw bytes come back as they went in, and a reopened archive is not migrated again.
    const auto document = archive->Document(second.download_id);
    ASSERT_TRUE(document) << document.error().message;
    const archive::StoredDocument& stored = *document;
    EXPECT_EQ(stored.bytes, Bytes(kThickness));
    EXPECT_EQ(stored.name, "thickness_download.xml");
    EXPECT_EQ(Count(*Open(), "schema_version"), 1);
}

TEST_P(ArchiveEngines, ListsByGaugeTimeAndCoating) {
    const auto archive = Open();
    ASSERT_TRUE(archive);
    Add(*archive, kThickness);  // 1: 0734512, March 2024
    Add(*archive, kVerdicts);   // 2: 0734519, 2024-05-14
    Add(*archive, kClimate);    // 3: 0518833, 2024-04-11 and -12
    struct Case {
        const char* what;
        ArchiveQuery query;
        std::string expected;  // "download:batch|batch ..."
    };
    const auto q = [](const char* gauge, const char* since, const char* until, const char* coating) {
        ArchiveQuery query;
        if (gauge) query.gauge = gauge;
        if (since) query.since = since;
        if (until) query.until = until;
        if (coating) query.coating = coating;
        return query;
    };
    const std::vector<Case> cases{
        {"a gauge", q("0518833", nullptr, nullptr, nullptr), "3:B1|B2"},
        {"an unknown gauge", q("999", nullptr, nullptr, nullptr), ""},
        {"a serial number without its zeros", q("518833", nullptr, nullptr, nullptr), "3:B1|B2"},
        {"a serial's text in part", q("18833", nullptr, nullptr, nullptr), ""},
        {"since a day", q(nullptr, "2024-05-01", nullptr, nullptr),
         "2:Ballast-PSPC-pass|Ballast-PSPC-fail|Beam-PA2-pass|Beam-PA2-fail|Tank-NDFT-250"},
        {"one whole day", q(nullptr, "2024-04-12", "2024-04-12", nullptr), "3:B2"},
        {"until a time", q(nullptr, "2024-04-01", "2024-04-11T08:30:00", nullptr), "3:B1"},
        {"a coating in any case", q(nullptr, nullptr, nullptr, "EPOXY, 2"),
         "2:Ballast-PSPC-pass|Ballast-PSPC-fail"},
        {"a part of a coating", q(nullptr, nullptr, nullptr, "epoxy"),
         "1:B1 2:Ballast-PSPC-pass|Ballast-PSPC-fail|Tank-NDFT-250"},
        {"a wildcard is a character", q(nullptr, nullptr, nullptr, "%"), ""},
        {"gauge and coating", q("0734519", nullptr, nullptr, "alkyd"),
         "2:Beam-PA2-pass|Beam-PA2-fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto listed = archive->List(c.query);
        ASSERT_TRUE(listed) << listed.error().message;
        std::string found;
        for (const auto& d : *listed) {
            found += (found.empty() ? "" : " ") + std::to_string(d.id) + ":";
            for (size_t i = 0; i < d.batches.size(); ++i) {
                found += (i ? "|" : "") + d.batches[i].name;
            }
        }
        EXPECT_EQ(found, c.expected);
    }
    const auto refused = archive->List(q(nullptr, "March", nullptr, nullptr));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, inspection::ErrorKind::Usage);
    EXPECT_NE(refused.error().message.find("\"March\" is no date"), std::string::npos)
        << refused.error().message;
}

TEST_P(ArchiveEngines, ExportsWhatConvertMakesOfTheSameFile) {
    const fs::path out = scratch_.path() / "out";
    const std::string formats = "folders,csv,json,xml,report";
    ASSERT_EQ(RunOmbrix({"archive", "add", kVerdicts.string(), "--archive", url_}), 0);
    ASSERT_EQ(RunOmbrix({"convert", kVerdicts.string(), "--format", formats, "--out",
                         (out / "convert").string(), "--quiet"}),
              0);
    ASSERT_EQ(RunOmbrix({"archive", "export", "1", "--format", formats, "--out",
                         (out / "export").string(), "--archive", url_}),
              0);
    const auto converted = Tree(out / "convert" / "coating_verdicts_download");
    const auto exported = Tree(out / "export" / "archive-1-coating_verdicts_download");
    EXPECT_GT(converted.size(), 5u);
    for (const auto& [name, bytes] : converted) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(exported.count(name));
        EXPECT_TRUE(exported.at(name) == bytes);
    }
    EXPECT_EQ(exported.size(), converted.size());
    // Nothing else is left in the output folder (the stored file's staging copy is gone).
    EXPECT_EQ(std::distance(fs::directory_iterator(out / "export"), fs::directory_iterator()), 1);
}

TEST_P(ArchiveEngines, TwoWritersAtOnceLoseAndDoubleNothing) {
    // 50 documents of 50 gauges; both writers archive all of them, each file in a transaction.
    constexpr int kFiles = 50;
    const std::string document = Bytes(kVerdicts);
    const std::string serial = "<gage_sn>0734519</gage_sn>";
    ASSERT_NE(document.find(serial), std::string::npos);
    std::vector<std::string> args{OMBRIX_PROGRAM, "archive", "add", "--archive", url_};
    for (int i = 0; i < kFiles; ++i) {
        std::string copy = document;
        copy.replace(copy.find(serial), serial.size(),
                     "<gage_sn>9" + std::to_string(100000 + i) + "</gage_sn>");
        const fs::path file = scratch_.path() / ("gauge" + std::to_string(i) + ".xml");
        Write(file, copy);
        args.push_back(file.string());
    }
    ASSERT_TRUE(Open());  // the schema first, as an earlier use of the archive would have made it
    std::vector<test_support::PipedChild> writers;
    for (int w = 0; w < 2; ++w) {
        writers.push_back(test_support::SpawnPipedChild(args));
        ASSERT_GT(writers.back().pid, 0);
        close(writers.back().to_child);
    }
    for (const auto& writer : writers) {
        std::string said;
        char buffer[4096];
        for (ssize_t n; (n = read(writer.from_child, buffer, sizeof buffer)) > 0;) said.append(buffer, n);
        close(writer.from_child);
        int status = 0;
        ASSERT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    }
    const auto archive = Open();
    ASSERT_TRUE(archive);
    EXPECT_EQ(Count(*archive, "downloads"), 2 * kFiles);
    EXPECT_EQ(Count(*archive, "documents"), kFiles);
    EXPECT_EQ(Count(*archive, "batches"), 5 * kFiles);
    EXPECT_EQ(Count(*archive, "download_batches"), 2 * 5 * kFiles);
    std::vector<SqlRow> rows;
    std::string reason;
    ASSERT_TRUE(archive->engine().Run(
        "SELECT COUNT(*) FROM (SELECT batch_id FROM download_batches GROUP BY batch_id"
        " HAVING COUNT(*) <> 2) odd", {}, &rows, reason)) << reason;
    EXPECT_EQ(rows[0][0], "0");
}

TEST_P(ArchiveEngines, AWriterKilledMidTransactionLeavesNothingHalfStored) {
    {
        const auto archive = Open();
        ASSERT_TRUE(archive);
        Add(*archive, kClimate);
    }
    test_support::PipedChild writer =
        test_support::SpawnPipedChild({OMBRIX_ARCHIVE_WRITER, url_, kThickness.string()});
    ASSERT_GT(writer.pid, 0);
    std::string said;
    char c;
    while (said.find("inside") == std::string::npos && read(writer.from_child, &c, 1) == 1) said += c;
    ASSERT_EQ(said, "inside");
    kill(writer.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(writer.pid, &status, 0), writer.pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    close(writer.to_child);
    close(writer.from_child);

    const auto archive = Open();
    ASSERT_TRUE(archive);
    EXPECT_EQ(Count(*archive, "downloads"), 1);
    EXPECT_EQ(Count(*archive, "documents"), 1);
    EXPECT_EQ(Count(*archive, "batches"), 2);
    const auto report = archive->Check();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_TRUE(report->faults.empty()) << report->faults.front();
    // And the archive still takes writers (PostgreSQL may have spent the killed writer's ids).
    EXPECT_GT(Add(*archive, kThickness).download_id, 1);
    EXPECT_EQ(Count(*archive, "downloads"), 2);
}

TEST_P(ArchiveEngines, CheckFindsACorruptedDocument) {
    const auto archive = Open();
    ASSERT_TRUE(archive);
    Add(*archive, kClimate);
    Add(*archive, kThickness);
    auto report = archive->Check();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_TRUE(report->faults.empty());
    EXPECT_EQ(report->documents, 2);
    std::string reason;
    std::string changed = Bytes(kThickness);
    changed[changed.size() / 2] ^= 1;
    ASSERT_TRUE(archive->engine().Run("UPDATE document_contents SET content = ? WHERE document_id = 2",
                                      {SqlValue::Bytes(changed)}, nullptr, reason))
        << reason;
    report = archive->Check();
    ASSERT_TRUE(report) << report.error().message;
    ASSERT_EQ(report->faults.size(), 1u);
    EXPECT_EQ(report->faults[0].rfind("document 2 no longer has its SHA-256", 0), 0u)
        << report->faults[0];
    EXPECT_EQ(RunOmbrix({"archive", "check", "--archive", url_}), 11);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveEngines, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(ArchiveFile, IsPrivateInAPrivateFolderOfTheUsersData) {
    Scratch scratch;
    setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
    unsetenv("OMBRIX_ARCHIVE");
    ASSERT_EQ(RunOmbrix({"archive", "add", kClimate.string()}), 0);
    const fs::path file = scratch.path() / "data" / "ombrix" / "archive.sqlite3";
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ArchiveLocation, NeverShowsAPassword) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"postgresql://ann:s3cret@db.example:5432/qa?sslmode=verify-full",
         "postgresql://ann:***@db.example:5432/qa?sslmode=verify-full"},
        {"postgres://ann@db/qa?password=s3cret&sslmode=require",
         "postgres://ann@db/qa?password=***&sslmode=require"},
        {"postgresql://ann:p@ss@db/qa", "postgresql://ann:***@db/qa"},
        {"postgresql://db/qa", "postgresql://db/qa"},
    };
    for (const auto& [url, masked] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(archive::MaskPassword(url), masked);
    }
    // A server that cannot be reached: the message names the URL, masked.
    Scratch scratch;
    std::string reason;
    const auto location = archive::ResolveArchiveLocation(
        "postgresql://ann:s3cret@/qa?host=" + scratch.path().string() + "&connect_timeout=2",
        reason);
    ASSERT_TRUE(location);
    const auto refused = Archive::Open(*location);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("ann:***@"), std::string::npos)
        << refused.error().message;
    EXPECT_EQ(refused.error().message.find("s3cret"), std::string::npos);
}

TEST(ArchiveSchema, ANewerArchiveIsRefused) {
    Scratch scratch;
    const std::string path = (scratch.path() / "archive.sqlite3").string();
    std::string reason;
    {
        auto archive = Archive::Open(archive::OpenSqlite(path, false, reason));
        ASSERT_TRUE(archive) << archive.error().message;
        ASSERT_TRUE((*archive)->engine().Run("INSERT INTO schema_version VALUES (99, 0)", {},
                                             nullptr, reason));
    }
    const auto refused = Archive::Open(archive::OpenSqlite(path, false, reason));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("schema version 99, made by a newer ombrix"),
              std::string::npos)
        << refused.error().message;
}

TEST(Sha256, KnownDigestsWholeAndInPieces) {
    EXPECT_EQ(archive::Sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(archive::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(archive::Sha256Hex(two_blocks),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    archive::Sha256 pieces;
    for (const char c : two_blocks) pieces.Add(std::string_view(&c, 1));
    EXPECT_EQ(pieces.HexDigest(), archive::Sha256Hex(two_blocks));
}

}  // namespace
