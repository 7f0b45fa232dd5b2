// What a download shows of its progress, and what the library keeps of a gauge's progress
// reports.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/progress_display.h"
#include "lib/transport/download_progress.h"

namespace ombrix::cli {
namespace {

// Each row is a snapshot, a terminal width and the exact line expected. A snapshot holds the
// phase, the bytes received, the seconds passed and, where the gauge tells them, the total and the
// count so far.
TEST(ProgressLine, BarWhereTheGaugeTellsItsTotalsBytesAndRateElsewhere) {
    struct Case {
        const char* what;
        ProgressSnapshot snapshot;
        int columns;
        std::string line;
    };
    // 3072 bytes in 2.0 s make 3.0 KiB and 1.5 KiB/s. With totals, the bar has 24 cells and the
    // time left follows from the pace so far: 25 of 100 after 3 s fills 6 cells and leaves 3 * 75
    // / 25 = 9 s. 199 of 200 is 23.88 cells and 99.5 percent, shown as 23 and 99. A width of 10
    // keeps 9 characters, so the last column stays free.
    const Case cases[] = {
        {"another download holds the lock", {DownloadPhase::WaitingForSessionLock, 0, 0, {}}, 80,
         "waiting for another download to finish..."},
        {"nothing yet", {DownloadPhase::WaitingForGauge, 0, 0.3, {}}, 80,
         "waiting for the gauge..."},
        {"no totals", {DownloadPhase::WaitingForGauge, 3072, 2.0, {}}, 80,
         "3.0 KiB received  1.5 KiB/s"},
        {"a quarter", {DownloadPhase::WaitingForGauge, 512, 3.0, ProgressTotals{100, 25}}, 80,
         "[######------------------]  25%  512 B  0:09 left"},
        {"all but done", {DownloadPhase::WaitingForGauge, 2 << 20, 4000, ProgressTotals{8, 8}}, 80,
         "[########################] 100%  2.0 MiB  0:00 left"},
        // 199 of 200 is not yet all: the percent and the bar round down together.
        {"one chunk short", {DownloadPhase::WaitingForGauge, 100, 10, ProgressTotals{200, 199}}, 80,
         "[#######################-]  99%  100 B  0:00 left"},
        {"an hour left", {DownloadPhase::WaitingForGauge, 100, 3600, ProgressTotals{2, 1}}, 80,
         "[############------------]  50%  100 B  1:00:00 left"},
        {"narrow terminal", {DownloadPhase::WaitingForGauge, 3072, 2.0, {}}, 10, "3.0 KiB r"},
        {"saving", {DownloadPhase::Finishing, 3072, 2.0, {}}, 80, "saving..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProgressLine(c.snapshot, c.columns), c.line);
    }
}

// The constructor takes the stream, whether it is a terminal, its width and whether to be quiet.
// Quiet wins over a terminal: even the summary is dropped.
TEST(ProgressDisplay, OnlyASummaryLineWhereNobodyWatchesAndNothingWhenQuiet) {
    const ProgressSnapshot snapshot{DownloadPhase::WaitingForGauge, 3072, 2.0, {}};
    std::ostringstream log;
    ProgressDisplay display(log, false, 80, false);
    display.Update(snapshot);
    display.Update(snapshot);
    display.Finish("downloaded");
    EXPECT_EQ(log.str(), "downloaded\n");

    std::ostringstream quiet;
    ProgressDisplay silent(quiet, true, 80, true);
    silent.Update(snapshot);
    silent.Finish("downloaded");
    EXPECT_EQ(quiet.str(), "");
}

// The progress line is 27 characters long, so 27 spaces wipe it before the summary. Without them
// "done" would cover only the first four and leave "doneKiB received" on the screen.
TEST(ProgressDisplay, OnATerminalTheLineIsRedrawnInPlaceAndClearedAtTheEnd) {
    std::ostringstream terminal;
    ProgressDisplay display(terminal, true, 80, false);
    display.Update({DownloadPhase::WaitingForGauge, 3072, 2.0, {}});
    display.Finish("done");
    EXPECT_EQ(terminal.str(),
              "\r3.0 KiB received  1.5 KiB/s\r" + std::string(27, ' ') + "\rdone\n");
}

// Totals are taken only when the root is progress, both numbers are there, the total is above zero
// and the count does not exceed it: 9 of 9 passes, 11 of 10 does not. Spaces around a number are
// allowed, a trailing letter is not, and 99999999999, too large for 32 bits, is refused and not
// cut short.
TEST(ProgressReports, TotalsAsChildElementsOrAttributesAndNothingFromBadReports) {
    struct Case {
        const char* payload;
        std::optional<ProgressTotals> totals;
    };
    const Case cases[] = {
        {"<progress><total_counts>120</total_counts><count>64</count></progress>",
         ProgressTotals{120, 64}},
        {"<progress total_counts=\"100\" count=\"7\"/>", ProgressTotals{100, 7}},
        {"<progress total_counts=\" 9 \" count=\"9\"/>", ProgressTotals{9, 9}},
        {"<progress total_counts=\"10\"/>", std::nullopt},
        {"<progress total_counts=\"10\" count=\"11\"/>", std::nullopt},
        {"<progress total_counts=\"0\" count=\"0\"/>", std::nullopt},
        {"<progress total_counts=\"-5\" count=\"1\"/>", std::nullopt},
        {"<progress total_counts=\"5x\" count=\"1\"/>", std::nullopt},
        {"<progress total_counts=\"99999999999\" count=\"1\"/>", std::nullopt},
        {"<other total_counts=\"10\" count=\"1\"/>", std::nullopt},
        {"<progress total_counts=\"10\" count=\"1\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const std::optional<ProgressTotals> totals = ParseProgressReport(c.payload);
        // Ends the test on a mismatch, since c.totals is dereferenced below whenever totals were
        // parsed.
        ASSERT_EQ(totals.has_value(), c.totals.has_value());
        if (totals) {
            EXPECT_EQ(totals->total_counts, c.totals->total_counts);
            EXPECT_EQ(totals->count, c.totals->count);
        }
    }
}

}  // namespace
}  // namespace ombrix::cli
