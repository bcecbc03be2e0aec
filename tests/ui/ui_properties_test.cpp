/*
 * Checks that the two size getters hand back the object's whole stored word, high bit included,
 * and 0 for a null object.
 */
#include "ui/ui_properties.h"

#include <gtest/gtest.h>

namespace {

TEST(UiProperties, SizeGettersGiveTheTextSizeOrTheFlagsElseZero) {
    UiTextObject text;
    text.SetTextSize(0x12);
    const UiSpriteObject sprite{0x80000001u};
    EXPECT_EQ(UIPROP_GetTextSize(&text), 0x12u);
    EXPECT_EQ(UIPROP_GetSpriteSize(&sprite), 0x80000001u);
    EXPECT_EQ(UIPROP_GetTextSize(nullptr), 0u);
    EXPECT_EQ(UIPROP_GetSpriteSize(nullptr), 0u);
}

}  // namespace
