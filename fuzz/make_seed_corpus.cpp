// Makes the seed corpora of the fuzz targets from our sample files and test fixtures, and the
// dictionaries that tell libFuzzer the words of the documents.
//
//   ombrix_fuzz_seeds <output folder> <file>...
//
// Each file ending in ".xml" is a download document and each ending in ".dat" an adhesion data
// file. The packets are made the way the simulated gauge sends them (gaugesim), so that a seed
// is a download as the library meets it. The output folder is emptied first and gets one folder
// per target plus the dictionaries:
//   packet_handler/       a data response, then the batch response of every document (also
//                         numbered across the wrap from 65535 to 0); the adhesion response of
//                         every data file the simulated gauge accepts
//   data_response/        the simulated gauge's handshake answers and progress reports
//   post_processing/      every document, for both families and both units choices
//   folderize_document/   every document, for both units words
//   folderize_adhesion/   every data file, for both units words
//   export_document/      every document, for the full model and the one without readings
//   export_adhesion/      every data file, in metric and imperial units
//   documents.dict        the names of the vocabulary table as elements
//   adhesion.dict         the tester model labels and the byte line prefix
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "gaugesim/adhesion_memory.h"
#include "gaugesim/gauge_firmware.h"
#include "gaugesim/gauge_memory.h"
#include "gaugesim/kr41_packet.h"
#include "document_words.h"

namespace {

namespace fs = std::filesystem;
using ombrix::gaugesim::Packet;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteSeed(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "ombrix_fuzz_seeds: cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

// A packet handler seed: records of a control byte (bit 0: a pass follows) and a packet.
class PacketSequence {
  public:
    PacketSequence(uint8_t setup, size_t pass_every) : pass_every_(pass_every) {
        bytes_ += char(setup);
    }
    // A download well under way, expecting chunk `number` next.
    PacketSequence(uint8_t setup, size_t pass_every, uint16_t number)
        : PacketSequence(setup, pass_every) {
        bytes_ += char(number & 0xff);
        bytes_ += char(number >> 8);
    }

    void Add(const Packet& packet) {
        ++count_;
        bytes_ += char(count_ % pass_every_ == 0 ? 1 : 0);
        bytes_.append(reinterpret_cast<const char*>(packet.bytes.data()), packet.bytes.size());
    }
    // The data response of the simulated gauge: start, text chunks, end.
    void AddTextResponse(std::string_view text) {
        Add(ombrix::gaugesim::make_packet(ombrix::gaugesim::KR41_DataRespStart, 0, {}));
        for (size_t pos = 0; pos < text.size(); pos += ombrix::gaugesim::kPayloadSize) {
            Add(ombrix::gaugesim::make_text_packet(ombrix::gaugesim::KR41_DataResp, 0,
                                           text.substr(pos, ombrix::gaugesim::kPayloadSize)));
        }
        Add(ombrix::gaugesim::make_packet(ombrix::gaugesim::KR41_DataRespEnd, 0, {}));
    }
    // The batch response, with a progress report after every eighth chunk; its chunks numbered
    // from `first`. A response numbered from anywhere but 0 is one already under way: its start
    // packet went by earlier (a start resets the numbering to 0).
    void AddBatchResponse(std::string_view document, uint16_t first = 0) {
        const size_t total =
            (document.size() + ombrix::gaugesim::kPayloadSize - 1) / ombrix::gaugesim::kPayloadSize;
        if (first == 0) Add(ombrix::gaugesim::make_packet(ombrix::gaugesim::KR41_BatchDataRespStart, 0, {}));
        for (size_t i = 0; i < total; ++i) {
            Add(ombrix::gaugesim::make_text_packet(
                ombrix::gaugesim::KR41_BatchDataResp, static_cast<uint16_t>(first + i),
                document.substr(i * ombrix::gaugesim::kPayloadSize, ombrix::gaugesim::kPayloadSize)));
            if ((i + 1) % 8 == 0) {
                Add(ombrix::gaugesim::make_text_packet(ombrix::gaugesim::KR41_Progress, 0,
                                               ombrix::gaugesim::progress_document(total, i + 1)));
            }
        }
        Add(ombrix::gaugesim::make_packet(ombrix::gaugesim::KR41_BatchDataRespEnd, 0, {}));
    }
    const std::string& bytes() const { return bytes_; }

  private:
    size_t pass_every_;
    size_t count_ = 0;
    std::string bytes_;
};

// A data response seed: ops 0 start, 1 chunk (Length, payload), 2 end, 3 progress (as a chunk).
std::string DataResponseOps(std::string_view text, bool chunk_as_progress = false) {
    std::string ops;
    ops += char(0);
    for (size_t pos = 0; pos < text.size(); pos += ombrix::gaugesim::kPayloadSize) {
        const std::string_view chunk = text.substr(pos, ombrix::gaugesim::kPayloadSize);
        ops += char(chunk_as_progress ? 3 : 1);
        ops += char(chunk.size());
        ops.append(chunk);
    }
    ops += char(2);
    return ops;
}

// The setup byte of the packet handler target: bit 0 handshake, bits 1-2 registrations, bit 3 a
// download under way.
constexpr uint8_t kBatchDownload = 0 << 1;
constexpr uint8_t kAdhesionDownload = 1 << 1;
constexpr uint8_t kHandshakeConfirmed = 1;
constexpr uint8_t kUnderWay = 8;
// Chunk numbers are 16 bits wide: a document of more than 65536 chunks wraps to 0.
constexpr uint16_t kNearTheWrap = 65530;

// The setup byte of the post-processing target: bit 0 climate, bit 1 units choice 1.
constexpr uint8_t kThickness = 0;
constexpr uint8_t kClimate = 1;
constexpr uint8_t kUnitsOne = 2;

// The setup byte of the folderize targets: 0 "Metric", 1 "Imperial".
constexpr uint8_t kMetric = 0;
constexpr uint8_t kImperial = 1;

std::string Prefixed(uint8_t setup, const std::string& body) {
    return std::string(1, char(setup)) + body;
}

void AddDocument(const fs::path& root, const fs::path& file) {
    const std::string name =
        file.parent_path().filename().string() + "_" + file.filename().string();
    const std::string document = ReadAll(file);

    PacketSequence plain(kBatchDownload, 1);
    plain.AddTextResponse(ombrix::gaugesim::handshake_document(false));
    plain.AddBatchResponse(document);
    WriteSeed(root / "packet_handler" / (name + ".each"), plain.bytes());
    PacketSequence grouped(kBatchDownload | kHandshakeConfirmed, 5);
    grouped.AddTextResponse(ombrix::gaugesim::handshake_document(true));
    grouped.AddBatchResponse(document);
    WriteSeed(root / "packet_handler" / (name + ".grouped"), grouped.bytes());
    PacketSequence wrapping(kBatchDownload | kUnderWay, 3, kNearTheWrap);
    wrapping.AddBatchResponse(document, kNearTheWrap);
    WriteSeed(root / "packet_handler" / (name + ".wrapping"), wrapping.bytes());

    for (const uint8_t family : {kThickness, kClimate}) {
        for (const uint8_t units : {uint8_t{0}, kUnitsOne}) {
            WriteSeed(
                root / "post_processing" /
                    (name + (family == kClimate ? ".21" : ".17") + (units ? ".units1" : ".units0")),
                Prefixed(uint8_t(family | units), document));
        }
    }
    WriteSeed(root / "folderize_document" / (name + ".Metric"), Prefixed(kMetric, document));
    WriteSeed(root / "folderize_document" / (name + ".Imperial"), Prefixed(kImperial, document));
    WriteSeed(root / "export_document" / (name + ".full"), Prefixed(0, document));
    WriteSeed(root / "export_document" / (name + ".without_readings"), Prefixed(1, document));
}

void AddDataFile(const fs::path& root, const fs::path& file) {
    const std::string name =
        file.parent_path().filename().string() + "_" + file.filename().string();
    const std::string text = ReadAll(file);

    ombrix::gaugesim::GaugeMemory memory;
    std::string error;
    if (ombrix::gaugesim::parse_adhesion_data_file(text, memory, error) && memory.adhesion) {
        PacketSequence response(kAdhesionDownload, 1);
        response.Add(memory.adhesion->header_packet());
        for (size_t i = 1; i <= memory.adhesion->data_packet_count(); ++i) {
            response.Add(memory.adhesion->data_packet(i));
        }
        WriteSeed(root / "packet_handler" / (name + ".adhesion"), response.bytes());
    }
    WriteSeed(root / "folderize_adhesion" / (name + ".Metric"), Prefixed(kMetric, text));
    WriteSeed(root / "folderize_adhesion" / (name + ".Imperial"), Prefixed(kImperial, text));
    WriteSeed(root / "export_adhesion" / (name + ".metric"), Prefixed(0, text));
    WriteSeed(root / "export_adhesion" / (name + ".imperial"), Prefixed(1, text));
}

void AddDataResponses(const fs::path& root) {
    const fs::path folder = root / "data_response";
    const std::string yes = ombrix::gaugesim::handshake_document(true);
    const std::string no = ombrix::gaugesim::handshake_document(false);
    WriteSeed(folder / "yes", Prefixed(0, DataResponseOps(yes)));
    WriteSeed(folder / "no", Prefixed(0, DataResponseOps(no)));
    WriteSeed(folder / "no_after_yes", Prefixed(0, DataResponseOps(yes) + DataResponseOps(no)));
    WriteSeed(folder / "no_with_flag_set", Prefixed(1, DataResponseOps(no)));
    WriteSeed(folder / "progress",
              Prefixed(0, DataResponseOps(ombrix::gaugesim::progress_document(40, 8), true) +
                              DataResponseOps(yes)));
}

// libFuzzer dictionary entries: quoted, with quotes, backslashes and other bytes escaped.
std::string DictionaryEntry(std::string_view word) {
    std::string entry = "\"";
    for (const char c : word) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            entry += '\\';
            entry += c;
        } else if (u < 0x20 || u >= 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            entry += hex;
        } else {
            entry += c;
        }
    }
    return entry + "\"\n";
}

void AddDictionaries(const fs::path& root) {
    std::string documents;
    for (const std::string_view name : ombrix_fuzz::kDocumentWords) {
        if (name.front() == '?') {
            documents += DictionaryEntry("<" + std::string(name) + ">");
            continue;
        }
        documents += DictionaryEntry("<" + std::string(name) + ">");
        documents += DictionaryEntry("</" + std::string(name) + ">");
    }
    for (const char* word :
         {"<![CDATA[", "]]>", "<!--", "-->", "&#", "&amp;", "CLX", "root", "T"}) {
        documents += DictionaryEntry(word);
    }
    WriteSeed(root / "documents.dict", documents);

    std::string adhesion;
    for (const ombrix::gaugesim::AdhesionModel& model : ombrix::gaugesim::kAdhesionModels) {
        adhesion += DictionaryEntry(model.label);
    }
    adhesion += DictionaryEntry("\n0x");
    adhesion += DictionaryEntry("\r\n0x");
    WriteSeed(root / "adhesion.dict", adhesion);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ombrix_fuzz_seeds <output folder> <file>...\n");
        return 2;
    }
    const fs::path root = argv[1];
    fs::remove_all(root);
    for (const char* target : {"packet_handler", "data_response", "post_processing",
                               "folderize_document", "folderize_adhesion", "export_document",
                               "export_adhesion"}) {
        fs::create_directories(root / target);
    }
    for (int i = 2; i < argc; ++i) {
        const fs::path file = argv[i];
        const std::string name = file.filename().string();
        if (name.ends_with(".xml")) {
            AddDocument(root, file);
        } else if (name.ends_with(".dat")) {
            AddDataFile(root, file);
        }
    }
    AddDataResponses(root);
    AddDictionaries(root);
    return 0;
}
