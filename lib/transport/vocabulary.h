// The names used in the XML documents the gauges exchange with the library: element and value
// names of data responses, progress reports and download documents.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ombrix {

struct Vocabulary {
    static constexpr size_t kSize = 134;
    static const std::array<std::string_view, kSize> kNames;

    // The words the transport itself looks for.
    static constexpr std::string_view kData = "data";
    static constexpr std::string_view kHandshakeSupport = "krxx_hid_handshake_support";
    static constexpr std::string_view kYes = "yes";
};

}  // namespace ombrix
