#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int32_t c_host_cancel(void);
extern "C" size_t c_host_entry_size(void);
extern "C" const int32_t* c_host_result_codes(size_t* count);

namespace {

// c_host.c includes the exported header as C and calls fnTarnelCancelIO by its decorated name.
TEST(ExportedSurface, UsableFromC) {
    EXPECT_EQ(c_host_entry_size(), 12u);
    EXPECT_EQ(c_host_cancel(), -1);
}

// Hosts have long compared with the numbers: the names keep them.
TEST(ExportedSurface, ResultCodeNamesKeepTheirNumbers) {
    size_t count = 0;
    const int32_t* codes = c_host_result_codes(&count);
    EXPECT_EQ(std::vector<int32_t>(codes, codes + count),
              (std::vector<int32_t>{-100, -101, -102, -103, -201, -202, -203, -204, -205, -206,
                                    -207}));
}

}  // namespace
