// The archive keeps exactly what it was given: a batch that differs in anything is a batch of its
// own, a byte that is no UTF-8 breaks nothing, `check` finds what was changed behind its back,
// reading commands only read, writers neither deadlock nor wait without end, and what reaches a
// terminal or a message is safe. Every case runs on SQLite and on PostgreSQL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <pwd.h>

#include "engine_fixture.h"
#include "inspection/archive/archive.h"

namespace archive_test {
namespace {

using Json = nlohmann::json;
namespace archive = ombrix::inspection::archive;
using archive::SqlValue;

Json Parsed(const ProgramRun& run) {
    try {
        return Json::parse(run.out);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "not JSON (" << error.what() << "): " << run.out << run.err;
        return Json();
    }
}

class ArchiveFaults : public EngineTest {};

TEST_P(ArchiveFaults, ABatchThatDiffersInAnyAttributeIsABatchOfItsOwn) {
    const std::string original = Bytes(kThickness);
    ProgramRun run = Archive("add", {kThickness.string()});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("(6 batches new, 0 already archived)"), std::string::npos) << run.out;
    struct Change {
        const char* what;
        const char* from;
        const char* to;
        const char* said;  // what archive add says of the changed copy
    };
    const Change changes[] = {
        {"coating", "<coating>Epoxy primer</coating>", "<coating>Zinc silicate</coating>",
         "(1 batches new, 5 already archived)"},
        {"substrate", "<substrate>Steel</substrate>", "<substrate>Aluminium</substrate>",
         "(1 batches new, 5 already archived)"},
        {"adjustment", "<adjustment>Zero on blasted steel</adjustment>",
         "<adjustment>Zero on smooth steel</adjustment>", "(1 batches new, 5 already archived)"},
        {"probe serial", "<probe_sn>240117</probe_sn>", "<probe_sn>240118</probe_sn>",
         "(1 batches new, 5 already archived)"},
        {"statistics", "<fmean>1.78</fmean>", "<fmean>1.79</fmean>",
         "(1 batches new, 5 already archived)"},
        {"gauge model", "<gage_model>TK-300</gage_model>", "<gage_model>TK-310</gage_model>",
         "(6 batches new, 0 already archived)"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const fs::path copy = scratch() / (std::string(change.what) + ".xml");
        Write(copy, Replaced(original, change.from, change.to));
        run = Archive("add", {copy.string()});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        EXPECT_NE(run.out.find(change.said), std::string::npos) << run.out;
    }
    // What a reader sees of the copy is the copy's: listed by its coating, shown with it.
    run = Archive("list", {"--coating", "zinc silicate", "--json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Json listed = Parsed(run);
    ASSERT_EQ(listed["downloads"].size(), 1u) << run.out;
    EXPECT_EQ(listed["downloads"][0]["id"], 2);
    run = Archive("show", {"2", "--json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(Parsed(run)["batches"][0]["coating"], "Zinc silicate");
    run = Archive("show", {"1", "--json"});
    EXPECT_EQ(Parsed(run)["batches"][0]["coating"], "Epoxy primer");
    EXPECT_EQ(Archive("check").exit_status, 0);
}

TEST_P(ArchiveFaults, BytesThatAreNoUtf8AreStoredAsUtf8AndTheFileByteForByte) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string name;   // the file's name
        std::string bytes;  // its bytes
        const char* key;    // where the text shows in archive show --json
        std::string shown;  // how
    };
    const std::string climate = Bytes(kClimate);
    const std::string tester = Bytes(kTester);
    const std::vector<Case> cases{
        {"a Latin-1 coating", "latin1.xml",
         Replaced(Bytes(kThickness), "<coating>Epoxy primer</coating>",
                  "<coating>Epoxy f\xFCr Stahl</coating>"),
         "coating", "Epoxy f" + replacement + "r Stahl"},
        {"a file name", "gauge-\xFF.xml", climate, "source", "gauge-" + replacement + ".xml"},
        {"a document's serial", "serial.xml",
         Replaced(climate, "<gage_sn>0518833</gage_sn>", "<gage_sn>05\xFF" "18833</gage_sn>"),
         "serial", "05" + replacement + "18833"},
        {"a data file's serial line", "tester.px.dat", Replaced(tester, "812\r\n", "8\xFF" "12\r\n"),
         "serial", "8" + replacement + "12"},
        {"a NUL in a data file's serial line", "nul.px.dat",
         Replaced(tester, "812\r\n", std::string("45\0" "12\r\n", 7)), "serial",
         "45" + replacement + "12"},
    };
    int64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = scratch() / c.name;
        Write(file, c.bytes);
        ProgramRun run = Archive("add", {file.string()});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        ++id;
        run = Archive("show", {std::to_string(id), "--json"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        const Json shown = Parsed(run);
        const std::string key = c.key;
        const Json& text = key == "coating"  ? shown["batches"][0]["coating"]
                           : key == "serial" ? shown["gauge"]["serial"]
                                             : shown[key];
        EXPECT_EQ(text, c.shown) << run.out;
        // The stored file is the file, byte for byte.
        const auto stored = Sql("SELECT c.content FROM downloads d JOIN document_contents c"
                                " ON c.document_id = d.document_id WHERE d.id = ?",
                                {SqlValue::Int(id)});
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_TRUE(stored[0][0] == c.bytes);
    }
    // The whole archive lists as JSON, and as a table.
    ProgramRun run = Archive("list", {"--json"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(Parsed(run)["downloads"].size(), cases.size());
    EXPECT_EQ(Archive("list").exit_status, 0);
    EXPECT_EQ(Archive("check").exit_status, 0);
}

TEST_P(ArchiveFaults, CheckFindsWhatWasChangedBehindItsBack) {
    struct Change {
        const char* what;
        std::vector<std::string> statements;
        bool sqlite_only = false;
    };
    const std::vector<Change> changes{
        {"a reading's value", {"UPDATE readings SET value = value + 1, text = '9.99'"
                               " WHERE batch_id = 1 AND position = 2"}},
        {"a batch's reading count", {"UPDATE batches SET reading_count = reading_count + 1"
                                     " WHERE id = 1"}},
        {"a batch's coating", {"UPDATE batches SET coating = 'Zinc silicate' WHERE id = 1"}},
        {"a batch's identity", {"UPDATE batches SET identity = 'x' WHERE id = 2"}},
        {"a batch's serial", {"UPDATE batches SET serial = '999' WHERE id = 3"}},
        {"a download's serial", {"UPDATE downloads SET serial = '999' WHERE id = 1"}},
        {"a download pointed at another document",
         {"UPDATE downloads SET document_id = 2 WHERE id = 1"}},
        {"an adhesion test deleted", {"DELETE FROM adhesion_tests WHERE position = 1"}},
        {"an adhesion test changed", {"UPDATE adhesion_tests SET number = 7 WHERE position = 0"}},
        {"a link deleted", {"DELETE FROM download_batches WHERE download_id = 1 AND position = 2"}},
        {"an index that no longer matches its table",
         {"PRAGMA writable_schema = ON",
          "UPDATE sqlite_schema SET sql = 'CREATE INDEX downloads_by_serial ON downloads (host)'"
          " WHERE name = 'downloads_by_serial'"},
         true},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        if (change.sqlite_only && postgres()) continue;
        Reset();  // an archive of its own
        if (!postgres()) {
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(url() + suffix);
        }
        {
            const auto archive = Open();
            ASSERT_TRUE(archive);
            for (const fs::path& file : {kThickness, kTester, kClimate}) Add(*archive, file);
            const auto clean = archive->Check();
            ASSERT_TRUE(clean) << clean.error().message;
            ASSERT_TRUE(clean->faults.empty()) << clean->faults.front();
        }
        Sql(change.statements);
        // The command's own check, once on each engine and for SQLite's own; else the archive's.
        if (&change == &changes.front() || change.sqlite_only) {
            const ProgramRun run = Archive("check");
            EXPECT_EQ(run.exit_status, 11) << run.out << run.err;
            EXPECT_NE(run.out.find("fault: "), std::string::npos) << run.out;
            continue;
        }
        const auto archive = Open(archive::ArchiveAccess::Read);
        ASSERT_TRUE(archive);
        const auto report = archive->Check();
        ASSERT_TRUE(report) << report.error().message;
        EXPECT_FALSE(report->faults.empty());
    }
    if (!postgres()) {
        // A file that is no database at all is a fault of the archive's, not a missing one.
        Write(url(), std::string(8192, 'x'));
        const ProgramRun run = Archive("check");
        EXPECT_EQ(run.exit_status, 11) << run.out << run.err;
    }
}

TEST_P(ArchiveFaults, TwoWritersOfOneLargeDocumentInOppositeOrdersBothSucceed) {
    // 3000 batches, and the same batches in the opposite order: the writers' inserts meet in
    // opposite orders unless the archive orders them itself. (SQLite's one writer at a time
    // needs fewer to show that nothing is lost.)
    const int kBatches = postgres() ? 3000 : 300;
    const std::string sample = Bytes(kThickness);
    const size_t first = sample.find("<batch>");
    const size_t end = sample.find("</batch>", first) + std::string("</batch>").size();
    const std::string batch = sample.substr(first, end - first);
    std::string forward, backward;
    for (int i = 0; i < kBatches; ++i) {
        forward += Replaced(batch, "<batch_name>B1</batch_name>",
                            "<batch_name>C" + std::to_string(i) + "</batch_name>");
        backward.insert(0, Replaced(batch, "<batch_name>B1</batch_name>",
                                    "<batch_name>C" + std::to_string(i) + "</batch_name>"));
    }
    const std::string head = sample.substr(0, first);
    const std::string tail = "</download>\n";
    Write(scratch() / "forward.xml", head + forward + tail);
    Write(scratch() / "backward.xml", head + backward + tail);
    ASSERT_EQ(Archive("add", {kClimate.string()}).exit_status, 0);  // the schema made first
    end_to_end_test::ChildProcess one(OMBRIX_PROGRAM, {"archive", "add", "--archive", url(),
                                                       (scratch() / "forward.xml").string()});
    end_to_end_test::ChildProcess two(OMBRIX_PROGRAM, {"archive", "add", "--archive", url(),
                                                       (scratch() / "backward.xml").string()});
    const ProgramRun a = one.Wait();
    const ProgramRun b = two.Wait();
    EXPECT_EQ(a.exit_status, 0) << a.err;
    EXPECT_EQ(b.exit_status, 0) << b.err;
    EXPECT_EQ(Count("batches"), kBatches + 2);
    EXPECT_EQ(Count("download_batches"), 2 * kBatches + 2);
}

TEST_P(ArchiveFaults, AWriterKeptWaitingGivesUpAtItsLimitAndOnCtrlC) {
    ASSERT_EQ(Archive("add", {kClimate.string()}).exit_status, 0);
    // Another writer's transaction that does not end: it holds the archive's tables.
    std::string reason;
    const std::unique_ptr<archive::SqlEngine> holder =
        postgres() ? archive::ConnectPostgres(url(), url(), reason)
                   : archive::OpenSqlite(url(), false, reason);
    ASSERT_TRUE(holder) << reason;
    ASSERT_TRUE(holder->Begin(reason)) << reason;
    if (postgres()) {
        ASSERT_TRUE(holder->Run("LOCK TABLE documents IN ACCESS EXCLUSIVE MODE", {}, nullptr, reason))
            << reason;
    } else {
        ASSERT_TRUE(holder->Run("DELETE FROM downloads WHERE id = 0", {}, nullptr, reason)) << reason;
    }
    const auto started = std::chrono::steady_clock::now();
    ProgramRun run = Archive("add", {kThickness.string(), "--busy-timeout", "1"});
    EXPECT_EQ(run.exit_status, 7) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    // Without a limit it waits, until Ctrl-C.
    end_to_end_test::ChildProcess writer(
        OMBRIX_PROGRAM, {"archive", "add", "--archive", url(), kThickness.string()});
    if (postgres()) {
        // The server says when the writer waits for a lock.
        bool waiting = false;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!waiting && std::chrono::steady_clock::now() < bound) {
            waiting = !Sql("SELECT 1 FROM pg_stat_activity WHERE wait_event_type = 'Lock'").empty();
        }
        ASSERT_TRUE(waiting);
    } else {
        ASSERT_TRUE(writer.WaitForError("waiting")) << writer.Error();
    }
    const auto signalled = std::chrono::steady_clock::now();
    writer.Signal(SIGINT);
    run = writer.Wait();
    EXPECT_EQ(run.exit_status & 0xff, 130) << run.err;
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    holder->Rollback();
    EXPECT_EQ(Count("downloads"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveFaults, ::testing::Values("sqlite", "postgresql"),
                         EngineName);

// Reading commands on what is no archive, or an archive they may only read.
TEST(ArchiveReading, ReadingCommandsNeitherMakeNorChangeAFile) {
    end_to_end_test::ScratchFolder scratch("ombrix-archive-test");
    const fs::path notes = scratch / "notes.txt";
    Write(notes, "not a database\n");
    fs::permissions(notes, fs::perms(0644));
    // Another program's SQLite file, in rollback-journal mode.
    const fs::path other = scratch / "other.sqlite3";
    {
        std::string reason;
        auto engine = archive::OpenSqlite(other.string(), false, reason);
        ASSERT_TRUE(engine) << reason;
        ASSERT_TRUE(engine->Run("PRAGMA journal_mode=DELETE", {}, nullptr, reason)) << reason;
        ASSERT_TRUE(engine->Run("CREATE TABLE recipes (name TEXT)", {}, nullptr, reason)) << reason;
    }
    fs::permissions(other, fs::perms(0644));
    const std::string other_bytes = Bytes(other);
    for (const fs::path& file : {notes, other}) {
        for (const std::string action : {"list", "show", "check", "add"}) {
            SCOPED_TRACE(file.filename().string() + " " + action);
            std::vector<std::string> args{"archive", action, "--archive", file.string()};
            if (action == "show") args.push_back("1");
            if (action == "add") args.push_back(kClimate.string());
            const ProgramRun run = Ombrix(args);
            EXPECT_NE(run.exit_status, 0) << run.err;
            struct stat info {};
            ASSERT_EQ(stat(file.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0644u);
            EXPECT_FALSE(fs::exists(file.string() + "-wal"));
        }
    }
    EXPECT_EQ(Bytes(notes), "not a database\n");
    EXPECT_TRUE(Bytes(other) == other_bytes);
    // A mistyped name makes nothing.
    const fs::path missing = scratch / "archve.sqlite3";
    for (const std::string action : {"list", "check"}) {
        const ProgramRun run = Ombrix({"archive", action, "--archive", missing.string()});
        EXPECT_EQ(run.exit_status, 6) << run.err;
        EXPECT_FALSE(fs::exists(missing));
    }
}

TEST(ArchiveReading, ACopyThatMayOnlyBeReadIsListedShownAndChecked) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root, to read as another user";
    end_to_end_test::ScratchFolder scratch("ombrix-archive-test");
    const fs::path folder = scratch / "backup";
    fs::create_directory(folder);
    const fs::path file = folder / "archive.sqlite3";
    ASSERT_EQ(Ombrix({"archive", "add", kThickness.string(), kTester.string(), "--archive",
                      file.string()}).exit_status,
              0);
    fs::permissions(scratch.path(), fs::perms(0755));
    fs::permissions(folder, fs::perms(0555));
    fs::permissions(file, fs::perms(0444));
    for (const std::vector<std::string>& action : std::vector<std::vector<std::string>>{
             {"list"}, {"show", "2"}, {"check"}}) {
        SCOPED_TRACE(action[0]);
        std::vector<std::string> args{"/usr/bin/setpriv",
                                      "--reuid=" + std::to_string(nobody->pw_uid),
                                      "--regid=" + std::to_string(nobody->pw_gid),
                                      "--clear-groups", "--", OMBRIX_PROGRAM, "archive"};
        args.insert(args.end(), action.begin(), action.end());
        args.insert(args.end(), {"--archive", file.string()});
        const ProgramRun run = end_to_end_test::RunProgram(args[0], {args.begin() + 1, args.end()},
                                                           {{"HOME", "/nonexistent"}});
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    }
    fs::permissions(folder, fs::perms(0755));
}

TEST(ArchiveLocation, PasswordsInEveryFormLibpqTakesAreNeverShown) {
    end_to_end_test::ScratchFolder scratch("ombrix-archive-test");
    const std::string at = "host=" + scratch.path().string() + "&connect_timeout=2";
    for (const std::string& url :
         {"postgresql://ann:s3cret@/qa?" + at, "postgresql://ann@/qa?password=s3cret&" + at,
          "postgresql://ann@/qa?pass%77ord=s3cret&" + at, "postgresql://ann@/qa?" + at +
          "&%70assword=s3cret", "postgres://ann:s%33cret@/qa?" + at}) {
        SCOPED_TRACE(url);
        const ProgramRun run = Ombrix({"archive", "list", "--archive", url});
        EXPECT_EQ(run.exit_status, 6) << run.err;
        EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("s%33cret"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("***"), std::string::npos) << run.err;
    }
}

TEST(ArchiveText, ControlCharactersReachNoTerminal) {
    end_to_end_test::ScratchFolder scratch("ombrix-archive-test");
    const fs::path file = scratch / "escapes.xml";
    Write(file, Replaced(Replaced(Bytes(kThickness), "<coating>Epoxy primer</coating>",
                                  "<coating>Epoxy\x1B[2J\x1B]0;owned\x07primer</coating>"),
                         "<gage_sn>0734512</gage_sn>", "<gage_sn>07\x1B[31m34512</gage_sn>"));
    const std::string url = (scratch / "archive.sqlite3").string();
    ASSERT_EQ(Ombrix({"archive", "add", file.string(), "--archive", url}).exit_status, 0);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"list"}, {"show", "1"}, {"batches"}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> all{"archive"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--archive", url});
        const ProgramRun run = Ombrix(all);
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.out.find('\x1B'), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find('\x07'), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("07\\x1b[31m34512"), std::string::npos) << run.out;
    }
    // JSON keeps the text as it was (escaped by JSON itself).
    const ProgramRun json = Ombrix({"archive", "show", "1", "--json", "--archive", url});
    EXPECT_EQ(Json::parse(json.out)["gauge"]["serial"], "07\x1B[31m34512");
}

TEST(ArchiveQuery, ADateThatIsNoneIsAUsageError) {
    end_to_end_test::ScratchFolder scratch("ombrix-archive-test");
    const std::string url = (scratch / "archive.sqlite3").string();
    ASSERT_EQ(Ombrix({"archive", "add", kClimate.string(), "--archive", url}).exit_status, 0);
    for (const char* date : {"2024-13-45", "2024-02-30", "2023-02-29", "2024-04-31T10:00:00",
                             "2024-01-01T24:00:00", "2024-01-01T10:60:00", "March"}) {
        SCOPED_TRACE(date);
        for (const char* option : {"--since", "--until"}) {
            const ProgramRun run = Ombrix({"archive", "list", option, date, "--archive", url});
            EXPECT_EQ(run.exit_status, 2) << run.err;
            EXPECT_NE(run.err.find("is no date"), std::string::npos) << run.err;
        }
    }
    EXPECT_EQ(Ombrix({"archive", "list", "--since", "2024-02-29", "--archive", url}).exit_status, 0);
}

TEST(ArchiveFile, FoldersItMakesArePrivateWhateverTheUmask) {
    end_to_end_test::ScratchFolder scratch("ombrix-archive-test");
    const mode_t before = umask(0);
    const ProgramRun by_default = Ombrix({"archive", "add", kClimate.string()},
                                         {{"XDG_DATA_HOME", (scratch / "data").string()},
                                          {"OMBRIX_ARCHIVE", std::nullopt}});
    const ProgramRun custom = Ombrix({"archive", "add", kClimate.string(), "--archive",
                                      (scratch / "a" / "b" / "archive.sqlite3").string()});
    umask(before);
    ASSERT_EQ(by_default.exit_status, 0) << by_default.err;
    ASSERT_EQ(custom.exit_status, 0) << custom.err;
    for (const fs::path& folder : {scratch / "data", scratch / "data" / "ombrix", scratch / "a",
                                   scratch / "a" / "b"}) {
        SCOPED_TRACE(folder.string());
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    for (const fs::path& file : {scratch / "data" / "ombrix" / "archive.sqlite3",
                                 scratch / "a" / "b" / "archive.sqlite3"}) {
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

}  // namespace
}  // namespace archive_test
