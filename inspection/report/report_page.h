// The inspection report: one self-contained HTML page per download. Style sheet and charts are
// inline, nothing is fetched and no script is needed (the page forbids both). Printed, it is
// numbered pages of the paper its context names, each with the job at its top and the report's
// title, its download and its number at its foot; a batch starts a new page only when it does not
// fit on the one before, and the report ends with a sign-off block.
#pragma once

#include <string>

#include "inspection/export/export_model.h"
#include "inspection/report/report_context.h"

namespace ombrix::inspection::report {

// The page for `download` (a model with its readings), made in `context`.
std::string ReportHtml(const Download& download, const ReportContext& context);

}  // namespace ombrix::inspection::report
