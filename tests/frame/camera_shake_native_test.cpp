/*
 * Starting a shake by its resource id does nothing until the data section reports the resource as
 * loaded; after that it logs one start per player with the loaded data.
 */
#include "camera/camera_shake_native.h"

#include <gtest/gtest.h>

#include "data/res/dtp_data_section.h"
#include "game/player/player_manager.h"
#include "support/test_players.h"

namespace {

TEST(CameraShakeNative, StartsTheLoadedShakeOnEveryPlayerAndNothingWhilePending) {
    DTP_ClearStore();
    test_players::SetPlayers(2);
    GetCameraShakeLog() = CameraShakeLog{};
    DTPDataSection section;
    bool skip = false;
    ASSERT_EQ(section.StartTypedResource(42, 50, 0, 8, &skip), 42);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    section.HandleResourceData(42, bytes, 8, 0);
    // All 8 bytes have been delivered, but without HandleResourceLoaded the resource does not
    // count as loaded.
    CameraShake_StartForAllPlayers(42);   // still pending
    EXPECT_EQ(GetCameraShakeLog().count, 0);

    ResSectionRecord record{};
    record.dataSize = 8;
    record.type = 7;
    // The 50 from StartTypedResource sits one bit up, so the field holds 100.
    record.subTypeAndFixupSize = 50u << 1;
    record.id = 42;
    section.HandleResourceLoaded(42, record);
    CameraShake_StartForAllPlayers(42);
    EXPECT_EQ(GetCameraShakeLog().count, 2);
    EXPECT_EQ(GetCameraShakeLog().lastPlayer, 1);
    EXPECT_EQ(GetCameraShakeLog().lastData, DTP_GetLoadedData(42));
    PlayerManager::Destroy();
    DTP_ClearStore();
}

}  // namespace
