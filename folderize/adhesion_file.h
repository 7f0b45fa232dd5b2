// Conversion of an adhesion data file into one batch folder.
//
// The data file is what the library's adhesion download writes: the tester's serial number, its
// model label, then one line "0x.." per byte the tester sent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_sink.h"

namespace ombrix::folderize {

struct AdhesionDataFile {
    std::string serial_text;  // line 1; empty when the file has no such line
    std::string probe_type;   // line 2; empty when the file has no such line
    std::vector<uint8_t> bytes;
};

// Reads a data file whose lines end in LF or CR LF. Each line from the third on is one byte: the
// low 8 bits of the number scanned with "0x%x". A line that does not scan repeats the byte of the
// last line that did, or gives 0 when none has yet. Nothing, with the system's reason, when the
// file cannot be read.
std::optional<AdhesionDataFile> ReadAdhesionDataFile(const std::filesystem::path& path,
                                                     std::string& reason);

// Reads the data file and, unless the output prefix is empty, makes the batch folder
// (B00001_<serial>_<local date>_<local time>), prints its path and "\n" on `out`, and writes
// header.txt, readings.txt and the annotation files. Returns the exit status: 0, or -1 when the
// file could not be read or any output could not be written (`log` is told why).
int ConvertAdhesionDataFile(std::string_view input_path, std::string_view output_prefix,
                            std::string_view units_word, std::ostream& out, ombrix::LogSink& log);

}  // namespace ombrix::folderize
