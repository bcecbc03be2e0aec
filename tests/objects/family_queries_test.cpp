// Family questions about objects and instances.
#include <gtest/gtest.h>

#include "core/tracker/game_tracker.h"
#include "instance/instance.h"
#include "objects/family_queries.h"
#include "objects/object_data.h"

namespace {

TEST(FamilyQueries, FamilyNeedsTheTagAndTheIdentifier) {
    ObjectData data;
    data.familyId = 47;
    EXPECT_TRUE(OBJECT_HasFamily(&data, 47));
    EXPECT_FALSE(OBJECT_HasFamily(&data, 46));
    EXPECT_FALSE(OBJECT_HasFamily(nullptr, 47));
    Instance instance;
    instance.objectData = &data;
    EXPECT_TRUE(OBJECT_IsSpecialFamily(&instance));
    data.tag = 0xBEEF;   // not a family header
    EXPECT_FALSE(OBJECT_HasFamily(&data, 47));
    EXPECT_FALSE(OBJECT_IsSpecialFamily(&instance));
    data.flags = 0x4;
    EXPECT_TRUE(OBJECT_IsSpecialFamily(&instance));
}

TEST(FamilyQueries, DelayElapsedAfterNineTenthsOrWithNoTimeAtAll) {
    ObjectData data;
    data.delay = 30.0f;   // one second: 27 frames = 900 ms
    FamilyStampRecord stamp{1000};
    Instance instance;
    instance.objectData = &data;
    instance.familyData = &stamp;
    InstanceExtraBlock extra{&instance};
    instance.extra = &extra;
    const uint32_t saved = gGT.gameTimeMs;
    struct Case {
        uint32_t now;
        bool elapsed;
    } cases[] = {{1000, true}, {1500, false}, {1890, false}, {1934, true}, {999, true} /* wrapped: far past */};
    for (const Case& c : cases) {
        gGT.gameTimeMs = c.now;
        EXPECT_EQ(INSTANCE_FamilyDelayElapsed(&instance), c.elapsed) << c.now;
    }
    gGT.gameTimeMs = saved;
    instance.extra = nullptr;
    EXPECT_FALSE(INSTANCE_FamilyDelayElapsed(&instance));
}

}  // namespace
