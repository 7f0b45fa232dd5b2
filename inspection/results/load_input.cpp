#include "inspection/results/load_input.h"

#include <fstream>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "inspection/export/download_time.h"
#include "inspection/export/json_writer.h"
#include "inspection/gauges/gauge_kinds.h"
#include "lib/common/result_codes.h"
#include "lib/postprocess/post_processing.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ombrix::inspection {

namespace fs = std::filesystem;

namespace {

// A document converted into other units is written into the staging folder under this name and
// removed before the results are published, unless the download document itself is asked for.
constexpr const char* kConvertedDocumentName = ".converted-download.xml";

// Reads the top-level "downloaded" text of a download.json and stops there: the key comes before
// the batches, so a document of a million readings is never read whole, let alone held.
class DownloadedKeyReader : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<std::string> found;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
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
        if (depth_ != 1) return true;
        // What follows the document's head is its batches: the key was not there.
        if (name == "batches") return false;
        wanted_ = name == kDownloadedKey;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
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

    int depth_ = 0;
    bool wanted_ = false;
};

// The time of the download that `input` came from, when it is the document or data file of a
// result folder of ombrix's download, whose download.json records it.
std::optional<int64_t> RecordedDownloadTime(const fs::path& input) {
    const fs::path name = input.filename();
    if (name != kDocumentName && name != kDataFileName) return std::nullopt;
    std::ifstream in(input.parent_path() / kJsonName, std::ios::binary);
    if (!in) return std::nullopt;
    DownloadedKeyReader reader;
    nlohmann::json::sax_parse(in, &reader);
    if (!reader.found) return std::nullopt;
    return SecondsOfUtcTimeText(*reader.found);
}

}  // namespace

std::optional<int64_t> DownloadTimeRecordedFor(const fs::path& input) {
    return RecordedDownloadTime(input);
}

Result<Download> LoadModel(const fs::path& input, bool is_document, UnitSystem units,
                           const std::vector<OutputFormat>& formats, bool with_readings) {
    std::string reason;
    std::optional<Download> model;
    if (!is_document) {
        model = ModelFromAdhesionFile(input, units, reason);
    } else {
        // Batch folders and the document need only the gauge and its units from the model.
        const bool readings = with_readings || FormatsShowVerdicts(formats);
        // The batch folders are written from the parsed document itself: it is kept for them
        // rather than parsed again.
        const bool folders = std::find(formats.begin(), formats.end(), OutputFormat::Folders) !=
                             formats.end();
        model = ModelFromDocument(input, reason,
                                  readings ? ModelDepth::Full : ModelDepth::WithoutReadings,
                                  folders);
    }
    if (!model) return Error(ErrorKind::InputFailed, reason);
    model->downloaded_at = RecordedDownloadTime(input);
    return std::move(*model);
}

Result<Download> ConvertDocument(const fs::path& input, const Download& original,
                                 UnitSystem units, const fs::path& target,
                                 const std::vector<OutputFormat>& formats, bool with_readings) {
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
        return Error(ErrorKind::InputFailed, "its values cannot be converted to " +
                                                 std::string(UnitSystemName(units)) + " units");
    }
    std::string error;
    if (!platform::replace_file_contents(target, converted, &error)) {
        // The platform's reason names the file already.
        return Error(ErrorKind::OutputFailed,
                     error.empty() ? "cannot write " + platform::utf8_from_path(target) : error);
    }
    Result<Download> model = LoadModel(target, true, units, formats, with_readings);
    if (!model) return model;
    model->source = original.source;
    model->downloaded_at = RecordedDownloadTime(input);
    model->converted_from = original.units;
    // The verdicts were judged on the values as the document held them, not on values rounded
    // to the new unit's resolution: they come along, batch for batch (a conversion keeps every
    // batch in its place).
    model->rules_applied = original.rules_applied;
    model->verdicts = original.verdicts;
    if (model->batches.size() == original.batches.size()) {
        for (size_t b = 0; b < model->batches.size(); ++b) {
            model->batches[b].verdicts = original.batches[b].verdicts;
        }
    }
    return model;
}

Result<LoadedInput> LoadInput(const fs::path& input, UnitSystem units,
                              const std::vector<OutputFormat>& formats, bool with_readings) {
    const std::string shown = platform::utf8_from_path(input);
    std::error_code error;
    if (!fs::is_regular_file(input, error)) {
        return Error(ErrorKind::InputFailed,
                     "cannot read " + shown + ": " + (error ? error.message() : "not a file"));
    }
    LoadedInput loaded;
    loaded.file = input;
    loaded.is_document = LooksLikeDocument(input);
    Result<Download> model = LoadModel(input, loaded.is_document, units, formats, with_readings);
    if (!model) {
        return Error(ErrorKind::InputFailed, "cannot convert " + shown + ": " + model.error().message);
    }
    loaded.model = std::move(*model);
    return loaded;
}

bool HoldsOnly(const Download& model, UnitSystem units) {
    const std::string_view wanted =
        model.family == GaugeFamily::Climate ? (units == UnitSystem::Metric ? "C" : "F")
                                             : (units == UnitSystem::Metric ? "um" : "mils");
    if (model.batches.empty()) return model.units == units;
    for (const Batch& b : model.batches) {
        for (const Quantity& q : b.quantities) {
            if (q.unit != "%" && q.unit != wanted) return false;
        }
    }
    return true;
}

Status ConvertInputInto(LoadedInput& loaded, UnitSystem units,
                        const std::vector<OutputFormat>& formats, bool with_readings,
                        const fs::path& folder, bool keep_document) {
    // A document of mixed units is converted even when its first batch has the asked units.
    if (!loaded.is_document || HoldsOnly(loaded.model, units)) return {};
    // The readings were wanted for the verdicts, judged by now: the converted document's model
    // takes their place.
    for (Batch& b : loaded.model.batches) b.readings.clear();
    const fs::path target = folder / (keep_document ? kDocumentName : kConvertedDocumentName);
    Result<Download> model =
        ConvertDocument(loaded.file, loaded.model, units, target, formats, with_readings);
    if (!model) {
        Error error = std::move(model).error();
        if (error.kind == ErrorKind::InputFailed) {
            error.message =
                "cannot convert " + platform::utf8_from_path(loaded.file) + ": " + error.message;
        }
        return error;
    }
    loaded.model = std::move(*model);
    loaded.file = target;
    loaded.scratch = !keep_document;
    return {};
}

}  // namespace ombrix::inspection
