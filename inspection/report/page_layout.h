// The report as printed pages: the paper and its margins, a line of the job at the top of every
// page, the report's title, its download and "Page N of M" at the foot of every page (CSS page
// margin boxes, which the browser fills in as it prints), the job's block in the header and the
// sign-off block at the end.
#pragma once

#include <string>
#include <string_view>

#include "inspection/export/job.h"

namespace ombrix::inspection::report {

enum class Paper { A4, Letter };

// "a4", "letter": as the faces name them.
std::string_view PaperName(Paper paper);

// The paper of the user's locale where the system tells it, else A4.
Paper DefaultPaper();

// What every printed page repeats.
struct PageTexts {
    std::string title;     // "Coating thickness report — TK-300 0734519"
    std::string download;  // "download.xml, downloaded 2024-03-05 14:07:09 +01:00"
};

// The style rules of the printed pages (@page): the paper, its margins, and the margin boxes with
// `texts` and the job's line. Every text is a CSS string, escaped so that nothing in it can end
// the string or the style sheet.
std::string PageRules(Paper paper, const PageTexts& texts, const Job& job);

// The header's table of the job's fields; nothing when the job is empty.
void AppendJobFacts(std::string& out, const Job& job);

// The sign-off block at the end: the inspector (the job's, or a line to fill in), the
// certificate when the job gives one, the date and the signature.
void AppendSignOff(std::string& out, const Job& job);

// "Project: North pier · Client: Harbour Board · ...": the job on one line, at most `most` code
// points (an ellipsis ends a longer one); empty for an empty job.
std::string JobLine(const Job& job, size_t most);

// `text` as a quoted CSS string: " \ < > and control characters escaped, bytes that are not
// UTF-8 replaced.
std::string CssString(std::string_view text);

}  // namespace ombrix::inspection::report
