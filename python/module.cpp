// The native module _ombrix, which the package ombrix wraps: the version, the listing of attached
// gauges, and the parts bound in the other files (errors, load and the download's model, download,
// the archive).
#include <string>

#include "inspection/gauges/gauge_kinds.h"
#include "inspection/gauges/gauge_listing.h"
#include "lib/OmbrixDll.h"
#include "python/bindings.h"

#include "ombrix_version.h"

namespace ombrix::python {

namespace {

// Every attached gauge of our vendor, as `ombrix list` shows them: one dict per gauge.
py::list ListGauges() {
    std::optional<inspection::Result<std::vector<inspection::AttachedGauge>>> listed;
    {
        const py::gil_scoped_release unlocked;
        listed.emplace(inspection::ListAttachedGauges());
    }
    if (!*listed) throw Failure(listed->error());
    py::list gauges;
    for (const inspection::AttachedGauge& gauge : **listed) {
        py::dict entry;
        entry["kind"] = inspection::GaugeKindName(gauge.product_id);
        entry["product_id"] = gauge.product_id;
        entry["serial"] = inspection::SerialWords(gauge);
        entry["serial_text"] = gauge.serial_text;
        entry["serial_number"] = gauge.serial_number;
        entry["path"] = gauge.location;
        entry["problem"] = gauge.problem.empty() ? py::object(py::none()) : py::str(gauge.problem);
        gauges.append(entry);
    }
    return gauges;
}

}  // namespace

}  // namespace ombrix::python

PYBIND11_MODULE(_ombrix, module) {
    namespace py = pybind11;
    using namespace ombrix::python;
    module.doc() = "The native part of the package ombrix; use ombrix itself.";
    module.attr("version") = OMBRIX_VERSION_TEXT;
    // The library is linked in: its version is the one its header was built with.
    module.attr("library_version") = std::to_string(OMBRIX_VERSION_MAJOR) + "." +
                                      std::to_string(OMBRIX_VERSION_MINOR) + "." +
                                      std::to_string(OMBRIX_VERSION_PATCH);
    module.def("list_gauges", &ListGauges, "Every attached gauge, as `ombrix list` shows them.");
    BindErrors(module);
    BindModel(module);
    BindDownload(module);
    BindArchive(module);
}
