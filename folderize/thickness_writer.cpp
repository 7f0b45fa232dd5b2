#include "folderize/thickness_writer.h"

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

OutputTextFile::Opening opening_for(BatchGroupingMode mode) {
    return mode == BatchGroupingMode::SubBatch ? OutputTextFile::Opening::Append
                                               : OutputTextFile::Opening::Create;
}

}  // namespace

bool WriteThicknessReadings(const xmldoc::Node& batch, std::string_view folder,
                            BatchGroupingMode mode, int set_number, ombrix::LogSink& log) {
    const OutputTextFile::Opening opening = opening_for(mode);
    OutputTextFile file(FileInFolder(folder, "readings.txt"), opening, log);
    if (!file.is_open()) return false;
    if (opening == OutputTextFile::Opening::Create) file.Write(kReadingsHeader);
    const std::string set_field = FormatText("%d,", set_number);
    std::string line;
    for (const xmldoc::Node& reading : batch.select_nodes(xmldoc::names::kReadingsPath)) {
        line = set_field;
        line += IndexField(reading);
        // The readings of a root batch carry no time of their own.
        line += set_number == 0 ? std::string(",") : TimestampField(reading);
        // A missing value leaves its field empty, so that status and substrate stay in place.
        if (const xmldoc::Node value = reading.select_single(xmldoc::names::kValue)) line += value.text();
        line += ',';
        // The status and substrate columns stay empty.
        line += ",\n";
        file.Write(line);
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
