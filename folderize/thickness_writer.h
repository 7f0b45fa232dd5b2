// readings.txt and statistics.txt of a coating-thickness batch.
//
// The statistics are not computed here: the library has filled them into the batch already. A root
// batch creates both files with their column header lines; each sub-batch that follows appends its
// lines to the same files, told apart by the set number in the first column.
#pragma once

#include <array>
#include <string_view>

#include "base/log_sink.h"
#include "folderize/batch_folder.h"
#include "folderize/document_walk.h"
#include "xmldoc/download_names.h"
#include "xmldoc/xmldoc.h"

namespace ombrix::folderize {

// The texts of a thickness reading the walk gathers (document_walk.h), in this order.
inline constexpr std::array<const char*, 2> kThicknessReadingElements{
    xmldoc::names::kDateTime, xmldoc::names::kValue};

// Each writer returns false when its file could not be written (the log says why). `mode` decides
// whether the files are created (FreshBatch, RootBatch) or appended to (SubBatch). `readings` are
// the batch's, gathered with kThicknessReadingElements.
bool WriteThicknessReadings(const BatchReadings& readings, std::string_view folder,
                            BatchGroupingMode mode, int set_number, ombrix::LogSink& log);
bool WriteThicknessStatistics(const xmldoc::Node& batch, std::string_view folder,
                              BatchGroupingMode mode, int set_number, ombrix::LogSink& log);

}  // namespace ombrix::folderize
