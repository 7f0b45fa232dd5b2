// download_floor SOCKET INDEX FILE: the least a host can do to download a simulated gauge, as the
// floor that `ombrix download` is measured against. One thread opens gauge INDEX of the simulator
// listening at SOCKET, asks once for the stored batches, reads every report with blocking reads,
// appends the chunks' text, and writes the document to FILE when the end packet comes. No
// handshake question, no acknowledgements, no second thread, no post-processing.
//
// Exit status: 0 the document was written, 1 anything else (the reason on standard error).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/posix/sim_protocol.h"

namespace {

// Report types as the gauge speaks them; the library's own table is not used on purpose, so that
// the floor depends on nothing of what it is measured against.
constexpr uint8_t kBatchDataReq = 0x02;
constexpr uint8_t kBatchDataResp = 0x04;
constexpr uint8_t kBatchDataRespEnd = 0x05;
constexpr size_t kOutputReportLength = 65;
// An input report arrives without its report ID: type at 0, length at 1, payload from 4.
constexpr size_t kInputReportLength = 64;
constexpr size_t kPayloadAt = 4;
constexpr size_t kPayloadBytes = 60;

int Fail(const char* what) {
    std::fprintf(stderr, "download_floor: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Fail("usage: download_floor SOCKET INDEX FILE");
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || std::strlen(argv[1]) >= sizeof address.sun_path) return Fail("no socket");
    std::strcpy(address.sun_path, argv[1]);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return Fail("the simulator cannot be reached");
    }
    const std::string open = ombrix::gaugesim::protocol::format_open(std::stoul(argv[2]));
    char answer[64];
    if (send(fd, open.data(), open.size(), 0) != static_cast<ssize_t>(open.size()) ||
        recv(fd, answer, sizeof answer, 0) != static_cast<ssize_t>(ombrix::gaugesim::protocol::kOk.size())) {
        return Fail("the gauge cannot be opened");
    }
    uint8_t request[kOutputReportLength] = {0, kBatchDataReq};
    if (send(fd, request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
        return Fail("the request was not sent");
    }
    std::string text;
    uint8_t report[kInputReportLength];
    for (;;) {
        const ssize_t n = recv(fd, report, sizeof report, 0);
        if (n != static_cast<ssize_t>(sizeof report)) return Fail("the gauge went away");
        if (report[0] == kBatchDataResp) {
            const size_t length = report[1] < kPayloadBytes ? report[1] : kPayloadBytes;
            text.append(reinterpret_cast<const char*>(report + kPayloadAt),
                        strnlen(reinterpret_cast<const char*>(report + kPayloadAt), length));
        } else if (report[0] == kBatchDataRespEnd) {
            break;
        }
    }
    close(fd);
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        return Fail("the document could not be written");
    }
    return 0;
}
