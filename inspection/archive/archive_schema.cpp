#include "inspection/archive/archive_schema.h"

namespace ombrix::inspection::archive {

const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> migrations{
        {1,
         {
             // Every document and adhesion data file, once per content; its bytes in a table of
             // their own, so that a listing never reads them.
             "CREATE TABLE documents ("
             " id {id},"
             " sha256 TEXT NOT NULL UNIQUE,"
             " size BIGINT NOT NULL)",
             "CREATE TABLE document_contents ("
             " document_id BIGINT PRIMARY KEY REFERENCES documents (id),"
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
             // A batch once, by its identity; statistics and quantities as JSON, its readings
             // (JSON too) apart, as a document's bytes are.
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
             " statistics TEXT NOT NULL)",
             "CREATE TABLE batch_readings ("
             " batch_id BIGINT PRIMARY KEY REFERENCES batches (id),"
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

}  // namespace ombrix::inspection::archive
