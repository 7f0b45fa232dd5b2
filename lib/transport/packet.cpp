/*
 * Cuts a packet's payload to its text; the returned view points into the packet and must not
 * outlive it.
 */
#include "lib/transport/packet.h"

#include <algorithm>

namespace ombrix {

std::string_view DATPacket::PayloadText() const {
    const size_t limit = std::min<size_t>(Length(), kPayloadSize);
    const char* text = reinterpret_cast<const char*>(Payload());
    size_t n = 0;
    while (n < limit && text[n] != '\0') ++n;
    return {text, n};
}

}  // namespace ombrix
