// The floor of a conversion: what pugixml alone needs to parse a download document and look at
// every reading's index, date and value. Shared by the benchmark and the floor program, whose
// peak memory is pugixml's own.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <cstring>

namespace pugixml_floor {

// The number of bytes of every index, date and value text, so that nothing can be skipped; -1
// when the file cannot be parsed.
inline long long ParseAndWalk(const char* path) {
    pugi::xml_document document;
    if (!document.load_file(path, pugi::parse_default | pugi::parse_fragment)) return -1;
    long long bytes = 0;
    for (pugi::xml_node batch : document.child("download").children("batch")) {
        for (pugi::xml_node reading : batch.child("readings").children("reading")) {
            bytes += static_cast<long long>(std::strlen(reading.first_attribute().value()));
            bytes += static_cast<long long>(std::strlen(reading.child_value("date_time")));
            bytes += static_cast<long long>(std::strlen(reading.child_value("value")));
        }
    }
    return bytes;
}

}  // namespace pugixml_floor
