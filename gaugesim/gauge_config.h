// What one simulated gauge is: its identity, its memory, how it answers, and the faults it injects.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gaugesim/gauge_memory.h"

namespace ombrix::gaugesim {

// The gauge's answer to the host's question "krxx_hid_handshake_support".
enum class HandshakeAnswer { yes, no, silent };

enum class FaultKind {
    drop,            // the Nth packet is not sent
    repeat,          // the Nth packet is sent twice
    swap,            // the Nth packet goes out after the one that follows it
    stall,           // after N packets the gauge sends nothing more
    disconnect,      // after N packets the gauge drops every connection, as a pulled cable
    never_answer,    // the gauge takes every report and sends nothing
    never_accept,    // the gauge reads no report: the host's writes stop completing
    malformed,       // the download document goes out without its final '>'
};

struct FaultKindInfo {
    FaultKind kind;
    const char* name;  // as written in the --gauge option
    bool counted;      // takes ":N", the packet count
};
extern const std::array<FaultKindInfo, 8> kFaultKinds;
const FaultKindInfo& fault_kind_info(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::drop;
    // N, counting from 1 the packets the gauge sends (resent ones included) since it was opened.
    std::uint32_t packet = 0;

    friend bool operator==(const Fault&, const Fault&) = default;
};

// One step of a gauge's plugging schedule: attached or detached this long after the simulator
// started.
struct PlugStep {
    std::chrono::milliseconds at{0};
    bool attach = true;

    friend bool operator==(const PlugStep&, const PlugStep&) = default;
};

struct GaugeConfig {
    static constexpr std::uint32_t kDefaultReportLength = 65;
    static constexpr std::chrono::milliseconds kDefaultAckTimeout{250};
    static constexpr std::uint32_t kDefaultAckRetries = 8;
    static constexpr std::uint32_t kDefaultProgressInterval = 64;

    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string serial_text;
    std::uint32_t input_report_length = kDefaultReportLength;
    std::uint32_t output_report_length = kDefaultReportLength;
    GaugeMemory memory;
    HandshakeAnswer handshake = HandshakeAnswer::no;
    std::vector<Fault> faults;
    // With the handshake agreed, how long the gauge waits for each acknowledgement, and how many
    // times it sends a packet again before it gives the response up.
    std::chrono::milliseconds ack_timeout = kDefaultAckTimeout;
    std::uint32_t ack_retries = kDefaultAckRetries;
    // A progress report after every this many chunks of a batch response; 0 for none.
    std::uint32_t progress_interval = kDefaultProgressInterval;
    // When the gauge is plugged in and pulled out, in time order, attach and detach taking turns.
    // A gauge whose first step attaches it starts detached; any other starts attached.
    std::vector<PlugStep> plug_schedule;

    bool has_fault(FaultKind kind) const;
    bool attached_at_start() const { return plug_schedule.empty() || !plug_schedule.front().attach; }
};

// The vendor ID a gauge has when none is given: the one the library looks for.
std::uint16_t default_vendor_id();

// "vid 0x2a17 pid 0x0002 sn \"812\": PX-A tester, 14 records; handshake no; faults drop:5".
std::string describe(const GaugeConfig& config);

}  // namespace ombrix::gaugesim
