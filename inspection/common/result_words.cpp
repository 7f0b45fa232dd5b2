/*
 * Turns the library's result codes into sentences for people by searching one table, with a
 * general sentence for codes the table lacks.
 */
#include "inspection/common/result_words.h"

#include <array>
#include <string_view>

#include "lib/OmbrixDll.h"

namespace ombrix::inspection {

namespace {

struct ResultText {
    int32_t code;
    std::string_view words;
};

// The words of every OMBRIX_E_ code of the exported header, by the names hosts see; a test fails
// when a code of the header has none here.
constexpr std::array<ResultText, 11> kResultTexts{{
    {OMBRIX_E_DOCUMENT_FAILED,
     "the document the gauge sent is not well-formed, or it could not be saved"},
    {OMBRIX_E_INVALID_HANDLE, "the gauge could not be opened"},
    {OMBRIX_E_CANCELLED, "the gauge was disconnected, or reading from it failed"},
    {OMBRIX_E_POST_PROCESSING_FAILED,
     "the document the gauge sent could not be converted into the chosen units"},
    {OMBRIX_E_REGISTRATION_FAILED, "the download could not be prepared (packet registration)"},
    {OMBRIX_E_THREAD_NOT_CREATED, "the download could not start its threads"},
    {OMBRIX_E_SEND_FAILED, "a request or an acknowledgement could not be sent to the gauge"},
    {OMBRIX_E_WAIT_FAILED, "waiting for the gauge's answer failed"},
    {OMBRIX_E_HID_CAPS_UNREADABLE,
     "the gauge could not be read (it was never opened, or its report lengths are unreadable)"},
    {OMBRIX_E_PACKETS_LOST,
     "parts of the gauge's answer were lost, or it grew beyond 64 MiB; nothing was saved"},
    {OMBRIX_E_SESSION_LOCK_FAILED,
     "the lock that keeps downloads apart could not be made (is the runtime or temporary folder "
     "yours and private?)"},
}};

}  // namespace

std::string ResultWords(int32_t result) {
    for (const ResultText& t : kResultTexts) {
        // The first match wins, so a second entry for the same code would never be seen.
        if (t.code == result) return std::string(t.words);
    }
    // Any code without an entry ends here, zero and positive ones too, so ask only after a
    // failure: a success would read as one as well.
    return "the download failed";
}

std::vector<int32_t> ResultCodesWithWords() {
    std::vector<int32_t> codes;
    for (const ResultText& t : kResultTexts) codes.push_back(t.code);
    return codes;
}

std::string ResultMessage(int32_t result) {
    // The number stays beside the words because codes without an entry share one sentence and
    // could not be told apart otherwise: 5 gives "the download failed [5]".
    return ResultWords(result) + " [" + std::to_string(result) + "]";
}

}  // namespace ombrix::inspection
