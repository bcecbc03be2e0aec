// The matrix helpers of the segment rest poses.
#include "objects/object_anim.h"

#include <gtest/gtest.h>

namespace {

TEST(ObjectAnimMatrix, ScaleLerpAndWeightedOffset) {
    qel::Matrix4 m;
    m.m[3][0] = 5.0f;
    Matrix4ScaleRows(m, qel::Vector3{2.0f, 3.0f, 4.0f});
    EXPECT_EQ(m.m[0][0], 2.0f);
    EXPECT_EQ(m.m[1][1], 3.0f);
    EXPECT_EQ(m.m[2][2], 4.0f);
    EXPECT_EQ(m.m[3][0], 5.0f);   // the translation row is not scaled

    qel::Matrix4 a, b, out;
    a.m[0][3] = 7.0f;   // the fourth column is reset whatever it held
    b.m[0][0] = 3.0f;
    b.m[3][1] = 10.0f;
    Matrix4Lerp(a, b, out, 0.25f);
    EXPECT_FLOAT_EQ(out.m[0][0], 1.5f);
    EXPECT_FLOAT_EQ(out.m[3][1], 2.5f);
    EXPECT_EQ(out.m[0][3], 0.0f);
    EXPECT_EQ(out.m[3][3], 1.0f);
    // Aliasing the output with an input.
    Matrix4Lerp(a, b, a, 1.0f);
    EXPECT_EQ(a.m[0][0], 3.0f);

    qel::Matrix4 base;
    base.m[0][0] = 2.0f;   // row 0 = (2, 0, 0)
    base.m[1][2] = 1.0f;   // row 1 = (0, 1, 1)
    qel::Matrix4 target;
    Matrix4AddWeightedOffset(target, base, qel::Vector3{1.0f, 2.0f, 0.0f}, 0.5f);
    EXPECT_FLOAT_EQ(target.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(target.m[3][1], 1.0f);
    EXPECT_FLOAT_EQ(target.m[3][2], 1.0f);
}

}  // namespace
