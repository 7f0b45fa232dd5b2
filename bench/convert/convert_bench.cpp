// `ombrix convert` of the million-reading document to each format (csv, json, folders) beside
// folderize on the same file: the peak resident memory and the CPU time (user and system) of each
// program, run as a child process of its own, and the ratio of each to folderize's. The goals:
// peak memory at most 1.2 times folderize's, CPU at most 1.5 times.
//
//   convert_bench [RUNS]    each program RUNS times (3 unless given); the lowest figures count
//
// The document is generated once in the temporary folder and removed at the end.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/million_reading_document.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Figures {
    double peak_mb = 0;
    double cpu_s = 0;
    bool ok = false;
};

Figures RunOnce(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    Figures figures;
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return figures;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    figures.peak_mb = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    figures.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return figures;
}

// The lowest of `runs` runs, each into an empty output folder.
Figures Measure(int runs, const fs::path& out, const std::vector<std::string>& arguments) {
    Figures best;
    for (int i = 0; i < runs; ++i) {
        std::error_code ignored;
        fs::remove_all(out, ignored);
        fs::create_directories(out);
        const Figures f = RunOnce(arguments);
        if (!f.ok) return f;
        best.peak_mb = i == 0 ? f.peak_mb : std::min(best.peak_mb, f.peak_mb);
        best.cpu_s = i == 0 ? f.cpu_s : std::min(best.cpu_s, f.cpu_s);
        best.ok = true;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const ombrix_bench::MillionReadingDocument doc("convert-bench", 1);
    const fs::path out = doc.out();
    const std::string input = doc.path().string();
    std::printf("document: %d readings, %.1f MB; lowest of %d runs\n", ombrix_bench::kReadings,
                doc.megabytes(), runs);

    const Figures folderize = Measure(runs, out, {OMBRIX_FOLDERIZE_PROGRAM, input,
                                                  out.string() + "/", "Imperial"});
    if (!folderize.ok) {
        std::fprintf(stderr, "folderize failed\n");
        return 1;
    }
    std::printf("| program | peak MB | CPU s | peak / folderize | CPU / folderize |\n"
                "|---|---|---|---|---|\n");
    std::printf("| folderize | %.0f | %.2f | 1.00 | 1.00 |\n", folderize.peak_mb, folderize.cpu_s);
    int status = 0;
    for (const char* format : {"csv", "json", "folders"}) {
        const Figures f = Measure(runs, out, {OMBRIX_PROGRAM, "convert", input, "--format", format,
                                              "--out", out.string(), "--quiet"});
        if (!f.ok) {
            std::printf("| ombrix convert --format %s | failed | | | |\n", format);
            status = 1;
            continue;
        }
        std::printf("| ombrix convert --format %s | %.0f | %.2f | %.2f | %.2f |\n", format,
                    f.peak_mb, f.cpu_s, f.peak_mb / folderize.peak_mb, f.cpu_s / folderize.cpu_s);
    }
    std::printf("goals: peak / folderize <= 1.2, CPU / folderize <= 1.5\n");
    return status;
}
