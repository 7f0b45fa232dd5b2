// The archive's schema, made and upgraded by numbered migrations that both engines run. Each
// migration is applied once, in order, in one transaction, and recorded in `schema_version`.
// A migration once released is never edited: a change is a new one at the end.
//
// Version 2 (tables, one row each):
//   documents, document_contents   a stored file once per content, and its bytes
//   downloads                      a download: gauge, serials (the document's and USB's), times,
//                                  units, file, who and where
//   batches                        a batch once by its identity, every attribute a column
//   quantities                     a batch's quantities with their statistics (number and text)
//   readings                       a reading value: batch, position, index, time, quantity,
//                                  unit, value (a number) and text (as the gauge wrote it)
//   verdicts                       the verdict of each rule a batch's document asks for
//   download_batches               which batches a download carried, in its order
//   adhesion_tests                 a tester's test: number, values (number and text), limit
#pragma once

#include <string>
#include <vector>

namespace ombrix::inspection::archive {

// The statement of a migration that stands for the archive's own step: every download's rows
// made again from its stored file (Archive::Rederive).
inline constexpr const char* kRederive = "-- rederive";

struct Migration {
    int version;
    // Statements in the archive's SQL; "{id}" stands for the engine's numbered key column,
    // "{bytes}", "{real}", "{time}" (a gauge's local time), "{instant}" (a time in UTC) and
    // "{bool}" for its types, "{without_rowid}" for a table kept in its key where the engine can.
    std::vector<std::string> statements;
};

const std::vector<Migration>& Migrations();

}  // namespace ombrix::inspection::archive
