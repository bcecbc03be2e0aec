// The HUD elements shown and hidden by number, and the reticle's place.
#include "ui/hud_elements.h"

#include <gtest/gtest.h>

TEST(HudElements, ElementsOneToThirtyOneAreTouchedAndShownOrHidden) {
    HUD_ResetElements();
    struct Case {
        int32_t element;
        bool visible;
        uint32_t touched, shown;
    } cases[] = {
        {8, true, 1u << 8, 1u << 8},
        {8, false, 1u << 8, 0},
        {31, true, (1u << 8) | (1u << 31), 1u << 31},
        {0, true, (1u << 8) | (1u << 31), 1u << 31},    // out of range: nothing
        {32, true, (1u << 8) | (1u << 31), 1u << 31},
        {-1, true, (1u << 8) | (1u << 31), 1u << 31},
    };
    // The rows build on each other, so their order matters. Hiding element 8 clears its shown bit
    // but leaves it touched, and that bit stays in the rows after it. Elements 0, 32 and -1 must
    // be refused before any shift, since shifting a 32-bit value by 32 or by a negative count is
    // undefined.
    for (const Case& c : cases) {
        HUD_SetElementVisible(c.element, c.visible);
        EXPECT_EQ(HUD_GetTouchedElements(), c.touched) << c.element;
        EXPECT_EQ(HUD_GetVisibleElements(), c.shown) << c.element;
    }
    HUD_SetReticlePosition(0.25f, 0.5f);
    float x = 0, y = 0;
    HUD_GetReticlePosition(x, y);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, 0.5f);
    HUD_ResetElements();
    EXPECT_EQ(HUD_GetTouchedElements(), 0u);
}
