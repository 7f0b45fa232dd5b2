// The words of the gauges' XML documents, for the seed corpus's dictionaries.
#pragma once

#include <array>
#include <string_view>

namespace ombrix_fuzz {

// The element and value names of the documents gauges exchange with the library, in their
// historical order ("unit" stands twice): the fuzz dictionaries are made of them.
inline constexpr std::array<std::string_view, 134> kDocumentWords = {
    "adjustment", "batch", "batch_name", "batch_type", "bit_time", "bpp", "calibration",
    "calibrations", "cal_coefficient", "cal_limit", "cal_number", "cal_name", "cal_user_enabled",
    "cal_user_invert", "cal_user_limit", "cancel", "coating", "col", "cols", "config", "count",
    "data", "date_time", "day", "kr15_command", "kr15_learnmode", "kr51_logging",
    "kr51_readingdump", "kr53_MulRawReadingSamples", "kr53_MulRawReadingGain", "kr53_MulAttn",
    "kr53_MulBitTime", "kr53_MulRGDelay", "kr53_MulThreshold", "kr53_MulEThreshold",
    "kr53_MulNormLock", "kr53_MulIThreshold", "kr53_HuntGainBitTime", "kr53_StdRawReadingSamples",
    "kr53_StdRawReadingGain", "kr53_StdBitTime", "kr53_StdRGDelay", "kr53_StdEThreshold",
    "kr53_StdIThreshold", "set_cutoff_high", "set_cutoff_low", "set_cutoff_mid",
    "kr51_raw_reading_gain", "kr51_raw_reading_samples", "set_filter_number", "set_gain",
    "set_gate_a", "set_gate_b", "kr51_set_pulser_cont", "set_samples", "set_sample_interval",
    "set_vector_type", "kr15_realtimemode", "kr15_testmode", "kr51_toolbox", "krxx_batch_download",
    "krxx_hid_handshake_support", "download", "filter", "fw_rev", "gage_info", "gage_model",
    "gage_sn", "gage_type", "gain", "gate_a", "gate_b", "?xml version=\"1.0\" ?", "fhi", "High",
    "hour", "hw_rev", "image", "index", "listentogage", "flo", "Low", "fmax", "fmean", "fmin",
    "minute", "month", "ndft", "no", "note", "lnumber_coatings", "lnumber_readings", "off", "on",
    "PA2", "PA2_data", "PA2MAX", "PA2MIN", "PA2PMAX", "PA2PMIN", "PA2SPOTS", "PA2READ",
    "packet_delay", "probe_sn", "probe_type", "progress", "pspc", "reading", "readings",
    "relative_humidity", "root_batch", "row", "rows", "second", "set", "sets", "start_time",
    "fstddev", "substrate", "t_air", "delta_t", "t_dew", "t_unit", "unit", "velocity",
    "total_readings", "total_counts", "t_surface", "unit", "value", "VeryHigh", "VeryLow", "year",
    "yes",
};

}  // namespace ombrix_fuzz
