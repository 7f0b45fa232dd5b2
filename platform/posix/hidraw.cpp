/*
 * Turns a sysfs directory of hidraw entries into HID devices that can be listed and opened.
 * Opening and describing both start from interface_names, whose order gives an index its meaning,
 * and take vendor, product and serial from identity_of, which parses the uevent text. Opening also
 * parses the report descriptor for the report lengths before it builds the device. The list is
 * read anew on each call, so an index holds only while the set of nodes stays the same.
 */
#include "platform/posix/hidraw.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/posix/hid_simulator.h"
#include "platform/utf8.h"

namespace ombrix::platform::posix {

namespace {

namespace fs = std::filesystem;

// N of "hidrawN", or -1 for any other name.
long hidraw_number(const std::string& name) {
    static constexpr std::string_view kPrefix = "hidraw";
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
    long n = 0;
    for (size_t i = kPrefix.size(); i < name.size(); ++i) {
        // The bound is tested before the multiplication, so n stays at or below 10000009 and
        // cannot overflow even a 32-bit long.
        if (name[i] < '0' || name[i] > '9' || n > 1000000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// No value when the file cannot be opened, an empty string when it opens but holds nothing.
// Content beyond `limit` is cut off without notice.
std::optional<std::string> read_small_file(const fs::path& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(limit, '\0');
    in.read(data.data(), static_cast<std::streamsize>(limit));
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

}  // namespace

HidrawBackend::HidrawBackend(std::string sysfs_class_root, std::string dev_root)
    : sysfs_root_(std::move(sysfs_class_root)), dev_root_(std::move(dev_root)) {}

std::vector<std::string> HidrawBackend::interface_names() const {
    // Directory order is unspecified, and sorting by name would put hidraw10 before hidraw9; the
    // numeric key gives 9, then 10.
    std::map<long, std::string> found;
    std::error_code ec;
    // The error_code overloads keep a missing root or a failing step from throwing: the loop ends,
    // and what was found so far is the result.
    for (fs::directory_iterator it(sysfs_root_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const long n = hidraw_number(name);
        if (n >= 0) found.emplace(n, name);
    }
    std::vector<std::string> names;
    for (auto& [n, name] : found) names.push_back(name);
    return names;
}

int HidrawBackend::count_interfaces() { return static_cast<int>(interface_names().size()); }

FdDeviceIdentity HidrawBackend::identity_of(const std::string& name) const {
    FdDeviceIdentity identity;
    identity.location = dev_root_ + "/" + name;
    const fs::path device_dir = fs::path(sysfs_root_) / name / "device";
    std::optional<std::string> serial;
    const auto uevent = read_small_file(device_dir / "uevent", 16384);
    // A uevent that is unreadable or has no valid HID_ID clears has_attributes, yet a serial found
    // in it is still kept.
    if (!uevent ||
        !parse_hid_uevent(*uevent, identity.vendor_id, identity.product_id, serial)) {
        identity.has_attributes = false;
    }
    if (serial) identity.serial = utf16_from_utf8(*serial);
    return identity;
}

std::unique_ptr<HidDevice> HidrawBackend::open_interface(int index) {
    OpenFailure failure;
    std::string reason;
    return try_open_interface(index, failure, reason);
}

std::unique_ptr<HidDevice> HidrawBackend::try_open_interface(int index, OpenFailure& failure,
                                                             std::string& reason) {
    // Set in advance for the out-of-range return below. The index is a position in the sorted
    // list, not N: with hidraw0 and hidraw3 present, index 1 opens hidraw3.
    failure = OpenFailure::Other;
    reason = "no such device";
    const std::vector<std::string> names = interface_names();
    if (index < 0 || static_cast<size_t>(index) >= names.size()) return nullptr;
    const std::string& name = names[static_cast<size_t>(index)];

    FdDeviceIdentity identity = identity_of(name);
    const int fd = open(identity.location.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Copied at once, since later calls may change errno.
        const int error = errno;
        failure = open_failure_of(error);
        reason = system_words(error);
        return nullptr;
    }
    failure = OpenFailure::None;
    reason.clear();

    const fs::path device_dir = fs::path(sysfs_root_) / name / "device";
    // These defaults stand when the descriptor cannot be read, and for either direction in which
    // it declares no report.
    identity.caps = HidCapabilities{kReportSize, kReportSize};
    if (const auto descriptor = read_small_file(device_dir / "report_descriptor", 4096)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(descriptor->data());
        const ReportLayout layout = parse_report_descriptor({bytes, descriptor->size()});
        if (layout.caps.input_report_length) identity.caps.input_report_length = layout.caps.input_report_length;
        if (layout.caps.output_report_length) identity.caps.output_report_length = layout.caps.output_report_length;
        identity.numbered_reports = layout.numbered;
    }
    return std::make_unique<FdHidDevice>(fd, std::move(identity));
}

bool HidrawBackend::describe_interfaces(std::optional<uint16_t> vendor_probed,
                                        std::vector<InterfaceDescription>& out,
                                        std::string& error) {
    (void)error;
    out.clear();
    const std::vector<std::string> names = interface_names();
    for (size_t i = 0; i < names.size(); ++i) {
        const FdDeviceIdentity identity = identity_of(names[i]);
        InterfaceDescription d;
        d.index = static_cast<int>(i);
        d.identified = identity.has_attributes;
        d.vendor_id = identity.vendor_id;
        d.product_id = identity.product_id;
        d.serial = identity.serial;
        d.location = identity.location;
        // Without a vendor every node is tried; with one, a node of unknown identity is passed
        // over. A node not tried keeps the default failure and reason, so those alone don't show
        // that it can be opened.
        if (!vendor_probed || (d.identified && d.vendor_id == *vendor_probed)) {
            const int fd =
                open(identity.location.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd >= 0) {
                close(fd);
            } else {
                const int e = errno;
                d.failure = open_failure_of(e);
                d.reason = system_words(e);
            }
        }
        out.push_back(std::move(d));
    }
    return true;
}

OpenFailure open_failure_of(int error_number) {
    switch (error_number) {
        case EACCES:
        case EPERM: return OpenFailure::PermissionDenied;
        case EBUSY: return OpenFailure::InUse;
        default: return OpenFailure::Other;
    }
}

std::string system_words(int error_number) {
    std::string words = strerror(error_number);
    // "Permission denied" reads inside a sentence as "permission denied".
    if (words.size() > 1 && words[0] >= 'A' && words[0] <= 'Z' && words[1] >= 'a' &&
        words[1] <= 'z') {
        // Only a capital followed by a small letter gets here, so a message that starts with an
        // abbreviation keeps its spelling.
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    }
    return words;
}

// Outputs whose line is absent or malformed are left untouched, so callers initialise them. If a
// line is repeated, the last valid one wins.
bool parse_hid_uevent(const std::string& text, uint16_t& vendor_id, uint16_t& product_id,
                      std::optional<std::string>& serial) {
    bool have_id = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("HID_ID=", 0) == 0) {
            unsigned bus = 0;
            unsigned long vendor = 0, product = 0;
            char tail = 0;
            // The extra %c catches trailing text: it would raise the result to 4 and reject the
            // line. "0003:00001234:0000ABCD" gives 3, with vendor 0x1234 and product 0xABCD.
            if (std::sscanf(line.c_str() + 7, "%x:%lx:%lx%c", &bus, &vendor, &product, &tail) == 3 &&
                vendor <= 0xFFFFFFFFul && product <= 0xFFFFFFFFul) {
                // The kernel prints 32-bit fields; USB IDs are their low 16 bits.
                vendor_id = static_cast<uint16_t>(vendor);
                product_id = static_cast<uint16_t>(product);
                have_id = true;
            }
        } else if (line.rfind("HID_UNIQ=", 0) == 0) {
            // An empty value still sets `serial`, to an empty string, which differs from the line
            // being absent.
            serial = line.substr(9);
        }
    }
    return have_id;
}

// Walks the descriptor item by item, adding up bits per report ID. An item cut short by the end of
// the data stops the walk, and the totals reached so far are used.
ReportLayout parse_report_descriptor(std::span<const uint8_t> d) {
    struct Globals {
        uint32_t report_size = 0;
        uint32_t report_count = 0;
        uint32_t report_id = 0;
    };
    // Global items stay in force until changed, so one size or count can serve several main items;
    // push and pop save and restore the whole set.
    Globals g;
    std::vector<Globals> stack;
    std::map<uint32_t, uint64_t> input_bits, output_bits;
    bool numbered = false;

    size_t i = 0;
    while (i < d.size()) {
        const uint8_t prefix = d[i++];
        if (prefix == 0xFE) {  // long item: size, tag, data
            if (i + 2 > d.size()) break;
            // i stands on the size byte: a size of 3 advances by 5, past size, tag and three data
            // bytes.
            i += 2 + d[i];
            continue;
        }
        // Size code 3 means four bytes. Prefix 0x75 splits into size 1, type 1, tag 7, so 0x75
        // 0x08 sets report_size to 8.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + size > d.size()) break;
        uint32_t value = 0;
        // Data is little-endian: bytes 0x00 0x01 make 256.
        for (size_t k = 0; k < size; ++k) value |= static_cast<uint32_t>(d[i + k]) << (8 * k);
        i += size;
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (type == 1) {  // global
            switch (tag) {
                case 7: g.report_size = value; break;
                case 8: g.report_id = value; numbered = true; break;
                case 9: g.report_count = value; break;
                case 10: stack.push_back(g); break;
                case 11:
                    // A pop without a matching push is ignored and leaves the current values.
                    if (!stack.empty()) {
                        g = stack.back();
                        stack.pop_back();
                    }
                    break;
                default: break;
            }
        } else if (type == 0) {  // main
            // Widened before multiplying, because two 32-bit factors can exceed 32 bits. Several
            // items of one report add up under its ID, or under 0 when none was given.
            const uint64_t bits = static_cast<uint64_t>(g.report_size) * g.report_count;
            if (tag == 8) input_bits[g.report_id] += bits;
            if (tag == 9) output_bits[g.report_id] += bits;
        }
    }
    const auto longest = [](const std::map<uint32_t, uint64_t>& m) -> uint16_t {
        uint64_t best = 0;
        for (const auto& [id, bits] : m) best = std::max(best, bits);
        if (best == 0) return 0;
        // Rounds up to whole bytes and adds the ID byte, which is counted for unnumbered reports
        // too: 512 bits give 65, 12 bits give 3.
        const uint64_t bytes = (best + 7) / 8 + 1;
        return static_cast<uint16_t>(std::min<uint64_t>(bytes, 0xFFFF));
    };
    ReportLayout layout;
    layout.caps.input_report_length = longest(input_bits);
    layout.caps.output_report_length = longest(output_bits);
    layout.numbered = numbered;
    return layout;
}

HidBackend& system_hid_backend() {
    // Built on first use and shared by all callers, who must not delete it.
    static HidrawBackend backend;
    return backend;
}

}  // namespace ombrix::platform::posix

namespace ombrix::platform {
HidBackend& system_hid_backend() {
    // Asked on every call, so a change of the environment takes effect at the next one.
    if (HidBackend* simulator = posix::simulator_backend_from_environment()) return *simulator;
    // The qualifier matters: the bare name would call this same function without end.
    return posix::system_hid_backend();
}
}  // namespace ombrix::platform
