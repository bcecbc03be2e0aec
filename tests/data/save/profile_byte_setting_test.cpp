// Profile byte settings: written on a host or offline, kept pending on a guest
// of an online game, never outside the record.
#include "data/save/profile_byte_setting.h"

#include <gtest/gtest.h>

#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "net/network_manager.h"

namespace {

class ProfileByteSetting : public ::testing::Test {
protected:
    // The session, the pending byte and the buffers outlive a test, so each is cleared; a leftover
    // guest session would turn the next write into a pending one.
    void TearDown() override {
        DestroyNetworkManager();
        SAVE_ClearPendingProfileByte();
        DestroySaveBuffers();
    }
};

TEST_F(ProfileByteSetting, OfflineAndOnTheHostTheRecordIsWritten) {
    // No network manager exists yet, which counts as offline.
    EXPECT_TRUE(SAVE_SetProfileByteSetting(40, 7));
    EXPECT_EQ(SAVE_GetFirstLiveProfile()[40], 7);
    CreateNetworkManager()->SetSession(true, true, 1);
    EXPECT_TRUE(SAVE_SetProfileByteSetting(40, 9));
    EXPECT_EQ(SAVE_GetFirstLiveProfile()[40], 9);
    EXPECT_FALSE(SAVE_GetPendingProfileByte().pending);
}

TEST_F(ProfileByteSetting, AGuestOfAnOnlineGameKeepsTheBytePending) {
    // The old value differs from the new one, so a write that should have been held back would
    // show.
    SAVE_GetFirstLiveProfile()[12] = 1;
    CreateNetworkManager()->SetSession(true, false, 1);
    EXPECT_FALSE(SAVE_SetProfileByteSetting(12, 5));
    EXPECT_EQ(SAVE_GetFirstLiveProfile()[12], 1);
    const PendingProfileByte& p = SAVE_GetPendingProfileByte();
    EXPECT_TRUE(p.pending);
    EXPECT_EQ(p.offset, 12);
    EXPECT_EQ(p.value, 5);
}

TEST_F(ProfileByteSetting, OffsetsOutsideTheRecordChangeNothing) {
    // The record's size is itself the first offset past the end. A refusal returns false just as a
    // pending write does, and the pending flag tells them apart.
    for (int32_t bad : {-1, static_cast<int32_t>(kProfileRecordSize), 1 << 30}) {
        EXPECT_FALSE(SAVE_SetProfileByteSetting(bad, 3)) << bad;
        EXPECT_FALSE(SAVE_GetPendingProfileByte().pending) << bad;
    }
}

}  // namespace
