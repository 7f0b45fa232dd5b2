/*
 * Builds one gauge's configuration from a comma-separated text in two stages. The first reads the
 * pairs from left to right, checks each value and stores it. The second, once the whole text has
 * been read, loads the memory file, lets it supply a missing product ID or serial text, and checks
 * that product and memory fit together. So the order of the keys matters only for attach and
 * detach, which must follow time, and for the faults, which are kept as given. Everything is
 * gathered in a local configuration, and the caller's changes only on success.
 */
#include "gaugesim/gauge_option.h"

#include <charconv>
#include <set>

#include "platform/posix/sim_protocol.h"

namespace ombrix::gaugesim {

// The defaults and limits in this text are written out by hand, not taken from the constants the
// parser uses, so a change to either has to be made here as well. The extern declaration in the
// header gives this constant external linkage; without it a namespace-scope const would be private
// to this file.
const char* const kGaugeOptionHelp =
    "  pid=N             USB product ID (decimal or 0x hex): 1 PX-M, 2 PX-A, 3 VX tester,\n"
    "                    17 thickness gauge, 21 climate gauge, or any other. Taken from the\n"
    "                    model line of an adhesion data file when not given.\n"
    "  vid=N             USB vendor ID (default: the gauges' own)\n"
    "  sn=TEXT           serial-number text, up to 126 characters, may be empty. Taken from\n"
    "                    the first line of an adhesion data file when not given.\n"
    "  memory=FILE       a download document (XML, sent as it is) for products 17 and 21, or\n"
    "                    an adhesion data file (serial line, model line, one 0x.. line per\n"
    "                    byte) for testers. Without it the gauge holds nothing: an\n"
    "                    empty document, or a header and one data packet of no records.\n"
    "  handshake=ANSWER  answer to \"krxx_hid_handshake_support\": yes, no (default) or\n"
    "                    silent (no answer). After a yes the gauge waits for an\n"
    "                    acknowledgement of each batch packet and sends it again when none\n"
    "                    comes in time.\n"
    "  ack-timeout=MS    how long to wait for each acknowledgement (default 250)\n"
    "  retries=N         sends of a packet again before giving the response up (default 8)\n"
    "  progress=N        a progress report after every N batch chunks (default 64; 0: none)\n"
    "  in=N, out=N       input and output report lengths (default 65)\n"
    "  fault=KIND        inject a fault; may be given several times. KIND is one of:\n"
    "                      drop:N        the Nth packet sent is lost\n"
    "                      repeat:N      the Nth packet is sent twice\n"
    "                      swap:N        the Nth packet goes out after the one after it\n"
    "                      stall:N       after N packets the gauge sends nothing more\n"
    "                      disconnect:N  after N packets the gauge drops its connections\n"
    "                      never-answer  requests are read but nothing is ever sent\n"
    "                      never-accept  reports are never read: once the host's socket\n"
    "                                    buffer is full (a few hundred reports by\n"
    "                                    default), its writes stop completing\n"
    "                      malformed     the download document goes out without its\n"
    "                                    last '>' (testers send no document)\n"
    "                    Packets count from 1, resent ones included, from the moment the\n"
    "                    gauge is opened; every new opening starts the count again.\n"
    "  attach=S          plug the gauge in S seconds after the start (decimals allowed);\n"
    "                    until then it is not attached. May be given again after a detach=.\n"
    "  detach=S          pull the gauge out S seconds after the start: its connections end\n"
    "                    as a pulled cable ends them, and it is listed no more. attach= and\n"
    "                    detach= take turns in time order; without them the gauge is\n"
    "                    attached all the time.\n";

namespace {

// Reads a whole text as an unsigned number, in base 16 after "0x" or "0X" and in base 10
// otherwise, and writes `out` only on success. "0x11" gives 17. A bare "0x" is too short to lose
// its prefix and fails, since decimal reading stops at the x.
template <typename T>
bool parse_number(std::string_view text, T max, T& out) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // std::from_chars takes neither a sign nor leading spaces, and stops quietly at the first
    // character it cannot use; comparing `ptr` with the end is what refuses "12ms". The range is
    // checked on the wide value, before the cast could cut it down to T.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value > max) {
        return false;
    }
    out = static_cast<T>(value);
    return true;
}

bool parse_fault(std::string_view text, Fault& out) {
    const std::size_t colon = text.find(':');
    // Without a colon the position is npos, and substr then takes the whole text as the name.
    const std::string_view name = text.substr(0, colon);
    for (const FaultKindInfo& info : kFaultKinds) {
        if (name != info.name) continue;
        out.kind = info.kind;
        out.packet = 0;
        // A counted kind needs its number and an uncounted one must not have any: "drop:3" gives
        // packet 3, while "drop" and "malformed:3" are both refused. `out` may be half filled on
        // failure, so the caller uses it only when the result is true.
        if (!info.counted) return colon == std::string_view::npos;
        return colon != std::string_view::npos &&
               parse_number<std::uint32_t>(text.substr(colon + 1), 0xffffffffu, out.packet);
    }
    return false;
}

// Seconds with up to three decimals, within a day.
bool parse_seconds(std::string_view text, std::chrono::milliseconds& out) {
    const std::size_t dot = text.find('.');
    std::uint32_t whole = 0, thousandths = 0;
    // An empty whole part is refused by the number parser, so ".5" has to be written "0.5".
    if (!parse_number<std::uint32_t>(text.substr(0, dot), 86400, whole)) return false;
    if (dot != std::string_view::npos) {
        std::string_view decimals = text.substr(dot + 1);
        if (decimals.empty() || decimals.size() > 3 ||
            decimals.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        // Always runs three times, so that missing decimals count as zeros: for "1.5" the value
        // goes 5, 50, 500, and the result is 1500 ms. The digit check above is what makes
        // subtracting '0' valid.
        for (std::size_t i = 0; i < 3; ++i) {
            thousandths = thousandths * 10 + (i < decimals.size() ? decimals[i] - '0' : 0);
        }
    }
    out = std::chrono::milliseconds(std::uint64_t{whole} * 1000 + thousandths);
    return true;
}

// Refuses control characters. The bytes are read as unsigned so that those from 0x80 up, as in
// UTF-8 text, pass; as negative values of a signed char they would fall below 0x20. The length
// limit counts bytes, and an empty text is valid.
bool valid_serial_text(std::string_view text) {
    if (text.size() > protocol::kMaxSerialTextLength) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace

bool parse_gauge_option(std::string_view spec, GaugeConfig& out, std::string& error) {
    GaugeConfig config;
    config.vendor_id = default_vendor_id();
    std::set<std::string, std::less<>> seen;
    // Flags are needed because 0 is accepted as a product ID and an empty text as a serial number,
    // so neither value can stand for "not given".
    bool have_pid = false;
    bool have_sn = false;
    std::string memory_path;

    std::size_t pos = 0;
    // The comparison includes the end so that an empty item after a last comma is seen and
    // refused: in "pid=1," the second round starts at 6, the size of the text. Without that comma
    // `pos` ends one past the size and the loop stops.
    while (pos <= spec.size()) {
        std::size_t end = spec.find(',', pos);
        if (end == std::string_view::npos) end = spec.size();
        const std::string_view item = spec.substr(pos, end - pos);
        pos = end + 1;
        // The first '=' separates key and value, so a value may hold further ones. It cannot hold
        // a comma, as the text has already been split there.
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = "\"" + std::string(item) + "\" is not key=value";
            return false;
        }
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        // The three keys that may be repeated are tested first and never enter the set; for the
        // others a failed insertion reveals the repetition.
        if (key != "fault" && key != "attach" && key != "detach" && !seen.insert(std::string(key)).second) {
            error = "\"" + std::string(key) + "\" is given twice";
            return false;
        }
        // Used by the common check after the chain, so a branch with a plain bad value only has to
        // clear `ok`. Branches with a message of their own return at once.
        const std::string bad = "bad value for " + std::string(key) + ": \"" +
                                std::string(value) + "\"";
        bool ok = true;
        if (key == "pid") {
            ok = parse_number<std::uint16_t>(value, 0xffff, config.product_id);
            have_pid = true;
        } else if (key == "vid") {
            ok = parse_number<std::uint16_t>(value, 0xffff, config.vendor_id);
        } else if (key == "sn") {
            ok = valid_serial_text(value);
            config.serial_text = std::string(value);
            have_sn = true;
        } else if (key == "memory") {
            ok = !value.empty();
            memory_path = std::string(value);
        } else if (key == "handshake") {
            if (value == "yes") {
                config.handshake = HandshakeAnswer::yes;
            } else if (value == "no") {
                config.handshake = HandshakeAnswer::no;
            } else if (value == "silent") {
                config.handshake = HandshakeAnswer::silent;
            } else {
                ok = false;
            }
        } else if (key == "ack-timeout") {
            std::uint32_t ms = 0;
            ok = parse_number<std::uint32_t>(value, 600000, ms) && ms > 0;
            config.ack_timeout = std::chrono::milliseconds(ms);
        } else if (key == "retries") {
            ok = parse_number<std::uint32_t>(value, 1000000, config.ack_retries);
        } else if (key == "progress") {
            ok = parse_number<std::uint32_t>(value, 1000000, config.progress_interval);
        } else if (key == "in" || key == "out") {
            // The number goes straight into the chosen field, so the lower limit is tested on the
            // value just stored. A length that fails leaves no trace, because the local
            // configuration is then dropped.
            std::uint32_t& length =
                key == "in" ? config.input_report_length : config.output_report_length;
            ok = parse_number<std::uint32_t>(value, protocol::kMaxReportLength, length) &&
                 length >= protocol::kMinReportLength;
        } else if (key == "attach" || key == "detach") {
            PlugStep step;
            step.attach = key == "attach";
            ok = parse_seconds(value, step.at);
            // The first step may be of either kind. After that, "attach=2,detach=5" is accepted,
            // while "attach=2,detach=2" fails because the times must grow, and "attach=5,detach=2"
            // fails because steps are not sorted.
            if (ok && !config.plug_schedule.empty()) {
                const PlugStep& last = config.plug_schedule.back();
                if (last.attach == step.attach || last.at >= step.at) {
                    error = std::string(key) + "=" + std::string(value) +
                            ": attach= and detach= take turns, each later than the one before";
                    return false;
                }
            }
            if (ok) config.plug_schedule.push_back(step);
        } else if (key == "fault") {
            Fault fault;
            ok = parse_fault(value, fault);
            if (ok) config.faults.push_back(fault);
        } else {
            error = "unknown key \"" + std::string(key) + "\"";
            return false;
        }
        if (!ok) {
            error = bad;
            return false;
        }
    }

    // An empty memory= was refused above, so an empty path means that the key was not given. The
    // loader's error already names the file.
    if (!memory_path.empty() && !load_memory_file(memory_path, config.memory, error)) {
        return false;
    }
    const GaugeMemory& memory = config.memory;
    const bool adhesion_memory = memory.kind == GaugeMemory::Kind::adhesion;
    if (!have_pid) {
        if (!adhesion_memory) {
            error = "pid is missing";
            return false;
        }
        // The loader sets the adhesion memory whenever it sets this kind, so the optional holds a
        // value here.
        config.product_id = memory.adhesion->model().product_id;
    }
    if (!have_sn) {
        if (!adhesion_memory) {
            error = "sn is missing";
            return false;
        }
        // The loader keeps the file's first line unchecked, so it has to pass the same test as a
        // text given with sn=.
        if (!valid_serial_text(memory.serial_text)) {
            error = "the serial-number line of " + memory_path + " cannot be a serial-number text";
            return false;
        }
        config.serial_text = memory.serial_text;
    }

    // Null for a product that is no tester. A product that is neither a tester nor a document
    // gauge passes the three checks below with whatever memory it was given.
    const AdhesionModel* tester = adhesion_model_for_product(config.product_id);
    const bool document_gauge = config.product_id == 17 || config.product_id == 21;
    if (tester && memory.kind == GaugeMemory::Kind::document) {
        error = std::string("a ") + tester->label + " tester (pid " +
                std::to_string(config.product_id) + ") holds test records, not a document";
        return false;
    }
    // The models are compared by address, not by content, so both lookups have to refer to the
    // same model object.
    if (tester && adhesion_memory && &memory.adhesion->model() != tester) {
        error = memory_path + " holds " + memory.adhesion->model().label + " data, but pid " +
                std::to_string(config.product_id) + " is a " + tester->label + " tester";
        return false;
    }
    if (document_gauge && adhesion_memory) {
        error = "pid " + std::to_string(config.product_id) +
                " is a gauge with a download document, not a tester";
        return false;
    }
    // For a product that is neither a tester nor a document gauge the kind stays none.
    if (memory.kind == GaugeMemory::Kind::none) {
        // An empty memory of the kind the product holds: the gauge still answers.
        if (tester) {
            config.memory.kind = GaugeMemory::Kind::adhesion;
            std::string unused;
            config.memory.adhesion = AdhesionMemory::make(*tester, {}, 0, 0, unused);
        } else if (document_gauge) {
            config.memory.kind = GaugeMemory::Kind::document;
        }
    }
    out = std::move(config);
    return true;
}

}  // namespace ombrix::gaugesim
