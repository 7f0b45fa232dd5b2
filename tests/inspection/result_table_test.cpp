// The exported header's OMBRIX_E_ constants are the one list of result codes. The library's own
// names (lib/common/result_codes.h), ombrix's words and the manual page OmbrixDll(3) each must
// cover exactly that list: a code added to the header and forgotten in one of them fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "inspection/common/result_words.h"
#include "lib/common/result_codes.h"

namespace {

struct HeaderCode {
    std::string name;
    int32_t value;
};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// "#define OMBRIX_E_NAME (-NNN)" lines of the header.
std::vector<HeaderCode> HeaderCodes() {
    const std::string header = FileText(OMBRIX_SOURCE_DIR "/lib/OmbrixDll.h");
    const std::regex define(R"(#define\s+(OMBRIX_E_[A-Z0-9_]+)\s+\((-[0-9]+)\))");
    std::vector<HeaderCode> codes;
    for (auto it = std::sregex_iterator(header.begin(), header.end(), define);
         it != std::sregex_iterator(); ++it) {
        codes.push_back({(*it)[1].str(), std::stoi((*it)[2].str())});
    }
    return codes;
}

std::vector<int32_t> Sorted(std::vector<int32_t> values) {
    std::sort(values.begin(), values.end());
    return values;
}

TEST(ResultTable, EveryPlaceCoversTheHeadersCodes) {
    const std::vector<HeaderCode> header = HeaderCodes();
    ASSERT_GE(header.size(), 11u) << "the header's OMBRIX_E_ lines were not found";
    std::vector<int32_t> values;
    for (const HeaderCode& code : header) values.push_back(code.value);

    const std::vector<int32_t> library(std::begin(ombrix::kFailureCodes),
                                       std::end(ombrix::kFailureCodes));
    EXPECT_EQ(Sorted(library), Sorted(values)) << "lib/common/result_codes.h: kFailureCodes";
    EXPECT_EQ(Sorted(ombrix::inspection::ResultCodesWithWords()), Sorted(values))
        << "inspection/common/result_words.cpp: kResultTexts";

    // A row of the man page's table: "\-100<tab>OMBRIX_E_DOCUMENT_FAILED<tab>words".
    const std::string manual = FileText(OMBRIX_SOURCE_DIR "/docs/man/OmbrixDll.3");
    for (const HeaderCode& code : header) {
        SCOPED_TRACE(code.name);
        const std::string row = "\\" + std::to_string(code.value) + "\t" + code.name + "\t";
        EXPECT_NE(manual.find("\n" + row), std::string::npos) << "docs/man/OmbrixDll.3 has no row "
                                                              << row;
        EXPECT_NE(ombrix::inspection::ResultWords(code.value), ombrix::inspection::ResultWords(0));
    }
}

}  // namespace
