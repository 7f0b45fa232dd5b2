// readings.txt and statistics.txt of a climate batch.
//
// A climate reading holds five quantities: air temperature (Ta), surface temperature (Ts), relative
// humidity (RH), dew point (Td) and surface temperature minus dew point (Ts-Td). readings.txt copies
// their texts as the document gives them; statistics.txt holds one line per quantity computed here.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/log_sink.h"
#include "folderize/document_walk.h"
#include "xmldoc/download_names.h"
#include "xmldoc/xmldoc.h"

namespace ombrix::folderize {

struct ClimateQuantity {
    const char* element;
    const char* unit;  // statistics.txt's unit column, whatever the units word
};

// In the order of the columns, which is also the value number (0 to 4) in statistics.txt.
inline constexpr std::array<ClimateQuantity, 5> kClimateQuantities{{
    {xmldoc::names::kTAir, "C"},
    {xmldoc::names::kTSurface, "C"},
    {xmldoc::names::kRelativeHumidity, "%"},
    {xmldoc::names::kTDew, "C"},
    {xmldoc::names::kDeltaT, "C"},
}};

// The statistics of one quantity of a batch, as statistics.txt shows them. The count is the
// number of the batch's readings that hold this quantity, and the other figures are computed over
// those readings alone. Without any, the minimum and maximum keep their starting values 9999.0
// and -9999.0; mean and deviation are 0.
struct ClimateStatistics {
    int count = 0;
    float minimum = 9999.0f;
    float maximum = -9999.0f;
    float mean = 0.0f;
    float deviation = 0.0f;  // the sample standard deviation; 0 below two readings
};

// The statistics of a batch, gathered one value at a time (ombrix's reader gathers them in the same
// walk over the readings that reads them). They are kept in single precision throughout: the files
// have always been made that way, and the last digit of a mean or deviation depends on it.
class ClimateStatisticsAccumulator {
public:
    // One value text of quantity `quantity` (an index of kClimateQuantities).
    void Add(size_t quantity, std::string_view value_text);
    std::array<ClimateStatistics, kClimateQuantities.size()> Result() const;

private:
    struct Totals {
        int count = 0;
        float minimum = 9999.0f;
        float maximum = -9999.0f;
        float sum = 0.0f;
        float sum_of_squares = 0.0f;
    };
    std::array<Totals, kClimateQuantities.size()> totals_{};
};

// The texts of a climate reading the walk gathers (document_walk.h): its date and time, then the
// quantities in the order of kClimateQuantities.
inline constexpr std::array<const char*, 1 + kClimateQuantities.size()> kClimateReadingElements{
    xmldoc::names::kDateTime,          kClimateQuantities[0].element, kClimateQuantities[1].element,
    kClimateQuantities[2].element,     kClimateQuantities[3].element, kClimateQuantities[4].element};

// The statistics of a batch's readings, gathered with kClimateReadingElements.
std::array<ClimateStatistics, kClimateQuantities.size()> ComputeClimateStatistics(
    const BatchReadings& readings);

// A statistic as statistics.txt writes it: "%.1f".
std::string ClimateStatisticText(float value);

// Each writer returns false when its file could not be written (the log says why).
bool WriteClimateReadings(const BatchReadings& readings, std::string_view folder,
                          ombrix::LogSink& log);
bool WriteClimateStatistics(const BatchReadings& readings, std::string_view folder,
                            ombrix::LogSink& log);

}  // namespace ombrix::folderize
