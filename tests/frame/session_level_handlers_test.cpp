// The partner's receipt of the host's settings, progression records and
// session state.
#include "frame/session_level_handlers.h"

#include <gtest/gtest.h>

#include "core/tracker/game_flow_state.h"
#include "game/progress/difficulty.h"
#include "net/network_manager.h"
#include "net/session_packets.h"

namespace {

// Hands each packet straight to its installed receive handler, with no transport between, then
// reads back the state the handler changed. The handlers, difficulty settings and tutorial switch
// outlive a test, so TearDown puts them back for the next one.
class SessionLevelHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        NET_InstallSessionLevelHandlers();
        network = CreateNetworkManager();
        // Online but not host: the receiving side of these packets.
        network->SetSession(true, false, 1);
        // Three entries make 0 to 2 the selectable difficulties, so 3 and -1 in the cases below
        // fall outside.
        GameTuning_GetDifficultyTable().assign(3, DifficultyEntry{});
        GAME_GetDifficultySettings().modeOverride = -1;
    }
    void TearDown() override {
        DestroyNetworkManager();
        GameTuning_GetDifficultyTable().clear();
        GAME_GetDifficultySettings().modeOverride = -1;
        GameFlow::SetTutorialsEnabled(true);
        SettingsPacket::s_receiveHandler = nullptr;
        SaveGameLevelInfoPacket::s_receiveHandler = nullptr;
        SessionInfoPacket::s_receiveHandler = nullptr;
    }
    NetworkManagerPC* network = nullptr;
};

TEST_F(SessionLevelHandlers, TheHostsSettingsSelectItsDifficultyAndSwitchTutorialsByAnyValueAboveZero) {
    const struct {
        int32_t difficulty;
        uint32_t tutorial;
        int32_t expectMode;
        bool expectTutorials;
    } cases[] = {
        {2, 0, 2, false},
        {1, 0x80000000u, 1, true},   // the top bit set is above 0 read unsigned
        {3, 1, 1, true},             // outside the table: the last selection stays
        {-1, 0, 1, false},
    };
    // The rows share one state and their order matters: the last two expect mode 1 because the
    // second row selected it.
    for (const auto& c : cases) {
        SettingsPacket(c.difficulty, c.tutorial).Receive(nullptr);
        EXPECT_EQ(GAME_GetDifficultySettings().modeOverride, c.expectMode) << c.difficulty;
        EXPECT_EQ(GameFlow::TutorialsEnabled(), c.expectTutorials) << c.tutorial;
    }
}

TEST_F(SessionLevelHandlers, ALevelRecordOutsideTheFortyChangesNothing) {
    network->SetPublicLobby(true);
    const uint8_t record[240] = {};
    SaveGameLevelInfoPacket(40, record, 0).Receive(nullptr);
    // Read as signed this index is -1, which a check against the upper bound alone would let
    // through.
    SaveGameLevelInfoPacket(0xFFFFFFFFu, record, 0).Receive(nullptr);
    EXPECT_TRUE(network->PublicLobby()) << "a refused record does not take the host's lobby byte";
    // The last valid index; the flag now clearing shows that the two records before it were
    // refused, not merely without effect.
    SaveGameLevelInfoPacket(39, record, 0).Receive(nullptr);
    EXPECT_FALSE(network->PublicLobby());
}

}  // namespace
