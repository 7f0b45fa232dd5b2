// The folderize program: its command line, the choice of input kind and gauge family, the loop
// over the batches of a download document, and the exit status.
//
//   folderize <input> <output prefix> <units word>
//   folderize --version | --help      (only as the sole argument)
//
// An input whose path contains ".xml" is a download document, otherwise one containing ".dat" is
// an adhesion data file, and anything else is left alone. The exit status is 0, or -1 on failure
// (255 to a POSIX shell); callers test for a negative value.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_sink.h"
#include "xmldoc/xmldoc.h"

namespace ombrix::folderize {

// The whole program. `arguments` are UTF-8, element 0 the program's name; argument errors and the
// folder of an adhesion conversion are printed on `out`, the reasons of failures logged to
// folderize.log (LogFileSink()).
int FolderizeMain(const std::vector<std::string>& arguments, std::ostream& out);

// Converts a download document into one folder per batch (a root batch and its sub-batches share
// one). Returns 0, or -1 when the document does not load, has no "download" root element, or some
// folder or file could not be made; `log` is told which (errors), and the other batches are still
// converted. `cancelled`, when given, is asked before each batch: once it says true, the
// conversion stops there with -1.
int ConvertDownloadDocument(std::string_view input_path, std::string_view output_prefix,
                            std::string_view units_word, ombrix::LogSink& log,
                            const std::function<bool()>& cancelled = {});

// The same for a document parsed already (ombrix reads a document once for all its outputs);
// `input_path` only names it in the log.
int ConvertDownloadDocument(const xmldoc::Document& document, std::string_view input_path,
                            std::string_view output_prefix, std::string_view units_word,
                            ombrix::LogSink& log, const std::function<bool()>& cancelled = {});

}  // namespace ombrix::folderize
