// The co-op death reset: its wire form, the refusal of a malformed one, and
// what its receipt does to the menus and to the restart request.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/tracker/game_tracker.h"
#include "net/level_load_packets.h"
#include "net/network_manager.h"

namespace {

TEST(PlayerDeathResetPacket, TravelsAsItsIdentifierAndOneByte) {
    uint8_t wire[PlayerDeathResetPacket::kWireSize] = {0xAA, 0xAA};
    PlayerDeathResetPacket().Write(wire);
    EXPECT_EQ(wire[0], 110);
    EXPECT_EQ(wire[1], 0);

    wire[1] = 0x5C;   // whatever the sender left there, nobody reads it
    std::string error;
    const auto read = PlayerDeathResetPacket::Read(wire, sizeof wire, &error);
    ASSERT_NE(read, nullptr) << error;
    EXPECT_EQ(read->Data().value, 0x5C);
}

TEST(PlayerDeathResetPacket, AMalformedFormIsRefusedWithItsReason) {
    const uint8_t wire[3] = {PlayerDeathResetPacket::kWireId, 0, 0};
    const uint8_t otherKind[2] = {NotSendingBuffersPacket::kWireId, 0};
    struct Case {
        const uint8_t* bytes;
        size_t size;
        const char* reason;
    };
    const Case cases[] = {
        {wire, 1, "PlayerDeathResetPacket: 1 bytes, expected 2"},
        {wire, 0, "PlayerDeathResetPacket: 0 bytes, expected 2"},
        {wire, 3, "PlayerDeathResetPacket: 3 bytes, expected 2"},
        {nullptr, 2, "PlayerDeathResetPacket: 0 bytes, expected 2"},
        {otherKind, 2, "PlayerDeathResetPacket: identifier 59, expected 110"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(PlayerDeathResetPacket::Read(c.bytes, c.size, &error), nullptr) << c.reason;
        EXPECT_EQ(error, c.reason);
    }
}

class PlayerDeathResetReceipt : public ::testing::Test {
protected:
    void SetUp() override {
        s_menuState = -1;
        s_closes = 0;
        SessionMenuHooks hooks;
        hooks.currentMenuState = [] { return s_menuState; };
        hooks.closeMenus = [] { ++s_closes; };
        NET_SetSessionMenuHooks(hooks);
        gGT.levelFlags = 0;
    }
    void TearDown() override {
        NET_SetSessionMenuHooks(SessionMenuHooks{});
        NET_SetWaitingToUnpause(false, false);
        NET_SetWaitingToUnpause(true, false);
        gGT.levelFlags = 0;
        DestroyNetworkManager();
    }
    static void Join(bool host) { CreateNetworkManager()->SetSession(true, host, 1); }
    static inline int32_t s_menuState = -1;
    static inline int32_t s_closes = 0;
};

// Only the menus in which a session's play stands paused are closed (with both
// waiting-to-unpause flags); any other menu stays open with its flags, and the
// client restarts either way.
TEST_F(PlayerDeathResetReceipt, AClientClosesOnlyThePauseMenusAndAlwaysRaisesTheRestart) {
    const std::set<int32_t> pauseMenus = {9, 11, 12, 13, 14, 15, 16, 17, 18, 26, 28, 30, 33, 35, 37, 39, 41, 52};
    Join(false);
    for (int32_t state = -1; state <= 54; ++state) {
        s_menuState = state;
        s_closes = 0;
        gGT.levelFlags = 0;
        NET_SetWaitingToUnpause(false, true);
        NET_SetWaitingToUnpause(true, true);

        PlayerDeathResetPacket().Receive(nullptr);

        const bool pause = pauseMenus.count(state) != 0;
        EXPECT_EQ(s_closes, pause ? 1 : 0) << "menu state " << state;
        EXPECT_EQ(NET_IsWaitingToUnpause(false), !pause) << "menu state " << state;
        EXPECT_EQ(NET_IsWaitingToUnpause(true), !pause) << "menu state " << state;
        EXPECT_EQ(gGT.levelFlags, kLevelFlagDeathReset) << "menu state " << state;
    }
}

// The host raised its own request when it sent the packet; one that comes back
// to it (or a confused partner's) must not restart it a second time.
TEST_F(PlayerDeathResetReceipt, TheHostClosesItsPauseMenuButRaisesNothing) {
    Join(true);
    s_menuState = 26;
    NET_SetWaitingToUnpause(false, true);
    gGT.levelFlags = kLevelFlagDeathResetAnimation;

    PlayerDeathResetPacket().Receive(nullptr);

    EXPECT_EQ(s_closes, 1);
    EXPECT_FALSE(NET_IsWaitingToUnpause(false));
    EXPECT_EQ(gGT.levelFlags, kLevelFlagDeathResetAnimation);
}

TEST_F(PlayerDeathResetReceipt, WithoutMenusInstalledTheClientStillRestarts) {
    NET_SetSessionMenuHooks(SessionMenuHooks{});
    Join(false);
    PlayerDeathResetPacket().Receive(nullptr);
    EXPECT_EQ(gGT.levelFlags, kLevelFlagDeathReset);
}

}  // namespace
