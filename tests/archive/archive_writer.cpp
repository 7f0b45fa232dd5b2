// A writer that is killed in the middle of archiving: it opens the archive at argv[1], starts
// archiving the download document argv[2] and, when the first batch is stored and the second is
// about to be, says "inside" on standard output and waits for its standard input to close (the
// test kills it first). The pause is the engine's: the archive runs over a stand-in that passes
// every statement on.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "inspection/archive/archive_download.h"

namespace {

using namespace ombrix::inspection::archive;

// Owns the real engine and hands each call to it unchanged; only Run adds something, the count and
// the pause. SqlEngine's callers can therefore not tell it from the engine inside.
class PausingEngine final : public SqlEngine {
public:
    explicit PausingEngine(std::unique_ptr<SqlEngine> real) : real_(std::move(real)) {}

    std::string_view Name() const override { return real_->Name(); }
    bool Run(std::string_view sql, const std::vector<SqlValue>& params, std::vector<SqlRow>* rows,
             std::string& reason) override {
        // The counter moves only for statements that begin with this text, because && stops at the
        // first false half. The first such insert makes it 1 and passes, the second makes it 2 and
        // waits here before the real engine has seen it, and a third would make it 3 and pass
        // again.
        if (sql.starts_with("INSERT INTO batches ") && ++batches_ == 2) {
            // std::endl flushes. Without that the word could stay in the buffer of a piped output
            // while this process waits, and the reader would never see it.
            std::cout << "inside" << std::endl;
            char c;
            // Bytes that arrive are thrown away. End of input (0) or an error (-1) ends the loop,
            // and the held statement then goes on to the real engine.
            while (read(0, &c, 1) > 0) {
            }
        }
        return real_->Run(sql, params, rows, reason);
    }
    bool Begin(std::string& reason) override { return real_->Begin(reason); }
    bool Commit(std::string& reason) override { return real_->Commit(reason); }
    void Rollback() override { real_->Rollback(); }
    bool LockSchema(std::string& reason) override { return real_->LockSchema(reason); }
    SqlFailure Failure() const override { return real_->Failure(); }
    std::unique_ptr<BulkInsert> Bulk(std::string_view table,
                                     const std::vector<std::string_view>& columns,
                                     std::string& reason) override {
        // The real engine's own object is returned, so rows written through it do not pass Run and
        // are not counted.
        return real_->Bulk(table, columns, reason);
    }
    bool LockKeys(const std::vector<std::string>& keys, std::string& reason) override {
        return real_->LockKeys(keys, reason);
    }
    void SetWait(double seconds, std::function<void()> waiting) override {
        real_->SetWait(seconds, std::move(waiting));
    }
    void Interrupt() override { real_->Interrupt(); }
    void ClearInterrupt() override { real_->ClearInterrupt(); }
    bool ContinueIds(std::string_view table, std::string& reason) override {
        return real_->ContinueIds(table, reason);
    }
    std::string_view IdColumn() const override { return real_->IdColumn(); }
    std::string_view BytesColumn() const override { return real_->BytesColumn(); }
    std::string_view RealColumn() const override { return real_->RealColumn(); }
    std::string_view TimeColumn() const override { return real_->TimeColumn(); }
    std::string_view InstantColumn() const override { return real_->InstantColumn(); }
    std::string_view BoolColumn() const override { return real_->BoolColumn(); }
    std::string_view WithoutRowid() const override { return real_->WithoutRowid(); }
    bool EngineChecks(std::vector<std::string>& faults, std::string& reason) override {
        return real_->EngineChecks(faults, reason);
    }

private:
    std::unique_ptr<SqlEngine> real_;
    // Never set back, not even by Rollback, so one engine pauses at most once.
    int batches_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace ombrix;
    using namespace ombrix::inspection;
    if (argc != 3) {
        std::cerr << "usage: archive_writer URL DOCUMENT\n";
        return 2;
    }
    std::string reason;
    const auto location = archive::ResolveArchiveLocation(std::string(argv[1]), reason);
    // Stays null when the location cannot be resolved or the engine cannot be opened. One check
    // below covers both, with the cause in reason.
    std::unique_ptr<archive::SqlEngine> engine;
    if (location) {
        engine = location->engine == archive::ArchiveLocation::Engine::Postgres
                     ? archive::ConnectPostgres(location->target, location->shown, reason)
                     : archive::OpenSqlite(location->target, location->default_place, reason);
    }
    if (!engine) {
        std::cerr << "archive_writer: " << reason << "\n";
        return 1;
    }
    // Ownership goes from here into the wrapper and on into the archive, so engine is null
    // afterwards.
    auto opened = archive::Archive::Open(std::make_unique<PausingEngine>(std::move(engine)));
    const auto read = archive::ReadArchivableFile(argv[2], std::nullopt);
    // Both results are in by now; if both failed, the archive's error is the one printed.
    if (!opened || !read) {
        std::cerr << "archive_writer: "
                  << (!opened ? opened.error().message : read.error().message) << "\n";
        return 1;
    }
    // The inserts that the wrapper counts run inside this call. Status 0 follows only if it
    // returns, so a killed writer never reports success.
    const auto added = (*opened)->Add(read->model, read->source);
    if (!added) {
        std::cerr << "archive_writer: " << added.error().message << "\n";
        return 1;
    }
    return 0;
}
