/*
 * Turns the gathered texts of a climate batch into two comma-separated files, one with a line per
 * reading and one with a line per quantity. The readings writer copies the trimmed texts, while
 * the statistics parse the same texts into running totals and derive mean and deviation at the
 * end. Both fetch texts by position, so the batch must have been gathered with
 * kClimateReadingElements.
 */
#include "folderize/climate_writer.h"

#include <array>
#include <cmath>

#include "base/number_text.h"
#include "folderize/output_text.h"
#include "folderize/reading_fields.h"
#include "folderize/text_formats.h"
#include "xmldoc/download_names.h"

namespace ombrix::folderize {

namespace names = xmldoc::names;

namespace {

constexpr const char* kReadingsHeader = "set_no,index,timestamp,Ta,Ts,RH,Td,Ts-Td\n";
constexpr const char* kStatisticsHeader = "set_no,value_no,count,unit,min,max,mean,stddev\n";

// Positions in kClimateReadingElements.
constexpr size_t kDateTimeText = 0;
// Quantity q of kClimateQuantities is text 1 + q of a reading: RH, quantity 2, is text 3.
constexpr size_t kFirstQuantityText = 1;

}  // namespace

bool WriteClimateReadings(const BatchReadings& readings, std::string_view folder,
                          ombrix::LogSink& log) {
    OutputTextFile file(FileInFolder(folder, "readings.txt"), OutputTextFile::Opening::Create,
                        log);
    if (!file.is_open()) return false;
    file.Write(kReadingsHeader);
    char index[kIndexFieldSize];
    std::string fields;  // the set, index and timestamp columns of one line: our own text
    char timestamp[kCalendarTimestampFieldSize];
    TimestampDay day;
    for (size_t r = 0; r < readings.size(); ++r) {
        // A climate batch is always set 1.
        fields = "1,";
        fields.append(index, PutIndexField(index, readings.index(r)));
        const char* date_time = readings.text(r, kDateTimeText);
        // A missing date, or a null from PutTimestampField, leaves the column to
        // AppendTimestampField. Otherwise end points just past the last character, so the
        // difference is the length and no terminator is needed.
        if (char* end = date_time ? PutTimestampField(timestamp, date_time, day) : nullptr) {
            fields.append(timestamp, static_cast<size_t>(end - timestamp));
        } else {
            AppendTimestampField(fields, date_time);
        }
        file.WriteAscii(fields);
        // A missing quantity is an empty field, so that the columns after it stay in place; the
        // last column has no comma after it.
        for (size_t q = 0; q < kClimateQuantities.size(); ++q) {
            file.WriteTrimmedText(readings.text(r, kFirstQuantityText + q));
            if (q + 1 < kClimateQuantities.size()) file.WriteAscii(",");
        }
        file.EndLine();
    }
    return file.Close();
}

void ClimateStatisticsAccumulator::Add(size_t quantity, std::string_view value_text) {
    const float v = static_cast<float>(ombrix::ParseClassicNumber(value_text));
    Totals& t = totals_[quantity];
    t.sum = t.sum + v;
    t.sum_of_squares = t.sum_of_squares + v * v;
    // Two separate tests, because the first value has to replace both starting values: 21.5 is
    // below 9999.0 and also above -9999.0.
    if (v < t.minimum) t.minimum = v;
    if (v > t.maximum) t.maximum = v;
    // Each quantity counts the readings that hold it: a mean over values that do not exist
    // would fall outside its own minimum and maximum.
    ++t.count;
}

std::array<ClimateStatistics, kClimateQuantities.size()> ClimateStatisticsAccumulator::Result()
    const {
    std::array<ClimateStatistics, kClimateQuantities.size()> statistics{};
    for (size_t q = 0; q < kClimateQuantities.size(); ++q) {
        const Totals& t = totals_[q];
        const int count = t.count;
        const float n = static_cast<float>(count);
        ClimateStatistics& s = statistics[q];
        s.count = count;
        s.minimum = t.minimum;
        s.maximum = t.maximum;
        if (count >= 1) s.mean = t.sum / n;
        if (count >= 2) {
            // The sample variance from the running sums alone, without a second pass over the
            // values. For 20, 22 and 24 the sum is 66 and the sum of squares 1460: (1460 - 4356 /
            // 3) / 2 = 4, a deviation of 2.
            const float spread = (t.sum_of_squares - t.sum * t.sum / n) / (n - 1.0f);
            // With nearly equal values, rounding can bring the difference slightly below zero, and
            // its square root would then be NaN.
            s.deviation = std::sqrt(std::fabs(spread));
        }
    }
    return statistics;
}

std::array<ClimateStatistics, kClimateQuantities.size()> ComputeClimateStatistics(
    const BatchReadings& readings) {
    ClimateStatisticsAccumulator totals;
    for (size_t r = 0; r < readings.size(); ++r) {
        for (size_t q = 0; q < kClimateQuantities.size(); ++q) {
            if (const char* value = readings.text(r, kFirstQuantityText + q)) {
                totals.Add(q, TrimmedText(value));
            }
        }
    }
    return totals.Result();
}

std::string ClimateStatisticText(float value) {
    return FormatText("%.1f", static_cast<double>(value));
}

bool WriteClimateStatistics(const BatchReadings& readings, std::string_view folder,
                            ombrix::LogSink& log) {
    const auto statistics = ComputeClimateStatistics(readings);
    OutputTextFile file(FileInFolder(folder, "statistics.txt"), OutputTextFile::Opening::Create,
                        log);
    if (!file.is_open()) return false;
    file.Write(kStatisticsHeader);
    for (size_t q = 0; q < kClimateQuantities.size(); ++q) {
        const ClimateStatistics& s = statistics[q];
        // RH readings of 40, 42 and 44 give "1,2,3,%,40.0,44.0,42.0,2.0,". The unit is passed as
        // an argument, so its percent sign is not read as part of the format.
        file.Print("%d,%d,%d,%s,%s,%s,%s,%s,\n", 1, static_cast<int>(q), s.count,
                   kClimateQuantities[q].unit, ClimateStatisticText(s.minimum).c_str(),
                   ClimateStatisticText(s.maximum).c_str(), ClimateStatisticText(s.mean).c_str(),
                   ClimateStatisticText(s.deviation).c_str());
    }
    return file.Close();
}

}  // namespace ombrix::folderize
