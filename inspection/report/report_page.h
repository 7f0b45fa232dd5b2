// The inspection report: one self-contained HTML page per download. Style sheet and charts are
// inline, nothing is fetched and no script is needed (the page forbids both), and printed, each
// batch starts a new page.
#pragma once

#include <string>

#include "inspection/export/export_model.h"
#include "inspection/report/report_context.h"

namespace ombrix::inspection::report {

// The page for `download` (a model with its readings), made in `context`.
std::string ReportHtml(const Download& download, const ReportContext& context);

}  // namespace ombrix::inspection::report
