// The joint value readout of the physics debug display.
#include <gtest/gtest.h>

#include "physics/joint_readout.h"

namespace {

// Types 2, 4 and 9 show both outcomes: one mode reads in degrees, another passes the value
// through.
TEST(JointValueReadout, DegreesAndValidByteByTypeAndMode) {
    struct Case {
        int32_t type, mode;
        bool degrees, valid;
    } cases[] = {
        {1, 0, true, true},   {5, 3, true, true},    {8, 0, true, true},   {16, 1, true, true},
        {2, 1, true, true},   {2, 0, false, true},   {4, 2, true, true},   {4, 1, false, true},
        {9, 0, false, true},  {9, 5, true, true},    {3, 1, false, true},  {7, 2, false, true},
        {10, 1, false, true}, {17, 1, false, true},  {6, 1, false, false}, {11, 1, false, false},
        {15, 2, false, false}, {18, 1, false, false}, {0, 1, false, false},
    };
    for (const Case& c : cases) {
        JointReadout out;
        // The range is copied unconverted even where the value becomes degrees, 0.5 giving about
        // 28.65. A type that isn't valid still gets its id, range and raw value, so a reader has
        // to check the valid byte.
        JointValueReadout({42, c.type, -1.0f, 2.0f}, {0.5f, c.mode}, &out);
        EXPECT_EQ(out.jointId, 42);
        EXPECT_EQ(out.rangeLow, -1.0f);
        EXPECT_EQ(out.rangeHigh, 2.0f);
        EXPECT_EQ(out.value, c.degrees ? 0.5f * kRadiansToDegrees : 0.5f) << c.type << "/" << c.mode;
        EXPECT_EQ(out.valid, c.valid ? 1 : 0) << c.type;
    }
}

}  // namespace
