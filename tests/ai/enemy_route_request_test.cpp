// Route requests on a floor: the goal must have ground within 500 above or
// below it, and a move to the place reserved around a target goes to that
// place, is laid again when the place changes and ends when it is lost.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/attach_point.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_routing.h"
#include "ai/enemy_senses.h"
#include "ai/game_time.h"
#include "ai/state/enemy_move_goals.h"
#include "ai/state/enemy_route_requests.h"
#include "ai/state/enemy_state_records.h"
#include "ai/target_slot_manager.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"

using qel::Vector3;

namespace {

// Attack timing lets an enemy reserve places; `slots` makes it offer them.
datagen::EnemyDataSpec Data(bool slots) {
    // One component set is made, so Set(0) in Enemy() is the set both the target and the walker
    // run on.
    datagen::EnemyDataSpec data;
    data.sets.resize(1);
    data.sets[0].otherSlots[kEnemySlotAttackTiming] = RecordBytes(EnemyAttackTiming{30.0f, 90.0f, 10.0f, 0.5f, 50.0f});
    if (slots) data.sets[0].otherSlots[kEnemySlotTargetSlots] = RecordBytes(EnemyTargetSlotComponent{1});
    return data;
}

// Each test gets a flat floor with a target at the origin and a walker 600 units away on the x
// axis. The target's data offers places and the walker's doesn't, so a reservation runs from
// walker to target.
class RouteRequest : public ::testing::Test {
protected:
    void SetUp() override {
        world = &GetMultibodySystem();
        world->Reset();
        // The floor lies at height 0 and reaches 5000 units each way, so every goal used in these
        // tests is above, on or below it. A refusal therefore comes from the height or from a lost
        // place, not from walking off the edge.
        mesh.AddQuad(-5000.0f, -5000.0f, 5000.0f, 5000.0f, 0.0f);
        mesh.BuildTree(4);
        placed = &mesh.Finish();
        world->SetMeshGroup(0, &placed, 1);
        target->block->combat.Register();
    }
    // Queued requests and the mesh group go first, while the enemies and the mesh, which are
    // members, still exist.
    void TearDown() override {
        GetRouteService().Clear();
        world->ClearMeshGroup(0);
        world->Reset();
    }
    std::unique_ptr<EnemyTestInstance> Enemy(const EnemyTestObject& object, float x, float y) {
        auto enemy = std::make_unique<EnemyTestInstance>(object);
        enemy->block->selector.current = object.Set(0);
        enemy->instance->position = Vector3(x, y, 0.0f);
        return enemy;
    }
    EnemyMoveData Move(EnemyTestInstance& e, const EnemyMoveSwitchData& payload) {
        // The data is filled from the payload here. A test that changes its payload afterwards has
        // to call this again for the change to count.
        EnemyMoveData data{};
        EnemyMoveData::SetFromSwitchData(data, e.instance, payload);
        return data;
    }
    // Gives the name of the state waiting in the first pending entry. A priority of -1 or a null
    // state gives an empty string, so a string comparison fails readably instead of reading
    // through null.
    static const char* Pending(EnemyTestInstance& e) {
        const EnemyStateMachine& m = e.block->stateMachine;
        return m.pendingPriority[0] != -1 && m.pending[0] != nullptr ? m.pending[0]->name : "";
    }

    MultibodySystemImpl* world = nullptr;
    testsupport::TestMesh mesh;
    const CollisionMesh* placed = nullptr;
    // The comma expression runs the pool setup during construction. Members initialise in
    // declaration order, so it must stay above the two enemies below; SetUp() would be too late,
    // as it runs after they are built.
    bool pool = (INSTANCE_InitPool(), true);
    // The objects are declared before the instances built from them, so destruction, which runs in
    // reverse, takes the instances first.
    EnemyTestObject targetObject{Data(true)};
    EnemyTestObject walkerObject{Data(false)};
    std::unique_ptr<EnemyTestInstance> target = Enemy(targetObject, 0.0f, 0.0f);
    std::unique_ptr<EnemyTestInstance> walker = Enemy(walkerObject, 600.0f, 0.0f);
};

TEST_F(RouteRequest, TheGoalNeedsGroundWithinFiveHundredAboveOrBelow) {
    const struct {
        float height;
        // One unit to either side of the limit, above and below the floor: 499 is accepted and 501
        // refused, with either sign.
        bool asked;
    } cases[] = {{499.0f, true}, {-499.0f, true}, {501.0f, false}, {-501.0f, false}};
    for (const auto& c : cases) {
        // A fresh enemy for each case keeps the probe and the pending state of one height from
        // showing up in the next.
        auto e = Enemy(walkerObject, 600.0f, 0.0f);
        EnemyMoveSwitchData payload;
        payload.goalPoint = Vector3(900.0f, 0.0f, c.height);
        EnemyMoveData data = Move(*e, payload);
        EXPECT_EQ(ENEMY_RequestRoute(e->instance, data, 0), c.asked) << c.height;
        const PathProbe& probe = e->block->routeRequest;
        if (c.asked) {
            EXPECT_EQ(probe.state, PathProbe::kPending) << c.height;
            EXPECT_NEAR(probe.goal.z, 0.0f, 1e-3f) << "the goal is put on the ground";
        } else {
            // A refused request does more than answer false: it also leaves the halt state pending
            // on the enemy.
            EXPECT_STREQ(Pending(*e), "MoveHalt") << c.height;
        }
        // Empties the queue while this case's enemy is still alive; it is destroyed at the end of
        // the iteration.
        GetRouteService().Clear();
    }
}

TEST_F(RouteRequest, AMoveToAReservedPlaceGoesThereIsLaidAgainWhenItMovesAndEndsWhenItIsLost) {
    // The slot belongs to the walker, and the reservation on the next lines ties it to the target.
    TargetSlot* slot = ENEMY_GetTargetSlot(walker->instance);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->Reserve(target->instance, 1, walker->instance->position, false));
    EXPECT_EQ(slot->changed, 1) << "a new place says so";
    Vector3 place;
    ASSERT_TRUE(ReservedSlotPosition(*slot, place));

    // Asked with the slot and no goal instance: the place is the goal and
    // the slot's target the goal instance.
    EnemyMoveSwitchData payload;
    // This point is on the floor and would pass the ground check by itself, but it is far from the
    // target. The probe matching the reserved place below shows that the slot overrides it.
    payload.goalPoint = Vector3(-3000.0f, 0.0f, 0.0f);
    payload.useCombatSlot = 1;
    EnemyMoveData data = Move(*walker, payload);
    ASSERT_TRUE(ENEMY_RequestRoute(walker->instance, data, 0));
    PathProbe& probe = walker->block->routeRequest;
    EXPECT_NEAR(probe.goal.x, place.x, 1e-2f);
    EXPECT_NEAR(probe.goal.y, place.y, 1e-2f);
    EXPECT_EQ(data.request.goalInstance.Get(), target->instance);
    // The request took up the new place, so the mark that Reserve() raised is cleared again.
    EXPECT_EQ(slot->changed, 0);
    // Within reach of the place, not of the target itself.
    walker->instance->position = place;
    // The last argument picks what the 50 units are measured from. The walker stands exactly on
    // its place, so true gives a distance of zero, while false measures to the target, which is
    // farther off than 50.
    EXPECT_TRUE(ENEMY_IsGoalWithin(walker->instance, target->instance, 50.0f, -1.0f, true));
    EXPECT_FALSE(ENEMY_IsGoalWithin(walker->instance, target->instance, 50.0f, -1.0f, false));

    // Nothing changed: the route stands. The place moved: asked again.
    ENEMY_SetRouteState(probe, PathProbe::kIdle);
    GetRouteService().Clear();
    EXPECT_FALSE(ENEMY_EnsureRoute(walker->instance, data, 0));
    EXPECT_EQ(probe.state, PathProbe::kIdle);
    // The mark is raised by hand and the place stays where it was, so it is the mark that makes
    // ENEMY_EnsureRoute ask again, not a comparison of positions.
    slot->changed = 1;
    EXPECT_TRUE(ENEMY_EnsureRoute(walker->instance, data, 0));
    EXPECT_EQ(probe.state, PathProbe::kPending);
    EXPECT_EQ(slot->changed, 0);

    // Lost: the next request halts the move, whatever the ground.
    ENEMY_SetRouteState(probe, PathProbe::kIdle);
    GetRouteService().Clear();
    // Cancelling raises the same mark as a move of the place does, with the state at 0 to tell the
    // two apart.
    slot->Cancel();
    EXPECT_EQ(slot->state, 0);
    EXPECT_EQ(slot->changed, 1);
    EXPECT_FALSE(ENEMY_RequestRoute(walker->instance, data, 0));
    EXPECT_STREQ(Pending(*walker), "MoveHalt");
    // The refusal uses up the mark as well, just as a successful request does.
    EXPECT_EQ(slot->changed, 0);
}

// The goal stays 300 units from the enemy throughout, so a true answer comes from the engaging
// rules and not from having arrived. Each step changes one condition and undoes it before the
// next.
TEST_F(RouteRequest, EngagingWhileMovingStopsAWalkToABarePointByWhatTheSensesTell) {
    datagen::EnemyDataSpec spec = Data(false);
    spec.sets[0].otherSlots[kEnemySlotLookAt] = RecordBytes(EnemyLookAtTuning{1, 10});
    EnemyTestObject looking{spec};
    auto e = Enemy(looking, 600.0f, 0.0f);
    Instance* tracked = target->instance;
    EnemyMoveSwitchData payload;
    payload.goalPoint = Vector3(900.0f, 0.0f, 0.0f);
    payload.engageWhileMoving = 1;
    payload.trackInstance.Set(tracked);
    EnemyMoveData data = Move(*e, payload);
    EXPECT_TRUE(ENEMY_IsNearMoveGoal(data, e->instance)) << "no sense tracks it";
    EnemySense* sense = e->block->senses.AddSense(tracked);
    ASSERT_NE(sense, nullptr);
    // The bit is cleared explicitly so that the check starts from a known state, whatever flags
    // AddSense() gave.
    sense->flags &= ~kSenseZoneVisible;
    e->block->targeting.current.attackStamp = GameTime{};
    EXPECT_FALSE(ENEMY_IsNearMoveGoal(data, e->instance)) << "sensed, no recent attack: walk on";
    sense->flags |= kSenseZoneVisible;
    EXPECT_TRUE(ENEMY_IsNearMoveGoal(data, e->instance)) << "seen only by its zone";
    // With the zone bit off again, the fresh attack stamp is the one remaining reason to stop.
    sense->flags &= ~kSenseZoneVisible;
    e->block->targeting.current.attackStamp = g_enemyTime;
    EXPECT_TRUE(ENEMY_IsNearMoveGoal(data, e->instance)) << "its target attacked just now";
    e->block->flags.Set(kEnemyFlagRangedReady);
    EXPECT_FALSE(ENEMY_IsNearMoveGoal(data, e->instance)) << "a ranged-ready enemy walks on";
    // The attack stamp is still current, so without this flag the enemy would stop again. The
    // false answer after it is then due to engageWhileMoving being 0.
    e->block->flags.Clear(kEnemyFlagRangedReady);
    payload.engageWhileMoving = 0;
    data = Move(*e, payload);
    EXPECT_FALSE(ENEMY_IsNearMoveGoal(data, e->instance)) << "not engaging";
    // Without a look-at tuning the senses are not asked.
    payload.engageWhileMoving = 1;
    // The walker stands at the same spot with the same payload and has no sense of the target
    // either, which made the first check true. The missing look-at record is what turns the answer
    // to false.
    data = Move(*walker, payload);
    EXPECT_FALSE(ENEMY_IsNearMoveGoal(data, walker->instance));
}

}  // namespace
