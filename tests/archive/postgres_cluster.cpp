/*
 * Builds a throwaway PostgreSQL server in the constructor and takes it down in the destructor. The
 * steps depend on each other: find the binaries, make the folder, pick the user, hand the folder
 * over, run initdb, then start the server. The first step that fails leaves its reason in problem_
 * and ends the constructor with url_ still empty. Later steps and the destructor go by what is
 * already set: folder_, uid_ and started_.
 */
#include "postgres_cluster.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/process.h"

namespace archive_test {

namespace fs = std::filesystem;

namespace {

// Debian's server binaries of the newest version installed (/usr/lib/postgresql/N/bin); a pg_ctl
// on PATH may be another program altogether.
fs::path ServerBinaries() {
    std::vector<fs::path> found;
    std::error_code error;
    // With the error code passed in, a missing folder gives an empty loop instead of an exception,
    // and the result is an empty path.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const fs::path bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && fs::exists(bin / "postgres")) {
            found.push_back(bin);
        }
    }
    // Compared as numbers: as text, "10" would sort before "9" and the older version would be
    // taken.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::stoi(a.parent_path().filename().string()) <
               std::stoi(b.parent_path().filename().string());
    });
    return found.empty() ? fs::path() : found.back();
}

}  // namespace

PostgresCluster::PostgresCluster() {
    bin_ = ServerBinaries();
    if (bin_.empty()) {
        missing_binaries_ = true;
        problem_ = "PostgreSQL's server binaries (/usr/lib/postgresql/*/bin: initdb, pg_ctl, "
                   "postgres) are not installed (Debian's postgresql package)";
        return;
    }
    std::string scratch = (fs::temp_directory_path() / "ombrix-pg-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs the string's own buffer. folder_ is
    // set only after success, so the destructor removes nothing that was not made here.
    if (!mkdtemp(scratch.data())) {
        problem_ = "cannot make a temporary folder";
        return;
    }
    folder_ = scratch;
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user) user = getpwnam("nobody");
        if (!user) {
            problem_ = "running as root, and neither the postgres nor the nobody user exists";
            return;
        }
        // uid_ stays -1 when not root. A value from 0 up is what makes the chown below and Run
        // switch to that user.
        uid_ = static_cast<int>(user->pw_uid);
        gid_ = static_cast<int>(user->pw_gid);
    }
    fs::create_directory(folder_ / "socket");
    // mkdtemp's folder is open to its owner only, and chown does not descend, so folder and socket
    // folder are each handed over. The data folder needs none: initdb makes it as that user.
    if (uid_ >= 0 && (chown(folder_.c_str(), uid_, gid_) != 0 ||
                      chown((folder_ / "socket").c_str(), uid_, gid_) != 0)) {
        problem_ = "cannot hand the cluster's folder to the server's user";
        return;
    }
    chmod((folder_ / "socket").c_str(), 0700);
    const std::string data = (folder_ / "data").string();
    if (!Run({(bin_ / "initdb").string(), "-D", data, "-U", "ombrix", "-A", "trust", "-E", "UTF8",
              "--locale=C", "--no-sync", "--no-instructions"})) {
        problem_ = "initdb failed";
        return;
    }
    // Only the socket: no TCP port that could clash with anything else on the machine.
    const std::string server_options = "-c listen_addresses= -k " + (folder_ / "socket").string() +
                                       " -c fsync=off -c full_page_writes=off";
    // -w waits, up to 60 seconds, until the server accepts connections, so the URL can be used as
    // soon as this returns.
    if (!Run({(bin_ / "pg_ctl").string(), "-D", data, "-l", (folder_ / "server.log").string(),
              "-o", server_options, "-w", "-t", "60", "-s", "start"})) {
        problem_ = "pg_ctl could not start the server (" + (folder_ / "server.log").string() + ")";
        started_ = true;  // stop it all the same, in case it came up late
        return;
    }
    started_ = true;
    // The host is a folder path, which libpq takes as the place of a unix socket.
    url_ = "postgresql://ombrix@/postgres?host=" + (folder_ / "socket").string() + "&sslmode=disable";
}

PostgresCluster::~PostgresCluster() {
    if (started_) {
        // An immediate stop skips the closing checkpoint, which is no loss as the data goes next.
        // It must come before the folder is removed.
        Run({(bin_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-m", "immediate",
             "-w", "-s", "stop"});
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        // The error code keeps a failed removal from throwing out of the destructor.
        fs::remove_all(folder_, ignored);
    }
}

bool PostgresCluster::Run(const std::vector<std::string>& argv) {
    std::vector<std::string> full;
    if (uid_ >= 0) {
        // The "--" ends setpriv's own options, so that those in argv, such as -D, reach the
        // program.
        full = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
                "--regid=" + std::to_string(gid_), "--clear-groups", "--"};
    }
    full.insert(full.end(), argv.begin(), argv.end());
    int status = -1;
    // True only when the program could be run and also ended with status 0.
    return ombrix::platform::run_program(full, status) && status == 0;
}

}  // namespace archive_test
