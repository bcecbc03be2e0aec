// The render overrides' reset and the component callback.
#include <gtest/gtest.h>

#include "render/layer/render_overrides.h"

namespace {

TEST(SetRenderOverrideComponent, WritesOnlyComponentsZeroToTwo) {
    // GetRenderOverrides returns one shared object, and the functions under test write to that
    // same object, so each case overwrites it with a default value first and no result leaks into
    // the next.
    RenderOverrides& o = GetRenderOverrides();
    // A value whose every byte is non-zero shows a write beside the vector.
    const float value = 1.0000001f;
    struct Case {
        int32_t index;
        bool written;
    };
    // The lowest int32_t is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit
    // int before the minus applies.
    const Case cases[] = {{0, true}, {2, true}, {-1, false}, {-2, false}, {-2147483647 - 1, false}, {3, false}};
    for (const Case& c : cases) {
        o = RenderOverrides{};
        SetRenderOverrideComponent(nullptr, c.index, value, 9, 9);
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(o.vector[k], c.written && k == c.index ? value : 0.0f) << c.index;
        EXPECT_EQ(o.active, 0) << c.index;
        EXPECT_EQ(o.cleared[1], 0u) << c.index;
        EXPECT_EQ(o.callback, nullptr) << c.index;
    }
}

TEST(ResetRenderOverrides, CopiesTheSettingAndInstallsTheCallback) {
    RenderOverrides& o = GetRenderOverrides();
    o = RenderOverrides{};
    o.setting = 0x3F800000u;
    // Non-zero values go in first, so the zeros checked below can only come from the reset.
    o.cleared[0] = o.cleared[1] = 7;
    o.active = 1;
    ResetRenderOverrides();
    for (uint32_t word : o.words) EXPECT_EQ(word, 0x3F800000u);
    EXPECT_EQ(o.cleared[0], 0u);
    EXPECT_EQ(o.cleared[1], 0u);
    EXPECT_EQ(o.active, 0);
    // This must be an ASSERT, as the next line calls through the pointer.
    ASSERT_EQ(o.callback, &SetRenderOverrideComponent);
    o.callback(nullptr, 1, 2.5f, 0, 0);
    EXPECT_EQ(o.vector[1], 2.5f);
}

}  // namespace
