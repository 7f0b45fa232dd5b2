/*
 * Writes the header of a batch folder as lines of key, colon and value, in a fixed order for each
 * of three layouts: climate, thickness and adhesion. The first two take their values from the
 * batch element and from the elements FindDownloadElements looked up for the whole download; the
 * third takes them from an AdhesionHeader. Both forms of WriteHeaderFile return false when the
 * file does not open, and otherwise what Close reports.
 */
#include "folderize/header_file.h"

#include "folderize/batch_folder.h"
#include "folderize/output_text.h"
#include "xmldoc/download_names.h"

namespace ombrix::folderize {

namespace {

namespace names = xmldoc::names;

// "key:" and the element's text, when the element exists.
void write_if_present(OutputTextFile& file, const char* key, const xmldoc::Node& node) {
    // A missing element leaves out the whole line, while one that exists without text still gives
    // its key with nothing after it.
    if (node) {
        file.Write(key);
        file.Write(node.text());
        file.Write("\n");
    }
}

// "key:" and the text of the parent's element, when the element exists.
void write_if_present(OutputTextFile& file, const char* key, const xmldoc::Node& parent,
                      const char* element) {
    write_if_present(file, key, parent.select_single(element));
}

void write_timestamp_if_present(OutputTextFile& file, const xmldoc::Node& batch) {
    if (const xmldoc::Node date_time = batch.select_single(names::kDateTime)) {
        // The time is parsed and formatted anew, not copied, so it has the same form as the
        // timestamp of an adhesion header.
        file.Print("timestamp:%s\n", TimestampText(DateTimeOf(date_time)).c_str());
    }
}

// The batch definition lines of a thickness batch. A "PA2_data" or "ndft" element that lacks one of
// the children read here gives an empty text in its place.
void write_batch_definition(OutputTextFile& file, const DownloadElements& download,
                            const xmldoc::Node& batch) {
    // The two definitions do not exclude each other: a batch that meets both conditions gets two
    // batch_defn lines. This flag makes sure that one that meets neither still gets the key, with
    // an empty value.
    bool written = false;
    const xmldoc::Node& pa2_data = download.pa2_data;
    // The yes is the batch's own, but the PA2_data element belongs to the download and is shared
    // by its batches. The ndft element below is looked up in the batch itself.
    if (batch.select_single(names::kPA2).text() == names::kYes && pa2_data) {
        file.Write("batch_defn:<PA2_data>");
        for (const char* name : names::kPA2Children) {
            file.Print("<%s>%s</%s>", name, pa2_data.select_single(name).text().c_str(), name);
        }
        file.Write("</PA2_data>\n");
        written = true;
    }
    const xmldoc::Node ndft = batch.select_single(names::kNdft);
    if (batch.select_single(names::kPspc).text() == names::kYes && ndft) {
        file.Write("batch_defn:<NPSPC>");
        file.Print("<%s>%s</%s>", "SETPOINT", ndft.select_single(names::kValue).text().c_str(),
                   "SETPOINT");
        file.Write("<PCTUPPER>90</PCTUPPER><PCTNLOWER>90</PCTNLOWER></NPSPC>\n");
        written = true;
    }
    if (!written) file.Write("batch_defn:\n");
}

void write_climate_lines(OutputTextFile& file, const DownloadElements& download,
                         const xmldoc::Node& batch, std::string_view units_word) {
    file.Write("version:4\n");
    write_if_present(file, "batch_name:", batch, names::kBatchName);
    write_timestamp_if_present(file, batch);
    file.Write("gage_type:1\n");
    write_if_present(file, "gageSN:", download.gage_sn);
    // A climate gauge has one probe type; the document's own text is not shown.
    if (batch.select_single(names::kProbeType)) file.Write("probeType:CLX\n");
    write_if_present(file, "probeSN:", batch, names::kProbeSn);
    // The element only decides whether the line is there; its text is not used, as the count is
    // fixed at the five quantities named in the label line.
    if (batch.select_single(names::kLnumberCoatings)) file.Write("values_per_reading:5\n");
    // Read this way round by the software that opens these folders: "Imperial" gives C.
    file.Write(units_word == kImperial ? "units:C,C,%,C,C\n" : "units:F,F,%,F,F\n");
    file.Write("label:Ta,Ts,RH,Td,Ts-Td\n");
    file.Write("batch_defn:\n");
}

void write_thickness_lines(OutputTextFile& file, const DownloadElements& download,
                           const xmldoc::Node& batch, std::string_view units_word) {
    file.Write("version:4\n");
    write_if_present(file, "batch_name:", batch, names::kBatchName);
    write_timestamp_if_present(file, batch);
    write_if_present(file, "coating:", batch, names::kCoating);
    write_if_present(file, "substrate:", batch, names::kSubstrate);
    write_if_present(file, "cal_name:", batch, names::kAdjustment);
    file.Write("gage_type:1\n");
    write_if_present(file, "gageSN:", download.gage_sn);
    write_if_present(file, "probeType:", batch, names::kProbeType);
    write_if_present(file, "probeSN:", batch, names::kProbeSn);
    // Unlike in the climate header, the document's own text is shown here, and the line is never
    // left out: without the element the count is 1.
    if (const xmldoc::Node coatings = batch.select_single(names::kLnumberCoatings)) {
        file.Print("values_per_reading:%s\n", coatings.text().c_str());
    } else {
        file.Write("values_per_reading:1\n");
    }
    // Only the exact word kMetric gives microns; any other word, a misspelt one included, gives
    // mils.
    file.Write(units_word == kMetric ? "units:microns\n" : "units:mils\n");
    file.Write("label:Thickness\n");
    write_batch_definition(file, download, batch);
}

}  // namespace

// An element that is missing gives an empty node, not an error; the code that uses these nodes
// tests them first.
DownloadElements FindDownloadElements(const xmldoc::Node& download) {
    return DownloadElements{download.select_single(names::kGageSn),
                            download.select_single(names::kPA2Data)};
}

bool WriteHeaderFile(GaugeFamily family, std::string_view folder, const DownloadElements& download,
                     const xmldoc::Node& batch, std::string_view units_word, ombrix::LogSink& log) {
    OutputTextFile file(FileInFolder(folder, kHeaderFileName), OutputTextFile::Opening::Create,
                        log);
    if (!file.is_open()) return false;
    if (family == GaugeFamily::Climate) {
        write_climate_lines(file, download, batch, units_word);
    } else {
        write_thickness_lines(file, download, batch, units_word);
    }
    return file.Close();
}

// No line depends on whether a value is present, so an empty serial text or probe type still gives
// its key. The batch name is the same for each adhesion file.
bool WriteHeaderFile(std::string_view folder, const AdhesionHeader& adhesion,
                     std::string_view units_word, ombrix::LogSink& log) {
    OutputTextFile file(FileInFolder(folder, kHeaderFileName), OutputTextFile::Opening::Create,
                        log);
    if (!file.is_open()) return false;
    file.Write("version:4\n");
    file.Write("batch_name:B1\n");
    file.Print("timestamp:%s\n", TimestampText(FromCalendarTime(adhesion.local_time)).c_str());
    file.Write("gageSN:");
    // The serial text's line is ended by the line break at the start of the next key.
    file.Write(adhesion.serial_text);
    file.Write("\nprobeType:");
    file.Write(adhesion.probe_type);
    file.Write("\n");
    file.Write("values_per_reading:1\n");
    // A VX tester's pressures are pascals whatever the units word: nothing converts them.
    if (adhesion.probe_type == "VX") {
        file.Write("units:Pa\n");
    } else {
        // The fallback is the reverse of the thickness header's: here any word other than
        // kImperial gives the metric unit.
        file.Write(units_word == kImperial ? "units:psi\n" : "units:MPa\n");
    }
    file.Write("label:Pressure\n");
    file.Write("batch_defn:\n");
    return file.Close();
}

}  // namespace ombrix::folderize
