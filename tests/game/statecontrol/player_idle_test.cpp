// Idle variations: the choice, its conditions, the change after a duration
// and the empty list; the typed property lookup of the player.
#include <gtest/gtest.h>

#include <memory>

#include "camera/camera_view.h"
#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/sc_test_data.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "support/test_players.h"

namespace {

// Checks how the player's idle animations are picked, timed and blocked by driving IDLE_Update and
// IDLE_CanPlay on a bare player with a hand-built idle list. The fixture loads a data block, hangs
// a state control on it and gives the player a borrowed pointer to that control. Each IDLE_Update
// call stands for one frame of 0.25, and results are read back from the player's idle fields or by
// comparing entry addresses. Frame time, camera and player manager are global, so tests that
// change them put them back.
PlayerIdleEntry Entry(int32_t chance, float duration = 1.0f, int32_t type = 0) {
    return PlayerIdleEntry{type, 0, 0.0f, 0.0f, 0.0f, chance, duration, 0, 0, AnimRequestRecord{0, 0}};
}

class Idle : public ::testing::Test {
protected:
    // The old control goes before the load because it points into the data about to be replaced.
    // The void return is required by the fatal assertion inside.
    void Build(std::vector<PlayerIdleEntry> idles) {
        datagen::PlayerDataSpec spec;
        datagen::AgentSpec a;
        a.states = {SCTestState("idle")};
        spec.agents = {a};
        spec.idles = std::move(idles);
        m_player.m_stateControl = nullptr;
        m_control.reset();
        m_data.Load(spec);
        std::string why;
        ASSERT_TRUE(PLAYER_CheckObjectData(m_data.Data(), m_data.Block(), m_data.Size(), &why)) << why;
        m_control = std::make_unique<PlayerStateControl>(nullptr, m_data.Data());
        m_control->agents[0]->objectData = m_data.Data();
        m_player.m_stateControl = m_control.get();
        // A fixed seed makes the chance draws repeat from run to run.
        IDLE_Random()->Seed(7);
    }
    void SetUp() override {
        delete m_player.m_stateControl;   // the tests install their own
        m_player.m_stateControl = nullptr;
        m_frameTime = gGT.frameTime;
        // 0.25 is exact in binary, so four steps sum to exactly 1.0 and the duration limit can be
        // tested on the boundary.
        gGT.frameTime = 0.25f;
    }
    void TearDown() override {
        // Ownership stays with m_control; clearing the borrowed pointer first keeps the player
        // from holding a destroyed control.
        m_player.m_stateControl = nullptr;
        m_control.reset();
        gGT.frameTime = m_frameTime;
    }
    // Looked up on each call, so it follows the block after a second Build; a pointer kept from
    // before one must not be reused.
    const PlayerIdleEntry* Entries() const { return m_data.Data()->idles.Get(); }

    SCTestData m_data;
    // Declared after m_data so that it is destroyed before the data it points into.
    std::unique_ptr<PlayerStateControl> m_control;
    Player m_player{nullptr, 0};
    float m_frameTime = 0.0f;
};

TEST_F(Idle, AnEmptyListPlaysNothing) {
    Build({});
    IDLE_Update(&m_player);
    EXPECT_EQ(m_player.idleCurrent, nullptr);
}

TEST_F(Idle, AllFailingEntriesLeaveNoIdleAndTheNextFrameTriesAgain) {
    Build({Entry(50, 1.0f, 7), Entry(50, 1.0f, 9)});   // types nobody answers
    IDLE_Update(&m_player);
    IDLE_Update(&m_player);
    EXPECT_EQ(m_player.idleCurrent, nullptr);
    Build({Entry(100, 1.0f, 7), Entry(100, 1.0f, 9)});
    // The bit is type - 1, so type 7 uses bit 6. Type 9 would need bit 8 and still fails, which
    // leaves entry 0 as the only choice.
    m_player.idleWaiverMask = 1u << 6;   // type 7 waived: only the chance is left
    IDLE_Update(&m_player);
    EXPECT_EQ(m_player.idleCurrent, &Entries()[0]);
}

TEST_F(Idle, ChanceHundredAlwaysPassesAndZeroOnlyOnAZeroDraw) {
    Build({Entry(100), Entry(0)});
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(IDLE_CanPlay(&m_player, &Entries()[0]));
    for (int i = 0; i < 300; ++i) {
        // The copy looks ahead at the next draw without advancing the real generator. A draw
        // modulo 101 lies in 0..100, so chance 100 covers every value and chance 0 only the value
        // 0.
        qel::RandomGenerator copy = *IDLE_Random();
        const bool zero = copy.Next() % 101u == 0;
        EXPECT_EQ(IDLE_CanPlay(&m_player, &Entries()[1]), zero);
    }
}

TEST_F(Idle, TheNextIdleStartsAfterTheDuration) {
    Build({Entry(100, 1.0f), Entry(100, 1.0f)});
    IDLE_Update(&m_player);
    const PlayerIdleEntry* first = m_player.idleCurrent;
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 4; ++i) IDLE_Update(&m_player);   // 1.0 accumulated: not past yet
    EXPECT_EQ(m_player.idleCurrent, first);
    // The fifth step brings the time to 1.25, past the duration of 1.0. Reaching exactly 1.0 was
    // not enough.
    IDLE_Update(&m_player);
    ASSERT_NE(m_player.idleCurrent, nullptr);
    EXPECT_NE(m_player.idleCurrent, first) << "the current entry is never chosen again at once";
    EXPECT_FLOAT_EQ(m_player.idleStartTime, 1.25f);
    m_player.idleEnabled = false;
    const PlayerIdleEntry* second = m_player.idleCurrent;
    // Twenty frames are 5.0 in time, five times the duration, so only the flag can be holding the
    // entry.
    for (int i = 0; i < 20; ++i) IDLE_Update(&m_player);
    EXPECT_EQ(m_player.idleCurrent, second) << "the feature flag stops the variations";
}

TEST_F(Idle, CoolDownMinimumAndMaximum) {
    PlayerIdleEntry a = Entry(100), b = Entry(100);
    b.coolDown = 2.0f;
    Build({a, b});
    m_player.idleLast = m_player.idleCurrent = &Entries()[0];
    m_player.idleTime = 1.0f;
    EXPECT_FALSE(IDLE_CanPlay(&m_player, &Entries()[0])) << "current";
    EXPECT_FALSE(IDLE_CanPlay(&m_player, &Entries()[1])) << "cooling down";
    m_player.idleTime = 2.5f;
    // At 1.0 the cool-down of 2.0 was still running; at 2.5 it is over. The entry's maximum is 0
    // and it still passes, so 0 sets no upper limit.
    EXPECT_TRUE(IDLE_CanPlay(&m_player, &Entries()[1]));
    // A local entry outside the loaded list will do, since IDLE_CanPlay judges the entry it is
    // handed. The window 3.0 to 4.0 is probed below, inside and above.
    PlayerIdleEntry c = Entry(100);
    c.minimum = 3.0f;
    c.maximum = 4.0f;
    m_player.idleTime = 2.5f;
    EXPECT_FALSE(IDLE_CanPlay(&m_player, &c));
    m_player.idleTime = 3.5f;
    EXPECT_TRUE(IDLE_CanPlay(&m_player, &c));
    m_player.idleTime = 4.5f;
    EXPECT_FALSE(IDLE_CanPlay(&m_player, &c));
}

TEST_F(Idle, ANearCameraPlaysTheCloseUpIdleOnce) {
    // Set up by hand because Build fills only the ordinary list, not the close-up entry or its
    // distance.
    datagen::PlayerDataSpec spec;
    datagen::AgentSpec a;
    a.states = {SCTestState("idle")};
    spec.agents = {a};
    spec.idles = {Entry(100), Entry(100)};
    spec.closeUpIdle = {Entry(100)};
    spec.closeUpDistance = 100.0f;
    m_data.Load(spec);
    m_control = std::make_unique<PlayerStateControl>(nullptr, m_data.Data());
    m_control->agents[0]->objectData = m_data.Data();
    m_player.m_stateControl = m_control.get();
    Instance character;
    character.position = qel::Vector3(1000.0f, 0.0f, 0.0f);
    m_player.m_instance = &character;
    // The cameras the queries answer from are the first player's.
    test_players::SetPlayers(1);
    qel::Matrix4 camera = qel::kMatrix4Identity;
    camera.m[3][0] = 1050.0f;   // 50 away: nearer than 100
    SetDefaultCameraTransform(camera);
    const PlayerIdleEntry* closeUp = m_data.Data()->closeUpIdle.Get();
    IDLE_Update(&m_player);
    EXPECT_EQ(m_player.idleCurrent, closeUp);
    const float start = m_player.idleStartTime;
    // Far past the close-up entry's duration of 1.0, so an ordinary idle would have been replaced
    // by now.
    m_player.idleTime = 5.0f;
    IDLE_Update(&m_player);
    EXPECT_EQ(m_player.idleCurrent, closeUp) << "kept while the camera stays near";
    EXPECT_EQ(m_player.idleStartTime, start) << "not started again";
    // 200 away from the character at x = 1000, beyond the limit of 100.
    camera.m[3][0] = 1200.0f;
    SetDefaultCameraTransform(camera);
    IDLE_Update(&m_player);
    ASSERT_NE(m_player.idleCurrent, nullptr);
    EXPECT_NE(m_player.idleCurrent, closeUp) << "far again: the list takes over once the duration ran";
    SetDefaultCameraTransform(qel::kMatrix4Identity);
    // The character is a local while the player belongs to the fixture, so the pointer must not
    // outlive this test.
    m_player.m_instance = nullptr;
    PlayerManager::Destroy();
}

TEST_F(Idle, AnIdleListRunningPastTheObjectIsDroppedAndNothingPlays) {
    Build({Entry(100), Entry(100)});
    // Damaged only after Build has passed the check, so the second check meets the bad count. It
    // still returns true but sets the count to 0, and the update then behaves as with an empty
    // list.
    m_data.Data()->idleCount = 1000;
    std::string why;
    EXPECT_TRUE(PLAYER_CheckObjectData(m_data.Data(), m_data.Block(), m_data.Size(), &why)) << why;
    EXPECT_EQ(m_data.Data()->idleCount, 0u);
    IDLE_Update(&m_player);
    EXPECT_EQ(m_player.idleCurrent, nullptr);
}

TEST(PlayerProperty, TheLookupLeavesOutUntouchedWithoutAValue) {
    Player player{nullptr, 0};
    // Starts as true so that a default of false written by the lookup would show.
    bool out = true;
    EXPECT_FALSE(player.GetSCPropertyBool(12, &out, 0));
    EXPECT_TRUE(out);
}

}  // namespace
