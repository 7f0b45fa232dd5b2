// Texts on their way into the report's HTML. Everything a gauge sends (batch names, coating texts,
// serial numbers, probe names) and every file name passes through here, so that a text holding
// "<script>" or "&" is shown as the characters it holds and never read as markup.
#pragma once

#include <string>
#include <string_view>

namespace ombrix::inspection::report {

// Appends `text` as HTML text that is also safe inside a quoted attribute value: & < > " ' become
// character references; byte sequences that are not UTF-8, and control characters other than tab,
// line feed and carriage return, become U+FFFD (the page is declared UTF-8, and a stray byte or a
// NUL from a gauge must neither break it nor vanish without a trace).
void AppendEscaped(std::string& out, std::string_view text);

std::string Escaped(std::string_view text);

}  // namespace ombrix::inspection::report
