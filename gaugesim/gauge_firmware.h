// The gauge's side of the KR41 protocol: it answers the host's requests with data responses, batch
// responses and adhesion responses.
//
// One GaugeFirmware serves one session (one opening of the gauge): it starts knowing nothing of
// the host, and the handshake is agreed only once it has answered "yes" on that session.
#pragma once

#include <string>
#include <string_view>

#include "gaugesim/gauge_config.h"
#include "gaugesim/gauge_events.h"
#include "gaugesim/host_link.h"

namespace ombrix::gaugesim {

// The data item through which the host asks whether the gauge acknowledges batch packets.
inline constexpr std::string_view kHandshakeItem = "krxx_hid_handshake_support";

// The data response document for the handshake item.
std::string handshake_document(bool supported);
// The progress report sent after `count` of `total` batch chunks. It has to fit one packet's 60
// payload bytes, which "progress" with child elements "total_counts" and "count" cannot (65 bytes
// of tags alone), so the two values travel as attributes of the same names.
std::string progress_document(std::size_t total, std::size_t count);
// The document as the malformed fault sends it: without its last '>', which always leaves a
// well-formed document unclosed.
std::string malformed_document(std::string_view document);

class GaugeFirmware {
public:
    GaugeFirmware(const GaugeConfig& config, GaugeEvents& events);

    // Answers the host's requests until the session ends.
    void run(HostLink& link);

private:
    enum class Outcome { done, abandoned, ended };

    Outcome answer_data_request(HostLink& link, const Packet& request);
    Outcome send_text_response(HostLink& link, std::string_view text);
    Outcome send_batch_response(HostLink& link);
    Outcome send_adhesion_response(HostLink& link);
    // A batch packet; once the handshake is agreed, sent until the host acknowledges it.
    Outcome send_batch_packet(HostLink& link, const Packet& packet);
    Outcome send_plain(HostLink& link, const Packet& packet);
    void ignore(const Packet& report);

    const GaugeConfig& config_;
    GaugeEvents& events_;
    bool handshake_agreed_ = false;
};

}  // namespace ombrix::gaugesim
