// Batch folders: their names, the date and time of a batch, the grouping of thickness batches.
//
// Every batch becomes a folder named by the output prefix (put in front as it is, with no separator
// added), the batch number, the gauge's serial number and the batch's date and time, for example
// B00012_0123456_20240305_140709. A thickness gauge may store a root batch followed by sub-batches
// (B7, B7s1, B7s2): those share the root batch's folder and are told apart by their set number.
// Two batches of one run whose names come out the same (names without digits, stored in the same
// second) never share a folder: the later one's name takes a suffix, _2, _3, ...
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/log_sink.h"
#include "xmldoc/xmldoc.h"

namespace ombrix::folderize {

struct BatchDateTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A "date_time" text: either "2024-03-05T14:07:09" (any text with a capital T, scanned as
// "%d-%d-%dT%d:%d:%d") or a number of seconds since 1970-01-01 00:00:00 UTC, which is turned into
// calendar time in UTC whatever the local time zone. Nothing when a text with a T does not give all
// six numbers.
std::optional<BatchDateTime> ParseBatchDateTime(std::string_view text);

// The date and time of a "date_time" element. A missing element, or a text that does not give a
// date and time, reads as all zeros, so that no batch or reading ever shows another one's time.
BatchDateTime DateTimeOf(const xmldoc::Node& date_time);

BatchDateTime FromCalendarTime(const std::tm& calendar);

// "%04d%02d%02d" and "%02d%02d%02d": the date and time parts of a folder name.
std::string FolderDateText(const BatchDateTime& when);
std::string FolderTimeText(const BatchDateTime& when);
// "%04d-%02d-%02d %02d:%02d:%02d": the timestamps in header.txt and in readings.txt.
std::string TimestampText(const BatchDateTime& when);
// The same text, appended to `out`.
void AppendTimestampText(std::string& out, const BatchDateTime& when);
// The timestamp of a "date_time" text (white space removed) appended to `out`, as
// AppendTimestampText(DateTimeOf(...)) gives it: all zeros when it gives no date and time.
void AppendTimestampOf(std::string& out, std::string_view date_time_text);

// "B%05d" of a "batch_name" text whose every "B" has become "0" ("B12" is 12, "B3s2" is 3); a
// batch without a name is number 0.
std::string BatchNumberText(std::string_view batch_name);
std::string BatchNumberText(int batch_number);
// "%07d" of a serial number text; a missing serial number is 0.
std::string SerialNumberText(std::string_view serial);

enum class BatchGroupingMode {
    FreshBatch,  // no "root_batch" element: a folder of its own, set number 1
    RootBatch,   // "root_batch" contains "root": a folder of its own, set number 0
    SubBatch,    // any other "root_batch": the preceding batch's folder, set number from "BnsN"
};

// The grouping of thickness batches, carried from one batch to the next for the whole run.
struct BatchGrouping {
    BatchGroupingMode mode = BatchGroupingMode::FreshBatch;
    int set_number = 1;
};

// Decides the mode and set number of the next thickness batch. A sub-batch whose name does not scan
// as "B%ds%d" keeps the set number of the batch before it.
void DecideBatchGrouping(const xmldoc::Node& batch, BatchGrouping& grouping);

struct BatchFolder {
    std::string path;  // UTF-8, the output prefix followed by the folder name
    bool made = false;
};

// The batch folder paths one run has given out.
class RunFolders {
public:
    // `path` itself when this run has not given it out yet; else the first of path_2, path_3, ...
    // that it has not. Either way the path is given out from then on.
    std::string Claim(const std::string& path);

private:
    std::unordered_set<std::string> claimed_;
};

// Composes the folder path "%s%s_%s_%s_%s", claims it in `run` (a path an earlier batch of the run
// has already takes a suffix, and `log` is told so, a warning) and creates the folder (one level:
// the output prefix must lead to an existing directory). A folder that exists already from before
// the run is used again, unless it is a symbolic link to one. A folder that cannot be made is
// reported to `log` (an error) with the system's reason.
BatchFolder MakeBatchFolder(std::string_view output_prefix, std::string_view batch_number_text,
                            std::string_view serial_text, std::string_view date_text,
                            std::string_view time_text, RunFolders& run, ombrix::LogSink& log);

}  // namespace ombrix::folderize
