/*
 * Goes through the top-level nodes once and hands the first "download" element to DocumentWalker,
 * which gathers texts batch by batch. An element that is entered has its own attributes tested
 * before its children are visited; a node that is not entered is tested with its whole subtree.
 * The first repeated attribute ends the walk, as false is passed up to WalkDownloadDocument.
 */
#include "folderize/document_walk.h"

#include <cstring>

#include "xmldoc/download_names.h"

namespace ombrix::folderize {

namespace names = xmldoc::names;

namespace {

// The steps of names::kReadingsPath ("./readings/reading"), which the walk follows by hand.
constexpr const char* kReadings = "readings";
constexpr const char* kReading = "reading";

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Fills a WalkedDocument; each step returns false once a repeated attribute has been met.
class DocumentWalker {
public:
    DocumentWalker(WalkedDocument& walked, std::span<const char* const> reading_elements)
        : walked_(walked), reading_elements_(reading_elements) {}

    // Elements the writers do not read are checked as a whole.
    static bool Clean(const xmldoc::Node& node) { return !node.subtree_has_repeated_attribute(); }

    bool Download(const xmldoc::Node& download) {
        if (download.has_repeated_attribute()) return false;
        for (xmldoc::Node child = download.first_child(); child; child = child.next_sibling()) {
            if (child.is_element_named(names::kBatch)) {
                if (!Batch(child)) return false;
            } else if (!Clean(child)) {
                return false;
            }
        }
        return true;
    }

private:
    bool Batch(const xmldoc::Node& batch) {
        if (batch.has_repeated_attribute()) return false;
        // The reference stays good for the whole call, since no other batch is appended before it
        // returns.
        WalkedBatch& walked = walked_.batches.emplace_back();
        walked.batch = batch;
        // One slot for the index, then one per element name. The six climate names make 7 slots a
        // reading, so text 1 of reading 2 is at 2 * 7 + 1 + 1 = 16.
        walked.readings.fields_ = 1 + reading_elements_.size();
        for (xmldoc::Node child = batch.first_child(); child; child = child.next_sibling()) {
            if (!child.is_element_named(kReadings)) {
                if (!Clean(child)) return false;
                continue;
            }
            if (child.has_repeated_attribute() ||
                !child.read_children_checked(kReading, names::kIndexAttribute, reading_elements_,
                                             walked.readings.texts_, walked_.joined)) {
                return false;
            }
        }
        return true;
    }

    WalkedDocument& walked_;
    std::span<const char* const> reading_elements_;
};

WalkedDocument WalkDownloadDocument(const xmldoc::Document& document,
                                    std::span<const char* const> reading_elements) {
    WalkedDocument walked;
    DocumentWalker walker(walked, reading_elements);
    bool clean = true;
    for (xmldoc::Node top = document.root().first_child(); top && clean; top = top.next_sibling()) {
        if (top.is_element_named(names::kDownload) && !walked.download) {
            walked.download = top;
            clean = walker.Download(top);
        } else {
            clean = DocumentWalker::Clean(top);
        }
    }
    if (!clean) {
        // Drops the batches gathered before the repeat was met, together with the joined texts, so
        // that no caller sees part of a document.
        walked = WalkedDocument();
        walked.repeated_attribute = true;
    }
    return walked;
}

std::string_view TrimmedText(const char* raw) {
    if (!raw) return {};
    while (is_xml_space(*raw)) ++raw;
    // The loop above stops at the terminating null at the latest, so a text of white space alone
    // has size 0 here.
    size_t size = std::strlen(raw);
    while (size > 0 && is_xml_space(raw[size - 1])) --size;
    return std::string_view(raw, size);
}

}  // namespace ombrix::folderize
