// Post-processing of thickness gauge batches: readings in the batch's unit (the gauge's mils, or
// the unit a saved document declares) rewritten in the caller's unit, statistics recomputed from
// the rewritten readings. A value text without a number stays as it was sent and is not counted.
#include <cmath>

#include "lib/common/result_codes.h"
#include "lib/common/trace.h"
#include "lib/postprocess/batch_steps.h"
#include "lib/postprocess/reading_rounding.h"
#include "lib/postprocess/replace_node.h"
#include "lib/postprocess/unit_conversion.h"
#include "xmldoc/download_names.h"

namespace ombrix {

namespace {

constexpr const char* kMicronsName = xmldoc::names::kMicrons;
constexpr const char* kMilsName = xmldoc::names::kMils;
constexpr int kStatisticsDecimals = 2;

int32_t TargetUnit(const PostProcessContext& context) {
    return context.alternative_units ? kUnitMicrons : kUnitMils;
}

// `value` is in the batch's units: the gauge's mils, or the unit a saved document declares.
std::string FormatThickness(const PostProcessContext& context, float value) {
    return FormatReading(*context.rounding, context.probe_code, TargetUnit(context),
                         context.source_alternative ? kUnitMicrons : kUnitMils, value);
}

// The sums are kept in single precision (the squares formed in double): the last digits of the
// saved mean and deviation depend on it.
struct ThicknessStatistics {
    int n = 0;
    int not_numbers = 0;  // readings whose value text holds no number, left out
    float sum = 0;
    float sumsq = 0;
    float min = 0;
    float max = 0;

    // `shown` is the rewritten reading, `sent` the gauge's own value: the extremes are those of
    // the values as sent.
    void Add(float shown, float sent) {
        sum = sum + shown;
        sumsq = NarrowToSingle(sumsq + static_cast<double>(shown) * shown);
        if (n == 0) {
            min = sent;
            max = sent;
        } else {
            if (sent < min) min = sent;
            if (sent > max) max = sent;
        }
        ++n;
    }
    float Mean() const { return n == 0 ? 0.0f : sum / n; }
    // The sample standard deviation.
    float StdDev() const {
        if (n < 2) return 0.0f;
        const float q = NarrowToSingle((static_cast<double>(sumsq) -
                                        static_cast<double>(sum) * sum / n) / (n - 1));
        return std::sqrt(std::fabs(q));
    }
};

bool RewriteReadings(const xmldoc::Node& batch, const PostProcessContext& context,
                     ThicknessStatistics& stats) {
    for (const xmldoc::Node& reading : batch.select_nodes(xmldoc::names::kReadingsPath)) {
        const xmldoc::Node value = reading.select_single("./value");
        if (!value) continue;
        const auto text = value.typed_value();
        if (!text) {
            trace("%s: line %d: get_nodeTypedValue FAILED(hr) readings\n", kPostProcessLabel,
                  __LINE__);
            return false;
        }
        if (!IsNumberText(*text)) {
            ++stats.not_numbers;
            continue;
        }
        const float sent = ParseReading(*text);
        const std::string shown = FormatThickness(context, sent);

        // The value element keeps its name and attributes and gets the rewritten text as its
        // only child: the element a clone carrying the new text would be, put in its place,
        // without copying a million elements through a scratch document.
        if (!value.set_text(shown)) {
            trace("%s: line %d: replaceChild FAILED(hr) readings\n", kPostProcessLabel, __LINE__);
            return false;
        }
        stats.Add(ParseReading(shown), sent);
    }
    return true;
}

void RewriteStatistics(const xmldoc::Node& batch, const PostProcessContext& context,
                       const ThicknessStatistics& stats) {
    // Readings there, but none with a number: there is nothing to state, and zeros would state a
    // thickness nobody measured. The gauge's own statistics stay as it sent them.
    const bool nothing_measured = stats.n == 0 && stats.not_numbers > 0;
    if (nothing_measured) {
        if (replaceNode(batch, "unit", context.alternative_units ? kMicronsName : kMilsName) !=
            kResultOk) {
            trace("%s: line %d: replaceNode error (non fatal) units\n", kPostProcessLabel,
                  __LINE__);
        }
        return;
    }
    if (replaceNode(batch, "fmin", FormatThickness(context, stats.min)) != kResultOk) {
        trace("%s: line %d: replaceNode error (non fatal) fmin\n", kPostProcessLabel, __LINE__);
    }
    if (replaceNode(batch, "fmax", FormatThickness(context, stats.max)) != kResultOk) {
        trace("%s: line %d: replaceNode error (non fatal) fmax\n", kPostProcessLabel, __LINE__);
    }
    if (replaceNode(batch, "fmean", FormatFixed(stats.Mean(), kStatisticsDecimals)) !=
        kResultOk) {
        trace("%s: line %d: replaceNode error (non fatal) fmean\n", kPostProcessLabel, __LINE__);
    }
    if (replaceNode(batch, "fstddev", FormatFixed(stats.StdDev(), kStatisticsDecimals)) !=
        kResultOk) {
        trace("%s: line %d: replaceNode error (non fatal) fstddev\n", kPostProcessLabel, __LINE__);
    }
    if (replaceNode(batch, "unit", context.alternative_units ? kMicronsName : kMilsName) !=
        kResultOk) {
        trace("%s: line %d: replaceNode error (non fatal) units\n", kPostProcessLabel, __LINE__);
    }
}

// The "ndft" element holds one more thickness value; a batch may lack it or its value.
void RewriteNdft(const xmldoc::Node& batch, const PostProcessContext& context) {
    const xmldoc::Node ndft = batch.select_single("ndft");
    if (!ndft) return;
    const xmldoc::Node value = ndft.select_single("value");
    if (!value) return;
    const auto text = value.typed_value();
    if (!text || !IsNumberText(*text)) return;
    if (replaceNode(ndft, "./value", FormatThickness(context, ParseReading(*text))) != kResultOk) {
        trace("%s: line %d: replaceNode() error ndft value\n", kPostProcessLabel, __LINE__);
    }
}

}  // namespace

bool ProcessThicknessBatch(const xmldoc::Node& batch, PostProcessContext& context) {
    bool has_name = false;
    if (!ReadProbeType(batch, context) || !ReadBatchName(batch, has_name)) return false;
    // A batch without a name is not a stored batch of readings; only its further value is kept
    // in the caller's units.
    if (has_name) {
        ThicknessStatistics stats;
        if (!RewriteReadings(batch, context, stats)) return false;
        RewriteStatistics(batch, context, stats);
    }
    RewriteNdft(batch, context);
    return true;
}

void RewritePA2Limits(const xmldoc::Node& root, const PostProcessContext& context) {
    const xmldoc::Node pa2 = root.select_single("PA2_data");
    if (!pa2) return;
    struct Limit {
        const char* name;
        const char* path;
        bool traced;  // only a failed upper limit has a trace of its own
    };
    for (const Limit& limit :
         {Limit{"PA2MAX", "./PA2MAX", true}, Limit{"PA2MIN", "./PA2MIN", false}}) {
        const xmldoc::Node element = pa2.select_single(limit.name);
        if (!element) continue;
        const auto text = element.typed_value();
        if (!text || !IsNumberText(*text)) continue;
        const std::string shown = FormatThickness(context, ParseReading(*text));
        if (replaceNode(pa2, limit.path, shown) != kResultOk && limit.traced) {
            trace("%s: line %d: replaceNode() error PA2MAX\n", kPostProcessLabel, __LINE__);
        }
    }
}

}  // namespace ombrix
