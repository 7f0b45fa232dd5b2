// The CSV form of a download: RFC 4180 (fields quoted where they hold a comma, a quote or a line
// break; CR LF after every record), UTF-8 without a byte-order mark, a header record whose column
// names carry the unit ("thickness_um", "air_temperature_C", "pressure_MPa"), empty fields where a
// value is missing (columns never shift), timestamps in ISO 8601.
//
// Files: summary.csv, one record per batch with its statistics (a tester's: one record for the
// download); and one file per batch with its readings, named after the batch, or tests.csv with
// a tester's tests.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/export/chunked_output.h"
#include "inspection/export/export_model.h"

namespace ombrix::inspection {

struct CsvFile {
    std::string name;   // a plain file name, safe in any folder
    std::string bytes;
};

// Produces one file's bytes, piece by piece, into the sink it is given; false when the sink
// could not take a piece.
using CsvProducer = std::function<bool(const PieceSink&)>;
// Stores one file of that name from what `produce` gives; false when it could not be stored.
using CsvStore = std::function<bool(const std::string& name, const CsvProducer& produce)>;

// Writes every file of the CSV form in turn through `store`, each while its records are made (a
// batch of a million readings is never held whole). False once a file could not be stored; the
// files after it are not written.
bool WriteCsvFiles(const Download& download, const CsvStore& store);

// The same files, each as one text.
std::vector<CsvFile> CsvFiles(const Download& download);

// A cell's text as every CSV file here holds it: bytes that are not UTF-8 replaced by U+FFFD,
// and a leading ' in front of a text that a spreadsheet would take for a formula (it begins
// with =, +, -, @, tab, carriage return or line feed and is not a plain decimal number).
std::string SafeCell(std::string_view text);

// One field as RFC 4180 writes it.
std::string CsvField(const std::string& text);

}  // namespace ombrix::inspection
