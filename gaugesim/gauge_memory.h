// A simulated gauge's memory and the files it is loaded from.
//
// Thickness and climate gauges hold a download document, an XML text sent as it is. Adhesion
// testers hold test records; they load from an adhesion data file as the library writes it
// (serial-number line, model line, one "0x%x" line per byte of the stream the host assembles).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gaugesim/adhesion_memory.h"

namespace gaugesim {

struct GaugeMemory {
    enum class Kind { none, document, adhesion };

    Kind kind = Kind::none;
    std::string document;
    std::optional<AdhesionMemory> adhesion;
    // The serial-number line of an adhesion data file, as written.
    std::string serial_text;
    // What the loader had to put right, for the user to see.
    std::vector<std::string> notes;
};

// Files larger than this are refused rather than read into memory.
inline constexpr std::uintmax_t kMaxMemoryFileSize = 256u << 20;

// A download document: any text without NUL bytes (the host reads payloads as text up to the
// first NUL, so a NUL could never arrive) whose batches are in the gauge's own units: a document
// that declares microns ("unit") or degrees Fahrenheit ("t_unit"), as a saved one may, is refused
// with the unit it names. Well-formedness is not checked: sending what the file holds is the
// point.
bool make_document_memory(std::string text, GaugeMemory& out, std::string& error);

// An adhesion data file: line 1 the serial number, line 2 "PX-M", "PX-A" or "VX", then one line
// "0x" + one or two hexadecimal digits per byte; lines end with LF or CR LF. Holding only the two
// first lines means no records; otherwise the 6 header bytes are followed by whole records. The
// tester sends its own unit size and last index in the header, whatever the file says there (a
// note tells when they differ).
bool parse_adhesion_data_file(std::string_view text, GaugeMemory& out, std::string& error);

// Reads `path`: a download document when its first character other than white space (after an
// optional UTF-8 byte-order mark) is '<', an adhesion data file otherwise. Errors name the file.
bool load_memory_file(const std::filesystem::path& path, GaugeMemory& out, std::string& error);

}  // namespace gaugesim
