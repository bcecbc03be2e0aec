// The death-restart state's step: who raises the restart request and who tells
// the partner, once the death fade has finished.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_death_restart.h"
#include "net/level_load_packets.h"
#include "net/network_manager.h"

namespace {

enum class Role { kNoManager, kOffline, kHost, kClient };

class PlayerDeathRestart : public ::testing::Test {
protected:
    void SetUp() override {
        FadeChannel_ResetAll();
        gGT.levelFlags = 0;
    }
    void TearDown() override {
        FadeChannel_ResetAll();
        gGT.levelFlags = 0;
        DestroyNetworkManager();
    }
    static NetworkManagerPC* Start(Role role) {
        if (role == Role::kNoManager) return nullptr;
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(role != Role::kOffline, role == Role::kHost, role == Role::kOffline ? 0 : 1);
        return network;
    }
    static int32_t DeathResetsSent(NetworkManagerPC* network) {
        int32_t count = 0;
        if (network == nullptr) return 0;
        for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) {
            if (dynamic_cast<const PlayerDeathResetPacket*>(packet.get()) != nullptr) ++count;
        }
        return count;
    }
};

// While the fade runs nobody restarts; once it has finished, the host and a
// machine outside a session raise the request, and only the host tells the
// partner (once, however many frames the step runs before the reset takes
// the request). A client waits for that packet.
TEST_F(PlayerDeathRestart, OnlyTheHostAndASoloGameRaiseTheRequestAndOnlyTheHostSendsIt) {
    struct Case {
        const char* what;
        Role role;
        bool raises;
        int32_t sent;
    };
    const Case cases[] = {
        {"no network manager", Role::kNoManager, true, 0},
        {"outside a session", Role::kOffline, true, 0},
        {"session host", Role::kHost, true, 1},
        {"session client", Role::kClient, false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        NetworkManagerPC* network = Start(c.role);
        FadeChannel_Start(1, 255, 10, 0);   // the death fade is still running

        PLAYER_DeathRestartStep();
        EXPECT_EQ(gGT.levelFlags, kLevelFlagDeathResetAnimation) << c.what;
        EXPECT_EQ(DeathResetsSent(network), 0) << c.what;

        FadeChannel_Get(1)->current = 255.0f;
        for (int32_t frame = 0; frame < 3; ++frame) PLAYER_DeathRestartStep();
        EXPECT_EQ((gGT.levelFlags & kLevelFlagDeathReset) != 0, c.raises) << c.what;
        EXPECT_NE(gGT.levelFlags & kLevelFlagDeathResetAnimation, 0u) << c.what;
        EXPECT_EQ(DeathResetsSent(network), c.sent) << c.what;
        TearDown();
    }
}

// A request the reset has taken is a new death when the step runs again: the
// host tells the partner again.
TEST_F(PlayerDeathRestart, TheHostSendsAgainForTheNextRequest) {
    NetworkManagerPC* network = Start(Role::kHost);
    PLAYER_DeathRestartStep();
    gGT.levelFlags &= ~kLevelFlagDeathReset;   // the gameplay frame took it
    PLAYER_DeathRestartStep();
    EXPECT_EQ(DeathResetsSent(network), 2);
}

}  // namespace
