// The gameplay frame's instance passes: secondary pool, culling, process pass,
// held items and the matrix update.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/anim_processor.h"
#include "camera/camera_view.h"
#include "core/containers/scratch.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "frame/instance_passes.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/gear/gear_data.h"
#include "game/player/player_manager.h"
#include "instance/record/game_notifier.h"
#include "instance/record/instance_matrices.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/birth/spline_player.h"
#include "objects/family/object_class.h"
#include "physics/physics_proxy.h"
#include "sound/cinematic_handler.h"
#include "support/test_players.h"
#include "../instance/path_fixture.h"

namespace {

// Messages in the order they were sent, each as "id:message". Comparing the whole list checks the
// order and also that nothing extra was sent.
std::vector<std::string> g_events;

uintptr_t RecordMessage(Instance* instance, int32_t message, uintptr_t) {
    g_events.push_back(std::to_string(instance->introUniqueID) + ":" + std::to_string(message));
    return 0;
}

// An object definition in the engine arena with the given class flags.
struct TestObject {
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    // Only the first flag word is set; flags2 keeps its default. As with any object record used
    // here, it has to outlive the passes that process an instance pointing at it.
    explicit TestObject(uint32_t classFlags) {
        qel::Allocator* heap = qel::GetDefaultAllocator();
        def = static_cast<ObjectDefinition*>(heap->Alloc(sizeof(ObjectDefinition), qel::kMemTagMisc));
        block = static_cast<ObjectDefinitionBlock*>(heap->Alloc(sizeof(ObjectDefinitionBlock), qel::kMemTagMisc));
        *def = ObjectDefinition{};
        *block = ObjectDefinitionBlock{};
        block->flags = classFlags;
        def->block = qel::Ref32<ObjectDefinitionBlock>(block);
        entry.objectData = def;
        entry.dataSize = sizeof(ObjectDefinition);
        entry.state = kObjectStateLoaded;
    }
    ~TestObject() {
        qel::GetDefaultAllocator()->Free(block);
        qel::GetDefaultAllocator()->Free(def);
    }
};

class InstancePasses : public ::testing::Test {
protected:
    // One test also calls this by hand between its cases, so it has to leave a clean start even
    // when instances, events and counts are left over from a previous run.
    void SetUp() override {
        INSTANCE_InitPool();
        gGT = GameTracker{};
        gGT.frameTime = 1.0f;
        gGT.frameTime4096 = 4096.0f;
        g_events.clear();
        ClearObjectFamilyCalls();
        ClearAnimMatrixCalls();
        INSTANCE_ClearMatrixCounts();
        PlayerManager::Destroy();
    }
    void TearDown() override {
        PlayerManager::Destroy();
        // A test's notifier is a local of its body and is already gone here, so the pointer to it
        // must not be left for a later pass.
        SetGameNotifier(nullptr);
    }
    static Instance* Active(uint32_t id) {
        Instance* i = INSTANCE_Alloc();
        i->introUniqueID = id;
        // Only instances made here record messages. Those from the secondary pool are allocated
        // directly and get no recording handler.
        i->messageHandler = &RecordMessage;
        return i;
    }
};

TEST_F(InstancePasses, SecondaryPoolKillsUnmarkedExpiringRecordsOneFrameLate) {
    Instance* expiring = INSTANCE_AllocMini();
    // An expiring record lives on only while something sets its seen bit again between passes.
    // Each pass clears the bit, and a record found without it is killed.
    expiring->markerBits = kInstanceMarkerExpiring | kInstanceMarkerSeen;
    Instance* kept = INSTANCE_AllocMini();
    kept->markerBits = kInstanceMarkerExpiring | kInstanceMarkerSeen;
    ASSERT_EQ(INSTANCE_GetMiniLiveCount(), 2);

    INSTANCE_UpdateSecondaryPool(gGT);   // both lose their seen bit
    EXPECT_EQ(INSTANCE_GetMiniLiveCount(), 2);
    EXPECT_EQ(expiring->markerBits & kInstanceMarkerSeen, 0u);
    kept->markerBits |= kInstanceMarkerSeen;   // something still refers to this one

    INSTANCE_UpdateSecondaryPool(gGT);
    EXPECT_EQ(INSTANCE_GetMiniLiveCount(), 1);
    EXPECT_EQ(GetObjectFamilyCalls().kills, 1);
    EXPECT_EQ(GetObjectFamilyCalls().lastKilled, expiring);
    // A nonzero serial shows that the record is still in use. It survived this pass because its
    // bit was set again, but the pass has cleared that bit once more.
    EXPECT_NE(kept->serial, 0u);

    // Frozen: nothing loses its seen bit, so nothing dies.
    kept->markerBits |= kInstanceMarkerSeen;
    gGT.levelFlags |= kLevelFlagFrameFreeze;
    // Two passes are needed to prove the freeze: without it the first would only clear the bit,
    // and the kill would come with the second.
    INSTANCE_UpdateSecondaryPool(gGT);
    INSTANCE_UpdateSecondaryPool(gGT);
    EXPECT_EQ(INSTANCE_GetMiniLiveCount(), 1);
    EXPECT_NE(kept->markerBits & kInstanceMarkerSeen, 0u);
}

TEST_F(InstancePasses, SecondaryPoolFlagsAndCountsFarRecordsAndAnimatesEachProcessor) {
    test_players::SetPlayers(1);
    Instance playerBody;
    playerBody.position = qel::Vector3(0, 0, 0);
    PlayerManager::GetPlayer(0)->m_instance = &playerBody;

    Instance* nearOne = INSTANCE_AllocMini();
    nearOne->position = qel::Vector3(10, 0, 0);
    // Both records are 10 units from the player. This one's range of 11 just covers that.
    nearOne->farRange = 11;
    Instance* farOne = INSTANCE_AllocMini();
    farOne->position = qel::Vector3(10, 0, 0);
    farOne->farRange = 100;
    // 10 is inside the far range of 100 but outside the near range of 9, so the record counts as
    // far only if the near-range flag decides which limit is used.
    farOne->nearRange = 9;
    farOne->flags |= kInstanceFlagNearRange;   // judged by the near range
    AnimComponent* anim = AnimComponent::Create(2);
    nearOne->anim = anim;
    // Section 0 of the first processor plays something long.
    anim->processors[0].StartAnimRequest(0, 3, 0, 0);
    // The end is put far away so that the section cannot finish during the pass, which would
    // disturb the time checked below.
    anim->processors[0].GetSection(0)->endTime = 1.0e6f;
    gGT.frameTime = 1.5f;

    INSTANCE_UpdateSecondaryPool(gGT);
    EXPECT_EQ(gGT.farSecondaryCount, 1);
    EXPECT_NE(farOne->flags & kInstanceFlagSuspended, 0u);
    EXPECT_EQ(nearOne->flags & kInstanceFlagSuspended, 0u);
    EXPECT_FLOAT_EQ(nearOne->playerDistanceSquared, 100.0f);
    EXPECT_EQ(GetAnimMatrixCalls().processorUpdates, 2);
    // The instance's animation advances once per processor.
    EXPECT_FLOAT_EQ(anim->processors[0].GetSection(0)->currentTime, 2 * 150.0f);
    EXPECT_EQ(GetObjectFamilyCalls().componentUpdates, 2);

    farOne->flags &= ~kInstanceFlagNearRange;
    INSTANCE_UpdateSecondaryPool(gGT);
    // The count is made afresh in each pass, so it falls back to 0 as soon as the record is judged
    // by its far range of 100 again.
    EXPECT_EQ(gGT.farSecondaryCount, 0);
    EXPECT_EQ(farOne->flags & kInstanceFlagSuspended, 0u);
    // Detached before the component is destroyed, since the record itself stays in the pool.
    nearOne->anim = nullptr;
    AnimComponent::Destroy(anim);
}

TEST_F(InstancePasses, SecondaryPoolFollowsTheParentBoneAndSkipsABoneOutOfRange) {
    Instance parent;
    qel::Matrix4 bones[2];
    // Only bone 1 is moved, so a child placed at (3, 4, 5) must have used its own segment number
    // and not the first bone.
    qel::Matrix4SetTranslation(bones[1], qel::Vector3(3, 4, 5));
    parent.boneMatrices = bones;
    parent.boneCountOverride = 2;
    Instance* child = INSTANCE_AllocMini();
    child->attachment.parentInstance = &parent;
    child->attachment.segment = 1;
    child->position = qel::Vector3(1, 1, 1);
    qel::Matrix4 own[1];
    child->boneMatrices = own;
    child->boneCountOverride = 1;

    INSTANCE_UpdateSecondaryPool(gGT);
    EXPECT_FLOAT_EQ(child->position.x, 3.0f);
    EXPECT_FLOAT_EQ(child->position.z, 5.0f);
    // The place the child had before it followed the bone is kept as its previous position.
    EXPECT_FLOAT_EQ(child->prevPosition.x, 1.0f);
    // Row 3 of a matrix holds the translation. The child's own bone matrices move along with its
    // position, so y is 4 here too.
    EXPECT_FLOAT_EQ(own[0].m[3][1], 4.0f);

    child->attachment.segment = 7;   // the parent has two bones: the child stays put
    child->position = qel::Vector3(1, 1, 1);
    INSTANCE_UpdateSecondaryPool(gGT);
    EXPECT_FLOAT_EQ(child->position.x, 1.0f);
}

TEST_F(InstancePasses, CullSuspendsAndResumesWithTheirMessagesAndKeepsTheSwitchedOffState) {
    qel::Matrix4 bones[1];
    Instance* a = Active(1);
    a->boneMatrices = bones;
    a->farRange = 5;
    // The distance is stored squared: 100 means 10 units, which is past the far range of 5.
    a->playerDistanceSquared = 100.0f;
    Instance* b = Active(2);
    b->boneMatrices = bones;
    b->farRange = 5;
    b->playerDistanceSquared = 100.0f;
    // Suspending switches an instance off and resuming switches it on again, so one that was
    // already off needs its state saved in a separate flag. Without that, waking up would turn it
    // on.
    b->flags2 |= kInstanceFlag2SwitchedOff;   // already off before it sleeps

    INSTANCE_CullByDistance(gGT);
    EXPECT_EQ(gGT.suspendedInstanceCount, 2);
    EXPECT_NE(a->flags2 & kInstanceFlag2SwitchedOff, 0u);
    EXPECT_NE(b->flags & kInstanceFlagSwitchedOffSaved, 0u);
    INSTANCE_CullByDistance(gGT);   // a second frame sends nothing new
    // 18 is sent on suspension and 19 on resumption. The later instance comes first because the
    // pass meets the newest one first, and the second pass finds both already asleep and stays
    // silent.
    EXPECT_EQ(g_events, (std::vector<std::string>{"2:18", "1:18"}));

    a->playerDistanceSquared = b->playerDistanceSquared = 1.0f;
    INSTANCE_CullByDistance(gGT);
    EXPECT_EQ(gGT.suspendedInstanceCount, 0);
    EXPECT_EQ(g_events, (std::vector<std::string>{"2:18", "1:18", "2:19", "1:19"}));
    EXPECT_EQ(a->flags2 & kInstanceFlag2SwitchedOff, 0u);
    EXPECT_NE(b->flags2 & kInstanceFlag2SwitchedOff, 0u);   // still off after the round
    // The saved bit is used up by the resume, so it cannot affect a later suspension.
    EXPECT_EQ(b->flags & kInstanceFlagSwitchedOffSaved, 0u);
}

TEST_F(InstancePasses, CullLevelFlagBlocksSuspensionButNotResumption) {
    qel::Matrix4 bones[1];
    Instance* sleeper = Active(1);
    sleeper->boneMatrices = bones;
    // The far range keeps its default, under which a distance of 10 units already suspends.
    sleeper->playerDistanceSquared = 100.0f;
    INSTANCE_CullByDistance(gGT);
    ASSERT_NE(sleeper->flags & kInstanceFlagSuspended, 0u);
    sleeper->standing = 1;

    // Set only after the first instance has gone to sleep, so that one sleeping and one awake
    // instance meet the flag together.
    gGT.levelFlags |= kLevelFlagNoSuspend;
    Instance* awake = Active(2);
    awake->boneMatrices = bones;
    awake->playerDistanceSquared = 100.0f;
    INSTANCE_CullByDistance(gGT);
    EXPECT_EQ(awake->flags & kInstanceFlagSuspended, 0u);
    // The count covers all instances that are asleep, not just those put to sleep in this pass.
    EXPECT_EQ(gGT.suspendedInstanceCount, 1);   // the one that already slept

    sleeper->playerDistanceSquared = 0.0f;
    INSTANCE_CullByDistance(gGT);
    EXPECT_EQ(sleeper->flags & kInstanceFlagSuspended, 0u);
    EXPECT_EQ(g_events, (std::vector<std::string>{"1:18", "1:19"}));
}

TEST_F(InstancePasses, CullWakesWhatCannotBeCulledAndSpares) {
    TestObject spared(kObjectClassNeverCulled);
    qel::Matrix4 bones[1];
    Instance parent;
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they fit a plain function pointer. What they need, the
        // spared object and the parent, is passed in.
        void (*prepare)(Instance*, const ObjectTrackerEntry*, Instance*);
    } cases[] = {
        {"never-culled flag", [](Instance* i, const ObjectTrackerEntry*, Instance*) { i->flags |= kInstanceFlagNeverCulled; }},
        {"class flag", [](Instance* i, const ObjectTrackerEntry* o, Instance*) { i->object = o; }},
        {"attached", [](Instance* i, const ObjectTrackerEntry*, Instance* p) { i->attachment.parentInstance = p; }},
        {"no bones", [](Instance* i, const ObjectTrackerEntry*, Instance*) { i->boneMatrices = nullptr; }},
    };
    for (const Case& c : cases) {
        // Run by hand so that each case has a fresh pool and an empty event list. Otherwise
        // instances and messages of earlier cases would show up in the exact comparison below.
        SetUp();
        Instance* i = Active(1);
        i->boneMatrices = bones;
        i->playerDistanceSquared = 100.0f;
        c.prepare(i, &spared.entry, &parent);
        INSTANCE_CullByDistance(gGT);
        // At 10 units away the instance would be suspended if the case did not protect it.
        EXPECT_EQ(i->flags & kInstanceFlagSuspended, 0u) << c.name;
        i->flags |= kInstanceFlagSuspended;   // suspended earlier, before it changed
        INSTANCE_CullByDistance(gGT);
        EXPECT_EQ(i->flags & kInstanceFlagSuspended, 0u) << c.name;
        // A single 19 proves both halves: the first pass sent no 18, and the second woke the
        // instance with its message instead of just clearing the flag.
        EXPECT_EQ(g_events, std::vector<std::string>{"1:19"}) << c.name;
    }
}

TEST_F(InstancePasses, CinematicActorsWakeUp) {
    Instance* actor = Active(4);
    actor->flags |= kInstanceFlagSuspended;
    qel::CinematicHandlerImpl cine;
    // The second actor is given no instance, and the call after this passes no handler at all.
    // Both have to be tolerated.
    cine.actors.resize(2);
    cine.actors[0].instance = actor;
    CINE_ResumeActors(&cine);
    CINE_ResumeActors(nullptr);
    EXPECT_EQ(actor->flags & kInstanceFlagSuspended, 0u);
    EXPECT_EQ(g_events, std::vector<std::string>{"4:19"});
}

std::vector<float> g_seenFrameTimes;
// Notes the frame time it was called with and then slows it to a quarter, 0.25 and 0.25 * 4096 =
// 1024. A time that leaks into the next process shows up as 0.25 in the list.
void SlowsTime(Instance*) {
    g_seenFrameTimes.push_back(gGT.frameTime);
    gGT.frameTime = 0.25f;
    gGT.frameTime4096 = 1024.0f;
}

// Counts the instances the pass reports, which is not the same as the number of process handlers
// it runs.
struct CountingNotifier : IGameNotifier {
    int processed = 0;
    void OnInstanceProcessed(Instance*) override { ++processed; }
};

TEST_F(InstancePasses, ProcessPassRestoresFrameTimeAndSkipsBlockedProcesses) {
    CountingNotifier notifier;
    SetGameNotifier(&notifier);
    g_seenFrameTimes.clear();
    Instance* a = Active(1);
    Instance* b = Active(2);
    Instance* off = Active(3);
    Instance* forced = Active(4);
    for (Instance* i : {a, b, off, forced}) i->processHandler = &SlowsTime;
    off->flags2 |= kInstanceFlag2NoProcess;
    // Being switched off would normally stop the process; the process-anyway flag overrides that.
    // The no-process flag on the instance before it has no such override.
    forced->flags2 |= kInstanceFlag2SwitchedOff | kInstanceFlag2ProcessAnyway;

    INSTANCE_RunProcessPass(gGT);
    // Three handlers ran, and each saw the full 1.0 although every one of them lowers it. The pass
    // therefore restores the time between instances, not just at its end.
    EXPECT_EQ(g_seenFrameTimes, (std::vector<float>{1.0f, 1.0f, 1.0f}));
    // The instance whose process is blocked is still reported, so there are four reports for three
    // runs.
    EXPECT_EQ(notifier.processed, 4);
    EXPECT_FLOAT_EQ(gGT.frameTime, 1.0f);
    EXPECT_FLOAT_EQ(gGT.frameTime4096, 4096.0f);

    // Frozen: nothing runs and nothing is reported.
    gGT.levelFlags |= kLevelFlagFrameFreeze;
    INSTANCE_RunProcessPass(gGT);
    EXPECT_EQ(g_seenFrameTimes.size(), 3u);
    EXPECT_EQ(notifier.processed, 4);
}

// A process that changes the frame time for itself leaves the next
// instance's family steps (its spline) the frame's own time too.
TEST_F(InstancePasses, EachInstancesFamilyStepsRunInTheFramesOwnTime) {
    path_test::CurveSpec path;
    path.keys = {path_test::PathKeySpec{{0, 0, 0}, 0.0f}, path_test::PathKeySpec{{100, 0, 0}, 10.0f}};
    // Each player gets its own copy of the path, since the current time is kept in the data and a
    // shared copy would be advanced twice.
    path_test::PathData first(path_test::Positions(path)), second(path_test::Positions(path));
    Instance* a = Active(1);
    Instance* b = Active(2);
    SplineAnimPlayer splineA(a), splineB(b);
    splineA.data = first.data;
    splineB.data = second.data;
    for (auto [instance, spline] : {std::pair{a, &splineA}, std::pair{b, &splineB}}) {
        instance->processHandler = &SlowsTime;
        // Marks the instance as moving, the state in which the pass is expected to step its
        // spline.
        instance->flags |= kInstanceFlagMoving;
        instance->spline = spline;
    }
    INSTANCE_RunProcessPass(gGT);
    // One frame of 1.0 advances the spline to 1; a step taken in the slowed time would have
    // stopped at 0.25.
    EXPECT_FLOAT_EQ(SplineData::Time(first.data), 1.0f);
    EXPECT_FLOAT_EQ(SplineData::Time(second.data), 1.0f) << "the other one's slowed time does not carry over";
    // The spline players are locals while the instances stay in the pool, so the pointers are
    // cleared before the players go.
    a->spline = b->spline = nullptr;
}

TEST_F(InstancePasses, ProcessPassInThePausedMenuRunsOnlyMenuClassObjects) {
    TestObject menu(kObjectClassRunsInMenu);
    g_seenFrameTimes.clear();
    // Has no object at all, so there is no class flag that could let it run in the menu.
    Instance* plain = Active(1);
    Instance* menuOne = Active(2);
    plain->processHandler = menuOne->processHandler = &SlowsTime;
    menuOne->object = &menu.entry;
    gGT.gameMode = kGameModePausedMenu;
    INSTANCE_RunProcessPass(gGT);
    EXPECT_EQ(g_seenFrameTimes.size(), 1u);
}

TEST_F(InstancePasses, MatrixUpdateVisitsRootsAndChildrenOfIndependentParents) {
    Instance* root = Active(1);
    Instance* child = Active(2);
    child->attachment.parentInstance = root;
    Instance* free = Active(3);
    // Not from the pool, so the pass never visits it and it adds nothing to the count.
    Instance independent;
    independent.flags |= kInstanceFlagOwnMatrixUpdate;
    free->attachment.parentInstance = &independent;
    const uint32_t before = qel::ScratchStack_FreeBytes();
    INSTANCE_UpdateAllMatrices(INSTANCE_FirstActive());
    // The child of the ordinary root is not visited by itself. Only a parent that updates its own
    // matrices leaves its child to this pass.
    EXPECT_EQ(INSTANCE_GetMatrixCounts().updates, 2);   // root and the independent one's child
    // The pass has to give back whatever it takes from the scratch stack, or the free space would
    // shrink with every frame.
    EXPECT_EQ(qel::ScratchStack_FreeBytes(), before);
}

TEST_F(InstancePasses, SecondarySyncTakesAnAwakeBodyOfItsOwnOrItsParent) {
    Body body;
    body.position = qel::Vector3(7, 8, 9);
    Instance parent;
    parent.rigidBody = &body;
    Instance* rides = INSTANCE_AllocMini();
    rides->attachment.parentInstance = &parent;
    // Without a body of its own, the record takes the parent's position through this flag; y = 8
    // comes from that body.
    rides->flags |= kInstanceFlagParentBody;
    Instance* own = INSTANCE_AllocMini();
    Body sleeping;
    sleeping.position = qel::Vector3(1, 1, 1);
    sleeping.Sleep();
    own->rigidBody = &sleeping;

    INSTANCE_SyncSecondaryFromPhysics();
    EXPECT_FLOAT_EQ(rides->position.y, 8.0f);
    // A sleeping body is passed over, so the record stays at 0 instead of moving to the body's 1.
    EXPECT_FLOAT_EQ(own->position.x, 0.0f);
}

// Adds gear items to the shared fixture. The gear data and extra blocks are members, so the items'
// pointers to them stay valid for the whole test.
class HeldItems : public InstancePasses {
protected:
    GearData gear;
    InstanceExtraBlock extras[4];
    int32_t used = 0;
    // Puts a new item in the player's inventory slot. With null data the item has neither family
    // data nor an extra block, which is how a test makes an item without gear. Each item with data
    // uses up one extra block, so a test can have four at most.
    Instance* Item(Player* player, int32_t slot, GearData* data) {
        Instance* item = INSTANCE_Alloc();
        if (data != nullptr) {
            item->familyData = data;
            extras[used] = InstanceExtraBlock{item};
            item->extra = &extras[used++];
        }
        player->m_inventory->SetSelectedItem(slot, item);
        return item;
    }
};

TEST_F(HeldItems, AnItemWithoutGearDataStopsThePlayersAfterIt) {
    test_players::SetPlayers(2);
    Player* first = PlayerManager::GetPlayer(0);
    Player* second = PlayerManager::GetPlayer(1);
    Item(first, 6, nullptr);
    gear.mode = kGearModeAim;
    Instance* placed = Item(second, 6, &gear);
    // The second player's item is complete and has a point to aim at, so it would be turned and
    // updated if the loop reached it. Zero updates and an unchanged rotation show that the loop
    // ended at the first player.
    second->aimPoint = qel::Vector3(0, 1, 0);
    PLAYER_PlaceHeldItems();
    EXPECT_EQ(INSTANCE_GetMatrixCounts().updates, 0);
    EXPECT_FLOAT_EQ(placed->rotation.x, 0.0f);
}

TEST_F(HeldItems, AimModeTurnsTheItemTowardTheAimPoint) {
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    gear.mode = kGearModeAim;
    Instance* item = Item(player, 6, &gear);
    item->position = qel::Vector3(0, 0, 0);
    player->aimPoint = qel::Vector3(0, 1, 1);   // up and ahead at 45 degrees
    PLAYER_PlaceHeldItems();
    const double d = std::sqrt(0.5);
    // The unit direction has two equal parts of √0.5, so the angle is π/4, and less π it is about
    // -2.356. The sum is done in double and narrowed once at the end.
    EXPECT_FLOAT_EQ(item->rotation.x, static_cast<float>(std::atan2(d, d) - 3.14159274));
    EXPECT_FLOAT_EQ(item->rotation.y, 0.0f);
    EXPECT_FLOAT_EQ(item->rotation.z, 0.0f);
    EXPECT_EQ(INSTANCE_GetMatrixCounts().updates, 1);

    // A camera-held item in slot 7 puts the held one 50 units along row 1 - row 0.
    GearData selector;
    selector.mode = kGearModeAim;
    // Slot 7 is filled only now, so the first half of the test checks the turning without any
    // camera placement.
    Item(player, 7, &selector);
    qel::Matrix4 camera;
    qel::Matrix4SetTranslation(camera, qel::Vector3(1, 2, 3));
    SetDefaultCameraTransform(camera);
    PLAYER_PlaceHeldItems();
    // The camera is not rotated, so row 1 - row 0 is (-1, 1, 0). Fifty times that from (1, 2, 3)
    // gives (-49, 52, 3).
    EXPECT_FLOAT_EQ(item->position.x, 1.0f - 50.0f);
    EXPECT_FLOAT_EQ(item->position.y, 2.0f + 50.0f);
    EXPECT_FLOAT_EQ(item->position.z, 3.0f);
    // The default camera is global and the fixture does not reset it, so the test puts the
    // identity back itself.
    SetDefaultCameraTransform(qel::kMatrix4Identity);
}

}  // namespace
