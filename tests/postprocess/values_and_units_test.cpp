// What post-processing does with a value that is no number ("---", an empty text, "OL") and with a
// document that declares its units: the value stays as the gauge sent it and counts in no
// statistic; each batch is converted from the unit it declares, not from the gauge's mils and
// degrees Celsius, in a download and in a saved document converted again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "lib/common/result_codes.h"
#include "lib/postprocess/post_processing.h"
#include "postprocess_test_support.h"
#include "xmldoc/xmldoc.h"

namespace {

namespace fs = std::filesystem;
using postprocess_test::TempDir;

// The texts of the value elements of a document, in document order: "value=25 unit=microns".
void AppendValues(const xmldoc::Node& node, std::string& out) {
    // Elements whose text is compared. Others, such as batch_name, are searched for children but
    // never printed.
    static const std::set<std::string> kValues = {
        "value", "fmin",  "fmax",   "fmean",     "fstddev", "unit",    "t_unit",
        "t_air", "t_dew", "t_surface", "delta_t", "relative_humidity", "PA2MAX", "PA2MIN"};
    for (xmldoc::Node child = node.first_child(); child; child = child.next_sibling()) {
        if (!child.is_element()) continue;
        if (kValues.count(child.name())) {
            // The shared string shows whether an entry came before, at whatever depth, so only the
            // first goes without a space. An element with empty text still appears, as "value=".
            out += (out.empty() ? "" : " ") + child.name() + "=" + child.text();
        } else {
            // Reaches values nested in readings or ndft; the value in ndft therefore prints as a
            // plain "value=" after the statistics.
            AppendValues(child, out);
        }
    }
}

// Flattens a document to one line, so a single comparison covers values, units and their order.
// Text that does not load gives a marker that no case expects, and the comparison fails showing
// it.
std::string ValuesOf(const std::string& xml) {
    xmldoc::Document document;
    if (!document.load_text(xml)) return "(not loaded)";
    std::string out;
    AppendValues(document.root(), out);
    return out;
}

std::string Thickness(const std::string& batches) {
    return "<download><gage_type>TKX</gage_type>" + batches + "</download>";
}

// In the climate cases delta_t is a difference and converts without the offset of 32: 5.4 degrees
// Fahrenheit become 3.0 Celsius, while an air temperature of 68.0 becomes 20.0.
std::string Climate(const std::string& batches) {
    return "<download><gage_type>CLX</gage_type>" + batches + "</download>";
}

struct Case {
    const char* name;
    std::string document;
    int32_t product;
    int32_t units;  // nUnits: 1 microns and degrees Fahrenheit, else mils and degrees Celsius
    std::string expected;
};

// A gauge's download: the values in the gauge's own units unless the document says otherwise.
TEST(PostProcessValues, NoNumberStaysAsSentAndEachBatchConvertsFromItsDeclaredUnit) {
    // In the first case 1.00 and 2.00 mils are 25.4 and 50.8 microns, written as 25 and 51. The
    // statistics come from these rounded readings: the mean is 38.00, not 38.1, and the deviation
    // is 13 * sqrt(2) = 18.38, dividing by n - 1. The three texts without a number do not count
    // towards n. In the mixed case the batch naming no unit keeps its 200; taken as mils it would
    // have become 5080.
    const Case cases[] = {
        {"readings without a number neither converted nor counted",
         Thickness("<batch><batch_name>B</batch_name><unit>mils</unit><readings>"
                   "<reading><value>1.00</value></reading><reading><value>---</value></reading>"
                   "<reading><value></value></reading><reading><value>OL</value></reading>"
                   "<reading><value>2.00</value></reading></readings>"
                   "<fmin>1</fmin><fmax>2</fmax><fmean>1.5</fmean><fstddev>0.5</fstddev>"
                   "<ndft><value>---</value></ndft></batch>"),
         17, 1,
         "unit=microns value=25 value=--- value= value=OL value=51 fmin=25 fmax=51 "
         "fmean=38.00 fstddev=18.38 value=---"},
        {"a batch whose readings hold no number keeps the gauge's statistics",
         Thickness("<batch><batch_name>B</batch_name><unit>mils</unit><readings>"
                   "<reading><value>---</value></reading><reading><value>OL</value></reading>"
                   "</readings><fmin>---</fmin><fmax>---</fmax><fmean>---</fmean>"
                   "<fstddev>---</fstddev></batch>"),
         17, 1, "unit=microns value=--- value=OL fmin=--- fmax=--- fmean=--- fstddev=---"},
        {"climate values without a number, in degrees Fahrenheit",
         Climate("<batch><batch_name>C</batch_name><probe_type>Q24</probe_type>"
                 "<t_unit>deg c</t_unit><readings><reading><t_air>---</t_air>"
                 "<t_surface>20.0</t_surface><t_dew></t_dew><delta_t>OL</delta_t>"
                 "<relative_humidity>---</relative_humidity></reading></readings></batch>"),
         21, 1,
         "t_unit=deg f t_air=--- t_surface=68.0 t_dew= delta_t=OL relative_humidity=---"},
        {"a document in microns kept in microns",
         Thickness("<batch><batch_name>B</batch_name><unit>microns</unit><readings>"
                   "<reading><value>331</value></reading><reading><value>345</value></reading>"
                   "</readings><fmin>331</fmin><fmax>345</fmax><fmean>338</fmean>"
                   "<fstddev>9.9</fstddev><ndft><value>320</value></ndft></batch>"),
         17, 1,
         "unit=microns value=331 value=345 fmin=331 fmax=345 fmean=338.00 fstddev=9.90 "
         "value=320"},
        {"a document in microns converted to mils",
         Thickness("<batch><batch_name>B</batch_name><unit>microns</unit><readings>"
                   "<reading><value>331</value></reading><reading><value>345</value></reading>"
                   "</readings></batch>"),
         17, 0, "unit=mils value=13.03 value=13.58"},
        {"batches of mixed units, one naming none, and the PA2 limits of the document's unit",
         Thickness("<PA2_data><PA2MAX>175</PA2MAX><PA2MIN>75</PA2MIN></PA2_data>"
                   "<batch><batch_name>M</batch_name><unit>microns</unit><readings>"
                   "<reading><value>100</value></reading></readings></batch>"
                   "<batch><batch_name>I</batch_name><unit>mils</unit><readings>"
                   "<reading><value>4.00</value></reading></readings></batch>"
                   "<batch><batch_name>N</batch_name><readings>"
                   "<reading><value>200</value></reading></readings></batch>"),
         17, 1,
         "PA2MAX=175 PA2MIN=75 unit=microns value=100 unit=microns value=102 value=200"},
        {"a climate document in degrees Fahrenheit kept in them",
         Climate("<batch><batch_name>C</batch_name><probe_type>Q25</probe_type>"
                 "<t_unit>deg f</t_unit><readings><reading><t_air>68.0</t_air>"
                 "<delta_t>5.4</delta_t></reading></readings></batch>"),
         21, 1, "t_unit=deg f t_air=68.0 delta_t=5.4"},
        {"a climate document in degrees Fahrenheit converted to Celsius",
         Climate("<batch><batch_name>C</batch_name><probe_type>Q25</probe_type>"
                 "<t_unit>deg f</t_unit><readings><reading><t_air>68.0</t_air>"
                 "<delta_t>5.4</delta_t></reading></readings></batch>"),
         21, 0, "t_unit=deg c t_air=20.0 delta_t=3.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path output = dir.path() / "download.xml";
        // The call takes units before product, the reverse of their order in Case; both are
        // int32_t, so swapping them would still compile. ASSERT ends the test here, since a failed
        // run may leave no output to read.
        ASSERT_EQ(ombrix::PostProcessDownload(c.document, output, c.units,
                                              c.product, ombrix::DiscardedLog()),
                  ombrix::kResultOk);
        // Compared as text, so the number of decimals counts too: a mean sent as 338 must come out
        // as 338.00.
        EXPECT_EQ(ValuesOf(postprocess_test::ReadFile(output)), c.expected);
    }
}

// A saved document converted again (ombrix convert --units): each batch from its own unit, the
// batches that name none from the units the document was saved in.
TEST(PostProcessValues, ASavedDocumentConvertsEachBatchFromItsOwnUnit) {
    // The microns batch disagrees with the choice of 0 that the cases pass as the document's saved
    // units. If that choice overrode the batch's own unit, its 100 would be read as mils and
    // become 2540 microns.
    const std::string mixed =
        Thickness("<batch><batch_name>I</batch_name><unit>mils</unit><readings>"
                  "<reading><value>4.00</value></reading><reading><value>---</value></reading>"
                  "</readings></batch>"
                  "<batch><batch_name>M</batch_name><unit>microns</unit><readings>"
                  "<reading><value>100</value></reading></readings></batch>");
    // Both batches hold the same air temperature, 20.0 Celsius and 68.0 Fahrenheit, so they must
    // come out alike whichever unit is asked for.
    const std::string climate =
        Climate("<batch><batch_name>C</batch_name><probe_type>Q25</probe_type>"
                "<t_unit>deg c</t_unit><readings><reading><t_air>20.0</t_air>"
                "<t_surface>---</t_surface></reading></readings></batch>"
                "<batch><batch_name>F</batch_name><t_unit>deg f</t_unit><readings><reading>"
                "<t_air>68.0</t_air></reading></readings></batch>");
    struct SavedCase {
        const char* name;
        std::string document;
        int32_t product;
        int32_t from_units;  // the choice the document was saved with, as the model reads it
        int32_t units;
        std::string expected;
    };
    // Into microns, 4.00 mils are 101.6, written as 102, and the 100 stays. Into mils, 4.00 stays
    // and 100 / 25.4 = 3.937 is written as 3.94.
    const SavedCase cases[] = {
        {"into microns", mixed, 17, 0, 1,
         "unit=microns value=102 value=--- unit=microns value=100"},
        {"into mils", mixed, 17, 0, 0, "unit=mils value=4.00 value=--- unit=mils value=3.94"},
        {"into degrees Fahrenheit", climate, 21, 0, 1,
         "t_unit=deg f t_air=68.0 t_surface=--- t_unit=deg f t_air=68.0"},
        {"into degrees Celsius", climate, 21, 0, 0,
         "t_unit=deg c t_air=20.0 t_surface=--- t_unit=deg c t_air=20.0"},
    };
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path input = dir.path() / "saved.xml";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the conversion opens it.
        std::ofstream(input, std::ios::binary) << c.document;
        std::string converted;
        // The source units come before the target units, again as neighbouring int32_t arguments.
        // The result arrives as text in converted, so no output file has to be read back.
        ASSERT_EQ(ombrix::ConvertSavedDocument(input, c.from_units, c.units, c.product,
                                               ombrix::DiscardedLog(), converted),
                  ombrix::kResultOk);
        EXPECT_EQ(ValuesOf(converted), c.expected);
    }
}

}  // namespace
