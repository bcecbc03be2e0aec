// How a jump is launched toward its landing: the solved launch, what the
// arc carries and the steep variant.
#include "game/traversal/jump_target_search_fixture.h"

#include "game/traversal/jump_search.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/traversal/jump_search_steps.h"
#include "net/packets.h"
#include "instance/record/instance_motion.h"

TEST_F(JumpTargetSearch, AVelocityCarryingLaunchAddsThePlayersMotionAndARemoteDrivenPlayerTakesNoLandingOfItsOwn) {
    MarkupItem* bar = AddBar(500.0f);
    // Launch mode 6: the player's own velocity, y turned over, goes along.
    Descriptor()->launchMode = kJumpLaunchCarriesVelocity;
    INSTANCE_SetVelocity(instance, Vector3(0, 4, 0));
    player->launchVelocityScale = 2.0f;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    const Vector3 carried = player->ToWorldAxes(Vector3(0, -8, 0));
    EXPECT_NEAR(player->m_jumpTarget.arc.velocity.x, 100.0f + carried.x, 1e-3f);
    EXPECT_NEAR(player->m_jumpTarget.arc.velocity.y, carried.y, 1e-3f);
    ASSERT_GT(std::fabs(carried.y) + std::fabs(carried.x), 7.9f);
    Descriptor()->launchMode = 0;
    INSTANCE_SetVelocity(instance, Vector3());
    player->launchVelocityScale = 1.0f;

    // The partner's machine chooses a remote-driven player's landing: its
    // own search only falls back to the free jump.
    InstanceNetworkController remote;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    instance->netController = &remote;
    player->m_jumpTarget.Init(instance);
    EXPECT_FALSE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump)) << "a free jump into nothing";
    EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    instance->netController = nullptr;
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(player->m_jumpTarget.item, bar);
    // The contacts: where the player was on markup (nowhere) and where the
    // record pointed before the search (nothing, then the bar).
    EXPECT_EQ(JUMP_SearchContact(1).item, nullptr);
    ASSERT_TRUE(JUMP_SearchTargets(player, player->m_jumpTarget, kJump));
    EXPECT_EQ(JUMP_SearchContact(0).item, nullptr);
    EXPECT_EQ(JUMP_SearchContact(1).item, bar);
    EXPECT_EQ(JUMP_SearchContact(1).segment, 0);
}

TEST_F(JumpTargetSearch, ALaunchIsSolvedToTheLandingUnderItsCapAndCheckedWhereTheSearchersModeAsks) {
    MarkupItem* bar = AddBar(500.0f);
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 60), 5.0f, 0.0f, Vector3());
    c.arc.start = Vector3(0, 0, 10);
    c.arc.gravity = kJumpGravity;
    c.arc.timeLimit = 5.0f;
    JumpScore result;
    Vector3 launchPoint;
    ASSERT_TRUE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump));
    // 500 across and 50 up in 5: 100 across, 10 up plus what gravity takes.
    EXPECT_FLOAT_EQ(result.arc.velocity.x, 100.0f);
    EXPECT_NEAR(result.arc.velocity.z, 10.0f - 0.5f * kJumpGravity * 5.0f, 1e-4f);
    const Vector3 end = result.arc.PositionAt(5.0f);
    EXPECT_NEAR(end.x, 500.0f, 1e-3f);
    EXPECT_NEAR(end.z, 60.0f, 1e-3f);
    EXPECT_FLOAT_EQ(launchPoint.z, 60.0f);

    struct Case {
        const char* name;
        float descriptorCap;
        float dataCap;
        float time;
        bool solved;
    };
    // The arc rises to about 51.6 above its start on the way.
    const Case cases[] = {
        {"no cap", 0.0f, 0.0f, 5.0f, true},
        {"the object data's cap above the rise", 0.0f, 55.0f, 5.0f, true},
        {"the object data's cap below it", 0.0f, 50.0f, 5.0f, false},
        {"the descriptor's cap wins", 55.0f, 50.0f, 5.0f, true},
        {"the descriptor's cap below", 50.0f, 55.0f, 5.0f, false},
        {"met at the start: the solver takes its own time", 0.0f, 0.0f, 0.0f, true},
    };
    auto* data = const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Descriptor()->heightCap = k.descriptorCap;
        data->jumpHeightCap = k.dataCap;
        c.time = k.time;
        JumpScore r;
        r.arc.velocity = Vector3(1, 2, 3);
        EXPECT_EQ(JumpCandidate_ComputeLaunch(player, c, r, launchPoint, kJump), k.solved);
        if (!k.solved) {
            EXPECT_FLOAT_EQ(r.arc.velocity.x, 1.0f) << "untouched";
        }
    }
    Descriptor()->heightCap = 0.0f;
    data->jumpHeightCap = 0.0f;
    c.time = 5.0f;
    EXPECT_FALSE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, 99)) << "no descriptor";

    // The searcher's check: the candidate's own arc (100 across) passes the
    // target ahead of it, never one behind.
    c.arc.velocity = Vector3(100, 0, 0);
    JumpContact here;
    JumpContact_Init(here, bar, 0.0f, Vector3(), 0.0f, 0.0f, Vector3());
    struct Mode {
        int32_t mode;
        const JumpContact* contact;
        bool prepared;
    };
    JumpLaunchSearcher searcher;
    searcher.launchTarget = Vector3(-300, 0, 0);
    const Mode modes[] = {{0, nullptr, false},          {kJumpPrepareAlways, nullptr, false},
                          {kJumpPrepareOnContact, &here, false}, {kJumpPrepareOnContact, nullptr, true},
                          {kJumpPrepareOffContact, &here, true}, {kJumpPrepareOffContact, nullptr, false},
                          {2, nullptr, true}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        searcher.launchMode = m.mode;
        searcher.contact = m.contact;
        EXPECT_EQ(JumpCandidate_PrepareLaunch(player, searcher, c, result, launchPoint, kJump), m.prepared);
    }
    searcher.launchMode = kJumpPrepareAlways;
    searcher.launchTarget = Vector3(300, 0, 0);
    EXPECT_TRUE(JumpCandidate_PrepareLaunch(player, searcher, c, result, launchPoint, kJump));
}

TEST_F(JumpTargetSearch, ALaunchKeepsWhatTheCandidatesArcCarriesAndTakesNoLessThanItsTime) {
    MarkupItem* bar = AddBar(500.0f);
    // Without a tuning of their own, level landings go to the flat solver
    // (the horizontal speed stays), the others to the steep one (the vertical
    // speed stays, no sooner than the candidate's time).
    struct Case {
        const char* what;
        Vector3 velocity;   // of the candidate's arc, the motion it carries included
        Vector3 landing;    // from the start at the origin
        float time;
        float solvedTime;
        Vector3 solved;
    };
    const float g = kJumpGravity;
    const float down = (40.0f + std::sqrt(1600.0f + 2.0f * g * 50.0f)) / -g;   // 40 up, meeting 50 up falling
    const Case cases[] = {
        {"level: the carried sideways motion stays", Vector3(60, 80, 30), Vector3(600, 800, 0), 4.0f, 10.0f,
         Vector3(60, 80, -5.0f * g)},
        {"higher, met falling", Vector3(100, 0, 40), Vector3(500, 0, 50), 5.0f, down, Vector3(500.0f / down, 0, 40)},
        {"higher, met at the start", Vector3(100, 0, 40), Vector3(500, 0, 50), 0.0f, down,
         Vector3(500.0f / down, 0, 40)},
        {"higher, met later than the fall", Vector3(100, 0, 40), Vector3(500, 0, 50), 15.0f, 15.0f,
         Vector3(500.0f / 15.0f, 0, 50.0f / 15.0f - 7.5f * g)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        JumpCandidate c;
        c.InitFromHit(bar, 0, k.landing, k.time, 0.0f, Vector3());
        c.arc.start = Vector3();
        c.arc.velocity = k.velocity;
        c.arc.gravity = g;
        c.arc.timeLimit = 20.0f;
        JumpScore result;
        Vector3 launchPoint;
        ASSERT_TRUE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump));
        EXPECT_NEAR(result.arc.timeLimit, k.solvedTime, 1e-3f);
        EXPECT_NEAR(result.arc.velocity.x, k.solved.x, 1e-3f);
        EXPECT_NEAR(result.arc.velocity.y, k.solved.y, 1e-3f);
        EXPECT_NEAR(result.arc.velocity.z, k.solved.z, 1e-3f);
        const Vector3 end = result.arc.PositionAt(result.arc.timeLimit);
        EXPECT_NEAR(end.x, k.landing.x, 1e-2f);
        EXPECT_NEAR(end.y, k.landing.y, 1e-2f);
        EXPECT_NEAR(end.z, k.landing.z, 1e-2f);
    }
    // Falling already and the landing above: no arc from there reaches it;
    // an arc that does not pull down has no ballistic launch at all.
    JumpCandidate c;
    c.InitFromHit(bar, 0, Vector3(500, 0, 50), 5.0f, 0.0f, Vector3());
    c.arc.velocity = Vector3(100, 0, -40);
    c.arc.gravity = g;
    JumpScore result;
    result.arc.velocity = Vector3(1, 2, 3);
    Vector3 launchPoint;
    EXPECT_FALSE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump));
    c.arc.velocity = Vector3(100, 0, 40);
    c.arc.gravity = 0.0f;
    EXPECT_FALSE(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump));
    EXPECT_FLOAT_EQ(result.arc.velocity.x, 1.0f) << "untouched";
    EXPECT_FALSE(JumpCandidate_ComputeLaunch(nullptr, c, result, launchPoint, kJump));
}

namespace {

TEST_F(JumpTargetSearch, ALandingSteeperThanTheSlopeLaunchesAsTheSteepVariant) {
    MarkupItem* bar = AddBar(500.0f);
    // The steep variant (descriptor 27 here) caps the rise low enough that
    // its launch fails: a launch that fails went by the variant.
    auto* steep = const_cast<JumpDescriptor*>(JUMP_FindDescriptor(PLAYER_GetObjectData(instance), 27));
    ASSERT_NE(steep, nullptr);
    steep->heightCap = 1.0f;
    Descriptor()->slopeFactor = 0.5f;
    Descriptor()->steepVariant = 27;
    JumpCandidate c;
    struct Case {
        const char* what;
        uint32_t flags;
        float height;   // of the landing, 500 across from the start
        int32_t variant;
        bool launched;
    } cases[] = {
        {"steeper than the slope", kJumpSteepVariant, 300.0f, 27, false},
        {"gentler than the slope", kJumpSteepVariant, 200.0f, 27, true},
        {"steep without the flag", 0, 300.0f, 27, true},
        {"a variant the player lacks", kJumpSteepVariant, 300.0f, 99, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Descriptor()->flags = k.flags;
        Descriptor()->steepVariant = k.variant;
        c.InitFromHit(bar, 0, Vector3(500, 0, k.height), 5.0f, 0.0f, Vector3());
        c.arc.start = Vector3(0, 0, 0);
        c.arc.gravity = kJumpGravity;
        c.arc.timeLimit = 5.0f;
        JumpScore result;
        Vector3 launchPoint;
        EXPECT_EQ(JumpCandidate_ComputeLaunch(player, c, result, launchPoint, kJump), k.launched);
    }
    Descriptor()->flags = 0;
    steep->heightCap = 0.0f;
}

}  // namespace
