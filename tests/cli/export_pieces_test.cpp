// The small rules the export formats are made of: which texts are numbers, how a CSV field is
// quoted, which file name a batch gets, how a unit ends a column name.
#include <gtest/gtest.h>

#include "cli/export/csv_writer.h"
#include "cli/export/file_names.h"
#include "cli/export/number_text.h"

namespace ombrix::cli {
namespace {

TEST(ExportNumberText, PlainDecimalNumbersOnly) {
    using Kind = NumberText::Kind;
    struct Case {
        const char* text;
        Kind kind;
        double value;
    };
    const Case cases[] = {
        {"125", Kind::Integer, 125},       {" 1.25", Kind::Decimal, 1.25},
        {"-4.0", Kind::Decimal, -4.0},     {"+3", Kind::Integer, 3},
        {"2.5e3", Kind::Decimal, 2500},    {"0", Kind::Integer, 0},
        {"\t-17\r\n", Kind::Integer, -17}, {"1.", Kind::Decimal, 1},
        {"", Kind::NotANumber, 0},         {"  ", Kind::NotANumber, 0},
        {"n/a", Kind::NotANumber, 0},      {"inf", Kind::NotANumber, 0},
        {"nan", Kind::NotANumber, 0},      {"0x1A", Kind::NotANumber, 0},
        {"1,5", Kind::NotANumber, 0},      {"1 000", Kind::NotANumber, 0},
        {"+-5", Kind::NotANumber, 0},      {"--5", Kind::NotANumber, 0},
        {"1e999", Kind::NotANumber, 0},    {"12mm", Kind::NotANumber, 0},
        {"-", Kind::NotANumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const NumberText n = ReadNumberText(c.text);
        EXPECT_EQ(n.kind, c.kind);
        if (c.kind != Kind::NotANumber) {
            EXPECT_EQ(n.decimal, c.value);
        }
    }
}

TEST(ExportCsv, FieldsAreQuotedOnlyWhereRfc4180AsksForIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"Steel", "Steel"},
        {"", ""},
        {" blanks kept ", " blanks kept "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"Zéro", "Zéro"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(ExportFileNames, BatchNamesStayInTheirFolderAndApart) {
    std::set<std::string> taken{"summary"};
    const std::pair<std::string, std::string> cases[] = {
        {"B1", "B1"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"..", "batch"},
        {"", "batch-2"},
        {"b1", "b1-2"},  // apart from "B1" also where names ignore case
        {"Summary", "Summary-2"},
        {"NUL", "_NUL"},
        {"com1.txt", "_com1.txt"},
        {"a\\b:c*?", "a_b_c__"},
        {"name.", "name"},
        {std::string(100, 'x'), std::string(64, 'x')},
        {"Zéro", "Z__ro"},
    };
    for (const auto& [name, stem] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UniqueFileStem(name, "batch", taken), stem);
    }
}

TEST(ExportFileNames, UnitsEndColumnNames) {
    EXPECT_EQ(UnitToken("um"), "um");
    EXPECT_EQ(UnitToken("%"), "pct");
    EXPECT_EQ(UnitToken("MPa/s"), "MPa_per_s");
}

}  // namespace
}  // namespace ombrix::cli
