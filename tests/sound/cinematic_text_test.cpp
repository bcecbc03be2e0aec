// The cinematics' two text slots.
#include "sound/cinematic_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The slots are shared by the whole process, so the first checks hold only if nothing has set a
// text or a time before.
TEST(CinematicTextSlots, StartEmptyTakeTextCutToTheBufferAndClearTogether) {
    CinematicTextSlots& s = CINE_GetTextSlots();
    EXPECT_EQ(s.text[0][0], '\0');
    EXPECT_EQ(s.text[1][0], '\0');
    EXPECT_EQ(s.times[0], 0.0f);
    const std::string longLine(400, 'x');
    CINE_SetTextSlot(0, "first line", 2.5f);
    CINE_SetTextSlot(1, longLine.c_str(), 1.0f);
    EXPECT_STREQ(s.text[0], "first line");
    // 400 characters are cut to 255, with the terminator after them.
    EXPECT_EQ(std::string(s.text[1]).size(), 255u);
    EXPECT_EQ(s.shown[0], 1);
    EXPECT_EQ(s.times[0], 2.5f);
    // Valid slots are 0 and 1.
    for (int32_t bad : {-1, 2}) CINE_SetTextSlot(bad, "ignored", 9.0f);
    CINE_SetTextSlot(0, nullptr, 9.0f);
    EXPECT_STREQ(s.text[0], "first line");
    ClearScreenTextSlots();
    EXPECT_EQ(s.text[0][0], '\0');
    EXPECT_EQ(s.text[1][0], '\0');
    EXPECT_EQ(s.shown[0] | s.shown[1], 0);
    // Clearing empties the texts and the shown flags but leaves the times.
    EXPECT_EQ(s.times[0], 2.5f);
}

}  // namespace
