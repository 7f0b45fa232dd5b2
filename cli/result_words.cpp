/*
 * Puts a download's numeric result into words for the user. ResultWords looks the code up in one
 * constant table and has a general sentence for codes without a row; ResultMessage adds the
 * number, so that such a code can still be told apart.
 */
#include "cli/result_words.h"

#include <array>
#include <string_view>

#include "lib/session/result_codes.h"

namespace ombrix::cli {

namespace {

// The words refer to string literals, which outlive the table. The array's size must match its
// rows, because extra rows would be code 0 with empty words.
struct ResultText {
    int32_t code;
    std::string_view words;
};

// The one table of these texts. It names the internal constants until the public result names
// of the exported header are merged.
constexpr std::array<ResultText, 11> kResultTexts{{
    {kResultDocumentFailed,
     "the document the gauge sent is not well-formed, or it could not be saved"},
    {kResultInvalidHandle, "the gauge could not be opened"},
    {kResultCancelled, "the gauge was disconnected, or reading from it failed"},
    {kResultPostProcessingFailed,
     "the document the gauge sent could not be converted into the chosen units"},
    {kResultRegistrationFailed, "the download could not be prepared (packet registration)"},
    {kResultThreadNotCreated, "the download could not start its threads"},
    {kResultSendFailed, "a request could not be sent to the gauge"},
    {kResultWaitFailed, "waiting for the gauge's answer failed"},
    {kResultHidCapsUnreadable, "the gauge's report lengths could not be read"},
    {kResultPacketsLost,
     "parts of the gauge's answer were lost and the gauge cannot send them again"},
    {kResultSessionLockFailed,
     "the lock that keeps downloads apart could not be made (is the runtime or temporary folder "
     "yours and private?)"},
}};

}  // namespace

std::string ResultWords(int32_t result) {
    for (const ResultText& t : kResultTexts) {
        // The first row with the code wins, so a second row for it would never be used.
        if (t.code == result) return std::string(t.words);
    }
    return "the download failed";
}

std::string ResultMessage(int32_t result) {
    return ResultWords(result) + " [" + std::to_string(result) + "]";
}

}  // namespace ombrix::cli
