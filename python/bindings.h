// What the parts of the native module _ombrix share: failures told to Python as the ombrix.Error
// subclass of their kind, the native side of one download (its export model and the file it was
// made from), and work run with Python's signals watched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "inspection/common/cancel_token.h"
#include "inspection/common/error.h"
#include "inspection/export/export_model.h"
#include "inspection/verdicts/rule_request.h"

namespace ombrix::python {

namespace py = pybind11;

// Raised in C++, raised in Python as the subclass of ombrix.Error that the error's kind names
// (ombrix/_errors.py holds the table), with the words and, where the library gave one, its
// result code.
class Failure : public std::runtime_error {
public:
    explicit Failure(inspection::Error error)
        : std::runtime_error(error.message), error_(std::move(error)) {}
    Failure(inspection::ErrorKind kind, const std::string& words)
        : Failure(inspection::Error(kind, words)) {}
    const inspection::Error& error() const { return error_; }

private:
    inspection::Error error_;
};

// One download, downloaded or loaded: the model every output is written from, and the document
// or adhesion data file it was made from (kept by the Python side for as long as it lives).
struct NativeDownload {
    inspection::Download model;
    std::filesystem::path file;
};

// The job Python gives (a mapping, as pairs of key and value, in its order); a Usage failure for
// a field that cannot be one.
inspection::Job JobNamed(const std::vector<std::pair<std::string, std::string>>& fields);

// "metric" or "imperial"; a Usage failure otherwise.
inspection::UnitSystem UnitsNamed(const std::string& name);

// The rules as `ombrix --rule` takes them ("iso19840:ndft=120"); a Usage failure for one that
// is none.
std::vector<inspection::verdicts::RuleRequest> RulesNamed(const std::vector<std::string>& names);

// Runs `work` on a thread of its own while this thread, without the GIL, looks every tenth of a
// second for Python's signals (and calls `tick` with the GIL held, when given): a
// KeyboardInterrupt, or an exception of `tick`, cancels the work's token, and is raised once the
// work has returned. Call with the GIL held.
void RunWatched(const std::function<void(const inspection::CancelToken&)>& work,
                const std::function<void()>& tick = {});

void BindErrors(py::module_& module);
void BindModel(py::module_& module);
void BindDownload(py::module_& module);
// ombrix.Archive's native side, or where the archive is not built in, a refusal that says so.
void BindArchive(py::module_& module);

}  // namespace ombrix::python
