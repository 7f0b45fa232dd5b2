// Where an archive is: the SQLite file in the user's data folder (the default), a SQLite file
// that a URL names, or a PostgreSQL server. The URL comes from --archive, else from OMBRIX_ARCHIVE.
//
//   (nothing)                          $XDG_DATA_HOME/ombrix/archive.sqlite3
//                                      (~/.local/share/...; %LOCALAPPDATA%\ombrix\ on Windows)
//   sqlite:PATH, sqlite:///PATH, PATH  that SQLite file
//   postgresql://USER:PASSWORD@HOST:PORT/DB?sslmode=verify-full   (postgres:// too)
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::inspection::archive {

struct ArchiveLocation {
    enum class Engine { Sqlite, Postgres } engine = Engine::Sqlite;
    std::string target;    // the SQLite file's path (UTF-8), or the PostgreSQL URL as given
    std::string shown;     // for messages: the path, or the URL with its password masked
    bool default_place = false;  // the user's data folder, whose folder ombrix makes private
};

// The location that `url` names; nothing in `url` (or an empty one) means OMBRIX_ARCHIVE, else
// the default file. Nothing, with the reason, when the URL cannot be an archive's (one holding a
// NUL is refused, never cut short) or the default place cannot be found (no home folder).
std::optional<ArchiveLocation> ResolveArchiveLocation(const std::optional<std::string>& url,
                                                      std::string& reason);

// Where the passwords of `url` stand: its user part's and every parameter's that libpq reads as
// the password (its name percent-decoded: "password", "pass%77ord"), as (position, length), in
// order.
std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& url);

// The texts a message could repeat of `url`'s passwords: each as written and percent-decoded.
std::vector<std::string> PasswordsOf(const std::string& url);

// `url` with each of its passwords replaced by "***".
std::string MaskPassword(const std::string& url);

// The default archive file: $XDG_DATA_HOME/ombrix/archive.sqlite3 (else
// $HOME/.local/share/...), %LOCALAPPDATA%\ombrix\archive.sqlite3 on Windows; empty when neither
// variable says where.
std::string DefaultArchivePath();

}  // namespace ombrix::inspection::archive
