// Fuzz target: PostProcessDownload on arbitrary download texts, for both processing families,
// saving into a private temporary folder.
//
// Input: one set-up byte, then the document text as the gauge would have sent it:
//   bit 0      the family: clear for thickness gauges (17), set for climate gauges (21)
//   bit 1      the units choice: set for 1 (microns, degrees Fahrenheit), clear for 0
//   bits 2-3   both set: a product ID that is not post-processed (nothing may happen)
//
// Checked: the result is one the function documents; a text that is not well-formed gives -100, a
// document without a "download" root element -103, and neither writes a file; every failure
// ends the session (the save into a folder of our own cannot fail); a processed document
// is saved, and the saved file is a well-formed "download" document with the same nodes as the
// text: the same elements with the same attributes in the same places, and the same texts, except
// inside the elements whose values post-processing rewrites (each of which then holds a text of
// fewer than 100 characters).
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "lib/common/result_codes.h"
#include "lib/postprocess/post_processing.h"
#include "xmldoc/xmldoc.h"

namespace {

namespace fs = std::filesystem;

// The elements whose values post-processing rewrites, wherever they stand.
const std::set<std::string> kRewritten{
    "value", "fmin",      "fmax",  "fmean",   "fstddev",           "unit",  "PA2MAX", "PA2MIN",
    "t_air", "t_surface", "t_dew", "delta_t", "relative_humidity", "t_unit"};
constexpr size_t kMaxRewrittenText = 99;

std::string Path(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& n : names) path += "/" + n;
    return path;
}

// A child of an element as the saved file must keep it. Texts that stood next to each other (with
// something the parser skips between them, a processing instruction say) are written out as one
// text, and so are compared joined.
struct Child {
    std::string name;
    ombrix::xmldoc::Node node;  // elements and CDATA sections
    std::string text;   // joined neighbouring texts
};

std::vector<Child> Children(const ombrix::xmldoc::Node& parent) {
    std::vector<Child> children;
    for (ombrix::xmldoc::Node n = parent.first_child(); n; n = n.next_sibling()) {
        const std::string name = n.name();
        if (name != "#text") {
            children.push_back({name, n, {}});
        } else if (!children.empty() && children.back().name == "#text") {
            children.back().text += n.value().value_or("");
        } else {
            children.push_back({name, {}, n.value().value_or("")});
        }
    }
    return children;
}

// Walks both trees side by side (without recursion: a document may be nested deeply).
void CheckSameNodes(const ombrix::xmldoc::Node& sent, const ombrix::xmldoc::Node& saved, const std::string& what) {
    struct Step {
        ombrix::xmldoc::Node a, b;
        std::vector<std::string> path;
    };
    std::vector<Step> pending{{sent, saved, {"download"}}};
    while (!pending.empty()) {
        Step step = std::move(pending.back());
        pending.pop_back();
        const std::string where = what + " at " + Path(step.path);
        FUZZ_CHECK(step.a.name() == step.b.name(),
                   where + ": " + step.a.name() + " became " + step.b.name());
        if (!step.a.is_element()) {
            FUZZ_CHECK(step.a.value() == step.b.value(), where + ": text changed");
            continue;
        }
        const auto attributes_a = step.a.attributes();
        const auto attributes_b = step.b.attributes();
        FUZZ_CHECK(attributes_a.size() == attributes_b.size(), where + ": attributes changed");
        for (size_t i = 0; i < attributes_a.size(); ++i) {
            FUZZ_CHECK(attributes_a[i].name == attributes_b[i].name &&
                           attributes_a[i].value == attributes_b[i].value,
                       where + ": attribute " + attributes_a[i].name + " changed");
        }
        const std::vector<Child> a = Children(step.a);
        const std::vector<Child> b = Children(step.b);
        // A rewritten element holds one text (or none); one that was left alone is compared as
        // every other element is.
        const bool only_text = b.empty() || (b.size() == 1 && b[0].name == "#text");
        if (kRewritten.count(step.a.name()) != 0 && only_text) {
            const std::string now = b.empty() ? std::string() : b[0].text;
            const bool unchanged =
                a.size() == b.size() && (a.empty() || (a[0].name == "#text" && a[0].text == now));
            FUZZ_CHECK(unchanged || now.size() <= kMaxRewrittenText,
                       where + ": rewritten text too long");
            continue;
        }
        FUZZ_CHECK(a.size() == b.size(),
                   where + (a.size() > b.size() ? ": children lost" : ": children added"));
        for (size_t i = 0; i < a.size(); ++i) {
            FUZZ_CHECK(a[i].name == b[i].name, where + ": " + a[i].name + " became " + b[i].name);
            if (a[i].node) {
                std::vector<std::string> path = step.path;
                path.push_back(a[i].name);
                pending.push_back({a[i].node, b[i].node, std::move(path)});
            } else {
                FUZZ_CHECK(a[i].text == b[i].text, where + ": text changed");
            }
        }
    }
}

const ombrix_fuzz::PrivateFolder& Folder() {
    static const ombrix_fuzz::PrivateFolder folder("ombrix-fuzz-post-processing");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ombrix_fuzz::InputReader input(data, size);
    const uint8_t setup = input.byte();
    const int32_t product = (setup & 0x0C) == 0x0C ? 5
                            : (setup & 1) != 0     ? ombrix::kProductIdClimate
                                                   : ombrix::kProductIdThickness;
    const int32_t units = (setup & 2) != 0 ? 1 : 0;
    const std::string_view text = input.text();

    const fs::path saved = Folder().path() / "download.xml";
    Folder().Empty();
    bool ends_session = true;
    const int32_t result =
        ombrix::PostProcessDownload(text, saved, units, product, ombrix::DiscardedLog(),
                                    &ends_session);
    const bool written = fs::exists(saved);
    const std::string what =
        "product " + std::to_string(product) + ", result " + std::to_string(result);

    if (product != ombrix::kProductIdThickness && product != ombrix::kProductIdClimate) {
        FUZZ_CHECK(result == 0 && !written && !ends_session,
                   what + ": a product that is not post-processed");
        return 0;
    }
    FUZZ_CHECK(result == 0 || result == ombrix::kResultDocumentFailed ||
                   result == ombrix::kResultPostProcessingFailed,
               what);
    FUZZ_CHECK(written == (result == 0), what + (written ? ": file written" : ": no file"));
    // The save into a folder of our own cannot fail: every failure here ends the session.
    FUZZ_CHECK(ends_session == (result != 0),
               what + ": ends_session " + std::to_string(ends_session));

    ombrix::xmldoc::Document original;
    if (!original.load_narrow_text(text)) {
        FUZZ_CHECK(result == ombrix::kResultDocumentFailed,
                   what + ": text that is not well-formed");
        return 0;
    }
    const ombrix::xmldoc::Node download = original.root().select_single("download");
    if (!download) {
        FUZZ_CHECK(result == ombrix::kResultPostProcessingFailed,
                   what + ": no download root element");
        return 0;
    }
    FUZZ_CHECK(result != ombrix::kResultDocumentFailed, what + ": a well-formed document refused");
    if (result != 0) return 0;

    ombrix::xmldoc::Document processed;
    const ombrix::xmldoc::LoadResult loaded = processed.load_file(saved);
    FUZZ_CHECK(loaded.ok, what + ": the saved file does not load: " + loaded.error);
    const ombrix::xmldoc::Node saved_download = processed.root().select_single("download");
    FUZZ_CHECK(static_cast<bool>(saved_download),
               what + ": the saved file lost its download element");
    CheckSameNodes(download, saved_download, what);
    return 0;
}
