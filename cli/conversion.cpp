/*
 * Turns a saved gauge document or an adhesion data file into result files in a folder.
 * LooksLikeDocument tells the two kinds apart, LoadModel reads either into a Download model, and
 * WriteFormats hands that model to one writer per requested format. When other units are wanted,
 * ConvertDocument comes in between: it writes a converted document and loads a new model from it
 * through LoadModel, and that new file is then the input that belongs with the model. Failure
 * travels back as false or an empty optional, with the text in the caller's `reason`.
 */
#include "cli/conversion.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/export/csv_writer.h"
#include "cli/export/download_time.h"
#include "cli/export/json_writer.h"
#include "cli/gauge_kinds.h"
#include "cli/report/report_page.h"
#include "folderize/adhesion_file.h"
#include "folderize/driver.h"
#include "folderize/log.h"
#include "lib/common/result_codes.h"
#include "lib/postprocess/post_processing.h"
#include "platform/files.h"
#include "platform/text.h"

#include "ombrix_version.h"

namespace ombrix::cli {

namespace fs = std::filesystem;

namespace {

// `reason` is touched only on failure. The fallback text serves the case where the platform fails
// without giving a message.
bool WriteFile(const fs::path& path, const std::string& bytes, std::string& reason) {
    std::string error;
    if (platform::replace_file_contents(path, bytes, &error)) return true;
    // The platform's reason names the file already.
    reason = error.empty() ? "cannot write " + platform::utf8_from_path(path) : error;
    return false;
}

// A file whose bytes are written while they are made.
bool WriteProduced(const fs::path& path, const std::function<bool(const PieceSink&)>& produce,
                   std::string& reason) {
    std::string error;
    const bool written = platform::replace_file_contents(
        path, [&](const platform::ByteSink& sink) { produce(sink); }, &error);
    if (written) return true;
    reason = error.empty() ? "cannot write " + platform::utf8_from_path(path) : error;
    return false;
}

// The folder names start with `folder` plus a trailing separator: joining an empty path to "out/r"
// gives "out/r/", without which the names would run into "r". The units are those the model holds,
// not a fresh choice. An adhesion file is converted again from `input` itself and takes no
// cancellation check, so a stop request is not noticed inside that conversion.
bool WriteFolders(const Download& model, const fs::path& input, const fs::path& folder,
                  std::string& reason, const std::function<bool()>& cancelled) {
    const std::string source = platform::utf8_from_path(input);
    // folderize puts its prefix in front of every folder name as it is: a folder and a separator.
    const std::string prefix = platform::utf8_from_path(folder / "");
    const std::string units_word(FolderizeUnitsWord(model.family, model.units));
    int status = 0;
    // Stands before the conversion because it is asked afterwards whether log entries were lost;
    // the answer decides whether the reason can send the reader to folderize.log.
    const folderize::LostLogEntries lost;
    if (model.family == GaugeFamily::Adhesion) {
        // It prints the folder it made; the listing of the results says so later.
        std::ostringstream printed;
        status = folderize::ConvertAdhesionDataFile(source, prefix, units_word, printed);
    } else {
        // The document the model was read from, parsed once for every output.
        status = model.document ? folderize::ConvertDownloadDocument(*model.document, source, prefix,
                                                                     units_word, cancelled)
                                : folderize::ConvertDownloadDocument(source, prefix, units_word,
                                                                     cancelled);
    }
    if (status == 0) return true;
    // A stopped conversion also ends with a non-zero status, so the request is checked before a
    // write failure is blamed. A conversion that finished with status 0 counts as written even if
    // the request came in late.
    if (cancelled && cancelled()) {
        reason = "cancelled";
        return false;
    }
    reason = lost.any() ? "the batch folders could not all be written (and folderize.log, where "
                          "the converter says why, could not be written either)"
                        : "the batch folders could not all be written (folderize.log in the "
                          "working folder says why)";
    return false;
}

bool WriteCsv(const Download& model, const fs::path& folder, std::string& reason) {
    const fs::path csv = folder / kCsvFolderName;
    std::error_code error;
    // create_directory returns false without an error when the folder is already there, so an
    // existing csv folder is refused too and new files never mix with older ones.
    if (!fs::create_directory(csv, error) || error) {
        reason = "cannot make " + platform::utf8_from_path(csv) + ": " + error.message();
        return false;
    }
    // WriteCsvFiles chooses the file names and contents; this callback only places each file under
    // the csv folder, and its result tells whether that file was written.
    return WriteCsvFiles(model, [&](const std::string& name, const CsvProducer& produce) {
        return WriteProduced(csv / platform::path_from_utf8(name), produce, reason);
    });
}

bool CopyDocument(const fs::path& input, const fs::path& folder, std::string& reason) {
    const fs::path target = folder / kDocumentName;
    std::error_code error;
    // When `input` already is the target there is nothing to copy. Both checks use the error_code
    // forms, so a check that fails does not throw but falls through to the copy.
    if (fs::exists(target, error) && fs::equivalent(input, target, error)) return true;
    std::string bytes;
    if (!ReadFileBytes(input, bytes, reason)) {
        // Replaces the short reason from ReadFileBytes, which does not name the file.
        reason = "cannot read " + platform::utf8_from_path(input);
        return false;
    }
    return WriteFile(target, bytes, reason);
}

// Reads the top-level "downloaded" text of a download.json and stops there: the key comes before
// the batches, so a document of a million readings is never read whole, let alone held.
class DownloadedKeyReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Stays empty when the key is missing, its value is no text, or the JSON breaks off before it.
    std::optional<std::string> found;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    // For {"a": 1, K: "t"}, with K the wanted key: the brace makes the depth 1, "a" leaves wanted_
    // false, K sets it, and "t" is stored. Returning false is how a handler ends sax_parse, so
    // here it means success.
    bool string(string_t& text) override {
        if (depth_ == 1 && wanted_) {
            found = text;
            return false;
        }
        return Value();
    }
    bool start_object(std::size_t) override { return Open(); }
    bool start_array(std::size_t) override { return Open(); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& name) override {
        // Keys of nested objects are passed over, so one of the same name deeper down is never
        // taken for the top-level one.
        if (depth_ != 1) return true;
        // What follows the document's head is its batches: the key was not there.
        if (name == "batches") return false;
        wanted_ = name == kDownloadedKey;
        return true;
    }
    // Returning false rather than throwing makes a damaged file count as one without a recorded
    // time.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Any other value uses up the key before it, so a later string cannot be mistaken for that
    // key's value.
    bool Value() {
        wanted_ = false;
        return true;
    }
    bool Open() {
        // The key's value is no text: not a time this program wrote.
        if (depth_ == 1 && wanted_) return false;
        ++depth_;
        return true;
    }
    bool Close() {
        --depth_;
        return true;
    }

    // The number of objects and arrays open at this point; 1 means directly inside the outermost
    // one.
    int depth_ = 0;
    bool wanted_ = false;
};

// The time of the download that `input` came from, when it is the document or data file of a
// result folder of ombrix's download, whose download.json records it.
std::optional<int64_t> RecordedDownloadTime(const fs::path& input) {
    const fs::path name = input.filename();
    // A file under another name may merely lie beside a download.json that describes something
    // else, so no time is taken from there.
    if (name != kDocumentName && name != kDataFileName) return std::nullopt;
    std::ifstream in(input.parent_path() / kJsonName, std::ios::binary);
    if (!in) return std::nullopt;
    DownloadedKeyReader reader;
    nlohmann::json::sax_parse(in, &reader);
    if (!reader.found) return std::nullopt;
    return SecondsOfUtcTimeText(*reader.found);
}

}  // namespace

// An empty file is a success with empty `bytes`; when the file cannot be opened, `bytes` keeps
// what it held.
bool ReadFileBytes(const fs::path& path, std::string& bytes, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot be opened";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        reason = "cannot be read";
        return false;
    }
    return true;
}

// Reads only as far as the first telling character: EF BB BF, a newline and then '<' gives true. A
// file that is empty, all white space or cannot be opened gives false and so counts as a data
// file.
bool LooksLikeDocument(const fs::path& input) {
    std::ifstream in(input, std::ios::binary);
    char c = 0;
    static constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    size_t bom = 0;
    while (in.get(c)) {
        const auto byte = static_cast<unsigned char>(c);
        if (bom < 3 && byte == kByteOrderMark[bom]) {
            ++bom;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '<';
    }
    return false;
}

// `units` matters only for an adhesion data file; a document is loaded in the units it was saved
// in, and changing those is ConvertDocument's work.
std::optional<Download> LoadModel(const fs::path& input, bool is_document, UnitSystem units,
                                  const std::vector<OutputFormat>& formats, std::string& reason,
                                  bool with_readings) {
    std::optional<Download> model;
    if (!is_document) {
        model = ModelFromAdhesionFile(input, units, reason);
    } else {
        // Batch folders and the document need only the gauge and its units from the model.
        const bool readings =
            with_readings || std::any_of(formats.begin(), formats.end(), [](OutputFormat f) {
                return f == OutputFormat::Csv || f == OutputFormat::Json ||
                       f == OutputFormat::Report;
            });
        // The batch folders are written from the parsed document itself: it is kept for them
        // rather than parsed again.
        const bool folders = std::find(formats.begin(), formats.end(), OutputFormat::Folders) !=
                             formats.end();
        // With formats Folders and Xml and no verdicts, the readings are left out and the parsed
        // document is kept; with Csv alone it is the other way round.
        model = ModelFromDocument(input, reason,
                                  readings ? ModelDepth::Full : ModelDepth::WithoutReadings,
                                  folders);
    }
    if (model) model->downloaded_at = RecordedDownloadTime(input);
    return model;
}

std::optional<Download> ConvertDocument(const fs::path& input, const Download& original,
                                        UnitSystem units, const fs::path& target,
                                        const std::vector<OutputFormat>& formats,
                                        std::string& reason, bool with_readings) {
    // Whatever is not thickness gets the climate id, adhesion included, but an adhesion model is
    // refused below whatever the library answers.
    const int32_t product_id = original.family == GaugeFamily::Thickness ? kProductIdThickness
                                                                         : kProductIdClimate;
    std::string converted;
    // The library's notes for host developers (the probe ranges of climate gauges) are not for
    // the person reading the results, as in a download.
    const int32_t result =
        ConvertSavedDocument(input, LibraryUnitChoice(original.family, original.units),
                             LibraryUnitChoice(original.family, units), product_id, DiscardedLog(),
                             converted);
    if (original.family == GaugeFamily::Adhesion || result != kResultOk) {
        reason = "its values cannot be converted to " + std::string(UnitSystemName(units)) +
                 " units";
        return std::nullopt;
    }
    // The converted text has to be on disk first, because LoadModel reads it back from `target`.
    // The file stays there if that loading fails.
    if (!WriteFile(target, converted, reason)) return std::nullopt;
    std::optional<Download> model = LoadModel(target, true, units, formats, reason, with_readings);
    if (!model) return std::nullopt;
    model->source = original.source;
    // LoadModel looked for a download.json beside `target`; the recorded time lies beside `input`,
    // so it is looked up again there.
    model->downloaded_at = RecordedDownloadTime(input);
    model->converted_from = original.units;
    return model;
}

std::string ReportOf(const Download& model) {
    // The name and version are joined as adjacent literals, so OMBRIX_VERSION_TEXT must be a
    // string literal.
    return report::ReportHtml(model, report::MakeReportContext(model, "ombrix " OMBRIX_VERSION_TEXT));
}

// Writes in the order given and stops at the first failure, leaving earlier outputs in `folder`
// for the caller to deal with. An empty list succeeds and writes nothing. `input` must be the file
// the model was loaded from: after a conversion, passing the old file would make xml copy the
// unconverted values.
bool WriteFormats(const Download& model, const fs::path& input,
                  const std::vector<OutputFormat>& formats, const fs::path& folder,
                  std::string& reason, const std::function<bool()>& cancelled) {
    for (const OutputFormat format : formats) {
        // Asked before each format; only the batch folders also ask while they are being written.
        // A request that arrives during a last CSV, JSON or report output therefore still ends in
        // success.
        if (cancelled && cancelled()) {
            reason = "cancelled";
            return false;
        }
        bool written = true;
        switch (format) {
            case OutputFormat::Folders:
                written = WriteFolders(model, input, folder, reason, cancelled);
                break;
            case OutputFormat::Csv:
                written = WriteCsv(model, folder, reason);
                break;
            case OutputFormat::Json:
                written = WriteProduced(
                    folder / kJsonName,
                    [&](const PieceSink& sink) { return WriteDownloadJson(model, sink); }, reason);
                break;
            case OutputFormat::Report:
                written = WriteFile(folder / kReportName, ReportOf(model), reason);
                break;
            case OutputFormat::Xml:
                // The family test comes first, so a data file is never copied under the document's
                // name; the reason is then set here because no writer ran to give one.
                written =
                    model.family != GaugeFamily::Adhesion && CopyDocument(input, folder, reason);
                if (model.family == GaugeFamily::Adhesion) {
                    reason =
                        "a tester sends no download document: xml is for thickness and climate "
                        "gauges";
                }
                break;
        }
        if (!written) return false;
    }
    return true;
}

}  // namespace ombrix::cli
