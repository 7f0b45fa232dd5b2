// The archive's schema, made and upgraded by numbered migrations that both engines run. Each
// migration is applied once, in order, in one transaction, and recorded in `schema_version`.
// A migration once released is never edited: a change is a new one at the end.
#pragma once

#include <string>
#include <vector>

namespace ombrix::inspection::archive {

struct Migration {
    int version;
    // Statements in the archive's SQL; "{id}" stands for the engine's numbered key column and
    // "{bytes}" for its column of bytes.
    std::vector<std::string> statements;
};

const std::vector<Migration>& Migrations();

}  // namespace ombrix::inspection::archive
