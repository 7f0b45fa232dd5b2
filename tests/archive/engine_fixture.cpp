/*
 * Gives each archive test an empty store and three ways to reach it: an Archive opened in this
 * process, the ombrix program run as a child, and plain SQL on a separate connection. All three go
 * by url_, which Reset sets before a case to a scratch file for SQLite or to the shared server for
 * PostgreSQL. Helpers that return a value record a failure and carry on with an empty, null or
 * default result, so a caller must check it before using it.
 */
#include "engine_fixture.h"

#include <fstream>

#include "inspection/archive/archive_download.h"
#include <iterator>

namespace archive_test {

namespace archive = ombrix::inspection::archive;

std::string Bytes(const fs::path& path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::string& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are written out
    // before the function returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    // GoogleTest's ASSERT macros return without a value and do not fit here. EXPECT marks the
    // failure, and the text goes back unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

PostgresCluster& Cluster() {
    // Made on the first call, so the server starts only when something asks for it.
    static PostgresCluster cluster;
    return cluster;
}

ProgramRun Ombrix(const std::vector<std::string>& args, const Environment& environment) {
    Environment env = environment;
    // The tests' own user and host: who archives is recorded with each download.
    env.emplace("USER", "inspector");
    return end_to_end_test::RunProgram(OMBRIX_PROGRAM, args, env);
}

void EngineTest::Reset() {
    ASSERT_FALSE(scratch_.path().empty());
    if (!postgres()) {
        url_ = (scratch_.path() / "archive.sqlite3").string();
        return;
    }
    PostgresCluster& cluster = Cluster();
    // This check must come before the next one: problem() is also filled when the binaries are
    // missing, and the skip would become a failure. A server that is installed but does not start
    // still fails the case.
    if (cluster.missing_binaries()) GTEST_SKIP() << cluster.problem();
    ASSERT_EQ(cluster.problem(), "");
    url_ = cluster.url();
    // Each case starts from an empty database.
    std::string reason;
    const auto engine = archive::ConnectPostgres(url_, url_, reason);
    ASSERT_TRUE(engine) << reason;
    // CASCADE takes along whatever tables the last case left. The schema has to be made again,
    // since tables are created in public by default.
    ASSERT_TRUE(engine->Run("DROP SCHEMA public CASCADE", {}, nullptr, reason)) << reason;
    ASSERT_TRUE(engine->Run("CREATE SCHEMA public", {}, nullptr, reason)) << reason;
}

std::unique_ptr<archive::Archive> EngineTest::Open(archive::ArchiveAccess access) {
    archive::ArchiveOptions options;
    options.access = access;
    auto opened = archive::OpenArchive(url_, options);
    EXPECT_TRUE(opened) << opened.error().message;
    return opened ? std::move(*opened) : nullptr;
}

archive::AddResult EngineTest::Add(archive::Archive& archive, const fs::path& file,
                                   std::optional<int64_t> downloaded_at,
                                   std::optional<std::string> usb_serial) {
    auto read = archive::ReadArchivableFile(file, std::nullopt);
    EXPECT_TRUE(read) << read.error().message;
    if (!read) return {};
    // Both fields are set even when the arguments are left out, so a value read from the file does
    // not survive.
    read->model.downloaded_at = downloaded_at;
    read->source.usb_serial = usb_serial;
    const auto added = archive.Add(read->model, read->source);
    EXPECT_TRUE(added) << added.error().message;
    return added ? *added : archive::AddResult{};
}

ProgramRun EngineTest::Archive(const std::string& action, std::vector<std::string> args,
                               const Environment& environment) {
    // The caller's arguments end up in the middle: action "list" with {"--json"} runs as archive
    // list --json --archive URL.
    args.insert(args.begin(), {"archive", action});
    args.insert(args.end(), {"--archive", url_});
    return Ombrix(args, environment);
}

std::vector<archive::SqlRow> EngineTest::Sql(const std::string& statement,
                                             const std::vector<archive::SqlValue>& params) {
    std::string reason;
    // A new connection for each call, closed on return: a transaction or session setting begun in
    // one call does not reach the next.
    const std::unique_ptr<archive::SqlEngine> engine =
        postgres() ? archive::ConnectPostgres(url_, url_, reason)
                   : archive::OpenSqlite(url_, false, reason);
    std::vector<archive::SqlRow> rows;
    EXPECT_TRUE(engine) << reason;
    if (engine) {
        EXPECT_TRUE(engine->Run(statement, params, &rows, reason)) << statement << ": " << reason;
    }
    return rows;
}

std::vector<archive::SqlRow> EngineTest::Sql(const std::vector<std::string>& statements) {
    std::string reason;
    const std::unique_ptr<archive::SqlEngine> engine =
        postgres() ? archive::ConnectPostgres(url_, url_, reason)
                   : archive::OpenSqlite(url_, false, reason);
    std::vector<archive::SqlRow> rows;
    EXPECT_TRUE(engine) << reason;
    for (const std::string& statement : statements) {
        // Emptied each time so that only the last statement's rows are returned; an empty list
        // gives no rows.
        rows.clear();
        if (engine) {
            EXPECT_TRUE(engine->Run(statement, {}, &rows, reason)) << statement << ": " << reason;
        }
    }
    return rows;
}

int64_t EngineTest::Count(const std::string& table) {
    const auto rows = Sql("SELECT COUNT(*) FROM " + table);
    // -1 stands for no row or a null, a value that no real count can have.
    return rows.empty() || !rows[0][0] ? -1 : std::stoll(*rows[0][0]);
}

std::string EngineName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

}  // namespace archive_test
