// The converter's one walk over a download document, before anything is written.
//
// It does two things in one pass over every element: it checks that no element gives an
// attribute twice (a document loaded with ombrix::xmldoc::AttributeCheck::ByCaller has not been checked
// for that: such a text is not well-formed XML, and nothing may be made of it), and it gathers
// what the readings files take from each reading of each batch, as texts of the document itself,
// so that the writers never search a reading's children again. A million readings are walked
// once, never copied.
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xmldoc/xmldoc.h"

namespace ombrix::folderize {

// The readings of one batch: for each reading, the raw text of its "index" attribute and of the
// first child element of each name the walk was asked for (null where the reading has none), in
// document order. Texts are as the document holds them, white space not yet removed.
class BatchReadings {
public:
    size_t size() const { return fields_ == 0 ? 0 : texts_.size() / fields_; }
    const char* index(size_t reading) const { return texts_[reading * fields_]; }
    // `element`: the position of its name in the walk's list.
    const char* text(size_t reading, size_t element) const {
        return texts_[reading * fields_ + 1 + element];
    }

private:
    friend class DocumentWalker;
    size_t fields_ = 0;
    std::vector<const char*> texts_;
};

struct WalkedBatch {
    xmldoc::Node batch;
    BatchReadings readings;
};

struct WalkedDocument {
    // An element of the document gives an attribute twice: nothing else is filled in.
    bool repeated_attribute = false;
    xmldoc::Node download;  // the "download" root element; empty when the root is another
    std::vector<WalkedBatch> batches;  // every "./batch" of it, in document order
    // Texts joined from several nodes, which the document does not hold as one (rare).
    std::deque<std::string> joined;
};

// Walks `document`; `reading_elements` are the child elements of a reading whose texts are
// gathered (a reading is "./readings/reading" of a batch).
WalkedDocument WalkDownloadDocument(const xmldoc::Document& document,
                                    std::span<const char* const> reading_elements);

// A text as the element's text() has it: the white space at both ends removed.
std::string_view TrimmedText(const char* raw);

}  // namespace ombrix::folderize
