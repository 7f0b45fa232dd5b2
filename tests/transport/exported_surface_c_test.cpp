#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

extern "C" int32_t c_host_cancel(void);
extern "C" size_t c_host_entry_size(void);

namespace {

// c_host.c includes the exported header as C and calls fnTarnelCancelIO by its decorated name.
TEST(ExportedSurface, UsableFromC) {
    EXPECT_EQ(c_host_entry_size(), 12u);
    EXPECT_EQ(c_host_cancel(), -1);
}

}  // namespace
