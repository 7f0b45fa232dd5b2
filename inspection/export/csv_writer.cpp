#include "inspection/export/csv_writer.h"

#include <algorithm>
#include <set>

#include "inspection/export/file_names.h"
#include "base/number_text.h"
#include "inspection/export/utf8_text.h"
#include "inspection/export/verdict_columns.h"

namespace ombrix::inspection {

namespace {

using Row = std::vector<std::string>;

// A cell that SafeCell and CsvField leave as it is: printable ASCII without comma or quote that
// does not begin like a formula. Most cells of a large file are such numbers and times.
bool IsPlainCell(std::string_view text) {
    if (!text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos) {
        return false;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || c == ',' || c == '"') return false;
    }
    return true;
}

// The records of one file, written as they come.
class Table {
public:
    Table(ChunkedOutput& out, const Row& header) : out_(out) { Add(header); }
    void Add(const Row& row) {
        for (size_t i = 0; i < row.size(); ++i) Cell(i, row[i]);
        End();
    }
    // One cell of the record under way (`column` from 0), then End.
    void Cell(size_t column, std::string_view text) {
        if (column > 0) out_.Append(',');
        if (IsPlainCell(text)) {
            out_.Append(text);
        } else {
            out_.Append(CsvField(SafeCell(text)));
        }
    }
    void End() { out_.Append("\r\n"); }

private:
    ChunkedOutput& out_;
};

// Stores one file whose records `write` gives to a table; false when it could not be stored.
bool StoreFile(const CsvStore& store, const std::string& name,
               const std::function<void(ChunkedOutput&)>& write) {
    return store(name, [&](const PieceSink& sink) {
        ChunkedOutput out(sink);
        write(out);
        return out.Finish();
    });
}

std::string Cell(const ValueText& value) { return value ? TrimmedText(*value) : std::string(); }
std::string Cell(const std::optional<std::string>& value, bool trim) {
    if (!value) return {};
    return trim ? TrimmedText(*value) : *value;
}

// One "verdict_<rule>" column per rule applied anywhere in the download; a batch the rule did not
// judge has an empty cell.
void AddVerdictColumns(Row& header, const std::vector<std::string>& rules) {
    for (const std::string& rule : rules) header.push_back("verdict_" + rule);
}
void AddVerdictCells(Row& row, const std::vector<std::string>& rules,
                     const std::vector<Verdict>& verdicts) {
    for (const std::string& rule : rules) {
        const Verdict* v = FindVerdict(verdicts, rule);
        row.push_back(v ? std::string(VerdictWord(*v)) : std::string());
    }
}

std::string Column(const Quantity& q, std::string_view suffix = {}) {
    return q.name + std::string(suffix) + "_" + UnitToken(q.unit);
}

void WriteReadings(const Batch& batch, ChunkedOutput& out) {
    Row header{"index", "timestamp"};
    for (const Quantity& q : batch.quantities) header.push_back(Column(q));
    Table table(out, header);
    std::string text;
    for (const Reading& r : batch.readings) {
        text = r.index ? std::to_string(*r.index) : std::string();
        table.Cell(0, text);
        table.Cell(1, r.timestamp ? std::string_view(*r.timestamp) : std::string_view());
        size_t column = 2;
        for (const ValueText& v : r.values) {
            if (v) {
                text = TrimmedText(*v);
            } else {
                text.clear();
            }
            table.Cell(column++, text);
        }
        table.End();
    }
}

void WriteSummary(const Download& download, ChunkedOutput& out) {
    const bool thickness = download.family == GaugeFamily::Thickness;
    Row header{"gauge", "model", "serial", "batch", "set", "root_batch", "timestamp",
               "probe_type", "probe_serial"};
    if (thickness) header.insert(header.end(), {"coating", "substrate", "calibration"});
    header.push_back("count");
    // Every batch of a download has the same quantities in the same units, as the library
    // converts a whole document at once; the first batch names the columns.
    const std::vector<Quantity> quantities =
        download.batches.empty() ? std::vector<Quantity>{} : download.batches.front().quantities;
    for (const Quantity& q : quantities) {
        for (const char* statistic : {"_min", "_max", "_mean", "_stddev"}) {
            header.push_back(Column(q, statistic));
        }
    }
    // Statistics worked out here, where a document gave none, are marked in a column of their
    // own, present only when a batch has them.
    const auto computed = [](const Batch& b) {
        return std::any_of(b.statistics.begin(), b.statistics.end(),
                           [](const Statistics& s) { return s.computed; });
    };
    const bool any_computed =
        std::any_of(download.batches.begin(), download.batches.end(), computed);
    if (any_computed) header.push_back("statistics_computed");
    const std::vector<std::string> rules = VerdictRules(download);
    AddVerdictColumns(header, rules);
    Table table(out, header);
    for (const Batch& b : download.batches) {
        Row row{download.kind,
                Cell(download.model, true),
                TrimmedText(download.serial),
                b.name,
                std::to_string(b.set_number),
                Cell(b.root_batch, false),
                Cell(b.timestamp, false),
                Cell(b.probe_type, true),
                Cell(b.probe_serial, true)};
        if (thickness) {
            row.insert(row.end(), {Cell(b.coating, false), Cell(b.substrate, false),
                                   Cell(b.calibration, false)});
        }
        row.push_back(Cell(b.count));
        for (size_t q = 0; q < quantities.size(); ++q) {
            const Statistics s = q < b.statistics.size() ? b.statistics[q] : Statistics{};
            row.insert(row.end(), {Cell(s.minimum), Cell(s.maximum), Cell(s.mean),
                                   Cell(s.deviation)});
        }
        if (any_computed) row.push_back(computed(b) ? "yes" : "");
        AddVerdictCells(row, rules, b.verdicts);
        table.Add(row);
    }
}

bool WriteAdhesionFiles(const Download& download, const CsvStore& store) {
    const std::string pressure = "pressure_" + UnitToken(download.pressure_unit);
    const std::string rate = "rate_" + UnitToken(download.rate_unit);
    const bool vx = !download.tests.empty() ? download.tests.front().limit_pa.has_value()
                                            : download.pressure_unit == "Pa";
    Row header{"test", pressure, rate, "duration_s"};
    if (vx) {
        // The tester's status beside what its own limit says of the pressure, and a flag where
        // the two disagree.
        header.insert(header.end(),
                      {"limit_Pa", "status", "limit_met", "status_contradicts_limit"});
    } else {
        header.push_back("dolly_mm");
    }
    std::vector<Row> tests{header};
    for (const AdhesionTest& t : download.tests) {
        Row row{std::to_string(t.number), t.pressure, t.rate, t.duration};
        if (vx) {
            row.push_back(t.limit_pa ? std::to_string(*t.limit_pa) : std::string());
            row.push_back(t.passed ? (*t.passed ? "pass" : "fail") : "");
            row.push_back(t.limit_met ? (*t.limit_met ? "yes" : "no") : "");
            row.push_back(t.passed && t.limit_met ? (t.ContradictsLimit() ? "yes" : "no") : "");
        } else {
            row.push_back(t.dolly_mm.value_or(""));
        }
        tests.push_back(row);
    }
    const std::vector<std::string> rules = VerdictRules(download);
    Row summary_header{"gauge", "serial", "tests"};
    AddVerdictColumns(summary_header, rules);
    Row summary_row{download.kind, TrimmedText(download.serial),
                    std::to_string(download.tests.size())};
    AddVerdictCells(summary_row, rules, download.verdicts);
    // A tester holds a few hundred tests: its table is small.
    const auto write_rows = [](const std::vector<Row>& rows) {
        return [&rows](ChunkedOutput& out) {
            Table table(out, rows.front());
            for (size_t r = 1; r < rows.size(); ++r) table.Add(rows[r]);
        };
    };
    const std::vector<Row> summary{summary_header, summary_row};
    return StoreFile(store, "summary.csv", write_rows(summary)) &&
           StoreFile(store, "tests.csv", write_rows(tests));
}

}  // namespace

std::string SafeCell(std::string_view text) {
    std::string cell = WellFormedUtf8(text);
    // A spreadsheet takes a cell that begins with one of these for a formula (a tab or line
    // break before one still counts). A plain number keeps its sign: "-3.5" is a value, and its
    // text must stay the gauge's.
    const bool formula_start =
        !cell.empty() && std::string_view("=+-@\t\r\n").find(cell.front()) != std::string_view::npos;
    const bool plain_number =
        TrimmedText(cell) == cell && ReadNumberText(cell).kind != NumberText::Kind::NotANumber;
    if (formula_start && !plain_number) cell.insert(cell.begin(), '\'');
    return cell;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool WriteCsvFiles(const Download& download, const CsvStore& store) {
    if (download.family == GaugeFamily::Adhesion) return WriteAdhesionFiles(download, store);
    if (!StoreFile(store, "summary.csv",
                   [&](ChunkedOutput& out) { WriteSummary(download, out); })) {
        return false;
    }
    // Batch names come from the gauge: each becomes a file name that stays in its folder and
    // differs from every other one of the download (summary.csv included).
    TakenStems taken{{"summary"}, {}};
    for (const Batch& b : download.batches) {
        const std::string name = UniqueFileStem(b.name, "batch", taken) + ".csv";
        if (!StoreFile(store, name, [&](ChunkedOutput& out) { WriteReadings(b, out); })) {
            return false;
        }
    }
    return true;
}

std::vector<CsvFile> CsvFiles(const Download& download) {
    std::vector<CsvFile> files;
    WriteCsvFiles(download, [&files](const std::string& name, const CsvProducer& produce) {
        files.push_back(CsvFile{name, CollectPieces(produce)});
        return true;
    });
    return files;
}

}  // namespace ombrix::inspection
