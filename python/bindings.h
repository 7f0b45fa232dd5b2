// What the parts of the native module _ombrix share: failures told to Python as the ombrix.Error
// of ombrix's exit status, and the native side of one download (its export model and the file it
// was made from).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "cli/command_line.h"
#include "cli/export/export_model.h"

namespace ombrix::python {

namespace py = pybind11;

// Raised in C++, raised in Python as the subclass of ombrix.Error that `status` (ombrix's exit
// status) names, with the words and, where the library gave one, its result code.
class Failure : public std::runtime_error {
public:
    Failure(int status, const std::string& words, std::optional<int32_t> result = std::nullopt)
        : std::runtime_error(words), status_(status), result_(result) {}
    int status() const { return status_; }
    std::optional<int32_t> result() const { return result_; }

private:
    int status_;
    std::optional<int32_t> result_;
};

// One download, downloaded or loaded: the model every output is written from, and the document
// or adhesion data file it was made from (kept by the Python side for as long as it lives).
struct NativeDownload {
    cli::Download model;
    std::filesystem::path file;
};

// Judges `model` by the rules its document asks for, as ombrix does for its JSON document.
void JudgeAsOmbrix(cli::Download& model);

// "metric" or "imperial"; a Failure with the usage status otherwise.
cli::UnitSystem UnitsNamed(const std::string& name);

// Every output format, in `ombrix convert`'s order: what a loaded download is read deep enough for.
const std::vector<cli::OutputFormat>& EveryFormat();

void BindErrors(py::module_& module);
void BindModel(py::module_& module);
void BindDownload(py::module_& module);
// ombrix.Archive's native side, or where the archive is not built in, a refusal that says so.
void BindArchive(py::module_& module);

}  // namespace ombrix::python
