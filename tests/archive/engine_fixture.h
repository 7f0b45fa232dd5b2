// What the archive's tests share: each case runs once on SQLite (a file in a scratch folder) and
// once on a PostgreSQL server the tests start themselves (one for the whole run, each case on an
// empty database); `ombrix` run as a program against that archive; SQL on the tables themselves,
// the way another program (or someone with psql) would change them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "inspection/archive/archive.h"
#include "inspection/archive/sql_engine.h"
#include "postgres_cluster.h"

namespace archive_test {

namespace fs = std::filesystem;
using end_to_end_test::Environment;
using end_to_end_test::ProgramRun;

// The samples and the archive's own fixtures.
inline const fs::path kSamples = OMBRIX_SAMPLES;
inline const fs::path kThickness = kSamples / "thickness_download.xml";
inline const fs::path kVerdicts = kSamples / "coating_verdicts_download.xml";
inline const fs::path kClimate = kSamples / "climate_download.xml";
inline const fs::path kTester = kSamples / "adhesion_PX-A.px.dat";
inline const fs::path kArchiveData = fs::path(OMBRIX_TEST_DATA) / "archive";

std::string Bytes(const fs::path& path);
void Write(const fs::path& path, const std::string& bytes);
// `text` with its first `from` replaced by `to` (the test fails when there is none).
std::string Replaced(std::string text, const std::string& from, const std::string& to);

// One server for the whole run; stopped and removed when the process ends.
PostgresCluster& Cluster();

// `ombrix` with `args`, its environment changed by `environment`.
ProgramRun Ombrix(const std::vector<std::string>& args, const Environment& environment = {});

class EngineTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { Reset(); }
    // An empty archive: a new file, or an emptied database.
    void Reset();

    bool postgres() const { return GetParam() == "postgresql"; }
    // The archive's URL, as --archive takes it.
    const std::string& url() const { return url_; }
    const fs::path& scratch() const { return scratch_.path(); }

    // The archive opened here, in this process.
    std::unique_ptr<ombrix::inspection::archive::Archive> Open(
        ombrix::inspection::archive::ArchiveAccess access =
            ombrix::inspection::archive::ArchiveAccess::Write);
    // `file` archived as archive add archives it, with a download time and USB serial if given.
    ombrix::inspection::archive::AddResult Add(
        ombrix::inspection::archive::Archive& archive, const fs::path& file,
        std::optional<int64_t> downloaded_at = std::nullopt,
        std::optional<std::string> usb_serial = std::nullopt);

    // `ombrix archive <action> ... --archive URL`.
    ProgramRun Archive(const std::string& action, std::vector<std::string> args = {},
                       const Environment& environment = {});
    // A statement on the archive's tables, through a connection of its own; its rows.
    std::vector<ombrix::inspection::archive::SqlRow> Sql(
        const std::string& statement,
        const std::vector<ombrix::inspection::archive::SqlValue>& params = {});
    // Statements one after another on one connection; the last one's rows.
    std::vector<ombrix::inspection::archive::SqlRow> Sql(const std::vector<std::string>& statements);
    int64_t Count(const std::string& table);

    end_to_end_test::ScratchFolder scratch_{"ombrix-archive-test"};
    std::string url_;
};

// "sqlite" and "postgresql" as the cases' names say them.
std::string EngineName(const ::testing::TestParamInfo<std::string>& info);

}  // namespace archive_test
