/*
 * Plays the host at the far end of a gauge's report channel and turns what arrives into values
 * that tests can compare. TestHost keeps one end of a socket pair and hands the other to the
 * device; reports go out with their report ID, come in without it, and are shifted back so that
 * Packet offsets hold both ways. read_batch() and read_adhesion() call read() until the closing
 * packet or the first failure, and return what they have by then. A missing report is recorded as
 * a test failure, except in read_to_end(), which leaves the verdict to its caller.
 */
#include "test_host.h"

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "gaugesim/gauge_option.h"

namespace ombrix::gaugesim::test {

std::string data_path(std::string_view name) {
    return std::string(OMBRIX_TEST_DATA) + "/gaugesim/" + std::string(name);
}

// Goes through the same parser as --gauge. A bad spec marks the test failed, and the configuration
// is still returned.
GaugeConfig gauge(const std::string& spec) {
    GaugeConfig config;
    std::string error;
    EXPECT_TRUE(parse_gauge_option(spec, config, error)) << spec << ": " << error;
    return config;
}

TestHost::TestHost(GaugeDevice& device) {
    int fds[2];
    // Each report is one message, so a single recv() returns one whole report.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    fd_ = UniqueFd(fds[0]);
    // The device owns this end from now on; when it closes it, the host reads the end of the
    // channel.
    device.attach(UniqueFd(fds[1]));
}

void TestHost::write(const Packet& packet, std::size_t length) {
    // A length above the packet size leaves zeros behind it, 35 of them for a length of 100; a
    // smaller one cuts the packet.
    std::vector<std::uint8_t> report(length, 0);
    std::copy_n(packet.bytes.begin(), std::min(length, kPacketSize), report.begin());
    // A failed assertion leaves this function alone; the caller goes on.
    ASSERT_EQ(::send(fd_.get(), report.data(), report.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(report.size()));
}

void TestHost::request(std::uint8_t type, std::string_view payload) {
    write(make_text_packet(type, 0, payload));
}

void TestHost::ack(const Packet& packet) {
    // Type, length and both bytes of the number, without the report ID: the four bytes that
    // acknowledges() compares.
    const std::uint8_t acked[4] = {packet.bytes[1], packet.bytes[2], packet.bytes[3],
                                   packet.bytes[4]};
    write(make_packet(KR41_Ack, 0, acked));
}

std::optional<Packet> TestHost::read(std::size_t report_length) {
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kGenerous.count())) != 1) {
        ADD_FAILURE() << "no report from the gauge within " << kGenerous.count() << " ms";
        return std::nullopt;
    }
    std::uint8_t message[4096];
    const ssize_t n = ::recv(fd_.get(), message, sizeof message, 0);
    if (n <= 0) {
        ADD_FAILURE() << "the channel ended where a report was expected";
        return std::nullopt;
    }
    // For a report length of 65 the message has 64 bytes. A wrong size marks the test failed, but
    // the packet is still returned.
    EXPECT_EQ(static_cast<std::size_t>(n), report_length - 1) << "input report length";
    Packet packet;
    // Copied to byte 1 onwards, as byte 0 is the place of the report ID. The limit keeps a longer
    // report from running past the packet.
    std::copy_n(message, std::min<std::size_t>(static_cast<std::size_t>(n), kPacketSize - 1),
                packet.bytes.begin() + 1);
    return packet;
}

// True when the channel ends properly, false on a timeout or an error. Packets that arrive before
// the end are added to `left` if it is given.
bool TestHost::read_to_end(std::vector<Packet>* left) {
    for (;;) {
        pollfd p{fd_.get(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(kGenerous.count())) != 1) return false;
        std::uint8_t message[4096];
        const ssize_t n = ::recv(fd_.get(), message, sizeof message, 0);
        if (n == 0) return true;
        if (n < 0) return false;
        Packet packet;
        std::copy_n(message, std::min<std::size_t>(static_cast<std::size_t>(n), kPacketSize - 1),
                    packet.bytes.begin() + 1);
        if (left) left->push_back(packet);
    }
}

std::string label(const Packet& p) {
    switch (p.type()) {
        case KR41_BatchDataRespStart:
            return "S";
        case KR41_BatchDataResp:
            return "c" + std::to_string(p.number());
        case KR41_BatchDataRespEnd:
            return "E";
        case KR41_Progress:
            return "P";
        case KR41_DataRespStart:
            return "DS";
        case KR41_DataResp:
            return "D";
        case KR41_DataRespEnd:
            return "DE";
        case KR41_PxData:
            // In this packet type byte 2 is the index within the response and not a payload
            // length; index 0 is the header.
            return p.bytes[2] == 0 ? "H" : "x" + std::to_string(p.bytes[2]);
        default:
            return "?" + std::to_string(p.type());
    }
}

std::vector<std::string> labels(const std::vector<Packet>& packets) {
    std::vector<std::string> out;
    for (const Packet& p : packets) out.push_back(label(p));
    return out;
}

void BatchText::take(const Packet& p) {
    if (p.type() == KR41_BatchDataRespStart) {
        text.clear();
    } else if (p.type() == KR41_BatchDataRespEnd) {
        ended = true;
    } else if (p.type() == KR41_BatchDataResp) {
        // With 3 expected, number 3 is appended and 4 is due next; 2 counts as a repeat and 5 as a
        // gap. A gap does not move `expected`, so later chunks count as gaps too until number 3
        // arrives.
        if (p.number() == expected) {
            ++expected;
            text += p.payload_text();
        } else if (static_cast<int>(p.number()) <= static_cast<int>(expected) - 1) {
            ++repeats;
        } else {
            ++gaps;
        }
    }
}

BatchText read_batch(TestHost& host, bool ack, std::vector<Packet>* all) {
    BatchText batch;
    while (!batch.ended) {
        const std::optional<Packet> p = host.read();
        if (!p) break;
        if (all) all->push_back(*p);
        const std::uint8_t t = p->type();
        // Progress and other reports in between are passed on without an acknowledgement.
        if (ack && (t == KR41_BatchDataRespStart || t == KR41_BatchDataResp ||
                    t == KR41_BatchDataRespEnd)) {
            host.ack(*p);
        }
        batch.take(*p);
    }
    return batch;
}

std::vector<std::uint8_t> read_adhesion(TestHost& host, std::vector<Packet>* all) {
    std::vector<std::uint8_t> bytes;
    std::size_t unit = 0;
    std::size_t last = 0;
    for (;;) {
        const std::optional<Packet> p = host.read();
        if (!p) break;
        if (all) all->push_back(*p);
        EXPECT_EQ(p->type(), KR41_PxData);
        // The header gives the size of a unit in byte 4 and the index of the last packet in byte
        // 5. Six of its bytes, 1 to 6, go into the result ahead of the data.
        if (p->bytes[2] == 0) {
            unit = p->bytes[4];
            last = p->bytes[5];
            bytes.insert(bytes.end(), p->bytes.begin() + 1, p->bytes.begin() + 7);
            continue;
        }
        // In a data packet byte 4 counts units: 7 units of 8 bytes are 56 bytes, while 8 units
        // would be 64 and are held to the 60 that a payload has.
        const std::size_t n = std::min<std::size_t>(p->bytes[4] * unit, kPayloadSize);
        bytes.insert(bytes.end(), p->bytes.begin() + kPayloadOffset,
                     p->bytes.begin() + kPayloadOffset + static_cast<std::ptrdiff_t>(n));
        if (p->bytes[2] == last) break;
    }
    return bytes;
}

}  // namespace ombrix::gaugesim::test
