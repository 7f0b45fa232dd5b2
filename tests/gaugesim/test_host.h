// The host's side of a simulated gauge, for tests: a socketpair whose other end a GaugeDevice
// serves, read and written as the library reads and writes a hidraw node.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gaugesim/gauge_config.h"
#include "gaugesim/gauge_device.h"
#include "gaugesim/kr41_packet.h"
#include "gaugesim/unique_fd.h"

namespace ombrix::gaugesim::test {

// Bound for every wait on the gauge: far beyond any correct answer, so that only a fault hits it.
inline constexpr std::chrono::milliseconds kGenerous{20000};

std::string data_path(std::string_view name);
// A gauge from a --gauge option, failing the test when the option is refused.
GaugeConfig gauge(const std::string& spec);

class TestHost {
public:
    // Opens `device` on a new channel.
    explicit TestHost(GaugeDevice& device);

    int fd() const { return fd_.get(); }
    void close() { fd_.reset(); }

    // One output report of `length` bytes: the packet, its report ID byte included.
    void write(const Packet& packet, std::size_t length = 65);
    void request(std::uint8_t type, std::string_view payload = {});
    void ack(const Packet& packet);

    // The next input report, with its report ID put back in front; no value (and a test failure)
    // when none comes within kGenerous or the channel ends. Every report must be `report_length`
    // - 1 bytes long.
    std::optional<Packet> read(std::size_t report_length = 65);
    // True when the channel ends (end of file) before any further report; `left` gets what came.
    bool read_to_end(std::vector<Packet>* left = nullptr);

private:
    UniqueFd fd_;
};

// Short names for transcripts: "S" batch start, "c<n>" batch chunk n, "E" batch end, "P" progress,
// "DS"/"D"/"DE" data response, "H" adhesion header, "x<i>" adhesion data packet i.
std::string label(const Packet& packet);
std::vector<std::string> labels(const std::vector<Packet>& packets);

// The batch text as the library puts it together: only the expected packet number adds text; a
// start packet empties the text and keeps the expected number.
struct BatchText {
    std::string text;
    std::uint16_t expected = 0;
    bool ended = false;
    int gaps = 0;
    int repeats = 0;

    void take(const Packet& packet);
};

// Reads a whole batch response (up to its end packet), acknowledging batch packets when `ack`.
// `all` gets every packet read on the way.
BatchText read_batch(TestHost& host, bool ack, std::vector<Packet>* all = nullptr);

// The adhesion bytes as the library puts them together: bytes 1..6 of the header, then byte 4 x
// unit size payload bytes of each data packet, up to the packet with the last index.
std::vector<std::uint8_t> read_adhesion(TestHost& host, std::vector<Packet>* all = nullptr);

}  // namespace ombrix::gaugesim::test
