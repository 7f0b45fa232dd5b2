/*
 * Holds the gauge catalogue against a table written out by hand, then asks it for product IDs it
 * must not know. The table has to be changed together with the catalogue.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/gauge_catalogue.h"

namespace {

using ombrix::GaugeFamily;

// The catalogue names every gauge the library and folderize handle, each product ID once.
TEST(GaugeCatalogue, HasItsShape) {
    struct Expected {
        int32_t product_id;
        GaugeFamily family;
        std::string_view kind;
        std::string_view label;
        int record_size;
    };
    const Expected expected[] = {
        {1, GaugeFamily::Adhesion, "PX-M", "PX-M", 7},
        {2, GaugeFamily::Adhesion, "PX-A", "PX-A", 8},
        {3, GaugeFamily::Adhesion, "VX", "VX", 8},
        {17, GaugeFamily::Thickness, "thickness", "", 0},
        {21, GaugeFamily::Climate, "climate", "", 0},
    };
    // Equal sizes, with each expected ID found once below, leave no room for an extra entry.
    ASSERT_EQ(std::size(expected), ombrix::kGaugeCatalogue.size());
    std::set<int32_t> ids;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.product_id);
        const ombrix::GaugeModel* model = ombrix::FindGaugeModel(e.product_id);
        ASSERT_NE(model, nullptr);
        // insert reports false for an ID already seen, so two rows cannot lead to the same model.
        EXPECT_TRUE(ids.insert(model->product_id).second);
        EXPECT_EQ(model->family, e.family);
        EXPECT_EQ(model->kind, e.kind);
        EXPECT_EQ(model->label, e.label);
        EXPECT_EQ(model->record_size, e.record_size);
        EXPECT_EQ(model->reads_raw_values, e.product_id == 3);
        EXPECT_EQ(ombrix::IsAdhesionTester(e.product_id), e.family == GaugeFamily::Adhesion);
    }
    EXPECT_EQ(ombrix::FindGaugeModel(ombrix::kProductIdThickness)->kind, "thickness");
    EXPECT_EQ(ombrix::FindGaugeModel(ombrix::kProductIdClimate)->kind, "climate");
    // Mostly neighbours of known IDs. 0x10001 has 1 in its low 16 bits, so a lookup that cut the
    // ID to 16 bits would wrongly find product 1.
    for (const int32_t unknown : {0, 4, 16, 18, 20, 22, -1, 0x10001}) {
        EXPECT_EQ(ombrix::FindGaugeModel(unknown), nullptr) << unknown;
        EXPECT_FALSE(ombrix::IsAdhesionTester(unknown)) << unknown;
    }
}

}  // namespace
