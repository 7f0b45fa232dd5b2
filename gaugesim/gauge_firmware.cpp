/*
 * Plays the gauge's side of the conversation: it takes one host report at a time and sends the
 * whole response before turning to the next request. Each sending step returns an Outcome, and the
 * first one that is not done stops the response. An ended outcome also stops the main loop, while
 * an abandoned response leaves the gauge ready for another request. The handshake, once agreed,
 * changes only how batch packets are sent: each must then be acknowledged before the next goes
 * out.
 */
#include "gaugesim/gauge_firmware.h"

#include <algorithm>

namespace ombrix::gaugesim {

std::string handshake_document(bool supported) {
    const std::string answer = supported ? "yes" : "no";
    return "<data><" + std::string(kHandshakeItem) + ">" + answer + "</" +
           std::string(kHandshakeItem) + "></data>";
}

std::string progress_document(std::size_t total, std::size_t count) {
    return "<progress total_counts=\"" + std::to_string(total) + "\" count=\"" +
           std::to_string(count) + "\"/>";
}

// Only the last '>' goes, and any text after it stays; a document without one is returned
// unchanged.
std::string malformed_document(std::string_view document) {
    std::string out(document);
    const std::size_t last = out.rfind('>');
    if (last != std::string::npos) out.erase(last, 1);
    return out;
}

GaugeFirmware::GaugeFirmware(const GaugeConfig& config, GaugeEvents& events)
    : config_(config), events_(events) {}

void GaugeFirmware::run(HostLink& link) {
    for (;;) {
        // No deadline is given, so this blocks until a report arrives or the session ends.
        const Received r = link.receive(std::nullopt);
        if (r.status != LinkStatus::ok) return;
        const GaugeMemory::Kind memory = config_.memory.kind;
        Outcome outcome = Outcome::done;
        switch (r.packet.type()) {
            case KR41_DataReq:
                outcome = answer_data_request(link, r.packet);
                break;
            case KR41_BatchDataReq:
                // A request for the kind of memory this gauge lacks is logged as ignored and gets
                // no reply; outcome stays done, so the loop goes on.
                if (memory != GaugeMemory::Kind::document) {
                    ignore(r.packet);
                    break;
                }
                events_.record(EventKind::request, describe(r.packet));
                outcome = send_batch_response(link);
                break;
            case KR41_PxData:
                if (memory != GaugeMemory::Kind::adhesion) {
                    ignore(r.packet);
                    break;
                }
                events_.record(EventKind::request, describe(r.packet));
                outcome = send_adhesion_response(link);
                break;
            default:
                // Acknowledgements that come late, after their response was done or given up,
                // land here too.
                ignore(r.packet);
                break;
        }
        if (outcome == Outcome::ended) return;
    }
}

void GaugeFirmware::ignore(const Packet& report) {
    events_.record(EventKind::report_ignored, describe(report));
}

GaugeFirmware::Outcome GaugeFirmware::answer_data_request(HostLink& link, const Packet& request) {
    // The gauge knows one data item; questions about others go unanswered.
    if (request.payload_text() != kHandshakeItem ||
        config_.handshake == HandshakeAnswer::silent) {
        ignore(request);
        return Outcome::done;
    }
    events_.record(EventKind::request, describe(request));
    const bool yes = config_.handshake == HandshakeAnswer::yes;
    const Outcome outcome = send_text_response(link, handshake_document(yes));
    // Set only after the whole answer has gone out, and never cleared again by a later request.
    if (outcome == Outcome::done) handshake_agreed_ = handshake_agreed_ || yes;
    return outcome;
}

GaugeFirmware::Outcome GaugeFirmware::send_plain(HostLink& link, const Packet& packet) {
    // Any status but ok counts as ended, so this never returns abandoned.
    return link.send(packet) == LinkStatus::ok ? Outcome::done : Outcome::ended;
}

GaugeFirmware::Outcome GaugeFirmware::send_text_response(HostLink& link, std::string_view text) {
    if (send_plain(link, make_packet(KR41_DataRespStart, 0, {})) != Outcome::done) {
        return Outcome::ended;
    }
    // The last chunk may be shorter than kPayloadSize; an empty text sends just the start and end
    // packets.
    for (std::size_t pos = 0; pos < text.size(); pos += kPayloadSize) {
        const Packet chunk = make_text_packet(KR41_DataResp, 0, text.substr(pos, kPayloadSize));
        if (send_plain(link, chunk) != Outcome::done) return Outcome::ended;
    }
    if (send_plain(link, make_packet(KR41_DataRespEnd, 0, {})) != Outcome::done) {
        return Outcome::ended;
    }
    events_.record(EventKind::response_done, "data response");
    return Outcome::done;
}

GaugeFirmware::Outcome GaugeFirmware::send_batch_packet(HostLink& link, const Packet& packet) {
    if (!handshake_agreed_) return send_plain(link, packet);
    // The first send is not a retry: with ack_retries at 8 a packet goes out up to 9 times. The
    // first 8 silences record ack_timeout, the ninth records response_abandoned.
    for (std::uint32_t resent = 0;; ++resent) {
        if (link.send(packet) != LinkStatus::ok) return Outcome::ended;
        // Fixed once per send, outside the inner loop, so that unrelated reports arriving
        // meanwhile cannot prolong the wait.
        const auto deadline = std::chrono::steady_clock::now() + config_.ack_timeout;
        for (;;) {
            const Received r = link.receive(deadline);
            if (r.status == LinkStatus::ended) return Outcome::ended;
            if (r.status == LinkStatus::timed_out) break;
            if (acknowledges(r.packet, packet)) {
                events_.record(EventKind::ack, events_.detailed() ? describe(packet) : "");
                return Outcome::done;
            }
            // An acknowledgement of an earlier send of a packet, or a request while the
            // response runs: the gauge is busy and takes no new request.
            ignore(r.packet);
        }
        if (resent == config_.ack_retries) {
            events_.record(EventKind::response_abandoned, describe(packet));
            return Outcome::abandoned;
        }
        events_.record(EventKind::ack_timeout, describe(packet));
    }
}

GaugeFirmware::Outcome GaugeFirmware::send_batch_response(HostLink& link) {
    // This copy must outlive the loop below, whose chunks are views into it.
    const std::string document = config_.has_fault(FaultKind::malformed)
                                     ? malformed_document(config_.memory.document)
                                     : config_.memory.document;
    // Rounds up: a document of kPayloadSize + 1 bytes makes 2 chunks, an empty one makes 0 and
    // sends only start and end.
    const std::size_t total = (document.size() + kPayloadSize - 1) / kPayloadSize;
    Outcome outcome = send_batch_packet(link, make_packet(KR41_BatchDataRespStart, 0, {}));
    for (std::size_t i = 0; i < total && outcome == Outcome::done; ++i) {
        // Packet numbers are 16 bits wide and wrap in documents of more than 65536 chunks.
        const auto number = static_cast<std::uint16_t>(i & 0xffff);
        const std::string_view text = std::string_view(document).substr(i * kPayloadSize,
                                                                        kPayloadSize);
        outcome = send_batch_packet(link, make_text_packet(KR41_BatchDataResp, number, text));
        const std::size_t count = i + 1;
        // The zero test must come before the remainder, which would otherwise divide by zero. With
        // an interval of 64, reports follow chunks 64, 128 and so on. They go out plain, so no
        // acknowledgement is awaited even after a handshake.
        if (outcome == Outcome::done && config_.progress_interval != 0 &&
            count % config_.progress_interval == 0) {
            outcome = send_plain(
                link, make_text_packet(KR41_Progress, 0, progress_document(total, count)));
        }
    }
    // An abandoned response gets no end packet.
    if (outcome == Outcome::done) {
        outcome = send_batch_packet(link, make_packet(KR41_BatchDataRespEnd, 0, {}));
    }
    if (outcome == Outcome::done) events_.record(EventKind::response_done, "batch response");
    return outcome;
}

GaugeFirmware::Outcome GaugeFirmware::send_adhesion_response(HostLink& link) {
    // Needs the adhesion memory to be present; run() calls this only when the memory's kind is
    // adhesion.
    const AdhesionMemory& memory = *config_.memory.adhesion;
    // The host acknowledges no KR41_PxData packet, handshake or not.
    if (send_plain(link, memory.header_packet()) != Outcome::done) return Outcome::ended;
    // Data packets are numbered from 1 and the bound is inclusive, so a count of 0 sends the
    // header alone.
    for (std::size_t index = 1; index <= memory.data_packet_count(); ++index) {
        if (send_plain(link, memory.data_packet(index)) != Outcome::done) return Outcome::ended;
    }
    events_.record(EventKind::response_done, "adhesion response");
    return Outcome::done;
}

}  // namespace ombrix::gaugesim
