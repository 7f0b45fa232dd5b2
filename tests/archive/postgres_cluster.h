// A PostgreSQL server of the tests' own: a temporary cluster made by initdb and run by pg_ctl from
// Debian's server binaries, listening only on a unix socket in a private folder, stopped and
// removed when the object goes (whatever the tests found). As root (CI), the server runs as the
// postgres user (or nobody) in a folder that user owns: the server refuses to run as root.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace archive_test {

class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Empty when it runs; else why not (the server binaries missing, a failed start).
    const std::string& problem() const { return problem_; }
    bool missing_binaries() const { return missing_binaries_; }
    // libpq's URL of its "postgres" database.
    const std::string& url() const { return url_; }
    // The folder of the server's programs (psql, pg_dump beside them).
    const std::filesystem::path& bin() const { return bin_; }

private:
    bool Run(const std::vector<std::string>& argv);

    std::filesystem::path bin_;
    std::filesystem::path folder_;
    std::string url_;
    std::string problem_;
    bool missing_binaries_ = false;
    bool started_ = false;
    int uid_ = -1;  // the user the server runs as, when not ourselves
    int gid_ = -1;
};

}  // namespace archive_test
