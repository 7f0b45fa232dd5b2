/*
 * Defines the archive's tables as a list of numbered migrations, each a version with the SQL
 * statements that bring the database to it. Document bytes and batches are stored once, under a
 * unique hash or identity, while downloads point to them, so that a batch found in several
 * downloads stays one row. The texts are templates: {id} and {bytes} are not SQL and must be
 * replaced by the column types of the database in use before a statement runs.
 */
#include "cli/archive/archive_schema.h"

namespace ombrix::archive {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<Migration>& Migrations() {
    // Within a version the order counts: documents comes before downloads, and both downloads and
    // batches before download_batches, because PostgreSQL refuses a REFERENCES to a table that
    // does not exist yet. The key (download_id, position) keeps the order within a download and
    // lets one batch stand at two positions.
    static const std::vector<Migration> migrations{
        {1,
         {
             // The raw bytes of every document and adhesion data file, once per content.
             "CREATE TABLE documents ("
             " id {id},"
             " sha256 TEXT NOT NULL UNIQUE,"
             " size BIGINT NOT NULL,"
             " content {bytes} NOT NULL)",
             "CREATE TABLE downloads ("
             " id {id},"
             " family TEXT NOT NULL,"
             " kind TEXT NOT NULL,"
             " model TEXT,"
             " serial TEXT NOT NULL,"
             " firmware TEXT,"
             " downloaded_at BIGINT,"
             " archived_at BIGINT NOT NULL,"
             " units TEXT NOT NULL,"
             " source_name TEXT NOT NULL,"
             " is_document INTEGER NOT NULL,"
             " document_id BIGINT NOT NULL REFERENCES documents (id),"
             " archived_by TEXT NOT NULL,"
             " host TEXT NOT NULL)",
             "CREATE INDEX downloads_by_serial ON downloads (serial, id)",
             "CREATE INDEX downloads_by_document ON downloads (document_id)",
             // A batch once, by its identity; statistics, quantities and readings as JSON.
             "CREATE TABLE batches ("
             " id {id},"
             " identity TEXT NOT NULL UNIQUE,"
             " serial TEXT NOT NULL,"
             " name TEXT NOT NULL,"
             " set_number INTEGER NOT NULL,"
             " root_batch TEXT,"
             " batch_time TEXT,"
             " probe_type TEXT,"
             " probe_serial TEXT,"
             " coating TEXT,"
             " substrate TEXT,"
             " units TEXT NOT NULL,"
             " quantities TEXT NOT NULL,"
             " reading_count BIGINT NOT NULL,"
             " statistics TEXT NOT NULL,"
             " readings TEXT NOT NULL)",
             "CREATE INDEX batches_by_serial_time ON batches (serial, batch_time)",
             "CREATE INDEX batches_by_time ON batches (batch_time)",
             "CREATE TABLE download_batches ("
             " download_id BIGINT NOT NULL REFERENCES downloads (id),"
             " position INTEGER NOT NULL,"
             " batch_id BIGINT NOT NULL REFERENCES batches (id),"
             " PRIMARY KEY (download_id, position))",
             "CREATE INDEX download_batches_by_batch ON download_batches (batch_id)",
             "CREATE TABLE adhesion_tests ("
             " download_id BIGINT NOT NULL REFERENCES downloads (id),"
             " position INTEGER NOT NULL,"
             " number INTEGER NOT NULL,"
             " pressure TEXT NOT NULL,"
             " rate TEXT NOT NULL,"
             " duration TEXT NOT NULL,"
             " dolly_mm TEXT,"
             " PRIMARY KEY (download_id, position))",
         }},
    };
    return migrations;
}

}  // namespace ombrix::archive
