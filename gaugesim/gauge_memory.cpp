/*
 * Turns a file's bytes into a gauge's memory. The loader reads the file whole, looks at its first
 * significant character and hands the text to one of two builders, one for download documents and
 * one for adhesion records. Both report failure through a bool and an error text, and the loader
 * puts the file name in front of that text. The output is written only once the input has been
 * accepted, so a refused file leaves the caller's memory as it was.
 */
#include "gaugesim/gauge_memory.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace gaugesim {

namespace {

// Takes both cases, so 'c' and 'C' give 12, and leaves `value` alone when the character is no
// hexadecimal digit.
bool hex_digit(char c, unsigned& value) {
    if (c >= '0' && c <= '9') {
        value = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        value = static_cast<unsigned>(c - 'A' + 10);
    } else {
        return false;
    }
    return true;
}

// "0x" and one or two hexadecimal digits.
bool parse_byte_line(std::string_view line, std::uint8_t& out) {
    // The prefix needs a lower-case x, and the length limit keeps the value within a byte: "0x1f"
    // gives 1 * 16 + 15 = 31, while "0x" and "0x100" are refused here.
    if (line.size() < 3 || line.size() > 4 || line[0] != '0' || line[1] != 'x') return false;
    unsigned value = 0;
    for (char c : line.substr(2)) {
        unsigned digit = 0;
        if (!hex_digit(c, digit)) return false;
        value = value * 16 + digit;
    }
    out = static_cast<std::uint8_t>(value);
    return true;
}

// The views point into `text` and are valid only as long as it is. A final line end adds no empty
// line, so "a\r\nb\n" gives "a" and "b"; an empty line in the middle is kept, so that positions
// still match the file's line numbers.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        pos = next;
    }
    return lines;
}

// Text that is empty or all white space counts as a document too, so an empty file loads as an
// empty document instead of failing for want of a serial-number line.
bool is_document_text(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos || text[first] == '<';
}

// The texts of every element `name` of a document ("<unit>microns</unit>", "<unit id=\"2\">
// mils </unit>"), without the white space around them. A plain scan: the document is sent as it
// is, so nothing here parses it.
std::vector<std::string_view> element_texts(std::string_view text, std::string_view name) {
    std::vector<std::string_view> texts;
    const std::string open = "<" + std::string(name);
    for (std::size_t at = text.find(open); at != std::string_view::npos;
         at = text.find(open, at + 1)) {
        const std::size_t after = at + open.size();
        if (after >= text.size() || (text[after] != '>' && text[after] != ' ' &&
                                     text[after] != '\t' && text[after] != '\r' &&
                                     text[after] != '\n')) {
            continue;  // a longer name ("<units>", "<unit_note>")
        }
        const std::size_t start = text.find('>', after);
        // "<unit />" has no text to collect. A bare "<unit/>" was already passed over above,
        // because '/' is not among the characters that may follow the name.
        if (start == std::string_view::npos || text[start - 1] == '/') continue;
        const std::size_t end = text.find('<', start + 1);
        // With no '<' left after this tag, no later element could be closed either, so the scan
        // can end.
        if (end == std::string_view::npos) break;
        std::string_view value = text.substr(start + 1, end - start - 1);
        const std::size_t first = value.find_first_not_of(" \t\r\n");
        const std::size_t last = value.find_last_not_of(" \t\r\n");
        // A last character exists whenever a first one does, so one test covers both; an element
        // holding only white space gives an empty text.
        texts.push_back(first == std::string_view::npos ? std::string_view()
                                                        : value.substr(first, last - first + 1));
    }
    return texts;
}

// A gauge sends its values in its own units: mils and degrees Celsius. A saved document in
// microns or degrees Fahrenheit is no memory a gauge could hold; the host would take its values
// for mils and Celsius. Empty when the document declares only the gauge's own units.
std::string foreign_units(std::string_view text) {
    struct Foreign {
        std::string_view element, unit, words, back;
    };
    // `back` is the converter option that returns the values to the gauge's units. The declared
    // unit has to match exactly, case included, once the white space around it is gone.
    static constexpr Foreign kForeign[] = {
        {"unit", "microns", "microns", "--units imperial"},
        {"t_unit", "deg f", "degrees Fahrenheit", "--units metric"},
    };
    for (const Foreign& f : kForeign) {
        for (const std::string_view declared : element_texts(text, f.element)) {
            if (declared != f.unit) continue;
            return "the document declares its values in " + std::string(f.words) + " (<" +
                   std::string(f.element) + ">" + std::string(f.unit) + "</" +
                   std::string(f.element) + ">), but a gauge sends mils and degrees Celsius; "
                   "convert it back first (ombrix convert FILE " + std::string(f.back) +
                   " --format xml)";
        }
    }
    return {};
}

}  // namespace

bool make_document_memory(std::string text, GaugeMemory& out, std::string& error) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        error = "the document holds a NUL byte at offset " + std::to_string(nul) +
                ", which no text payload can carry";
        return false;
    }
    if (std::string foreign = foreign_units(text); !foreign.empty()) {
        error = std::move(foreign);
        return false;
    }
    // Starting from a fresh memory clears any records, serial text or notes that `out` held
    // before.
    out = GaugeMemory{};
    out.kind = GaugeMemory::Kind::document;
    out.document = std::move(text);
    return true;
}

bool parse_adhesion_data_file(std::string_view text, GaugeMemory& out, std::string& error) {
    const std::vector<std::string_view> lines = split_lines(text);
    if (lines.size() < 2) {
        error = "an adhesion data file needs a serial-number line and a model line";
        return false;
    }
    std::vector<std::string> notes;
    // The label is tried as written first, so a file already in the tester's capitals gets no
    // note.
    const AdhesionModel* model = adhesion_model_for_label(lines[1]);
    if (!model) {
        // The converter reads such a file too (without decoding its records): serve it as the
        // model it names, in the capitals a tester sends.
        std::string upper(lines[1]);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        model = adhesion_model_for_label(upper);
        if (model) {
            notes.push_back("line 2: model \"" + std::string(lines[1]) + "\" served as " +
                            std::string(model->label));
        }
    }
    if (!model) {
        error = "line 2: unknown tester model \"" + std::string(lines[1]) +
                "\" (expected PX-M, PX-A or VX)";
        return false;
    }
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::uint8_t byte = 0;
        if (!parse_byte_line(lines[i], byte)) {
            error = "line " + std::to_string(i + 1) + ": \"" + std::string(lines[i]) +
                    "\" is not a byte (0x0 to 0xff)";
            return false;
        }
        stream.push_back(byte);
    }
    // No byte lines at all means a tester without records, but a stream that stops inside the
    // header is refused. From here on a non-empty stream has its whole header, which the fixed
    // indexes below rely on.
    if (!stream.empty() && stream.size() < AdhesionMemory::kHeaderSize) {
        error = "the data holds " + std::to_string(stream.size()) +
                " bytes, fewer than its 6-byte header";
        return false;
    }
    // Header bytes 3 and 6, counted from 1, are carried over from the file; without a stream they
    // stay zero.
    std::uint8_t byte3 = 0;
    std::uint8_t byte6 = 0;
    std::vector<std::uint8_t> records;
    if (!stream.empty()) {
        byte3 = stream[2];
        byte6 = stream[5];
        records.assign(stream.begin() + AdhesionMemory::kHeaderSize, stream.end());
    }
    // A tester sends whole records only; bytes after the last whole one are left out, as the
    // converter leaves them out.
    if (const std::size_t partial = records.size() % model->record_size; partial != 0) {
        records.resize(records.size() - partial);
        notes.push_back(std::to_string(partial) + " byte" + (partial == 1 ? "" : "s") +
                        " after the last whole " + std::string(model->label) + " record of " +
                        std::to_string(model->record_size) + " bytes left out");
    }
    std::optional<AdhesionMemory> memory =
        AdhesionMemory::make(*model, std::move(records), byte3, byte6, error);
    if (!memory) return false;

    GaugeMemory result;
    result.kind = GaugeMemory::Kind::adhesion;
    result.serial_text = std::string(lines[0]);
    result.notes = std::move(notes);
    // A difference only adds a note. `stream` still holds the file's header, since the records
    // were copied out of it, and the memory must not be moved into the result before its own
    // header and packet count have been read here.
    if (!stream.empty()) {
        const std::vector<std::uint8_t> sent = memory->host_stream();
        if (!std::equal(sent.begin(), sent.begin() + AdhesionMemory::kHeaderSize, stream.begin())) {
            result.notes.push_back(
                "the header bytes differ from what the tester sends (type 0x01, 0, unit size " +
                std::to_string(model->record_size) + ", last index " +
                std::to_string(memory->data_packet_count()) + "); the host will receive the latter");
        }
    }
    result.adhesion = std::move(memory);
    out = std::move(result);
    return true;
}

bool load_memory_file(const std::filesystem::path& path, GaugeMemory& out, std::string& error) {
    const std::string name = path.string();
    std::error_code ec;
    // With an error code this call returns false instead of throwing, so a missing path or a
    // directory ends here with an ordinary error.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = name + ": not a readable file";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxMemoryFileSize) {
        error = name + (ec ? ": cannot tell its size" : ": larger than 256 MiB");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file passes: only a failed opening or a broken stream counts as unreadable.
    if (!in.is_open() || in.bad()) {
        error = name + ": cannot be read";
        return false;
    }
    std::string why;
    // The test reads the text before the chosen branch moves it. The adhesion parser gets a view
    // of this local string and copies what it keeps, so the result does not depend on the string
    // after the return.
    const bool ok = is_document_text(text) ? make_document_memory(std::move(text), out, why)
                                           : parse_adhesion_data_file(text, out, why);
    if (!ok) error = name + ": " + why;
    return ok;
}

}  // namespace gaugesim
