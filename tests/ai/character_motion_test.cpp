#include "ai/character_motion.h"

#include <gtest/gtest.h>

#include "instance/record/instance.h"
#include "objects/family/launch_aim.h"

namespace {

struct MotionCase {
    const char* name;
    uint32_t flags;
};

// Players and other instances alike answer their stored velocity, never the
// acceleration or the second motion vector stored beside it; an instance
// without a body gives the launch aim the same vector.
TEST(CharacterMotionTest, ACharacterAndAnyOtherInstanceAnswerTheirStoredVelocity) {
    const MotionCase cases[] = {{"player", kInstanceFlagPlayer}, {"other", 0}};
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Instance instance;
        instance.flags = c.flags;
        for (int32_t i = 0; i < 12; ++i) instance.motion[i] = 100.0f + static_cast<float>(i);
        instance.motion[kInstanceMotionVelocity] = 3.0f;
        instance.motion[kInstanceMotionVelocity + 1] = -4.0f;
        instance.motion[kInstanceMotionVelocity + 2] = 0.5f;
        const qel::Vector3 m = INSTANCE_GetCharacterMotion(&instance);
        EXPECT_FLOAT_EQ(m.x, 3.0f);
        EXPECT_FLOAT_EQ(m.y, -4.0f);
        EXPECT_FLOAT_EQ(m.z, 0.5f);
        EXPECT_FLOAT_EQ(m.w, 0.0f);
        const qel::Vector3 aim = GetTargetVelocity(&instance);
        EXPECT_FLOAT_EQ(aim.x, m.x);
        EXPECT_FLOAT_EQ(aim.y, m.y);
        EXPECT_FLOAT_EQ(aim.z, m.z);
    }
}

TEST(CharacterMotionTest, NoInstanceHasNoMotion) {
    const qel::Vector3 m = INSTANCE_GetCharacterMotion(nullptr);
    EXPECT_EQ(m.x, 0.0f);
    EXPECT_EQ(m.y, 0.0f);
    EXPECT_EQ(m.z, 0.0f);
}

}  // namespace
