// The names the transport looks for in the XML documents the gauges send.
#pragma once

#include <string_view>

namespace ombrix {

struct Vocabulary {
    // The words the transport itself looks for.
    static constexpr std::string_view kData = "data";
    static constexpr std::string_view kHandshakeSupport = "krxx_hid_handshake_support";
    static constexpr std::string_view kYes = "yes";
};

}  // namespace ombrix
