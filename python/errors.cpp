// Failures become instances of ombrix.Error's subclasses. The classes are plain Python (in
// ombrix/_errors.py), so that they can be caught, subclassed and documented like any other; the
// native part only asks that module for the instance to raise.
#include <exception>

#include "cli/exit_status.h"
#include "python/bindings.h"

namespace ombrix::python {

void BindErrors(py::module_& module) {
    (void)module;
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Failure& failure) {
            try {
                const py::object error = py::module_::import("ombrix._errors")
                                             .attr("error_for")(failure.status(), failure.what(),
                                                                failure.result());
                PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
            } catch (py::error_already_set& lookup) {
                // The package itself is broken: its own error says more than ours would.
                lookup.restore();
            }
        }
    });
}

cli::UnitSystem UnitsNamed(const std::string& name) {
    if (name == "metric") return cli::UnitSystem::Metric;
    if (name == "imperial") return cli::UnitSystem::Imperial;
    throw Failure(cli::kExitUsage, "units takes \"metric\" or \"imperial\", not \"" + name + "\"");
}

}  // namespace ombrix::python
