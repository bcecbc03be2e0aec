// Joint feedback: records of moving joints, their merge and carry-over, the
// events on the owning instance and the looping effects in the keyed table.
#include "instance/model/joint_feedback.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance_physics_hooks.h"
#include "instance/record/instance_pool.h"
#include "physics/pair_keys.h"
#include "physics/physics_world.h"
#include "render/layer/loop_effect.h"

namespace {

// Only the addresses matter: they tell effect sources apart, and joints with the same source are
// merged.
int g_sourceA = 0;
int g_sourceB = 0;

class Joints : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearEventLog();
        owner = INSTANCE_Alloc();
        handlerA = JointFeedbackHandler{&g_sourceA, owner};
        handlerB = JointFeedbackHandler{&g_sourceB, owner};
        // Events are stamped with this clock, which is where the 10000 expected as lastEventTime
        // comes from.
        gGT.gameTimeMs = 10000;
    }
    void TearDown() override { INSTANCE_InitPool(); }
    // Registers the next of the eight joints as a rotating one between the two shared bodies. The
    // manager keeps the joint by address, so changes made through the returned reference count in
    // the next pass. The position's 4.0 comes back as the x of the start event.
    Joint& Spinning(float speed, const JointFeedbackHandler* handler) {
        Joint& j = joints[used++];
        j.body1 = &bodies[0];
        j.body2 = &bodies[1];
        j.motion.rotating = true;
        j.motion.rotationSpeed = speed;
        j.motion.rotationPosition[0] = 4.0f;
        manager.RegisterJoint(&j, handler);
        return j;
    }
    std::vector<int32_t> Events() const {
        std::vector<int32_t> out;
        const InstanceEventLog& log = INSTANCE_GetEventLog();
        // The log's count can run past the calls it keeps, so the loop stops at kKept as well.
        for (int32_t i = 0; i < log.count && i < InstanceEventLog::kKept; ++i) out.push_back(log.calls[i].eventId);
        return out;
    }

    JointFeedback manager{4};
    Body bodies[2];
    Joint joints[8];
    int used = 0;
    Instance* owner = nullptr;
    JointFeedbackHandler handlerA, handlerB;
};

}  // namespace

TEST_F(Joints, AStartingSpinFiresEventOneOnceThenItsRecordsCarryTheEventTime) {
    Spinning(8.0f, &handlerA);
    JointFeedback::RunPass(manager);
    EXPECT_EQ(Events(), std::vector<int32_t>({kJointEventStart}));
    EXPECT_EQ(INSTANCE_GetEventLog().calls[0].position.x, 4.0f);
    gGT.gameTimeMs = 10500;
    JointFeedback::RunPass(manager);
    EXPECT_EQ(Events().size(), 1u) << "no second start while it keeps turning";
    // After a pass its records are found in previous. This one was made at 10500 but took over the
    // time of the start event from the record before it, hence 10000 below.
    const JointFeedbackRecord* r = manager.previous.records[0];
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lastEventTime, 10000u);
}

TEST_F(Joints, SpinEventsComeAtMostEveryTwoSeconds) {
    JointFeedbackRecord r;
    r.owner.Set(owner);
    r.lastEventTime = 10000;
    // Traced from a last event at 10000: 10500 and 11999 are too early, 12000 is exactly 2000 ms
    // later and fires, 12100 is 100 ms after that, 14000 fires again, and 3000 lies before the
    // last event and fires too.
    for (uint32_t t : {10500u, 11999u, 12000u, 12100u, 14000u, 3000u}) {
        gGT.gameTimeMs = t;
        // Filled in again each round so that no round depends on what the last call left in the
        // record.
        r.hasRotation = 1;
        r.wasMoving = 1;
        r.rotationSpeed = 8.0f;
        r.rotationWeight = 1.0f;
        ResolveJointFeedback(&r);
    }
    // 12000 and 14000 are far enough apart; a clock that went back (3000) allows one.
    EXPECT_EQ(Events(), std::vector<int32_t>({kJointEventSpin, kJointEventSpin, kJointEventSpin}));
    r.rotationSpeed = 5.0f;
    // The clock still stands at 3000, so with the last event at 0 the two-second wait is over and
    // only the speed can hold the event back.
    r.lastEventTime = 0;
    ResolveJointFeedback(&r);
    EXPECT_EQ(Events().size(), 3u) << "5.0 is not above the threshold";
}

TEST_F(Joints, ASlideFiresEventTwoOnlyAboveItsThreshold) {
    for (float value : {1.5f, 2.5f}) {
        INSTANCE_ClearEventLog();
        // A new manager for each value, so the second slide has no earlier record to carry over
        // from. The joint has no bodies attached and still gives a record.
        JointFeedback fresh(4);
        Joint j;
        j.motion.linear = true;
        j.motion.linearA = value;
        fresh.RegisterJoint(&j, &handlerB);
        JointFeedback::RunPass(fresh);
        EXPECT_EQ(Events().size(), value > 2.0f ? 1u : 0u) << value;
    }
}

TEST_F(Joints, JointsOfOneSourceMergeAndAFullListStopsCollecting) {
    Spinning(2.0f, &handlerA);
    Spinning(4.0f, &handlerA);
    Spinning(1.0f, &handlerB);
    JointFeedback::RunPass(manager);
    int32_t live = 0;
    // Merging leaves null slots in the list, so count is not the number of live records and each
    // walk over it must test for null. Three joints end as two records here, one per source.
    for (int32_t i = 0; i < manager.previous.count; ++i) live += manager.previous.records[i] != nullptr;
    EXPECT_EQ(live, 2);
    for (int32_t i = 0; i < manager.previous.count; ++i) {
        const JointFeedbackRecord* r = manager.previous.records[i];
        if (r != nullptr && r->effectSource == &g_sourceA) {
            // Two joints of source A at 2.0 and 4.0 give (2.0 + 4.0) / 2 = 3.0.
            EXPECT_EQ(r->rotationSpeed, 3.0f) << "averaged";
        }
    }

    JointFeedback small(2);
    for (int i = 0; i < 3; ++i) {
        Joint& j = joints[used++];
        j.motion.rotating = true;
        small.RegisterJoint(&j, &handlerA);
    }
    // Collecting alone, without the rest of the pass, leaves the records unmerged in current. With
    // room for two, the third joint is left out even though all three share a source.
    JointFeedback::CollectRecords(small);
    EXPECT_EQ(small.current.count, 2);
}

TEST_F(Joints, SleepingBodiesGiveNoRecordAndLastFramesLoopStops) {
    Joint& j = Spinning(8.0f, &handlerA);
    j.motion.linear = true;
    j.motion.linearA = 3.0f;
    JointFeedback::RunPass(manager);
    // The counters run on across tests, so the checks compare against a value taken here.
    const int32_t stoppedBefore = LoopEffect::StoppedCount();
    JointFeedback::RunPass(manager);
    EXPECT_EQ(LoopEffect::StoppedCount(), stoppedBefore) << "a moving joint keeps its loop";
    // One sleeping body of the two is enough to silence the joint. The next pass makes no record,
    // and by the pass after it the loop held by the last record has been stopped, once.
    bodies[1].Sleep();
    JointFeedback::RunPass(manager);
    EXPECT_EQ(manager.previous.count, 0);
    JointFeedback::RunPass(manager);
    EXPECT_EQ(LoopEffect::StoppedCount(), stoppedBefore + 1);
    EXPECT_EQ(LoopEffect::LastStopArgument(), 4);
}

TEST(KeyedRefs, ANinthLiveKeyIsRefusedAndADeadEffectIsReplaced) {
    KeyedRefs table;
    LoopEffect* effects[8];
    for (int32_t k = 0; k < 8; ++k) {
        effects[k] = LoopEffect::Create(&g_sourceA);
        const int32_t index = table.AddKeyedRef(k);
        ASSERT_EQ(index, k);
        EXPECT_EQ(table.SetKeyedRef(index, qel::WeakRef(effects[k])), k);
    }
    // All eight entries hold live effects, so there is nothing to reuse.
    EXPECT_EQ(table.AddKeyedRef(8), -1);
    EXPECT_EQ(table.SetKeyedRef(9, qel::WeakRef()), -1);

    // Stopping the effect ends it, and the weak reference in entry 3 then reads as null although
    // the key is still there. That makes the entry free to be taken for key 8.
    effects[3]->Stop(4);
    EXPECT_EQ(table.FindKeyedRef(3).Get(), nullptr);
    EXPECT_EQ(table.AddKeyedRef(8), 3) << "the dead entry is reused";
    EXPECT_EQ(table.SetKeyedRef(3, qel::WeakRef()), 3);
    EXPECT_EQ(table.entries[3].key, KeyedRefs::kFree) << "an empty reference frees the key";
    EXPECT_EQ(table.ClearKeyedRef(5), 5);
    EXPECT_EQ(table.ClearKeyedRef(5), -1);

    KeyedRefs other;
    KeyedRefs::TakeOver(other, table);
    // Eight entries less the freed 3 and 5 leave six. The first argument receives them, and the
    // source keeps its own references, as the comparison below shows.
    EXPECT_EQ(other.count, 6);
    qel::WeakRef a = other.FindKeyedRef(0);
    qel::WeakRef b = table.FindKeyedRef(0);
    EXPECT_TRUE(SameWeakRef(a, b));
    KeyedRefs::StopAll(other);
    EXPECT_EQ(other.count, 0);
    EXPECT_EQ(table.FindKeyedRef(0).Get(), nullptr) << "stopped effects are gone for every holder";
}

TEST_F(Joints, ADeadLoopEffectIsMadeAgainNextFrame) {
    Joint& j = Spinning(8.0f, &handlerA);
    // Turned into a slide at 1.0, below the event threshold; the loop effect is made all the same
    // and found under key 1.
    j.motion.rotating = false;
    j.motion.linear = true;
    j.motion.linearA = 1.0f;
    JointFeedback::RunPass(manager);
    // Taken after the first pass, so the difference counts just the replacement for the effect
    // stopped below.
    const int32_t made = LoopEffect::CreatedCount();
    JointFeedbackRecord* r = manager.previous.records[0];
    ASSERT_NE(r, nullptr);
    LoopEffect* loop = KeyedRefs_GetEffect(r->refs, 1);
    ASSERT_NE(loop, nullptr);
    loop->Stop(0);
    JointFeedback::RunPass(manager);
    EXPECT_EQ(LoopEffect::CreatedCount(), made + 1);
}

TEST(StartStatePools, TheSmallRecordPoolStartsWithAHundredBlocksAndGrowsByAHundred) {
    qel::FixedAllocator& pool = SmallRecordPool();
    EXPECT_EQ(pool.GetBlockSizeValue(), 16u);
    EXPECT_EQ(pool.GetGrowthCount(), 100u);
    // Read, not assumed to be 100: the pool is shared and other code may already hold blocks.
    const uint32_t freeAtStart = pool.GetFreeCount();
    ASSERT_GT(freeAtStart, 0u);
    std::vector<void*> taken;
    for (uint32_t i = 0; i < freeAtStart; ++i) taken.push_back(pool.Alloc(16, qel::kMemTagMisc));
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    void* beyond = pool.Alloc(16, qel::kMemTagMisc);
    ASSERT_NE(beyond, nullptr);
    // The request on the empty pool added 100 blocks and took one of them.
    EXPECT_EQ(pool.GetFreeCount(), 99u);
    // One byte over the block size is refused, with no larger block to fall back on.
    EXPECT_EQ(pool.Alloc(17, qel::kMemTagMisc), nullptr);
    pool.Free(beyond);
    for (void* block : taken) pool.Free(block);
}

TEST(StartStatePools, TheBodyPairPoolHoldsThreeHundredRecordsAndNeverGrows) {
    qel::FixedAllocator& pool = BodyPairRecordPool();
    EXPECT_GE(pool.GetBlockSizeValue(), sizeof(JointFeedbackRecord));
    EXPECT_EQ(pool.GetGrowthCount(), 0u);
    // An upper bound, since records still held elsewhere lower the free count.
    EXPECT_LE(pool.GetFreeCount(), 300u);
}

TEST_F(Joints, TheGameWorldTakesTheJointHooksAndADestroyedJointLeavesTheRegistry) {
    // The hooks go in before the world is built, and any earlier world is destroyed first, so the
    // filters and callback checked below belong to a fresh one.
    PHYSICS_InstallInstanceHooks();
    DestroyLevelPhysics();
    InitPhysicsWorld();
    MultibodySystemImpl& world = *gMultibodySystem;
    EXPECT_EQ(world.GetPairFilter(kCollisionClassPlayer, kCollisionClassGear)(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(world.GetPairFilter(kCollisionClassRagdoll, kCollisionClassRagdoll)(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(world.GetPairFilter(kCollisionClassObject, kCollisionClassObject), nullptr) << "no entry: tested";
    Body* a = world.CreateBody();
    Body* b = world.CreateBody();
    Joint* joint = world.CreateJoint();
    joint->AttachBodies(a, b);
    JointFeedback& feedback = GetJointFeedback();
    feedback.RegisterJoint(joint, &handlerA);
    // This is the shared feedback object, not the fixture's manager, so the new record is found at
    // the old count instead of at 0.
    const int32_t before = feedback.current.count;
    EXPECT_EQ(world.GetJointEventCallback()(joint, 0.75f, 0, 0), 1u) << "a registered joint's event makes a record";
    EXPECT_EQ(feedback.current.count, before + 1);
    const JointFeedbackRecord* sample = feedback.current.records[before];
    EXPECT_EQ(sample->key, MakeJointKey(joint)) << "the joint's key, not the pair's";
    EXPECT_EQ(sample->slideSpeed, 0.75f) << "the event's rate";
    EXPECT_EQ(sample->slideWeight, 1.0f);
    EXPECT_EQ(sample->hasSlide, 1);
    // The registry holds joints by address, so destroying one has to take it out, or later passes
    // would read a joint that is gone.
    world.DestroyJoint(joint);
    EXPECT_EQ(feedback.FindJoint(joint), nullptr);
    EXPECT_EQ(world.GetJointEventCallback()(joint, 0.0f, 0, 0), 0u);
    DestroyLevelPhysics();
}
