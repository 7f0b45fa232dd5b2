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
        {2,
         {
             // One row per reading value, numbers as numbers, times as times, the verdicts and
             // the tests one row each. Everything but the stored files and the downloads' own
             // records is made again from the stored files (the identity now covers every field
             // of a batch, so batches that version 1 kept once may be two).
             "DROP INDEX downloads_by_serial",
             "DROP INDEX downloads_by_document",
             "DROP INDEX batches_by_serial_time",
             "DROP INDEX batches_by_time",
             "DROP INDEX download_batches_by_batch",
             "ALTER TABLE downloads RENAME TO v1_downloads",
             "ALTER TABLE batches RENAME TO v1_batches",
             "ALTER TABLE batch_readings RENAME TO v1_batch_readings",
             "ALTER TABLE download_batches RENAME TO v1_download_batches",
             "ALTER TABLE adhesion_tests RENAME TO v1_adhesion_tests",
             "CREATE TABLE downloads ("
             " id {id},"
             " family TEXT NOT NULL,"
             " kind TEXT NOT NULL,"
             " model TEXT,"
             " serial TEXT NOT NULL,"
             " usb_serial TEXT,"
             " firmware TEXT,"
             " downloaded_at {instant},"
             " archived_at {instant} NOT NULL,"
             " units TEXT NOT NULL,"
             " pressure_unit TEXT,"
             " rate_unit TEXT,"
             " source_name TEXT NOT NULL,"
             " is_document {bool} NOT NULL,"
             " document_id BIGINT NOT NULL REFERENCES documents (id),"
             " archived_by TEXT NOT NULL,"
             " host TEXT NOT NULL)",
             "CREATE INDEX downloads_by_serial ON downloads (serial, id)",
             "CREATE INDEX downloads_by_usb_serial ON downloads (usb_serial)",
             "CREATE INDEX downloads_by_document ON downloads (document_id)",
             "CREATE TABLE batches ("
             " id {id},"
             " identity TEXT NOT NULL UNIQUE,"
             " family TEXT NOT NULL,"
             " kind TEXT NOT NULL,"
             " model TEXT,"
             " serial TEXT NOT NULL,"
             " name TEXT NOT NULL,"
             " set_number INTEGER NOT NULL,"
             " root_batch TEXT,"
             " batch_time {time},"
             " batch_time_text TEXT,"
             " probe_type TEXT,"
             " probe_serial TEXT,"
             " coating TEXT,"
             " substrate TEXT,"
             " calibration TEXT,"
             " pa2 {bool} NOT NULL,"
             " pa2_max TEXT,"
             " pa2_min TEXT,"
             " pa2_percent_max TEXT,"
             " pa2_percent_min TEXT,"
             " pa2_spots TEXT,"
             " pa2_readings TEXT,"
             " pspc_setpoint TEXT,"
             " ndft TEXT,"
             " count_text TEXT,"
             " reading_count BIGINT NOT NULL)",
             "CREATE INDEX batches_by_serial_time ON batches (serial, batch_time)",
             "CREATE INDEX batches_by_time ON batches (batch_time)",
             "CREATE TABLE quantities ("
             " batch_id BIGINT NOT NULL REFERENCES batches (id),"
             " position INTEGER NOT NULL,"
             " quantity TEXT NOT NULL,"
             " unit TEXT NOT NULL,"
             " count {real},"
             " min {real},"
             " max {real},"
             " mean {real},"
             " stddev {real},"
             " count_text TEXT,"
             " min_text TEXT,"
             " max_text TEXT,"
             " mean_text TEXT,"
             " stddev_text TEXT,"
             " PRIMARY KEY (batch_id, position)){without_rowid}",
             "CREATE TABLE readings ("
             " batch_id BIGINT NOT NULL REFERENCES batches (id),"
             " position INTEGER NOT NULL,"
             " quantity TEXT NOT NULL,"
             " unit TEXT NOT NULL,"
             " reading_index BIGINT,"
             " time {time},"
             " time_text TEXT,"
             " value {real},"
             " text TEXT,"
             " PRIMARY KEY (batch_id, position, quantity)){without_rowid}",
             "CREATE TABLE verdicts ("
             " batch_id BIGINT NOT NULL REFERENCES batches (id),"
             " rule TEXT NOT NULL,"
             " passed {bool},"
             " PRIMARY KEY (batch_id, rule)){without_rowid}",
             "CREATE INDEX verdicts_by_rule ON verdicts (rule, passed)",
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
             " pressure {real},"
             " pressure_text TEXT,"
             " rate {real},"
             " rate_text TEXT,"
             " duration {real},"
             " duration_text TEXT,"
             " dolly_mm {real},"
             " dolly_mm_text TEXT,"
             " limit_pa BIGINT,"
             " passed {bool},"
             " PRIMARY KEY (download_id, position))",
             kRederive,
             "DROP TABLE v1_download_batches",
             "DROP TABLE v1_adhesion_tests",
             "DROP TABLE v1_batch_readings",
             "DROP TABLE v1_batches",
             "DROP TABLE v1_downloads",
         }},
    };
    return migrations;
}

}  // namespace ombrix::inspection::archive
