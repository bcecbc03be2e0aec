// The combat target focus: a focus point on the locked or current target,
// jumping between live targets, gliding after a moving one, a dead target
// lingering for its time, a grapple's hold, and a full focus set.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/camera_focus_set.h"
#include "camera/combat_target_focus.h"
#include "data/objects/object_data.h"
#include "game/gear/grapple_rope.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "support/test_players.h"

namespace {

using qel::Vector4;

// An enemy whose health is its value1; query 1 names it an enemy.
uintptr_t EnemyQuery(Instance* instance, int32_t query) {
    if (query == 1) return 512;
    // Health is read anew on each query, so setting value1 to 0 is all it takes for the target to
    // count as dead.
    if (query == 30) return static_cast<uintptr_t>(instance->value1);
    return 0;
}

// The instance points at the data member beside it, so an Enemy has to stay where it was built: a
// copy's instance would still refer to the first one's data.
struct Enemy {
    explicit Enemy(uint32_t serial, float x, bool lingers = true) {
        instance.serial = serial;
        instance.position = qel::Vector3(x, 500, 0);
        instance.queryHandler = &EnemyQuery;
        instance.value1 = 10;
        data.flags = lingers ? 0x1 : 0x0;
        instance.objectData = &data;
    }
    void Die() { instance.value1 = 0; }
    Instance instance;
    ObjectData data;
};

class TargetFocus : public ::testing::Test {
protected:
    void SetUp() override {
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        ASSERT_NE(player->m_targeting, nullptr);
        focus.Init(&set);
        focus.target = player->m_instance;
        // The last two values are the follow speed, 100 units a second, and the linger time, 1
        // second. The expected positions and step counts below are worked out from them.
        parameters = TargetFocusParameters{{2, 0.5f, {}, 0, {}}, 100.0f, 1.0f};
    }
    void TearDown() override { PlayerManager::Destroy(); }
    // The targeting flag and the override target change together, so passing null takes away both.
    void Lock(Enemy* enemy) {
        player->m_targeting->SetFlag(10, enemy != nullptr);
        player->m_targeting->overrideTarget.Set(enemy != nullptr ? &enemy->instance : nullptr);
    }
    // A step lasts a quarter second, so the point glides at most 25 units in one and the linger
    // covers four.
    void Step() { focus.Update(player, parameters, 0.25f); }

    Player* player = nullptr;
    CameraFocusSet set;
    CombatTargetFocus focus;
    TargetFocusParameters parameters{};
};

TEST_F(TargetFocus, ADyingTargetWithTheFlagLingersExactlyItsTimeThenFadesOut) {
    Enemy a(71, 100.0f);
    Lock(&a);
    Step();
    ASSERT_EQ(focus.state, CombatTargetFocus::kTarget);
    DynamicFocusPoint* point = focus.FocusPoint();
    ASSERT_NE(point, nullptr);
    EXPECT_FLOAT_EQ(point->position.x, 100.0f) << "added at the target's aim point";
    a.Die();
    Lock(nullptr);
    Step();
    ASSERT_EQ(focus.state, CombatTargetFocus::kLingering);
    int32_t lingering = 0;
    // The limit of 20 keeps the test from looping forever if the linger never ends.
    while (focus.state == CombatTargetFocus::kLingering && lingering < 20) {
        Step();
        ++lingering;
    }
    EXPECT_EQ(lingering, 5) << "four steps of 0.25 s in the linger, released in the fifth";
    // The point belongs to the focus set, which fades it out after the focus has let go, so it can
    // still be read here.
    EXPECT_EQ(point->state, DynamicFocusPoint::kFadingOut);
    EXPECT_EQ(focus.FocusPoint(), nullptr);

    // Without the object's flag a dead target is let go at once.
    Enemy b(72, 200.0f, false);
    Lock(&b);
    Step();
    ASSERT_EQ(focus.state, CombatTargetFocus::kTarget);
    b.Die();
    Lock(nullptr);
    Step();
    EXPECT_EQ(focus.state, CombatTargetFocus::kNone);
}

TEST_F(TargetFocus, SwitchingLiveTargetsJumpsAndAMovingTargetIsFollowedAtTheSpeed) {
    Enemy a(71, 100.0f), b(72, -300.0f);
    Lock(&a);
    Step();
    DynamicFocusPoint* first = focus.FocusPoint();
    ASSERT_NE(first, nullptr);
    // The gap is 0.5, less than one unit, so the point stays at 100.
    a.instance.position.x += 0.5f;
    Step();
    EXPECT_FLOAT_EQ(first->position.x, 100.0f) << "within a unit it does not move";
    // The gap is now 100.5 and one step covers 25, so the point arrives at 125.
    a.instance.position.x = 200.5f;
    Step();
    EXPECT_FLOAT_EQ(first->position.x, 125.0f) << "100 units a second for a quarter second";
    // A shift moves the point by the whole vector at once, without the speed limit.
    focus.Shift(Vector4(0, 0, 40, 0));
    EXPECT_FLOAT_EQ(first->position.z, 40.0f);
    Lock(&b);
    Step();
    DynamicFocusPoint* second = focus.FocusPoint();
    ASSERT_NE(second, nullptr);
    // A new target gets a point of its own while the old one fades, so the view is not dragged
    // across the space between them.
    EXPECT_NE(second, first);
    EXPECT_EQ(first->state, DynamicFocusPoint::kFadingOut);
    EXPECT_FLOAT_EQ(second->position.x, -300.0f) << "no glide between targets";
}

TEST_F(TargetFocus, AWantedTargetWaitsForTheLingerToEnd) {
    Enemy a(71, 100.0f), b(72, -300.0f);
    Lock(&a);
    Step();
    a.Die();
    Lock(nullptr);
    Step();
    ASSERT_EQ(focus.state, CombatTargetFocus::kLingering);
    // The second enemy is wanted from here on, but the dead one's time has to run out first.
    Lock(&b);
    for (int32_t k = 0; k < 4; ++k) {
        Step();
        EXPECT_EQ(focus.state, CombatTargetFocus::kLingering) << k;
    }
    // The fifth step both releases the dead target and takes up the waiting one, so no step passes
    // without a focus.
    Step();
    EXPECT_EQ(focus.state, CombatTargetFocus::kTarget);
    ASSERT_NE(focus.FocusPoint(), nullptr);
    EXPECT_FLOAT_EQ(focus.FocusPoint()->position.x, -300.0f);
}

uintptr_t HolderQuery(Instance*, int32_t query);
// Query handlers are plain functions with no context argument, so the objects they answer with
// have to be reachable through globals.
Instance* g_grapple = nullptr;
GrappleRope* g_rope = nullptr;
// The rope is found in two hops: the holder answers 382 with the grapple instance, and the grapple
// answers 383 with its rope, both as pointers cast to integers.
uintptr_t GrappleQuery(Instance*, int32_t query) { return query == 383 ? reinterpret_cast<uintptr_t>(g_rope) : 0; }
uintptr_t HolderQuery(Instance*, int32_t query) { return query == 382 ? reinterpret_cast<uintptr_t>(g_grapple) : 0; }

TEST_F(TargetFocus, TheGrapplesHoldIsFocusedWhileItsListIsInUse) {
    Instance grapple;
    grapple.serial = 90;
    grapple.queryHandler = &GrappleQuery;
    GrappleRope rope;
    Enemy held(91, 0.0f);
    rope.anchor.Set(&held.instance);
    g_grapple = &grapple;
    g_rope = &rope;
    Instance* holder = player->m_instance;
    const InstanceQueryHandler saved = holder->queryHandler;
    holder->queryHandler = &HolderQuery;
    ASSERT_NE(player->m_inventory, nullptr);
    player->m_inventory->inUseList = 2;
    // The held enemy stands at x = 0, so an x of 7 can only come from the fallback.
    focus.fallback = Vector4(7, 8, 9, 0);
    Step();
    EXPECT_EQ(focus.state, CombatTargetFocus::kGrapple);
    ASSERT_NE(focus.FocusPoint(), nullptr);
    EXPECT_FLOAT_EQ(focus.FocusPoint()->position.x, 7.0f) << "no body at the rope's end: the fallback point";
    // Clearing the anchor ends the hold by itself, although the list is still marked as in use.
    rope.anchor.Set(nullptr);
    Step();
    EXPECT_EQ(focus.state, CombatTargetFocus::kNone);
    player->m_inventory->inUseList = -1;
    // The player's instance outlives this body, so its own handler is put back before the local
    // grapple and rope go away.
    holder->queryHandler = saved;
}

TEST_F(TargetFocus, AFullFocusSetLeavesTheFocusWithoutAPoint) {
    const CameraFocusPointDefinition definition{2, 1.0f, {}, 0, {}};
    // Fills every slot, so the focus finds no room for its own point.
    for (int32_t i = 0; i < kMaxFocusPoints; ++i) set.AddDynamic(Vector4(), definition);
    Enemy a(71, 100.0f);
    Lock(&a);
    Step();
    // The state moves on even when no point could be added, so FocusPoint() can be null in the
    // target state and callers have to check it.
    EXPECT_EQ(focus.state, CombatTargetFocus::kTarget);
    EXPECT_EQ(focus.FocusPoint(), nullptr);
    Step();
    EXPECT_EQ(focus.FocusPoint(), nullptr) << "until the wanted state changes again";
    focus.Reset();
    EXPECT_EQ(focus.state, CombatTargetFocus::kNone);
}

}  // namespace
