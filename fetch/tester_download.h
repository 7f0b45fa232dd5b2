// "-get <sn>": downloads one tester's data into the temporary folder and converts it there with
// folderize.
#pragma once

#include <cstdint>

namespace ombrix::fetch {

// The tool's exit status: 0 when the converter succeeded (or the gauge is no tester), -1 after
// an error line.
int FetchTester(int32_t serial_number, int32_t unit_choice);

}  // namespace ombrix::fetch
