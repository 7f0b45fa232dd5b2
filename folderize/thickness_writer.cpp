#include "folderize/thickness_writer.h"

#include <cstring>

#include "folderize/output_text.h"
#include "folderize/reading_fields.h"
#include "folderize/text_formats.h"
#include "xmldoc/download_names.h"

namespace ombrix::folderize {

namespace {

constexpr const char* kReadingsHeader = "set_no,index,timestamp,Thickness,status,substrate\n";
constexpr const char* kStatisticsHeader = "set_no,value_no,count,unit,min,max,mean,stddev\n";

// Batch elements of the statistics line, in column order after set_no and value_no.
constexpr const char* kStatisticsElements[] = {
    xmldoc::names::kLnumberReadings, xmldoc::names::kUnit, xmldoc::names::kFmin,
    xmldoc::names::kFmax,            xmldoc::names::kFmean, xmldoc::names::kFstddev};

// Positions in kThicknessReadingElements.
constexpr size_t kDateTimeText = 0;
constexpr size_t kValueText = 1;

OutputTextFile::Opening opening_for(BatchGroupingMode mode) {
    return mode == BatchGroupingMode::SubBatch ? OutputTextFile::Opening::Append
                                               : OutputTextFile::Opening::Create;
}

}  // namespace

bool WriteThicknessReadings(const BatchReadings& readings, std::string_view folder,
                            BatchGroupingMode mode, int set_number, ombrix::LogSink& log) {
    const OutputTextFile::Opening opening = opening_for(mode);
    OutputTextFile file(FileInFolder(folder, "readings.txt"), opening, log);
    if (!file.is_open()) return false;
    if (opening == OutputTextFile::Opening::Create) file.Write(kReadingsHeader);
    const std::string set_field = FormatText("%d,", set_number);
    // A line as nearly every reading makes it (a date in the calendar form or in seconds, a short
    // plain value) is put together here and written at once; any other takes the general way.
    constexpr size_t kValueRoom = 64;
    constexpr std::string_view kLineEnd = ",,\r\n";  // the status and substrate columns stay empty
    char line[16 + kIndexFieldSize + kCalendarTimestampFieldSize + kValueRoom + 8];
    const bool short_set = set_field.size() <= 16;
    if (short_set) std::memcpy(line, set_field.data(), set_field.size());
    TimestampDay day;
    std::string general;
    for (size_t r = 0; r < readings.size(); ++r) {
        // The readings of a root batch carry no time of their own.
        const char* date_time = set_number == 0 ? nullptr : readings.text(r, kDateTimeText);
        // A missing value leaves its field empty, so that status and substrate stay in place.
        const char* value = readings.text(r, kValueText);
        if (short_set) {
            char* end = PutIndexField(line + set_field.size(), readings.index(r));
            if (date_time) {
                end = PutTimestampField(end, date_time, day);
            } else {
                *end++ = ',';
            }
            if (end) end = PutPlainTrimmedText(end, kValueRoom, value);
            if (end) {
                std::memcpy(end, kLineEnd.data(), kLineEnd.size());
                end += kLineEnd.size();
                file.WriteAscii(std::string_view(line, static_cast<size_t>(end - line)));
                continue;
            }
        }
        general = set_field;
        char index[kIndexFieldSize];
        general.append(index, PutIndexField(index, readings.index(r)));
        AppendTimestampField(general, date_time);
        file.WriteAscii(general);
        file.WriteTrimmedText(value);
        file.WriteAscii(kLineEnd);
    }
    return file.Close();
}

bool WriteThicknessStatistics(const xmldoc::Node& batch, std::string_view folder,
                              BatchGroupingMode mode, int set_number, ombrix::LogSink& log) {
    const OutputTextFile::Opening opening = opening_for(mode);
    OutputTextFile file(FileInFolder(folder, "statistics.txt"), opening, log);
    if (!file.is_open()) return false;
    if (opening == OutputTextFile::Opening::Create) file.Write(kStatisticsHeader);
    std::string line = FormatText("%d,0,", set_number);
    const size_t last = std::size(kStatisticsElements) - 1;
    // Every field keeps its place: a missing element is an empty field.
    for (size_t i = 0; i <= last; ++i) {
        if (const xmldoc::Node element = batch.select_single(kStatisticsElements[i])) {
            line += element.text();
        }
        if (i < last) line += ',';
    }
    line += '\n';
    file.Write(line);
    return file.Close();
}

}  // namespace ombrix::folderize
