/*
 * Supplies the help text and reads the arguments into a CommandLine in one pass from left to
 * right. Each argument is first split into a name and a value, then checked for whether that name
 * takes a value, and only then acted on. A repeated --socket replaces the earlier path, while each
 * --gauge adds a gauge, whose place in the list follows the order given. The first error ends the
 * pass.
 */
#include "gaugesim/command_line.h"

#include "gaugesim/gauge_option.h"
#include "platform/posix/sim_protocol.h"

namespace ombrix::gaugesim {

std::string usage_text() {
    // The leading std::string makes each + below a string concatenation; two plain literals cannot
    // be added.
    return std::string(
               "usage: gaugesim [--socket PATH] [--verbose] [--gauge SPEC]...\n"
               "\n"
               "Simulates gauges attached over USB and serves them on a Unix-domain\n"
               "SOCK_SEQPACKET socket until SIGINT or SIGTERM, then removes the socket.\n"
               "\n"
               "  --socket PATH   listen at PATH. Only a socket of this user that nobody\n"
               "                  listens at any more is replaced there; anything else\n"
               "                  stops the program. Without it the socket is made in a\n"
               "                  new private directory under $TMPDIR (or /tmp).\n"
               "  --gauge SPEC    one simulated gauge; give it once per gauge. Gauges are\n"
               "                  numbered from 0 in the order given.\n"
               "  --verbose       log connections, requests and every packet to stderr\n"
               "  --help          this text\n"
               "  --version       the version\n"
               "\n"
               "The first line on standard output is \"listening on PATH\". A host using\n"
               "the library finds the gauges there when ") +
           protocol::kSocketEnvironmentVariable +
           "=PATH is set.\n"
           "\n"
           "SPEC is a comma-separated list of key=value pairs:\n" +
           kGaugeOptionHelp +
           "\n"
           "A gauge may be opened by several connections at once: each receives every\n"
           "input report, and the reports written on any of them reach the gauge.\n"
           "Only attached gauges are listed (attach=, detach=); a client that sends\n"
           "WATCH hears of every gauge plugged in and pulled out.\n"
           "\n"
           "Example:\n"
           "  gaugesim --gauge pid=2,sn=812,memory=px-a.dat \\\n"
           "           --gauge pid=17,sn=1001,memory=thickness.xml,handshake=yes,fault=drop:5\n";
}

bool parse_command_line(const std::vector<std::string>& args, CommandLine& out,
                        std::string& error) {
    // Everything is gathered in a local result, so a failed parse leaves the caller's CommandLine
    // as it was.
    CommandLine result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool has_value = false;
        // Only the first equals sign splits, since a gauge SPEC has its own:
        // "--gauge=pid=2,sn=812" gives the name "--gauge" and the value "pid=2,sn=812".
        const std::size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        const bool takes_value = name == "--socket" || name == "--gauge";
        if (!takes_value && has_value) {
            error = name + " takes no value";
            return false;
        }
        if (takes_value && !has_value) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, so "--socket
            // --verbose" makes "--verbose" the path. Advancing i keeps the loop from reading it
            // again as an option.
            value = args[++i];
        }
        if (name == "--help" || name == "-h") {
            // Parsing goes on after this, so a bad argument later on the line still makes the
            // whole call fail.
            result.help = true;
        } else if (name == "--version") {
            result.version = true;
        } else if (name == "--verbose") {
            result.verbose = true;
        } else if (name == "--socket") {
            // Reached by "--socket=" or an empty next argument. An empty path stands for a private
            // directory in CommandLine, so accepting it here would hide that the caller had asked
            // for a path.
            if (value.empty()) {
                error = "--socket needs a path";
                return false;
            }
            result.socket_path = value;
        } else if (name == "--gauge") {
            // Tested before the SPEC is parsed, so one gauge too many is reported as such even if
            // its SPEC is also bad.
            if (result.gauges.size() == protocol::kMaxGauges) {
                error = "more than " + std::to_string(protocol::kMaxGauges) + " gauges";
                return false;
            }
            GaugeConfig config;
            std::string why;
            if (!parse_gauge_option(value, config, why)) {
                error = "--gauge " + value + ": " + why;
                return false;
            }
            result.gauges.push_back(std::move(config));
        } else {
            error = "unknown argument \"" + args[i] + "\"";
            return false;
        }
    }
    out = std::move(result);
    return true;
}

}  // namespace ombrix::gaugesim
