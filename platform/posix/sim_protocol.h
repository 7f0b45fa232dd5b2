// The connection protocol of gaugesim, shared by the simulator and its clients (the library's
// simulator backend, the tests). Header-only, so that both sides use one definition without
// linking each other.
//
// gaugesim listens on a Unix-domain SOCK_SEQPACKET socket. Every message is one record, so that one
// message is one HID report once a gauge is open. A client's first message is one of:
//
//   "LIST"          the server answers with one message listing every attached gauge (format
//                   below) and closes the connection;
//   "OPEN <index>"  the server answers "OK" and from then on the connection is the report channel
//                   of the gauge with that index, until either side closes it or the gauge is
//                   detached; or it answers "ERR <reason>" (no such gauge, not attached) and
//                   closes.
//   "LOCK <index>"  asks for the gauge with that index for one download: the server answers "OK"
//                   once no other connection holds it, and the connection holds it until the
//                   client closes it. The client sends nothing more. A gauge has one holder at a
//                   time, whatever process asks, as an advisory lock on a hidraw node has. A
//                   client that closes while it waits gives up its place. "ERR <reason>" for no
//                   such gauge.
//   "WATCH"         the server answers "OK" and from then on sends one message each time a gauge
//                   is attached ("ATTACHED <index>") or detached ("DETACHED <index>"), in the
//                   order they happen, until either side closes the connection. The client sends
//                   nothing more. A client that wants what is attached already asks LIST after
//                   the "OK": a gauge attached in between is then both listed and told.
//
// A gauge's index is its place among the gauges the simulator was given (0-based, the order of
// its --gauge options) and stays the gauge's while the simulator runs. A gauge is attached from
// the start, or from when its schedule (or the simulator's owner) attaches it, until it is
// detached; only attached gauges are listed and can be opened, so the LIST answer may skip
// indices. A detached gauge ends its report channels as a pulled cable does.
//
// Anything else is answered with "ERR <reason>" and the connection is closed.
//
// The report channel carries reports as a Linux hidraw node of a device without numbered reports
// presents them: the gauge sends input reports of (input report length - 1) bytes, the report
// without its leading report ID byte; the client writes output reports of the full output report
// length, report ID 0 first. With the gauges' 65-byte reports that is 64 bytes in, 65 bytes out.
// When the gauge goes away (a disconnect), the server closes the channel: the client reads end of
// file.
//
// A gauge may be opened by several connections at once, as a hidraw node shared for reading and
// writing can: every open connection receives every input report the gauge sends as long as it
// keeps reading (one that falls behind loses reports, as a hidraw reader does), and the output
// reports of all of them reach the one gauge.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ombrix::gaugesim::protocol {

// The environment variable through which a host finds a running simulator's socket.
inline constexpr const char* kSocketEnvironmentVariable = "OMBRIX_SIMULATOR";

inline constexpr std::string_view kList = "LIST";
inline constexpr std::string_view kOpen = "OPEN ";  // followed by the index in decimal
inline constexpr std::string_view kLock = "LOCK ";  // likewise
inline constexpr std::string_view kWatch = "WATCH";
inline constexpr std::string_view kAttached = "ATTACHED ";  // followed by the index in decimal
inline constexpr std::string_view kDetached = "DETACHED ";  // likewise
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kError = "ERR ";  // followed by the reason

// Longest first message a client may send; longer ones are refused.
inline constexpr std::size_t kMaxRequestLength = 64;
// A USB string descriptor holds at most 126 UTF-16 characters; serial-number texts stay within it.
inline constexpr std::size_t kMaxSerialTextLength = 126;
inline constexpr std::size_t kMinReportLength = 2;
inline constexpr std::size_t kMaxReportLength = 4096;
inline constexpr std::size_t kMaxGauges = 256;
// Large enough for the LIST answer of kMaxGauges gauges.
inline constexpr std::size_t kMaxListLength = 65536;

// One gauge as LIST describes it.
struct GaugeListing {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::uint32_t input_report_length = 0;
    std::uint32_t output_report_length = 0;
    // UTF-8; no line feed, carriage return or NUL. May be empty and may hold blanks anywhere.
    std::string serial_text;
    // The gauge's index (see above): LIST gives them in increasing order.
    std::size_t index = 0;

    friend bool operator==(const GaugeListing&, const GaugeListing&) = default;
};

// The LIST answer: "GAUGES <count>\n", then one line per attached gauge in index order:
//   "<index> 0x<vendor id> 0x<product id> <input length> <output length> <serial text>\n"
// IDs in four lower-case hexadecimal digits, lengths and index in decimal, fields separated by one
// blank. The serial-number text is the rest of the line, exactly as the gauge reports it, so that
// an empty text or one with blanks around it reaches the client unchanged.
inline std::string format_list(const std::vector<GaugeListing>& gauges) {
    std::string out = "GAUGES " + std::to_string(gauges.size()) + "\n";
    for (const GaugeListing& g : gauges) {
        char head[96];
        std::snprintf(head, sizeof head, "%zu 0x%04x 0x%04x %u %u ", g.index,
                      static_cast<unsigned>(g.vendor_id), static_cast<unsigned>(g.product_id),
                      static_cast<unsigned>(g.input_report_length),
                      static_cast<unsigned>(g.output_report_length));
        out += head;
        out += g.serial_text;
        out += '\n';
    }
    return out;
}

namespace detail {

// Reads one field ended by `separator` from `text` at `pos` as an unsigned number in `base`.
template <typename T>
bool take_number(std::string_view text, std::size_t& pos, char separator, int base, T& out) {
    const std::size_t end = text.find(separator, pos);
    if (end == std::string_view::npos || end == pos) return false;
    const char* first = text.data() + pos;
    const char* last = text.data() + end;
    if (base == 16) {
        if (last - first < 3 || first[0] != '0' || first[1] != 'x') return false;
        first += 2;
    }
    const auto [ptr, ec] = std::from_chars(first, last, out, base);
    if (ec != std::errc() || ptr != last) return false;
    pos = end + 1;
    return true;
}

}  // namespace detail

// Parses a LIST answer; no value when it is not one.
inline std::optional<std::vector<GaugeListing>> parse_list(std::string_view message) {
    std::size_t pos = 0;
    if (message.substr(0, 7) != "GAUGES ") return std::nullopt;
    pos = 7;
    std::size_t count = 0;
    if (!detail::take_number(message, pos, '\n', 10, count) || count > kMaxGauges) {
        return std::nullopt;
    }
    std::vector<GaugeListing> gauges;
    for (std::size_t i = 0; i < count; ++i) {
        GaugeListing g;
        if (!detail::take_number(message, pos, ' ', 10, g.index) || g.index >= kMaxGauges ||
            (!gauges.empty() && g.index <= gauges.back().index) ||
            !detail::take_number(message, pos, ' ', 16, g.vendor_id) ||
            !detail::take_number(message, pos, ' ', 16, g.product_id) ||
            !detail::take_number(message, pos, ' ', 10, g.input_report_length) ||
            !detail::take_number(message, pos, ' ', 10, g.output_report_length)) {
            return std::nullopt;
        }
        const std::size_t end = message.find('\n', pos);
        if (end == std::string_view::npos) return std::nullopt;
        g.serial_text = std::string(message.substr(pos, end - pos));
        pos = end + 1;
        gauges.push_back(std::move(g));
    }
    if (pos != message.size()) return std::nullopt;
    return gauges;
}

inline std::string format_open(std::size_t index) {
    return std::string(kOpen) + std::to_string(index);
}

inline std::string format_lock(std::size_t index) {
    return std::string(kLock) + std::to_string(index);
}

// The index of a "<verb><index>" message (kOpen, kLock); no value for any other message.
inline std::optional<std::size_t> parse_indexed(std::string_view message, std::string_view verb) {
    if (message.substr(0, verb.size()) != verb) return std::nullopt;
    message.remove_prefix(verb.size());
    std::size_t index = 0;
    const auto [ptr, ec] = std::from_chars(message.data(), message.data() + message.size(), index);
    if (message.empty() || ec != std::errc() || ptr != message.data() + message.size()) {
        return std::nullopt;
    }
    return index;
}

inline std::string format_attached(std::size_t index) {
    return std::string(kAttached) + std::to_string(index);
}

inline std::string format_detached(std::size_t index) {
    return std::string(kDetached) + std::to_string(index);
}

// The index of an "OPEN <index>" message; no value for any other message.
inline std::optional<std::size_t> parse_open(std::string_view message) {
    return parse_indexed(message, kOpen);
}

// The index of a "LOCK <index>" message; no value for any other message.
inline std::optional<std::size_t> parse_lock(std::string_view message) {
    return parse_indexed(message, kLock);
}

}  // namespace ombrix::gaugesim::protocol
