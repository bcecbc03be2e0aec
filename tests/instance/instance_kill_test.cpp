// Kill, the destroy pass, the tear-down order and the unit unload.
#include "instance/birth/instance_kill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/save/save_buffer.h"
#include "core/memory/allocator.h"
#include "instance/record/tracked_instances.h"
#include "instance/record/game_notifier.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/object_spawn_service.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/record/instance_services.h"
#include "instance_test_support.h"
#include "objects/uber/uber_object.h"
#include "render/layer/dynamic_light.h"
#include "sound/sound_owner.h"
#include "sound/sound_system_fixture.h"

using instance_test::Log;
using instance_test::TestObject;
using qel::Vector3;

namespace {

// Writes to the same log as the message handler, so a test can check the order of notifier calls
// against messages.
class RecordingNotifier : public IGameNotifier {
public:
    void OnInstanceRemoved(Instance* i) override { Log().push_back("removed " + std::to_string(i->introUniqueID)); }
};

// Logs "id:message", so message 34 to the instance with id 2 reads "2:34".
uintptr_t Recording(Instance* instance, int32_t message, uintptr_t) {
    Log().push_back(std::to_string(instance->introUniqueID) + ":" + std::to_string(message));
    return 0;
}

class Kill : public ::testing::Test {
protected:
    // The pool, the hooks, the save buffers and the log are global, so each test starts them
    // afresh before its first Spawn.
    void SetUp() override {
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        CreateSaveBuffers();
        Log().clear();
        SetGameNotifier(&notifier);
    }
    // The notifier goes first, so the clean-up is not reported to it. The next instance is fetched
    // before the current one is destroyed, because destroying takes it out of the active list. The
    // save buffers outlive the instances, whose destruction may still touch them.
    void TearDown() override {
        SetGameNotifier(nullptr);
        INSTANCE_SetClassIndexFunction(nullptr);
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        DestroySaveBuffers();
        INSTANCE_ClearServiceHooks();
        INSTANCE_InitPool();
    }
    // All instances of a test share one object entry, so a mark left on that object by one is seen
    // through the others. The handler is set after the birth, so messages sent during the birth do
    // not reach the log through it.
    Instance* Spawn(uint32_t id, int32_t unit = 1) {
        Instance* i = INSTANCE_BirthObject(unit, Vector3(), Vector3(), nullptr, &object.entry, 0, false, 0, id);
        if (i != nullptr) i->messageHandler = &Recording;
        return i;
    }
    RecordingNotifier notifier;
    TestObject object;
};

// Kills every other active instance from inside a broadcast. The walk may go on from an instance
// it has just killed because a kill only marks the record and leaves it in the list.
uintptr_t KillsOthers(Instance* instance, int32_t message, uintptr_t) {
    if (message == 70) {
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i))
            if (i != instance) INSTANCE_Kill(i);
    }
    Log().push_back(std::to_string(instance->introUniqueID) + ":" + std::to_string(message));
    return 0;
}

}  // namespace

TEST_F(Kill, KilledDuringABroadcastSurvivesUntilTheDestroyPass) {
    Instance* a = Spawn(1);
    Instance* b = Spawn(2);
    Instance* c = Spawn(3);
    // Whatever place this instance has in the broadcast order, three log entries are required, so
    // instances killed before their turn must still get the message.
    c->messageHandler = &KillsOthers;
    INSTANCE_BroadcastMessage(nullptr, kClassMaskDefault, 70, 0);
    EXPECT_EQ(Log().size(), 3u) << "every instance still heard the broadcast";
    // A live record has a serial other than 0, and destroying sets it to 0. These checks show that
    // the kill alone has freed nothing yet.
    EXPECT_NE(a->serial, 0u);
    EXPECT_NE(b->serial, 0u);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(1), nullptr) << "killed instances are not found";
    INSTANCE_DestroyKilled();
    EXPECT_EQ(a->serial, 0u);
    EXPECT_EQ(b->serial, 0u);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(3), c);
    EXPECT_EQ(INSTANCE_GetLiveCount(), 1);
}

TEST_F(Kill, KeptInPlaySurvivesThePassWithTheKillCleared) {
    Instance* kept = Spawn(1);
    // The bits are set by hand to get both at once. The pass must then drop the killed bit and
    // spare the record.
    kept->flags |= kInstanceFlagKeptInPlay | kInstanceFlagKilled;
    INSTANCE_DestroyKilled();
    EXPECT_NE(kept->serial, 0u);
    EXPECT_EQ(kept->flags & kInstanceFlagKilled, 0u);
    // With the kept bit gone, the same pass that spared the instance above now destroys it.
    INSTANCE_Remove(kept);
    EXPECT_EQ(kept->flags & kInstanceFlagKeptInPlay, 0u) << "removal clears the kept bit first";
    INSTANCE_DestroyKilled();
    EXPECT_EQ(kept->serial, 0u);
}

TEST_F(Kill, DyingMarksTheIntroDeadAndAMereKillDoesNot) {
    Instance* dying = Spawn(100);
    Instance* killed = Spawn(101);
    // Two ways out are compared: Remove marks the instance as dying, while Kill leaves its intro
    // free to be born again. RemoveIfAlive must not turn the kill into a death afterwards.
    INSTANCE_Remove(dying);
    INSTANCE_Kill(killed);
    INSTANCE_RemoveIfAlive(killed);
    EXPECT_EQ(killed->flags & kInstanceFlagDying, 0u) << "already killed: removing does nothing";
    INSTANCE_DestroyKilled();
    EXPECT_TRUE(SAVE_IsIntroDead(100));
    EXPECT_FALSE(SAVE_IsIntroDead(101));
    EXPECT_TRUE(INSTANCE_IsIntroKnown(100));
    EXPECT_FALSE(INSTANCE_IsIntroKnown(101));
}

// Only a co-op client settles a killed composite's sections, and only those
// that have not entered a state.
TEST_F(Kill, ACoopClientSettlesTheUnsetSectionsOfAKilledComposite) {
    // Static, so that the isHost hook can read it without a capture; a lambda with captures does
    // not convert to a function pointer.
    static bool s_host = false;
    struct Case {
        bool online;
        bool host;
        int32_t first;   // the states the sections end with
        int32_t second;
    };
    // Offline and as host the first section stays at -1. Only the online non-host case moves it to
    // state 0, and the second section keeps its 3 in all three cases.
    for (const Case& c : {Case{false, false, -1, 3}, Case{true, true, -1, 3}, Case{true, false, 0, 3}}) {
        InstanceServiceHooks hooks;
        // The unary plus turns each lambda into a function pointer, giving both branches of the
        // conditional one common type.
        hooks.isOnline = c.online ? +[] { return true; } : +[] { return false; };
        hooks.isHost = [] { return s_host; };
        s_host = c.host;
        INSTANCE_ClearServiceHooks();
        INSTANCE_SetServiceHooks(hooks);
        Instance* composite = Spawn(1);
        Instance* sections[2] = {Spawn(2), Spawn(3)};
        UberObjectComposite record;
        UberObjectSection parts[2];
        parts[1].state = 3;
        // Only two of the three section handles are filled below, so the kill has to step over an
        // empty one.
        record.sectionCount = 3;   // the third section is gone
        // Each section's data has four states (records in the arena, as
        // object data is).
        qel::Allocator* heap = qel::GetDefaultAllocator();
        auto* states = static_cast<UberStateRecord*>(heap->Alloc(4 * sizeof(UberStateRecord), qel::kMemTagMisc));
        std::memset(states, 0, 4 * sizeof(UberStateRecord));
        auto* sectionRecord = static_cast<UberSectionRecord*>(heap->Alloc(sizeof(UberSectionRecord), qel::kMemTagMisc));
        // The block is zeroed by hand before its fields are set, so the fields this test leaves
        // alone read as 0.
        std::memset(sectionRecord, 0, sizeof(UberSectionRecord));
        sectionRecord->stateCount = 4;
        sectionRecord->states = qel::Ref32<UberStateRecord>(states);
        for (int32_t k = 0; k < 2; ++k) {
            record.sections[k].Set(sections[k]);
            parts[k].instance = sections[k];
            parts[k].record = sectionRecord;
            UBEROBJECT_Attach(sections[k], &parts[k]);
        }
        UBEROBJECT_Attach(composite, &record);
        INSTANCE_Kill(composite);
        EXPECT_NE(composite->flags & kInstanceFlagKilled, 0u);
        // Read straight after the kill, before any destroy pass, so settling the sections is the
        // work of the kill itself.
        EXPECT_EQ(parts[0].state, c.first) << c.online << c.host;
        EXPECT_EQ(parts[1].state, c.second) << c.online << c.host;
        // The attached records are locals of this round, so each instance is detached from them
        // before it is destroyed. The heap blocks are freed after that, when no instance can reach
        // them.
        for (Instance* i : {composite, sections[0], sections[1]}) {
            UBEROBJECT_Attach(i, nullptr);
            INSTANCE_Destroy(i, true);
        }
        heap->Free(sectionRecord);
        heap->Free(states);
    }
}

TEST_F(Kill, TearDownRunsInItsOrder) {
    Instance* parent = Spawn(1);
    Instance* child = Spawn(2);
    Instance* grandchild = Spawn(3);
    // Builds the chain 1 - 2 - 3, so that the killed middle instance has both a parent to leave
    // and a child to let go.
    INSTANCE_AttachTo(&child->attachment, parent, 0, -1, 0, 5);
    INSTANCE_AttachTo(&grandchild->attachment, child, 0, -1, 0, -1);
    // Drops whatever the births and attachments logged, leaving only the tear-down.
    Log().clear();
    INSTANCE_Kill(child);
    INSTANCE_DestroyKilled();
    // Message 36 goes to the parent side of each detach: "1:36" when the child leaves its parent,
    // then "2:36" when the grandchild leaves the child. The dying instance must therefore still be
    // able to take messages while its own children are detached.
    EXPECT_EQ(Log(), (std::vector<std::string>{"removed 2", "2:34", "1:36", "2:36"}))
        << "notifier, message 34, detach from the parent, then the children";
    EXPECT_EQ(parent->attachment.firstChild, nullptr);
    EXPECT_EQ(grandchild->attachment.parentInstance, nullptr);
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(2), nullptr);
    EXPECT_EQ(child->serial, 0u);
    EXPECT_EQ(child->extra, nullptr);
}

TEST_F(Kill, ForcedBirthPairIsDestroyedInEitherOrder) {
    // Two live instances share id 7 and the lookup names the newer. Destroying the older must
    // leave that entry alone. Destroying the newer empties it, even though the older still lives,
    // and the older must then go without finding an entry of its own.
    for (bool olderFirst : {true, false}) {
        Instance* older = Spawn(7);
        Instance* newer = Spawn(7);
        ASSERT_EQ(INSTANCE_FindByIntroUniqueID(7), newer);
        INSTANCE_Destroy(olderFirst ? older : newer, false);
        EXPECT_EQ(INSTANCE_FindByIntroUniqueID(7), olderFirst ? newer : nullptr) << olderFirst;
        INSTANCE_Destroy(olderFirst ? newer : older, false);
        EXPECT_EQ(INSTANCE_FindByIntroUniqueID(7), nullptr);
    }
}

namespace {
// Starts as a non-null value that is never dereferenced. A null afterwards proves both that the
// setup function ran during the tear-down and that the allocation was refused.
Instance* g_allocatedDuringTearDown = reinterpret_cast<Instance*>(1);
// The class setup function is called at birth and again at tear-down; the tearing-down flag tells
// the two calls apart.
void AllocatingSetup(Instance* instance, void*) {
    if (instance->flags & kInstanceFlagTearingDown) {
        g_allocatedDuringTearDown = INSTANCE_Alloc();
        return;
    }
    instance->flags |= kInstanceFlagSetupDone;
}
}  // namespace

TEST_F(Kill, AllocationDuringATearDownGetsNothing) {
    // The class table is shared, so the row is copied here and put back right after the destroy.
    // The index function stays set until TearDown clears it.
    ObjectClass saved = *INSTANCE_GetObjectClass(kObjectClassPlayerRow);
    INSTANCE_GetObjectClass(kObjectClassPlayerRow)->setup = &AllocatingSetup;
    // Sends every instance to the altered row, whatever object it was born from.
    INSTANCE_SetClassIndexFunction([](const Instance*) { return kObjectClassPlayerRow; });
    Instance* i = Spawn(1);
    INSTANCE_Destroy(i, false);
    *INSTANCE_GetObjectClass(kObjectClassPlayerRow) = saved;
    EXPECT_EQ(g_allocatedDuringTearDown, nullptr);
    EXPECT_NE(INSTANCE_Alloc(), nullptr) << "allocation works again afterwards";
}

// With no light hook the tear-down still clears every light slot that names
// the instance, so no light can follow whoever reuses the record.
TEST_F(Kill, TheTearDownClearsALightSlotStillNamingTheInstance) {
    // The light table is global. It is reset before the test and again at its end, so slot 5 does
    // not go on naming an instance that TearDown destroys.
    DynamicLight_ResetAll();
    Instance* lit = Spawn(1);
    Instance* other = Spawn(2);
    // Slots 3 and 9 name the same instance with slot 5 between them, so a search that stops at the
    // first match, or clears a whole range, would fail.
    gDynamicLights[3].instance = lit;
    gDynamicLights[3].lightId = 7;
    gDynamicLights[5].instance = other;
    gDynamicLights[5].lightId = 8;
    gDynamicLights[9].instance = lit;
    gDynamicLights[9].lightId = 9;
    INSTANCE_Destroy(lit, false);
    EXPECT_EQ(gDynamicLights[3].instance, nullptr);
    EXPECT_EQ(gDynamicLights[3].lightId, 0);
    EXPECT_EQ(gDynamicLights[9].instance, nullptr) << "its second light goes too";
    EXPECT_EQ(gDynamicLights[5].instance, other) << "another instance's light stays";
    DynamicLight_ResetAll();
}

TEST_F(Kill, ARagdollIsTakenOutAndDestroyedOnceAndMarksTheInstanceWhenAsked) {
    // Static because the hook is a lambda without captures; it is emptied by hand since it
    // outlives a single run of the test.
    static std::vector<void*> destroyed;
    destroyed.clear();
    InstanceServiceHooks hooks;
    hooks.destroyRagdoll = [](Instance*, void* ragdoll) { destroyed.push_back(ragdoll); };
    INSTANCE_SetServiceHooks(hooks);
    Instance* i = Spawn(1);
    // Only the address is used. The hook stores the pointer and never reads through it.
    int body = 0;
    for (bool mark : {false, true}) {
        i->flags2 = 0;
        i->ragdoll = &body;
        EXPECT_TRUE(INSTANCE_DestroyRagdoll(i, mark)) << mark;
        EXPECT_EQ(i->ragdoll, nullptr) << mark;
        // The mask holds two bits, and the comparison asks for both when marking and neither
        // otherwise. One bit alone fails in either round.
        EXPECT_EQ(i->flags2 & 0x80200000u, mark ? 0x80200000u : 0u) << mark;
        EXPECT_FALSE(INSTANCE_DestroyRagdoll(i, mark)) << "nothing left to destroy";
    }
    // Four calls were made, but only the two that found a ragdoll reached the hook.
    EXPECT_EQ(destroyed, (std::vector<void*>{&body, &body}));
}

TEST_F(Kill, UnitUnloadDestroysWhatLivesThereAndForgetsIntrosOfEmigrants) {
    static std::vector<bool> broadcasts;
    broadcasts.clear();
    InstanceServiceHooks hooks;
    hooks.dropControllers = [](Instance*, bool broadcast) { broadcasts.push_back(broadcast); };
    INSTANCE_SetServiceHooks(hooks);
    Instance* immigrant = Spawn(1, 2);   // born in unit 2, lives in unit 5
    INSTANCE_SetStreamUnitID(immigrant, 5);
    Instance* emigrant = Spawn(2, 5);    // born in unit 5, lives in unit 3
    INSTANCE_SetStreamUnitID(emigrant, 3);
    // Any non-null pointer would do; the test only looks at whether the unload clears it.
    emigrant->intro = &object;
    Instance* bystander = Spawn(3, 4);
    // Writes id 1, the immigrant's intro id, at offset 8 of the record, which is how the lookup
    // below finds it once the instance is gone.
    uint8_t* record = SAVE_AllocRecord(kSaveTypeScriptData, 16);
    SaveStoreU32(record + 8, 1);

    // For unit 5 the current unit decides who is destroyed, and the birth unit decides who loses
    // its intro pointer. The immigrant meets the first test, the emigrant the second, and the
    // bystander, born and living in unit 4, neither.
    INSTANCE_RemoveUnitInstances(5, false);
    EXPECT_EQ(immigrant->serial, 0u);
    EXPECT_NE(emigrant->serial, 0u);
    EXPECT_EQ(emigrant->intro, nullptr);
    EXPECT_NE(bystander->serial, 0u);
    EXPECT_NE(SAVE_FindStateRecord(1), nullptr) << "a unit unload keeps the saved record";
    // One entry means that the hook ran for the destroyed immigrant alone; the emigrant keeps its
    // controllers.
    EXPECT_EQ(broadcasts, std::vector<bool>{false}) << "and does not broadcast the removal";
}

// A saving unload writes what lives in the unit and what was born there and
// moved away (its intro and overrides pointed into the unit's data); an
// instance merely passing through another unit is left alone.
TEST_F(Kill, SavingUnitUnloadSavesResidentsAndEmigrantsAndDropsTheEmigrantsIntroData) {
    static std::vector<uint32_t> saved;
    saved.clear();
    InstanceServiceHooks hooks;
    hooks.saveInstance = [](Instance* i) { saved.push_back(i->introUniqueID); };
    INSTANCE_SetServiceHooks(hooks);
    int introData = 0;
    int overridesData = 0;
    Instance* resident = Spawn(1, 5);
    Instance* emigrant = Spawn(2, 5);
    INSTANCE_SetStreamUnitID(emigrant, 3);
    emigrant->intro = &introData;
    emigrant->overrides = &overridesData;
    // Shares unit 3 with the emigrant and holds the very same pointers, but was not born in unit
    // 5. Clearing by current unit or by pointer value would therefore show up here.
    Instance* visitor = Spawn(3, 3);
    visitor->intro = &introData;
    visitor->overrides = &overridesData;
    ASSERT_EQ(emigrant->birthUnitID, 5);

    INSTANCE_RemoveUnitInstances(5, true);
    EXPECT_EQ(resident->serial, 0u);
    // The order in which the unload visits instances is not part of what is tested, so the ids are
    // sorted before the comparison.
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<uint32_t>{1, 2})) << "both were saved, the visitor was not";
    EXPECT_NE(emigrant->serial, 0u) << "the emigrant lives on where it is";
    EXPECT_EQ(emigrant->intro, nullptr);
    EXPECT_EQ(emigrant->overrides, nullptr);
    EXPECT_EQ(emigrant->streamUnitID, 3);
    EXPECT_EQ(visitor->intro, &introData);
    EXPECT_EQ(visitor->overrides, &overridesData);
    // Its stand-in intro data ends with this test: the tear-down must not read it.
    visitor->intro = nullptr;
    visitor->overrides = nullptr;
}

// Tearing down an instance that left its birth unit marks its object for good;
// one that stayed does not.
TEST_F(Kill, TearDownOfAnInstanceThatLeftItsBirthUnitMarksTheObject) {
    constexpr uint32_t kLeftBirthUnit = 0x10000000;
    // The instance that stays has to come first: both share one object and the mark is never taken
    // off it, so the other order would leave the bit set for this check.
    Instance* stayed = Spawn(1, 4);
    INSTANCE_Destroy(stayed, false);
    EXPECT_EQ(object.block->flags2 & kLeftBirthUnit, 0u);

    Instance* moved = Spawn(2, 4);
    INSTANCE_SetStreamUnitID(moved, 6);
    EXPECT_EQ(moved->birthUnitID, 4) << "moving keeps the birth unit";
    INSTANCE_Destroy(moved, false);
    EXPECT_NE(object.block->flags2 & kLeftBirthUnit, 0u);
}

TEST_F(Kill, TrackedInstancesAreDetachedRemovedAndForgotten) {
    // The held instance is attached first, so that KillAll has a parent link to undo as well as an
    // instance to mark. The detach is immediate, while the record itself waits for the next
    // destroy pass.
    Instance* holder = Spawn(1);
    Instance* held = Spawn(2);
    INSTANCE_AttachTo(&held->attachment, holder, 0, -1, 0, -1);
    TrackedInstances_Add(held);
    TrackedInstances_KillAll();
    EXPECT_EQ(held->attachment.parentInstance, nullptr);
    EXPECT_NE(held->flags & kInstanceFlagKilled, 0u);
    EXPECT_TRUE(GetTrackedInstances().IsEmpty());
}

// The script's removal stops the instance's sounds; the tear-down lets the
// sounds go and frees the component that tracked them.
TEST_F(Kill, RemovalStopsTheSoundsAndTheTearDownLetsThemGo) {
    Instance* i = Spawn(40);
    ASSERT_NE(i, nullptr);
    ScopedSoundSystem sounds{5};
    // The test keeps its own handle on the sound, so the last command can still be read after the
    // component that also tracks it has been freed.
    SoundHandle playing;
    SOUND_PlayWithHandle(playing, 5);
    ASSERT_NE(playing.Get(), nullptr);
    // Ownership passes to the instance: the tear-down frees the component and nulls the pointer,
    // so the test must not delete it.
    i->sound = new SoundComponent();
    i->sound->sounds.Emplace().handle = playing;

    // Sends the stop at once but only marks the instance; the component stays until the destroy
    // pass, which then sends the release.
    INSTANCE_ScriptRemove(i);
    EXPECT_EQ(playing.Get()->lastCommand, kSoundCommandStop);
    EXPECT_NE(i->flags & kInstanceFlagKilled, 0u);

    INSTANCE_DestroyKilled();
    EXPECT_EQ(playing.Get()->lastCommand, kSoundCommandRelease) << "let go at tear-down";
    EXPECT_EQ(i->sound, nullptr);
    // The record has been destroyed and its sound pointer is null, so the command must do nothing
    // and leave the release as the last one.
    INSTANCE_CommandSounds(i, kSoundCommandStop);   // nothing to command now
    EXPECT_EQ(playing.Get()->lastCommand, kSoundCommandRelease);
    playing.Release();
}

namespace {

// The object-spawn service kills the instance it holds when play is left,
// but never a record that was given to another instance since.
TEST(ObjectSpawnServiceTest, KillsItsInstanceOnlyWhileTheRecordIsStillIt) {
    ObjectSpawnService& service = ObjectSpawnService::Get();
    // A plain record outside the pool is enough here, because KillHeld only sets the killed flag
    // and destroys nothing.
    Instance held;
    held.serial = 7;
    service.Hold(&held);
    ASSERT_EQ(service.Held(), &held);
    service.KillHeld();
    EXPECT_NE(held.flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(service.Held(), nullptr) << "the handle is cleared";

    Instance reused;
    reused.serial = 8;
    service.Hold(&reused);
    // The address is unchanged and only the serial goes from 8 to 9. The handle must therefore
    // compare serials, or the kill below would hit the new owner.
    reused.serial = 9;   // the record now holds another instance
    EXPECT_EQ(service.Held(), nullptr);
    service.KillHeld();
    EXPECT_EQ(reused.flags & kInstanceFlagKilled, 0u);
}

}  // namespace
