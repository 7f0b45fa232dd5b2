// The vocabulary of a download document: the names of its elements and attributes and the unit
// words the library writes into it. The library's post-processing, folderize and ombrix's reader
// all name them from here, so that a name read in one place is the name written in another.
//
// Each name is an element's own name; select_single and select_nodes take it as a one-step path,
// and the paths of more steps are here too.
#pragma once

namespace ombrix::xmldoc::names {

// The root element and what the document holds once.
inline constexpr const char* kDownload = "download";
inline constexpr const char* kGageType = "gage_type";
inline constexpr const char* kGageModel = "gage_model";
inline constexpr const char* kGageSn = "gage_sn";
inline constexpr const char* kFwRev = "fw_rev";
inline constexpr const char* kPA2Data = "PA2_data";
inline constexpr const char* kPA2Children[] = {"PA2MAX",  "PA2MIN",   "PA2PMAX",
                                               "PA2PMIN", "PA2SPOTS", "PA2READ"};
// The "gage_type" of a climate gauge; every other one is a thickness gauge.
inline constexpr const char* kClimateGageType = "CLX";

// A batch.
inline constexpr const char* kBatch = "batch";
inline constexpr const char* kBatchName = "batch_name";
inline constexpr const char* kRootBatch = "root_batch";
inline constexpr const char* kDateTime = "date_time";
inline constexpr const char* kProbeType = "probe_type";
inline constexpr const char* kProbeSn = "probe_sn";
inline constexpr const char* kCoating = "coating";
inline constexpr const char* kSubstrate = "substrate";
inline constexpr const char* kAdjustment = "adjustment";
inline constexpr const char* kLnumberCoatings = "lnumber_coatings";
inline constexpr const char* kLnumberReadings = "lnumber_readings";
inline constexpr const char* kPA2 = "PA2";
inline constexpr const char* kPspc = "pspc";
inline constexpr const char* kNdft = "ndft";
inline constexpr const char* kValue = "value";  // also the value of a thickness reading
inline constexpr const char* kYes = "yes";      // "PA2" and "pspc" when the batch uses them
// Thickness statistics.
inline constexpr const char* kUnit = "unit";
inline constexpr const char* kFmin = "fmin";
inline constexpr const char* kFmax = "fmax";
inline constexpr const char* kFmean = "fmean";
inline constexpr const char* kFstddev = "fstddev";
// A climate batch's temperature unit.
inline constexpr const char* kTUnit = "t_unit";

// The readings of a batch, from the batch element.
inline constexpr const char* kReadingsPath = "./readings/reading";
inline constexpr const char* kIndexAttribute = "index";
// A climate reading's quantities.
inline constexpr const char* kTAir = "t_air";
inline constexpr const char* kTSurface = "t_surface";
inline constexpr const char* kRelativeHumidity = "relative_humidity";
inline constexpr const char* kTDew = "t_dew";
inline constexpr const char* kDeltaT = "delta_t";

// The unit words of "unit" and "t_unit".
inline constexpr const char* kMicrons = "microns";
inline constexpr const char* kMils = "mils";
inline constexpr const char* kDegC = "deg c";
inline constexpr const char* kDegF = "deg f";

}  // namespace ombrix::xmldoc::names
