// The gameplay frame's own steps over the active instances.
#include "data/frame/gameplay_frame.h"

#include <gtest/gtest.h>

#include "anim/instance_pose.h"
#include "core/containers/vector_map.h"
#include "core/tracker/game_tracker.h"
#include "instance/instance.h"
#include "instance/instance_message.h"
#include "physics/cloth.h"

using namespace qel;

namespace {

// Every active instance gets its cloth update each frame (the first one sets
// the cloth up), except while the gameplay is frozen.
TEST(GameloopProcess, ClothOfEveryActiveInstanceUpdatesUnlessFrozen) {
    Instance owners[2];
    VectorMap<void*> components[2];
    Cloth cloths[2];
    for (int32_t i = 0; i < 2; ++i) {
        owners[i].serial = 1;
        owners[i].visibility = kInstanceVisibleCurrentBones | kInstanceVisiblePreviousBones;
        cloths[i].owner = &owners[i];
        cloths[i].lod = 0;
        components[i].Insert(kComponentCloth, &cloths[i]);
        owners[i].components = &components[i];
    }
    const uint32_t savedFlags = gGT.levelFlags;
    gGT.frameTime = 1.0f;

    gGT.levelFlags = kLevelFlagFrameFreeze;
    INSTANCE_AddActive(&owners[0]);
    INSTANCE_AddActive(&owners[1]);
    ClearAnimPoseCallCounts();
    Gameloop::Process(&gGT);
    EXPECT_EQ(GetAnimPoseCallCounts().clothPin, 0);
    EXPECT_EQ(cloths[0].initialised, 0);

    gGT.levelFlags = 0;
    Gameloop::Process(&gGT);
    EXPECT_EQ(GetAnimPoseCallCounts().clothPin, 2);
    EXPECT_EQ(cloths[0].initialised, 1);
    EXPECT_EQ(cloths[1].initialised, 1);

    INSTANCE_RemoveActive(&owners[0]);
    INSTANCE_RemoveActive(&owners[1]);
    gGT.levelFlags = savedFlags;
}

}  // namespace
