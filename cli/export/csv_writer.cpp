/*
 * Builds the CSV files of one download in memory, as names and bytes, and leaves writing them to
 * the caller. CsvFiles chooses by gauge family: adhesion gives a summary and a table of tests,
 * other families a summary and one readings file per batch. Rows and headers alike go through
 * Table, which makes each cell harmless to a spreadsheet and then quotes it. Headers and rows are
 * built separately and matched by position alone, so a column added to one needs its cell at the
 * same place in the other.
 */
#include "cli/export/csv_writer.h"

#include <set>

#include "cli/export/file_names.h"
#include "base/number_text.h"
#include "cli/export/utf8_text.h"
#include "cli/export/verdict_columns.h"

namespace ombrix::cli {

namespace {

using Row = std::vector<std::string>;

class Table {
public:
    explicit Table(Row header) { Add(header); }
    void Add(const Row& row) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) bytes_ += ',';
            // SafeCell has to run first, as it looks at the first character of the text. "=1,2"
            // becomes "'=1,2" and is then quoted for its comma; quoted first, it would begin with
            // a quotation mark and pass the formula test unnoticed.
            bytes_ += CsvField(SafeCell(row[i]));
        }
        bytes_ += "\r\n";
    }
    std::string bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// A missing value gives an empty cell, not a zero, so that it cannot be mistaken for a
// measurement.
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
// Needs the same `rules`, in the same order, as the AddVerdictColumns call for this table. A rule
// without a verdict still adds a cell, which keeps later ones under their headings.
void AddVerdictCells(Row& row, const std::vector<std::string>& rules,
                     const std::vector<Verdict>& verdicts) {
    for (const std::string& rule : rules) {
        const Verdict* v = FindVerdict(verdicts, rule);
        row.push_back(v ? std::string(VerdictWord(*v)) : std::string());
    }
}

// The unit comes last, after any suffix: name "x", suffix "_min" and unit token "mm" give
// "x_min_mm", and without a suffix "x_mm".
std::string Column(const Quantity& q, std::string_view suffix = {}) {
    return q.name + std::string(suffix) + "_" + UnitToken(q.unit);
}

// Values are written in the order they are stored, so each reading must list them in the order of
// `batch.quantities`. A batch without readings gives a file with the header alone.
CsvFile ReadingsFile(const Batch& batch, const std::string& name) {
    Row header{"index", "timestamp"};
    for (const Quantity& q : batch.quantities) header.push_back(Column(q));
    Table table(header);
    for (const Reading& r : batch.readings) {
        Row row{r.index ? std::to_string(*r.index) : std::string(), Cell(r.timestamp, false)};
        for (const ValueText& v : r.values) row.push_back(Cell(v));
        table.Add(row);
    }
    return CsvFile{name, table.bytes()};
}

CsvFile BatchSummary(const Download& download) {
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
    // Gathered over the whole download rather than per batch, so that every row has the same
    // verdict columns.
    const std::vector<std::string> rules = VerdictRules(download);
    AddVerdictColumns(header, rules);
    Table table(header);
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
            // A batch with fewer statistics than the header has quantities is filled up with
            // default ones. With two quantities and one entry, q = 1 takes Statistics{} and still
            // adds four cells, so the verdicts after them do not shift left.
            const Statistics s = q < b.statistics.size() ? b.statistics[q] : Statistics{};
            row.insert(row.end(), {Cell(s.minimum), Cell(s.maximum), Cell(s.mean),
                                   Cell(s.deviation)});
        }
        AddVerdictCells(row, rules, b.verdicts);
        table.Add(row);
    }
    return CsvFile{"summary.csv", table.bytes()};
}

std::vector<CsvFile> AdhesionFiles(const Download& download) {
    const std::string pressure = "pressure_" + UnitToken(download.pressure_unit);
    const std::string rate = "rate_" + UnitToken(download.rate_unit);
    // The first test decides the columns for the whole file: with a limit the rows end in limit_Pa
    // and status, without one in dolly_mm. With no tests to look at, the pressure unit decides, so
    // even an empty table gets a fitting header.
    const bool vx = !download.tests.empty() ? download.tests.front().limit_pa.has_value()
                                            : download.pressure_unit == "Pa";
    Row header{"test", pressure, rate, "duration_s"};
    if (vx) {
        header.insert(header.end(), {"limit_Pa", "status"});
    } else {
        header.push_back("dolly_mm");
    }
    Table tests(header);
    for (const AdhesionTest& t : download.tests) {
        Row row{std::to_string(t.number), t.pressure, t.rate, t.duration};
        if (vx) {
            row.push_back(t.limit_pa ? std::to_string(*t.limit_pa) : std::string());
            // Three outcomes: "pass", "fail", or an empty cell when the test carries no result.
            row.push_back(t.passed ? (*t.passed ? "pass" : "fail") : "");
        } else {
            row.push_back(t.dolly_mm.value_or(""));
        }
        tests.Add(row);
    }
    const std::vector<std::string> rules = VerdictRules(download);
    Row summary_header{"gauge", "serial", "tests"};
    AddVerdictColumns(summary_header, rules);
    Table summary(summary_header);
    // Adhesion verdicts belong to the download as a whole, not to single tests, hence a single
    // summary row.
    Row summary_row{download.kind, TrimmedText(download.serial),
                    std::to_string(download.tests.size())};
    AddVerdictCells(summary_row, rules, download.verdicts);
    summary.Add(summary_row);
    return {CsvFile{"summary.csv", summary.bytes()}, CsvFile{"tests.csv", tests.bytes()}};
}

}  // namespace

std::string SafeCell(std::string_view text) {
    std::string cell = WellFormedUtf8(text);
    // A spreadsheet takes a cell that begins with one of these for a formula (a tab or line
    // break before one still counts). A plain number keeps its sign: "-3.5" is a value, and its
    // text must stay the gauge's.
    const bool formula_start =
        !cell.empty() && std::string_view("=+-@\t\r\n").find(cell.front()) != std::string_view::npos;
    // Text that TrimmedText would change does not count as a plain number, even if ReadNumberText
    // could read it. So "-3.5" stays as it is, while "-x" becomes "'-x".
    const bool plain_number =
        TrimmedText(cell) == cell && ReadNumberText(cell).kind != NumberText::Kind::NotANumber;
    if (formula_start && !plain_number) cell.insert(cell.begin(), '\'');
    return cell;
}

// Quotes only where a comma, quotation mark or line break requires it, and doubles inner quotation
// marks: 5" pipe becomes "5"" pipe".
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

std::vector<CsvFile> CsvFiles(const Download& download) {
    if (download.family == GaugeFamily::Adhesion) return AdhesionFiles(download);
    std::vector<CsvFile> files{BatchSummary(download)};
    // Batch names come from the gauge: each becomes a file name that stays in its folder and
    // differs from every other one of the download (summary.csv included).
    TakenStems taken{{"summary"}, {}};
    for (const Batch& b : download.batches) {
        // `taken` is passed through the whole loop so that each name is checked against those
        // before it. The stem may therefore differ from `b.name`, which the summary's batch column
        // shows.
        const std::string name = UniqueFileStem(b.name, "batch", taken);
        files.push_back(ReadingsFile(b, name + ".csv"));
    }
    return files;
}

}  // namespace ombrix::cli
