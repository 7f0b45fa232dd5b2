#include "folderize/climate_writer.h"

#include <array>
#include <cmath>

#include "base/number_text.h"
#include "folderize/output_text.h"
#include "folderize/reading_fields.h"

namespace folderize {

namespace {

struct ClimateQuantity {
    const char* element;
    const char* unit;  // statistics.txt's unit column, whatever the units word
};

// In the order of the columns, which is also the value number (0 to 4) in statistics.txt.
constexpr std::array<ClimateQuantity, 5> kClimateQuantities{{
    {"./t_air", "C"},
    {"./t_surface", "C"},
    {"./relative_humidity", "%"},
    {"./t_dew", "C"},
    {"./delta_t", "C"},
}};

constexpr const char* kReadingsHeader = "set_no,index,timestamp,Ta,Ts,RH,Td,Ts-Td\n";
constexpr const char* kStatisticsHeader = "set_no,value_no,count,unit,min,max,mean,stddev\n";

// The statistics are kept in single precision throughout: the files have always been made that
// way, and the last digit of a mean or deviation depends on it.
struct Accumulator {
    float minimum = 9999.0f;
    float maximum = -9999.0f;
    float sum = 0.0f;
    float sum_of_squares = 0.0f;
};

}  // namespace

bool WriteClimateReadings(const xmldoc::Node& batch, std::string_view folder) {
    OutputTextFile file(FileInFolder(folder, "readings.txt"), OutputTextFile::Opening::Create);
    if (!file.is_open()) return false;
    file.Write(kReadingsHeader);
    std::string line;
    for (const xmldoc::Node& reading : batch.select_nodes("./readings/reading")) {
        // A climate batch is always set 1.
        line = "1,";
        line += IndexField(reading);
        line += TimestampField(reading);
        for (size_t q = 0; q < kClimateQuantities.size(); ++q) {
            if (const xmldoc::Node value = reading.select_single(kClimateQuantities[q].element)) {
                line += value.text();
                if (q + 1 < kClimateQuantities.size()) line += ',';
            }
        }
        line += '\n';
        file.Write(line);
    }
    return file.Close();
}

bool WriteClimateStatistics(const xmldoc::Node& batch, std::string_view folder) {
    std::array<Accumulator, kClimateQuantities.size()> totals{};
    int count = 0;
    for (const xmldoc::Node& reading : batch.select_nodes("./readings/reading")) {
        for (size_t q = 0; q < kClimateQuantities.size(); ++q) {
            const xmldoc::Node value = reading.select_single(kClimateQuantities[q].element);
            if (!value) continue;
            const float v = static_cast<float>(ombrix::ParseClassicNumber(value.text()));
            Accumulator& t = totals[q];
            t.sum = t.sum + v;
            t.sum_of_squares = t.sum_of_squares + v * v;
            if (v < t.minimum) t.minimum = v;
            if (v > t.maximum) t.maximum = v;
        }
        // A reading counts for every quantity, even one it has no value for.
        ++count;
    }

    OutputTextFile file(FileInFolder(folder, "statistics.txt"), OutputTextFile::Opening::Create);
    if (!file.is_open()) return false;
    file.Write(kStatisticsHeader);
    for (size_t q = 0; q < kClimateQuantities.size(); ++q) {
        const Accumulator& t = totals[q];
        const float n = static_cast<float>(count);
        float mean = 0.0f;
        float deviation = 0.0f;
        if (count >= 1) mean = t.sum / n;
        if (count >= 2) {
            const float spread = (t.sum_of_squares - t.sum * t.sum / n) / (n - 1.0f);
            deviation = std::sqrt(std::fabs(spread));
        }
        file.Print("%d,%d,%d,%s,%.1f,%.1f,%.1f,%.1f,\n", 1, static_cast<int>(q), count,
                   kClimateQuantities[q].unit, static_cast<double>(t.minimum),
                   static_cast<double>(t.maximum), static_cast<double>(mean),
                   static_cast<double>(deviation));
    }
    return file.Close();
}

}  // namespace folderize
