// The benchmarks' large input: a thickness download document of one million readings, shaped as
// the library saves it after post-processing (values as formatted texts, statistics filled in, tab
// indentation), so that folderize and every other consumer of it are measured on the same work.
//
// It is generated in the temporary folder (a folder named after `name`, the process, the number of
// batches and the form of the readings' dates) and removed with the object.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace ombrix_bench {

namespace fs = std::filesystem;

constexpr int kReadings = 1'000'000;

// How the readings' "date_time" texts are written: seconds since 1970, or the calendar form
// "2024-03-05T14:07:09" that the gauges store.
enum class ReadingDates { EpochSeconds, Calendar };

class MillionReadingDocument {
public:
    // `batches`: the number of batches the million readings (or `readings`) are spread over.
    explicit MillionReadingDocument(const std::string& name, int batches = 1,
                                    ReadingDates dates = ReadingDates::EpochSeconds,
                                    int readings = kReadings) {
        folder_ = fs::temp_directory_path() /
                  (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(batches) +
                   (dates == ReadingDates::Calendar ? "-calendar" : ""));
        fs::create_directories(folder_ / "out");
        path_ = folder_ / "million_readings.xml";
        std::ofstream out(path_, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<download>\n"
               "\t<gage_type>TKX</gage_type>\n\t<gage_sn>0734512</gage_sn>\n";
        char line[256];
        const long start = 1709647629;
        const int per_batch = readings / batches;
        for (int b = 0; b < batches; ++b) {
            out << "\t<batch>\n"
                   "\t\t<batch_name>B" << b + 1 << "</batch_name>\n"
                   "\t\t<date_time>2024-03-05T14:07:09</date_time>\n"
                   "\t\t<probe_type>Q03</probe_type>\n\t\t<probe_sn>240117</probe_sn>\n"
                   "\t\t<lnumber_coatings>1</lnumber_coatings>\n"
                   "\t\t<lnumber_readings>" << per_batch << "</lnumber_readings>\n"
                   "\t\t<unit>mils</unit>\n\t\t<fmin> 1.00</fmin>\n\t\t<fmax>  9.9</fmax>\n"
                   "\t\t<fmean>5.45</fmean>\n\t\t<fstddev>2.60</fstddev>\n\t\t<readings>\n";
            for (int i = 0; i < per_batch; ++i) {
                const double value = 1.0 + (i % 90) * 0.1;
                const long seconds = start + b * per_batch + i;
                char when[32];
                if (dates == ReadingDates::Calendar) {
                    const time_t t = seconds;
                    std::tm calendar{};
                    gmtime_r(&t, &calendar);
                    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &calendar);
                } else {
                    std::snprintf(when, sizeof when, "%ld", seconds);
                }
                const int n = std::snprintf(line, sizeof line,
                                            "\t\t\t<reading index=\"%d\">\n"
                                            "\t\t\t\t<date_time>%s</date_time>\n"
                                            "\t\t\t\t<value>%5.*f</value>\n"
                                            "\t\t\t</reading>\n",
                                            i, when, value < 2.0 ? 2 : 1, value);
                out.write(line, n);
            }
            out << "\t\t</readings>\n\t</batch>\n";
        }
        out << "</download>\n";
    }
    ~MillionReadingDocument() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    const fs::path& path() const { return path_; }
    fs::path out() const { return folder_ / "out"; }
    std::string prefix() const { return out().string() + "/"; }
    double megabytes() const { return static_cast<double>(fs::file_size(path_)) / 1e6; }

private:
    fs::path folder_;
    fs::path path_;
};

}  // namespace ombrix_bench
