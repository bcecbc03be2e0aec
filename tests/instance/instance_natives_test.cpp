// The instance script class's natives and events, and the world references
// scripts hold as values: switching off, markup through attached instances,
// warping on host and client, Reset of spawned and orphaned instances,
// unbound objects, spline range events, reference equality, the wait until an
// instance exists, markup members outside unit and instance classes, anchor
// copies, and the birth on demand of instance references.
#include "instance/values/instance_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "../script/script_fixture.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"
#include "data/save/save_buffer.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/messages/anchor.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "instance/record/instance_services.h"
#include "instance/values/instance_values.h"
#include "instance/markup/markup_item.h"
#include "instance_test_support.h"
#include "markup_test_support.h"
#include "game/player/player_manager.h"
#include "game/player/player_targets.h"
#include "instance/markup/markup_manager.h"
#include "game/player/unit_object_natives.h"
#include "objects/uber/uber_object.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "script/native_script_type.h"
#include "script/script_dispatcher.h"
#include "script/script_image.h"
#include "script/script_object.h"
#include "script/script_values.h"
#include "support/test_players.h"
#include "support/net_controllers.h"

namespace {

using datagen::ScriptFunctionSpec;
using datagen::ScriptTypeBuilder;
using instance_test::ArenaZeroed;
using instance_test::Log;
using instance_test::TestObject;
using qel::Vector3;

// The probe type derives from the instance type; the plain type derives from neither, which the
// markup ownership test relies on.
constexpr uint32_t kInstanceType = 3300;
constexpr uint32_t kProbeType = 3301;
constexpr uint32_t kPlainType = 3302;
constexpr const char* kGame = "game/script/game/game";

ScriptFunctionSpec Row(uint16_t slot) { return datagen::NativeFunctionSpec(16, slot); }

// Arguments are logged as signed numbers so that a direction of -1 reads "-1" and not 4294967295.
// The line doesn't say which event slot was raised.
void HeardEvent(qel::ScriptObject*, int32_t argc, const uint32_t* args, qel::Ref32<void>) {
    std::string line = "event";
    for (int32_t k = 0; k < argc; ++k) line += " " + std::to_string(static_cast<int32_t>(args[k]));
    Log().push_back(line);
}

// Logs "id:message:data" and changes nothing on the instance, so a flag that moves while this
// handler is installed was moved by other code.
uintptr_t Recording(Instance* instance, int32_t message, uintptr_t data) {
    Log().push_back(std::to_string(instance->introUniqueID) + ":" + std::to_string(message) + ":" +
                    std::to_string(data));
    return 0;
}

// Globals, because the hooks that read them are lambdas without captures. The hooks read them at
// call time, so a test can turn from client to host halfway through.
bool g_online = false;
bool g_host = false;

class InstanceNatives : public scripttest::ScriptWorld {
protected:
    void SetUp() override {
        ScriptWorld::SetUp();
        INSTANCE_InitPool();
        INSTANCE_ClearServiceHooks();
        CreateSaveBuffers();
        Log().clear();
        g_online = g_host = false;
        InstanceServiceHooks hooks;
        hooks.isOnline = [] { return g_online; };
        hooks.isHost = [] { return g_host; };
        INSTANCE_SetServiceHooks(hooks);
        // The instance class: every row up to 76 (natives and events); the
        // probe class answers events 54, 55 and 74 with a native that logs.
        ScriptTypeBuilder instance(kInstanceType, 2, 4);
        instance.Name("instance").PackagePath(kGame).States({0}).DataSize(4);
        // Rows are added in order from 0, so a function's row equals its slot number, and tests
        // can call a native by that number, such as 12 for switching off.
        for (uint16_t row = 0; row <= 76; ++row) instance.Function(Row(row));
        ScriptTypeBuilder probe(kProbeType, 5, 1);
        probe.Name("probe").PackagePath("test/script/test/test").Base(kInstanceType).Dependency(kInstanceType);
        probe.States({0}).DataSize(4);
        // Each pass adds one function to the probe and points the event's slot at it. The three
        // functions become rows 0, 1 and 2 of the probe's own table, not 54, 55 and 74, which is
        // why the loop after loading patches the first three rows.
        for (int32_t event : {54, 55, 74})
            probe.Slot(static_cast<uint32_t>(event), {static_cast<int32_t>(probe.Function(Row(static_cast<uint16_t>(event))))});
        ScriptTypeBuilder plain(kPlainType, 6, 9);
        plain.Name("plain").PackagePath("test/script/test/test").States({0}).DataSize(4);
        Load({Build(instance), Build(probe), Build(plain)});
        qel::ScriptTypeImage* image = Type(kProbeType)->GetImage();
        for (uint32_t row = 0; row < 3; ++row)
            image->functions.Get()[row].nativeFunction = qel::RegisterNativeFunction(HeardEvent);
        // Spawn binds with script id 0 and so gets this default class. Without it the spawned
        // instances would have no probe object to log events.
        INSTANCE_SetDefaultScriptId(kProbeType);
        // Natives write their result through a 32-bit arena reference, so the result slot has to
        // live in arena memory and not in the fixture itself.
        result = static_cast<uint32_t*>(ArenaZeroed(16));
        for (auto& slot : units) slot = nullptr;
    }
    void TearDown() override {
        // The stream slots outlive the fixture, so they are emptied here, before the destructor
        // frees the levels they point at.
        for (StreamUnit* unit : units)
            if (unit != nullptr) *unit = StreamUnit{};
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr;) {
            // The next link is read first, because the record is no longer usable for walking the
            // list once it has been destroyed.
            Instance* next = INSTANCE_NextActive(i);
            INSTANCE_Destroy(i, true);
            i = next;
        }
        qel::GetDefaultAllocator()->Free(result);
        DestroySaveBuffers();
        INSTANCE_SetDefaultScriptId(0);
        // The hooks stay installed until the instances are gone, since destroying an instance can
        // call one, as dropControllers in the replication test shows.
        INSTANCE_ClearServiceHooks();
        INSTANCE_InitPool();
        ScriptWorld::TearDown();
    }
    // Births from the fixture's object under a chosen id, then binds a script object. No level
    // intro stands behind such an instance, and unit 1 need not be loaded for it.
    Instance* Spawn(uint32_t id, int32_t unit = 1) {
        Instance* i = INSTANCE_BirthObject(unit, Vector3(), Vector3(), nullptr, &object.entry, 0, false, 0, id);
        INSTANCE_BindScriptObject(i, 0, nullptr);
        return i;
    }
    // Calls native `row` of the instance's object; answers the result word
    // (the slot starts as 0xAAAAAAAA so that an untouched result shows).
    uint32_t Call(qel::ScriptObject* object, uint32_t row, std::vector<uint32_t> args = {}) {
        result[0] = 0xAAAAAAAAu;
        EXPECT_TRUE(INSTANCE_CallRecordedNative(object, row, static_cast<int32_t>(args.size()), args.data(),
                                                qel::Ref32<void>(result)))
            << row;
        return result[0];
    }
    // A loaded unit in slot `slot` whose level holds intros with these ids.
    StreamUnit* LoadedUnit(int32_t slot, int32_t unitId, std::vector<int32_t> introIds) {
        // The level and its intros are linked by 32-bit references, so both are taken from the
        // arena. They are also put in keep, because the stream slot doesn't free them.
        auto* level = static_cast<LevelRecord*>(ArenaZeroed(sizeof(LevelRecord)));
        auto* intros = static_cast<LevelIntro*>(ArenaZeroed(sizeof(LevelIntro) * introIds.size()));
        for (size_t k = 0; k < introIds.size(); ++k) {
            intros[k].uniqueId = introIds[k];
            // Object id 1 is the one id that LookUp resolves, so these intros can be born once a
            // test has installed that lookup.
            intros[k].objectId = 1;
            intros[k].initialAnim = 0xFFFF;
        }
        level->intros.count = static_cast<uint32_t>(introIds.size());
        level->intros.first = qel::Ref32<LevelIntro>(intros);
        keep.push_back(level);
        keep.push_back(intros);
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        unit->unitId = unitId;
        unit->loadState = kStreamUnitLoaded;
        unit->level = level;
        // Remembering the slot lets TearDown empty it even when a test stops early at a failed
        // assertion.
        units[slot] = unit;
        return unit;
    }
    // Empties the slot but leaves the level memory alone until the fixture is destroyed, so intro
    // pointers taken earlier still point at valid memory.
    void Unload(StreamUnit* unit) { *unit = StreamUnit{}; }

    TestObject object;
    uint32_t* result = nullptr;
    StreamUnit* units[kStreamUnitSlotCount] = {};
    std::vector<void*> keep;

public:
    // Runs after TearDown, when no stream slot refers to these blocks any more.
    ~InstanceNatives() override {
        for (void* p : keep) qel::GetDefaultAllocator()->Free(p);
    }
};

// The lookup is a plain function without a context argument, so the object it hands out has to be
// a global. A test sets it before installing LookUp and takes the lookup out again at its end.
ObjectTrackerEntry* g_object = nullptr;
ObjectTrackerEntry* LookUp(int32_t id) { return id == 1 ? g_object : nullptr; }

}  // namespace

TEST_F(InstanceNatives, SwitchingOffGoesToTheHandlerWhenThereIsOneElseSetsTheFourBits) {
    Instance* handled = Spawn(1);
    handled->messageHandler = &Recording;
    // With a handler the native just sends message 7 with the new state as data. Recording ignores
    // it, so the bits stay clear; setting them is left to the handler.
    Call(handled->scriptObject, 12, {1});
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:7:1"}));
    EXPECT_EQ(handled->flags & 0x8200u, 0u) << "the handler decides";
    EXPECT_EQ(handled->flags2 & 0x300000u, 0u);

    Instance* plain = Spawn(2);
    Call(plain->scriptObject, 12, {1});
    EXPECT_EQ(plain->flags & 0x8200u, 0x8200u);
    EXPECT_EQ(plain->flags2 & 0x300000u, 0x300000u);
    // A yes-or-no native answers in the low byte. Call fills the word with 0xAA bytes beforehand,
    // so the upper three bytes are masked out of the comparison.
    EXPECT_EQ(Call(plain->scriptObject, 13) & 0xFF, 1u);
    Call(plain->scriptObject, 12, {0});
    EXPECT_EQ(plain->flags & 0x8200u, 0u);
    EXPECT_EQ(plain->flags2 & 0x300000u, 0u);
}

TEST_F(InstanceNatives, IsSwitchedOffNeedsBothBitsAndTheDefinitionBitOrTheSavedBit) {
    Instance* i = Spawn(1);
    struct Case {
        uint32_t flags;
        uint32_t flags2;
        uint32_t definition;
        bool expected;
    };
    // Needed are 0x200 in flags and 0x200000 in flags2, plus either 0x8000 in flags or 0x4 in the
    // definition. So {0x200, 0x200000, 0x4} is off, while {0x8000, 0x200000, 0x4} is not, as 0x200
    // is missing.
    for (const Case& c : {Case{0x200, 0x200000, 0, false}, Case{0x8200, 0x200000, 0, true},
                          Case{0x200, 0x200000, 0x4, true}, Case{0x8000, 0x200000, 0x4, false},
                          Case{0x8200, 0, 0x4, false}, Case{0, 0, 0, false}}) {
        // Just the bits under test are replaced; whatever else the birth set on the instance is
        // kept.
        i->flags = (i->flags & ~0x8200u) | c.flags;
        i->flags2 = (i->flags2 & ~0x200000u) | c.flags2;
        // This block belongs to the fixture's object and is shared by every instance spawned from
        // it, so each case writes it afresh.
        object.block->flags = c.definition;
        EXPECT_EQ((Call(i->scriptObject, 13) & 0xFF) != 0, c.expected)
            << std::hex << c.flags << " " << c.flags2 << " " << c.definition;
    }
}

TEST_F(InstanceNatives, MarkupIndexPastTheOwnListContinuesIntoTheOwnedInstance) {
    Instance* holder = Spawn(1);
    Instance* held = Spawn(2);
    // This link is what makes the markup natives go on from the holder to the held instance.
    held->owner = holder;
    MarkupItem own;
    MarkupItem first;
    MarkupItem attached;
    attached.flags = kMarkupFlagDisabled;
    MARKUP_GetOrCreateList(holder)->Append(&own);
    MARKUP_GetOrCreateList(held)->Append(&first);
    // The held list has an enabled item at 0 and a disabled one at 1. The index isn't reduced by
    // the holder's own count: holder index 1 means held item 1, not held item 0, so the disabled
    // state tells the two readings apart.
    MARKUP_GetOrCreateList(held)->Append(&attached);
    EXPECT_EQ(Call(holder->scriptObject, 20, {0}) & 0xFF, 1u);
    EXPECT_EQ(Call(holder->scriptObject, 20, {1}) & 0xFF, 0u) << "index 1, same index, in the held instance's list";
    // Enables index 1 through the holder; the change has to land on the held instance's second
    // item.
    Call(holder->scriptObject, 19, {1, 1});
    EXPECT_EQ(attached.flags & kMarkupFlagDisabled, 0u);
    EXPECT_EQ(Call(holder->scriptObject, 20, {2}) & 0xFF, 0u) << "past both lists";
    Call(holder->scriptObject, 18, {0});
    EXPECT_NE(own.flags & kMarkupFlagDisabled, 0u);
    EXPECT_NE(attached.flags & kMarkupFlagDisabled, 0u) << "disabling all reaches the held instance";
    // The lists point at items on this test's stack, so they are released before those items go
    // out of scope.
    MARKUP_FreeList(holder);
    MARKUP_FreeList(held);
}

TEST_F(InstanceNatives, WarpToMovesLocallyOnlyWithoutAControllerOrOnTheHost) {
    // The anchor used below leads to an instance in unit 7, so that unit is loaded as a
    // destination for the warp.
    StreamUnit* unit = LoadedUnit(0, 7, {});
    (void)unit;
    auto* target = static_cast<NtAnchor*>(ArenaZeroed(sizeof(NtAnchor)));
    // A bone anchor of an instance in unit 7 at (5, 6, 7).
    Instance* goal = Spawn(40, 7);
    goal->position = Vector3(5, 6, 7);
    // The anchor names its goal by intro id 40 instead of by pointer, so an instance with that id
    // must be live when the warp resolves it.
    target->Set(new qel::BaseInstanceAnchor(40));
    const uint32_t arg = qel::ArenaOffsetOf(target);

    InstanceNetworkController controller;
    Instance* client = Spawn(1);
    client->netController = &controller;
    // Online while g_host is still false makes this a client. The instance has a network
    // controller, so the native leaves position and unit untouched.
    g_online = true;
    Call(client->scriptObject, 26, {arg});
    EXPECT_EQ(client->position.x, 0.0f) << "on a client the host's packet moves it";
    EXPECT_EQ(client->streamUnitID, 1);

    g_host = true;
    Call(client->scriptObject, 26, {arg});
    EXPECT_EQ(client->position.x, 5.0f) << "the host moves its own copy";
    EXPECT_EQ(client->streamUnitID, 7);
    EXPECT_FALSE(controller.replicate) << "only a player's controller is switched";
    // The controller is a local variable and the instance lives until TearDown, so the link is cut
    // here. The player's localController below gets the same treatment.
    client->netController = nullptr;

    // A player warped on the host applies received data again and replicates.
    InstanceNetworkController own;
    // Starts in the state where received data is ignored, so the flag checked after the warp shows
    // a real change.
    own.EnableApplyReceivedData(false);
    Instance* player = Spawn(3);
    // The player bit is what makes the warp touch the controller; the previous instance lacked it
    // and its controller stayed as it was.
    player->flags |= kInstanceFlagPlayer;
    player->localController = &own;
    Call(player->scriptObject, 26, {arg});
    EXPECT_FALSE(own.ignoreReceived);
    EXPECT_TRUE(own.replicate);
    EXPECT_TRUE(Logged("EnableApplyReceivedData: enable=1"));
    EXPECT_EQ(player->position.x, 5.0f);
    player->localController = nullptr;
    player->flags &= ~kInstanceFlagPlayer;

    auto* empty = static_cast<NtAnchor*>(ArenaZeroed(sizeof(NtAnchor)));
    Instance* plain = Spawn(2);
    // An anchor that holds nothing resolves to no unit: the native reports it and the instance
    // stays in unit 1.
    Call(plain->scriptObject, 26, {qel::ArenaOffsetOf(empty)});
    EXPECT_TRUE(Logged("Can't WarpTo a non-existent unit."));
    EXPECT_EQ(plain->streamUnitID, 1);
    // Free returns the bytes without running a destructor, so the anchor object is let go through
    // Set first.
    target->Set(nullptr);
    qel::GetDefaultAllocator()->Free(target);
    qel::GetDefaultAllocator()->Free(empty);
}

TEST_F(InstanceNatives, ResetOfASpawnedInstanceOnlyReports) {
    Instance* spawned = Spawn(1);
    // There is no intro to introduce again, so Reset must stop before the kill. Killing first
    // would lose the instance with nothing to replace it.
    static_cast<qel::NsInstance*>(spawned->scriptObject)->Reset();
    EXPECT_TRUE(Logged("NsInstance::Reset failed, intro not found for "));
    EXPECT_EQ(spawned->flags & kInstanceFlagKilled, 0u);
}

TEST_F(InstanceNatives, ResetIntroducesInTheBirthUnitAndAfterItWentAwayKeepsTheKillAndIntroducesNothing) {
    g_object = &object.entry;
    // Introduce finds the object through this lookup, using the object id stored in the intro.
    INSTANCE_SetObjectLookup(&LookUp);
    StreamUnit* birth = LoadedUnit(1, 3, {55});
    LevelIntro* intro = STREAM_FindIntroByUniqueId(birth->level, 55);
    Instance* born = INSTANCE_Introduce(intro, 3, 0, false);
    ASSERT_NE(born, nullptr);
    auto* script = static_cast<qel::NsInstance*>(born->scriptObject);
    ASSERT_NE(script, nullptr);

    // The instance wandered into another unit: Reset brings it back where it
    // was born, not where it is.
    LoadedUnit(2, 8, {});
    // Moves the instance to unit 8 but leaves birthUnitID at 3. Reset has to go by the birth unit,
    // so the new instance is expected in 3 and not in 8.
    INSTANCE_SetStreamUnitID(born, 8);
    ASSERT_EQ(born->birthUnitID, 3);

    // While the unit is loaded, Reset kills and introduces again.
    Instance* again = NsInstance_Reset(script);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(born->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(again->streamUnitID, 3);
    EXPECT_EQ(again->birthUnitID, 3);
    // Removes the flagged instance for good; from here on born and script must not be used, and
    // the test goes on with the replacement's script object.
    INSTANCE_DestroyKilled();

    auto* second = static_cast<qel::NsInstance*>(again->scriptObject);
    Unload(birth);
    // A killed instance still counts as live until INSTANCE_DestroyKilled runs. An unchanged count
    // therefore means that nothing was destroyed and nothing was introduced.
    const int32_t live = INSTANCE_GetLiveCount();
    EXPECT_EQ(NsInstance_Reset(second), nullptr);
    EXPECT_NE(again->flags & kInstanceFlagKilled, 0u) << "the kill stands";
    EXPECT_EQ(INSTANCE_GetLiveCount(), live);
    EXPECT_TRUE(Logged("is not loaded"));
    INSTANCE_SetObjectLookup(nullptr);
}

TEST_F(InstanceNatives, AnUnboundObjectAnswersNothingAndTheCheckedIdReports) {
    qel::ScriptType* type = Type(kProbeType);
    // Made directly through the native type, so no instance was ever bound to it.
    qel::ScriptObject* unbound = type->GetNativeType()->CreateObject(type);
    ASSERT_NE(unbound, nullptr);
    // No instance or script member refers to this object, so the root keeps it from being
    // collected while the natives run.
    qel::GCRoot hold(unbound);
    // Rows 14, 15 and 30 answer a whole word and are compared in full. The others answer a byte,
    // and the upper bytes may still hold the 0xAA filling from Call.
    for (uint32_t row : {13u, 14u, 15u, 17u, 20u, 22u, 30u, 65u}) {
        EXPECT_EQ(Call(unbound, row) & (row == 14 || row == 15 || row == 30 ? 0xFFFFFFFFu : 0xFFu), 0u) << row;
    }
    EXPECT_EQ(Call(unbound, 29), 0u) << "a reference to unit 0";
    EXPECT_TRUE(Logged("Instance::Bind FAILED, probably due to an uninitialized script data member."));
    hold.Release();
}

TEST_F(InstanceNatives, SplineRangesRaiseEnterAndLeaveWithTheDirection) {
    Instance* i = Spawn(1);
    // Each marker is an id with its first and last frame. Going from 5 to 12 crosses frame 10 and
    // enters range 3; going from 12 to 25 crosses frame 20 and leaves it.
    const SplineFrameMarker markers[] = {{3, 10, 20}, {9, 30, 32}};
    INSTANCE_RaiseSplineRangeEvents(i, 77, markers, 2, 0, 5, 12);
    INSTANCE_RaiseSplineRangeEvents(i, 77, markers, 2, 0x100, 12, 25);
    EXPECT_EQ(Log(), (std::vector<std::string>{"event 77 3 1", "event 77 3 -1"}));
    Log().clear();
    // From 25 to 40 the step jumps over 30 to 32 completely, so neither end lies inside a range
    // and marker 9 stays silent.
    INSTANCE_RaiseSplineRangeEvents(i, 77, markers, 2, 0, 25, 40);
    // The same step from 5 to 12 that raised an event above, now with link 0, so the missing link
    // alone accounts for the silence.
    INSTANCE_RaiseSplineRangeEvents(i, 0, markers, 2, 0, 5, 12);
    EXPECT_TRUE(Log().empty()) << "a step over a whole range, and no script link, raise nothing";
}

// A player letting go tells the held object's script (with the player's
// script object), keeps it as previously held and drops its carry motion
// unless a carry waits; an enemy-class holder drops its own carry motion.
TEST_F(InstanceNatives, LettingGoTellsTheHeldScriptAndKeepsItAsPreviouslyHeld) {
    Instance* character = Spawn(1);
    Instance* crate = Spawn(2);
    Player player{nullptr, 0};
    character->flags |= kInstanceFlagPlayer;
    // The extra block is created when the instance has none yet. It keeps a pointer to the local
    // Player, which is why the test clears it on its last line.
    INSTANCE_EnsureExtraBlock(character)->player = &player;
    player.held.Set(crate);
    player.heldMode = 3;
    player.carryVector = Vector3(1, 2, 3);
    // The hold is recorded in three places: the player's held reference, the attachment's heldID
    // and the held bit on the crate. Letting go has to clear all three.
    character->attachment.heldID = 2;
    crate->flags |= kInstanceFlagHeld;
    INSTANCE_ReleaseHeld(character);
    // Scripts receive an object as its arena offset. The event line prints it as a signed number,
    // so the expected text goes through the same cast.
    const uint32_t playerObject = qel::Ref32<qel::GCObject>(static_cast<qel::GCObject*>(character->scriptObject)).Offset();
    EXPECT_EQ(Log(), (std::vector<std::string>{"event " + std::to_string(static_cast<int32_t>(playerObject))}));
    EXPECT_EQ(player.previousHeld.Get(), crate);
    EXPECT_EQ(player.previousHeldMode, 3);
    EXPECT_EQ(player.held.Get(), nullptr);
    EXPECT_EQ(player.heldMode, 0);
    EXPECT_EQ(player.carryVector.x, 0.0f);
    EXPECT_EQ(crate->flags & kInstanceFlagHeld, 0u);
    EXPECT_EQ(character->attachment.heldID, 0u);

    Log().clear();
    player.carryPending = true;
    player.carryVector = Vector3(1, 2, 3);
    // With nothing held, the release still moves the empty hold into the previous one, so the
    // crate remembered a moment ago is forgotten.
    INSTANCE_ReleaseHeld(character);
    EXPECT_TRUE(Log().empty()) << "nothing held: no event";
    EXPECT_EQ(player.previousHeld.Get(), nullptr);
    EXPECT_EQ(player.carryVector.y, 2.0f) << "a carry waits: its motion stays";

    struct Case {
        uint32_t classMask;
        float carryAfter;
    };
    // Mask 0x200 is the enemy class and takes the carry vector from 5 to 0. Mask 0x100 keeps it at
    // 5, although the same enemy data is attached in both cases.
    for (const Case& c : {Case{0x200, 0.0f}, Case{0x100, 5.0f}}) {
        Instance* holder = Spawn(3);
        // The query handler is a lambda without captures, so the mask it answers has to be static.
        // It is set anew for each case before the release reads it.
        static uint32_t s_mask;
        s_mask = c.classMask;
        holder->queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == kQueryClassMask ? s_mask : 0; };
        EnemyDataBlock enemy(holder);
        enemy.carryVector = Vector3(5, 5, 5);
        holder->familyData = &enemy;
        INSTANCE_ReleaseHeld(holder);
        EXPECT_EQ(enemy.carryVector.z, c.carryAfter) << c.classMask;
        // The enemy data is a local of this loop pass, so it is unhooked before the instance is
        // destroyed. Destroying the holder also frees id 3 for the next pass.
        holder->familyData = nullptr;
        INSTANCE_Destroy(holder, true);
    }
    INSTANCE_EnsureExtraBlock(character)->player = nullptr;
}

TEST_F(InstanceNatives, ReferencesOfIdZeroAreNeverEqual) {
    const uint32_t zero = 0;
    const uint32_t five = 5;
    const uint32_t otherFive = 5;
    // Even a reference compared with itself is unequal when its id is 0, so such a comparison
    // can't be used to find out whether two references are both empty.
    EXPECT_FALSE(NativeRef_Equals(&zero, &zero));
    // Two variables with the same id at different addresses: the ids are compared, not the places
    // they are stored in.
    EXPECT_TRUE(NativeRef_Equals(&five, &otherFive));
    EXPECT_FALSE(NativeRef_Equals(&five, nullptr));
    EXPECT_FALSE(NativeRef_Equals(&five, &zero));
}

TEST_F(InstanceNatives, WaitUntilBirthedEndsOnceTheInstanceExists) {
    // Id 12 doesn't exist yet, so the sequence starts out waiting. No event ends it; IsRunning
    // itself looks whether the instance is there.
    ScriptInstanceRefIsUnBindableSequence waiting(12);
    EXPECT_TRUE(waiting.IsRunning());
    Spawn(12);
    EXPECT_FALSE(waiting.IsRunning()) << "finished at the next check";
    ScriptInstanceRefIsUnBindableSequence stopped(13);
    // Stop ends the wait although instance 13 is never born.
    stopped.Stop();
    EXPECT_FALSE(stopped.IsRunning());
}

// A reference's Bind hands out the live instance's script object, and for an
// intro that is not born null with its report.
TEST_F(InstanceNatives, BindHandsOutTheLiveObjectOrReportsTheUnbornIntro) {
    constexpr uint32_t kRefType = 3303;
    ScriptTypeBuilder ref(kRefType, 2, 38);
    ref.Name("instanceref").PackagePath(kGame).ValueType().States({0}).DataSize(4);
    // Rows 0 to 7 are added in order so that row 7 is Bind, whose native is fetched from the
    // loaded image below.
    for (uint16_t row = 0; row <= 7; ++row) ref.Function(Row(row));
    Load({Build(ref)});
    qel::ScriptTypeImage* image = Type(kRefType)->GetImage();
    const qel::NativeFunction bind = qel::GetNativeFunction(image->functions.Get()[7].nativeFunction);
    ASSERT_NE(bind.immediate, nullptr);
    Instance* i = Spawn(90);
    ASSERT_FALSE(i->scriptObject->IsMarked());
    auto* value = static_cast<NtInstanceRef*>(ArenaZeroed(sizeof(NtInstanceRef)));
    value->introUniqueID = 90;
    auto* slot = static_cast<qel::Ref32<qel::ScriptObject>*>(ArenaZeroed(4));
    // For a value type the first argument is the address of the value itself, passed as if it were
    // a script object. The answer goes into the slot as a 32-bit reference.
    bind.immediate(reinterpret_cast<qel::ScriptObject*>(value), 0, nullptr, qel::Ref32<void>(slot));
    EXPECT_EQ(slot->Get(), i->scriptObject);
    value->introUniqueID = 91;   // nobody
    // The slot still holds the object from the first call, so the null found afterwards must have
    // been written by this one.
    bind.immediate(reinterpret_cast<qel::ScriptObject*>(value), 0, nullptr, qel::Ref32<void>(slot));
    EXPECT_EQ(slot->Get(), nullptr);
    EXPECT_TRUE(Logged("InstanceRef::Bind FAILED for introID 91: 91.  Did you call InstanceRef::WaitUntilBirthed() first?"));
    qel::GetDefaultAllocator()->Free(slot);
    qel::GetDefaultAllocator()->Free(value);
}

TEST_F(InstanceNatives, TheValueSizesMatchTheTable) { EXPECT_TRUE(INSTANCE_CheckValueRows()); }

TEST_F(InstanceNatives, AnchorValuesCopyTheirAnchorAndKeepItOnSelfAssignment) {
    qel::NativeTypeRow row{kGame, "anchor", "NtAnchor", 4, 4, 0, false};
    qel::NativeScriptType* type = INSTANCE_CreateValueType(row);
    ASSERT_NE(type, nullptr);
    // The test holds its own reference to the type for as long as it uses it and gives it back
    // with Release at the end.
    type->AddRef();
    auto* values = static_cast<NtAnchor*>(ArenaZeroed(2 * sizeof(NtAnchor)));
    type->ConstructValue(&values[0], nullptr);
    type->ConstructValue(&values[1], nullptr);
    values[0].Set(new qel::MarkerAnchor(5));
    // A copy that dropped the destination's anchor before cloning the source would lose it here,
    // because both are the same value.
    type->CopyValue(&values[0], &values[0]);
    ASSERT_NE(values[0].Get(), nullptr);
    EXPECT_NE(values[0].Get()->m_anchor, nullptr) << "self-assignment keeps the anchor";
    type->CopyValue(&values[1], &values[0]);
    ASSERT_NE(values[1].Get(), nullptr);
    // Each value destroys its own anchor. If the two shared one, the second DestructValue below
    // would release it again.
    EXPECT_NE(values[1].Get()->m_anchor, values[0].Get()->m_anchor) << "a copy owns its own clone";
    // Both values are destructed before their shared block is freed, since Free doesn't do it.
    type->DestructValue(&values[0]);
    type->DestructValue(&values[1]);
    qel::GetDefaultAllocator()->Free(values);
    type->Release();
}

TEST_F(InstanceNatives, NullArgumentsGiveNeutralResultsNotStaleOnes) {
    Instance* i = Spawn(1);
    // GetModelMarkerAnchorOf with no model marker empties the result anchor.
    auto* anchor = static_cast<NtAnchor*>(ArenaZeroed(sizeof(NtAnchor)));
    // Filled in advance so that a native which returns without writing its result would leave this
    // anchor behind and be caught.
    anchor->Set(new qel::MarkerAnchor(5));
    // Called directly instead of through Call, because the result is an anchor value and not a
    // word. The temporary vector with the null argument lives until the end of the full
    // expression, so its data is valid during the call.
    ASSERT_TRUE(INSTANCE_CallRecordedNative(i->scriptObject, 9, 1, std::vector<uint32_t>{0}.data(),
                                            qel::Ref32<void>(anchor)));
    // Two forms count as empty: no holder object, or a holder without an anchor in it.
    EXPECT_TRUE(anchor->Get() == nullptr || anchor->Get()->m_anchor == nullptr);
    anchor->Set(nullptr);
    // Setting null can leave the holder object itself in place. It lies in allocator memory, so
    // its destructor is run by hand before the bytes are given back.
    if (AnchorRef* held = anchor->Get()) held->~AnchorRef(), qel::GetDefaultAllocator()->Free(held);
    qel::GetDefaultAllocator()->Free(anchor);
}

TEST_F(InstanceNatives, MarkupMemberOutsideUnitsAndInstancesReportsAndStaysOwnerless) {
    qel::NativeTypeRow row{kGame, "markup", "NtMarkup", 8, 4, 1, false};
    qel::NativeScriptType* type = INSTANCE_CreateValueType(row);
    ASSERT_NE(type, nullptr);
    type->AddRef();
    auto* id = static_cast<int32_t*>(ArenaZeroed(4));
    *id = 7;
    auto* value = static_cast<NtMarkup*>(ArenaZeroed(sizeof(NtMarkup)));
    // Each constructed markup value is entered in a registry. The count must rise by one now and
    // return to this figure after the destruction.
    const int32_t before = NtMarkup_GetRegistry().Count();
    type->ConstructValue(value, id);
    EXPECT_EQ(NtMarkup_GetRegistry().Count(), before + 1);
    qel::ScriptType* plainType = Type(kPlainType);
    qel::ScriptObject* plain = plainType->GetNativeType()->CreateObject(plainType);
    qel::GCRoot hold(plain);
    // The value becomes a member of an object that is neither a unit nor an instance. It gets no
    // owner, but its id must still read 7.
    type->StartMember(value, plain, nullptr);
    EXPECT_TRUE(Logged("which does not derive from script type Unit or Instance"));
    EXPECT_EQ(value->owner.Get(), nullptr);
    EXPECT_EQ(value->MarkupId(), 7);
    Instance* i = Spawn(1);
    // The same value is started a second time, now inside an instance's object, which shows that
    // the earlier refusal did no lasting harm.
    type->StartMember(value, i->scriptObject, nullptr);
    EXPECT_EQ(value->owner.Get(), i->scriptObject) << "an instance object owns it";
    // Destructed before its memory and the id it points at are freed, so that it leaves the
    // registry while both still exist.
    type->DestructValue(value);
    EXPECT_EQ(NtMarkup_GetRegistry().Count(), before);
    hold.Release();
    qel::GetDefaultAllocator()->Free(value);
    qel::GetDefaultAllocator()->Free(id);
    type->Release();
}

TEST_F(InstanceNatives, BirthOnDemandOnlyForUnknownOrDeadIntrosOnTheHost) {
    g_object = &object.entry;
    INSTANCE_SetObjectLookup(&LookUp);
    // All four ids are present in a loaded unit, so a refused birth below can't be put down to a
    // missing intro.
    LoadedUnit(2, 4, {60, 61, 62, 63});
    // Saved but neither dead nor live: the save restore brings it back.
    uint8_t* saved = SAVE_AllocRecord(kSaveTypeInstance, 56);
    // The instance record keeps its intro id at byte 20. Having a record is enough for the report
    // to say Birthed:TRUE, while InMem:FALSE says that no live instance was found.
    SaveStoreU32(saved + 20, 60);
    EXPECT_FALSE(InstanceRef::Birth(60));
    EXPECT_TRUE(Logged("InstanceRef::Birth FAILED for introID 60: 60. Destory:FALSE Birthed:TRUE InMem:FALSE"));
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(60), nullptr);

    // A co-op client never births, and says nothing.
    g_online = true;
    // Online without being host. Id 61 is otherwise ready to be born, as the same call shows once
    // the game is offline again.
    EXPECT_FALSE(InstanceRef::Birth(61));
    EXPECT_EQ(INSTANCE_FindByIntroUniqueID(61), nullptr);
    g_online = false;

    EXPECT_TRUE(InstanceRef::Birth(61));
    Instance* born = INSTANCE_FindByIntroUniqueID(61);
    ASSERT_NE(born, nullptr);
    EXPECT_TRUE(InstanceRef::InUnit(61, 4));
    // Unit 9 isn't loaded, so besides answering false the check leaves a report.
    EXPECT_FALSE(InstanceRef::InUnit(61, 9));
    EXPECT_TRUE(Logged("InstanceRef::InUnit FAILED UNIT NOT LOADED - introID 61"));
    EXPECT_FALSE(InstanceRef::Birth(61)) << "already live";

    // A dead one comes back on demand, its dead bit cleared.
    SAVE_MarkIntroDead(62);
    EXPECT_TRUE(InstanceRef::Birth(62));
    EXPECT_FALSE(SAVE_IsIntroDead(62));
    // Id 999 is neither live nor dead nor saved, and no loaded unit has an intro for it to be born
    // from.
    EXPECT_FALSE(InstanceRef::Birth(999)) << "no loaded unit holds it";
    INSTANCE_SetObjectLookup(nullptr);
}

// On the host a replicated kind born on demand gets a local controller made
// from {intro unique id, object id} (the AI kind for definition bit 2) and is
// known to the network manager by it until it is destroyed; a kind that is
// not replicated gets none and is announced with a creation packet instead.
TEST_F(InstanceNatives, BirthOnDemandOfAReplicatedKindOnTheHostTakesALocalController) {
    g_object = &object.entry;
    INSTANCE_SetObjectLookup(&LookUp);
    LoadedUnit(2, 4, {80, 81, 82});
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    InstanceServiceHooks hooks;
    // Ties INSTANCE_Destroy to the network manager. The null check matters in TearDown, which
    // destroys the remaining instances after this test has already deleted the manager.
    hooks.dropControllers = [](Instance* i, bool broadcast) {
        if (NetworkManagerPC* manager = GetNetworkManager()) manager->RemoveInstance(i, broadcast);
    };
    INSTANCE_SetServiceHooks(hooks);
    g_online = g_host = true;
    // Identifier 1 is taken by an instance the partner made: it is skipped.
    Instance* remote = Spawn(79);
    test_net::FollowPartner(network, remote, 1);

    // The bit is set on the shared definition block, so it decides the kind of every birth that
    // follows until it is cleared again before intro 82.
    object.block->flags |= 0x4;   // replicated, driven by an AI controller
    ASSERT_TRUE(InstanceRef::Birth(80));
    ASSERT_TRUE(InstanceRef::Birth(81));
    Instance* first = INSTANCE_FindByIntroUniqueID(80);
    Instance* second = INSTANCE_FindByIntroUniqueID(81);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const InstanceNetworkController* controller = first->localController;
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->kind, NetworkControllerKind::kAI);
    EXPECT_EQ(controller->creation.introUniqueId, 80u);
    EXPECT_EQ(controller->creation.objectId, 1);
    // Identifiers are handed out from 1 upwards, past those in use: the partner's instance has 1,
    // so the first local controller gets 2.
    EXPECT_EQ(controller->networkId, 2) << "0 is never an identifier and 1 is in use";
    ASSERT_NE(second->localController, nullptr);
    EXPECT_NE(second->localController->networkId, controller->networkId) << "one identifier per controller";
    EXPECT_EQ(network->GetInstanceByNetworkId(controller->networkId, 255), first);
    // Each controlled birth is announced by its creation packet, under its id.
    const std::vector<std::unique_ptr<Packet>> created = network->TakeSentPackets();
    ASSERT_EQ(created.size(), 2u);
    // The packets come in the order of the births, so the first one belongs to intro 80.
    const auto* announced = dynamic_cast<const InstanceCreationPacket*>(created[0].get());
    ASSERT_NE(announced, nullptr);
    EXPECT_EQ(announced->NetworkId(), controller->networkId);
    EXPECT_EQ(announced->IntroUniqueId(), 80u);

    object.block->flags &= ~0x4u;
    ASSERT_TRUE(InstanceRef::Birth(82));
    Instance* plain = INSTANCE_FindByIntroUniqueID(82);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->localController, nullptr);
    EXPECT_EQ(network->TakeSentPackets().size(), 1u) << "announced without a controller";

    // Copied out first, because the controller is destroyed together with its instance and can't
    // be read afterwards.
    const uint16_t id = controller->networkId;
    INSTANCE_Destroy(first, false);
    EXPECT_EQ(network->GetInstanceByNetworkId(id, 255), nullptr) << "the controller goes with its instance";
    // The second controller is still there: destroying one instance removes just its own
    // controller.
    EXPECT_EQ(network->LocalControllerCount(), 1);
    INSTANCE_Destroy(second, false);
    EXPECT_EQ(network->LocalControllerCount(), 0);
    DestroyNetworkManager();
    INSTANCE_SetObjectLookup(nullptr);
}

TEST_F(InstanceNatives, DeathSurvivesASaveAndReloadAndOnlyABirthOnDemandBringsItBack) {
    g_object = &object.entry;
    INSTANCE_SetObjectLookup(&LookUp);
    StreamUnit* unit = LoadedUnit(3, 5, {70});
    LevelIntro* intro = STREAM_FindIntroByUniqueId(unit->level, 70);
    Instance* i = INSTANCE_Introduce(intro, 5, 0, false);
    ASSERT_NE(i, nullptr);
    // Removing the instance is what records the death. The flagged record is then destroyed, so no
    // live instance can influence the checks that follow.
    INSTANCE_Remove(i);
    INSTANCE_DestroyKilled();
    ASSERT_TRUE(SAVE_IsIntroDead(70));
    // A full copy of the working buffer plays the part of the save file, because the buffer itself
    // is wiped next.
    const std::vector<uint8_t> saved(SAVE_GetWorkingBuffer(), SAVE_GetWorkingBuffer() + kSaveBufferSize);
    SAVE_ClearMemory();
    EXPECT_FALSE(SAVE_IsIntroDead(70)) << "a new game";
    // Puts the bytes back and makes the buffer current, as loading a game would; the death must be
    // found in those bytes alone.
    std::memcpy(SAVE_GetWorkingBuffer(), saved.data(), saved.size());
    SAVE_SetCurrentBuffer(SAVE_GetWorkingBuffer());
    EXPECT_TRUE(SAVE_IsIntroDead(70)) << "the loaded game remembers the death";
    // The first introduction left its mark in the intro's state. Resetting it makes sure that the
    // refusal comes from the dead bit and not from that mark.
    intro->state = 0;
    EXPECT_EQ(INSTANCE_Introduce(intro, 5, 0, false), nullptr) << "the unit's introduction keeps it out";
    // Unlike the unit's own introduction, a birth on demand clears the dead bit and goes ahead.
    EXPECT_TRUE(InstanceRef::Birth(70));
    EXPECT_FALSE(SAVE_IsIntroDead(70));
    INSTANCE_SetObjectLookup(nullptr);
}

// --- the unit natives that act on markup, player targets and keyed objects ---

namespace {

// Looks up a unit native by its row and calls it without a self object and without a result slot,
// so it suits natives judged by their side effects. An unknown row fails the test instead of
// passing silently.
void CallUnitNative(uint32_t row, std::vector<uint32_t> args) {
    for (const auto& [r, id] : qel::UnitObjectNatives()) {
        if (r != row) continue;
        qel::GetNativeFunction(id).immediate(nullptr, static_cast<int32_t>(args.size()), args.data(),
                                             qel::Ref32<void>());
        return;
    }
    ADD_FAILURE() << "no unit native " << row;
}

// Natives take objects and values as arena offsets, so the pointer must come from arena memory.
// The tests pass a plain 0 for a null argument.
uint32_t WordOf(const void* p) { return qel::Ref32<void>(const_cast<void*>(p)).Offset(); }

}  // namespace

TEST_F(InstanceNatives, UnitSwapAndNotifyMarkupSwitchTheItemsAndTellTheOwners) {
    auto manager = std::make_unique<VQMarkupManager>();
    // The global keeps a bare pointer to the manager owned by this test, so it is set back to null
    // before the manager is destroyed.
    SetMarkupManager(manager.get());
    MarkupRecords records;
    Instance* a = Spawn(1);
    Instance* b = Spawn(2);
    a->messageHandler = b->messageHandler = &Recording;
    Player player{nullptr, 0};
    // Instance b alone carries a player, which the notify part below depends on.
    INSTANCE_EnsureExtraBlock(b)->player = &player;
    MarkupRecord* ra = records.One(10, {});
    ra->markupId = 5;
    MarkupRecord* rb = records.One(10, {});
    rb->markupId = 6;
    ASSERT_EQ(manager->AddInstanceMarkup(a, ra, 1, 0xFFFFFFFFu), 1);
    ASSERT_EQ(manager->AddInstanceMarkup(b, rb, 1, 0xFFFFFFFFu), 1);
    MarkupItem* ia = manager->FindMarkup(5, 0);
    MarkupItem* ib = manager->FindMarkup(6, 0);
    ASSERT_NE(ia, nullptr);
    ASSERT_NE(ib, nullptr);
    // The two items start in opposite states, a enabled and b disabled, so a swap changes both of
    // them.
    ib->flags |= kMarkupFlagDisabled;
    // Values without owner resolve by (id, 0).
    auto* ids = static_cast<int32_t*>(ArenaZeroed(12));
    ids[0] = 5;
    ids[1] = 6;
    ids[2] = 99;
    auto* values = static_cast<NtMarkup*>(ArenaZeroed(3 * sizeof(NtMarkup)));
    // Each value refers to its id by pointer. Id 99 belongs to no item and serves as the value
    // that can't be resolved.
    for (int k = 0; k < 3; ++k) values[k].id = qel::Ref32<int32_t>(&ids[k]);
    keep.push_back(ids);
    keep.push_back(values);

    // A mode other than 0 or 1, or a value naming no item: nothing.
    CallUnitNative(10, {WordOf(&values[0]), WordOf(&values[1]), 2});
    CallUnitNative(10, {WordOf(&values[0]), WordOf(&values[2]), 0});
    CallUnitNative(10, {WordOf(&values[0]), 0, 0});
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(ia->flags & kMarkupFlagDisabled, 0u);

    // Mode 1 disables the first item and enables the second. Owner a hears message 7 with 1; owner
    // b hears 483 and then message 7 with 0.
    CallUnitNative(10, {WordOf(&values[0]), WordOf(&values[1]), 1});
    EXPECT_NE(ia->flags & kMarkupFlagDisabled, 0u);
    EXPECT_EQ(ib->flags & kMarkupFlagDisabled, 0u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"1:7:1", "2:483:0", "2:7:0"}));

    // Notify: only an item whose instance carries a player.
    Log().clear();
    // Three calls but one line in the log: a has no player, data 3 is not accepted, and only the
    // last call reaches b as message 482.
    CallUnitNative(11, {WordOf(&values[0]), 0});
    CallUnitNative(11, {WordOf(&values[1]), 3});
    CallUnitNative(11, {WordOf(&values[1]), 0});
    EXPECT_EQ(Log(), (std::vector<std::string>{"2:482:0"}));
    INSTANCE_EnsureExtraBlock(b)->player = nullptr;
    SetMarkupManager(nullptr);
}

TEST_F(InstanceNatives, UnitTargetRegistrationTakesTheFlaggedMarkersForEveryPlayer) {
    // Bones 0 and 2 carry markers; only bone 2's has bit 2 of byte 2.
    TestObject targets(0, 0, 4, {{0, 1, 0, Vector3()}, {2, 2, 0, Vector3()}});
    const auto* table = ObjectModel::GetBones(targets.def->models.Get()[0].Get());
    // The table is const to its users, so the cast is needed to patch the marker in place. It is
    // patched before the instance is born and before any registration reads it.
    auto* flagged = const_cast<uint8_t*>(table->bones.Get()[2].markers.Get());
    flagged[2] = 0x4;
    const uint32_t value = 0x1234;
    // The word at byte 28 of the marker is what the registry must show as the entry's value.
    std::memcpy(flagged + 28, &value, 4);
    // Born by hand and not through Spawn, which would use the fixture's object without these
    // markers.
    Instance* i = INSTANCE_BirthObject(1, Vector3(), Vector3(), nullptr, &targets.entry, 0, false, 0, 9);
    ASSERT_NE(i, nullptr);
    INSTANCE_BindScriptObject(i, 0, nullptr);
    const uint32_t object = WordOf(i->scriptObject);

    // Makes sure that the native copes with having no players at all; the registries are first
    // looked at after two players exist.
    CallUnitNative(12, {object});   // no players: nothing to register with
    test_players::SetPlayers(2);
    CallUnitNative(12, {0});
    EXPECT_EQ(PLAYER_GetTargetRegistry(0)->Count(kTargetListUnit), 0);
    CallUnitNative(12, {object});
    // Registering the same object twice must leave one entry, otherwise a single removal would not
    // be enough to empty the list.
    CallUnitNative(12, {object});   // again: kept once
    for (int32_t p = 0; p < 2; ++p) {
        PlayerTargetRegistry* registry = PLAYER_GetTargetRegistry(p);
        ASSERT_EQ(registry->Count(kTargetListUnit), 1) << p;
        EXPECT_EQ(registry->Entries()[0].value, value);
        EXPECT_EQ(registry->Entries()[0].mask, kTargetMaskUnit);
    }
    CallUnitNative(13, {object});
    EXPECT_EQ(PLAYER_GetTargetRegistry(0)->Count(kTargetListUnit), 0);
    EXPECT_EQ(PLAYER_GetTargetRegistry(1)->Count(kTargetListUnit), 0);

    // A player's own instance is never a target.
    i->flags |= kInstanceFlagPlayer;
    CallUnitNative(12, {object});
    EXPECT_EQ(PLAYER_GetTargetRegistry(0)->Count(kTargetListUnit), 0);
    PlayerManager::Destroy();
    INSTANCE_Destroy(i, true);   // before its object goes
}

TEST_F(InstanceNatives, UnitKeyedObjectsSwitchEveryMatchInEveryLoadedUnit) {
    Instance* a = Spawn(31);
    Instance* b = Spawn(32);
    Instance* c = Spawn(33);
    for (Instance* i : {a, b, c}) i->messageHandler = &Recording;
    // Gives a unit its keyed records, each written as kind, key, instance id and a last field that
    // is 0 throughout. The table is copied to the arena because the level refers to it with a
    // 32-bit reference.
    auto keyed = [&](StreamUnit* unit, std::vector<LevelKeyedObject> records) {
        auto* table = static_cast<LevelKeyedObject*>(ArenaZeroed(sizeof(LevelKeyedObject) * records.size()));
        std::memcpy(table, records.data(), sizeof(LevelKeyedObject) * records.size());
        unit->level->keyedObjects.count = static_cast<uint32_t>(records.size());
        unit->level->keyedObjects.first = qel::Ref32<LevelKeyedObject>(table);
        keep.push_back(table);
    };
    StreamUnit* first = LoadedUnit(0, 4, {});
    StreamUnit* second = LoadedUnit(3, 5, {});
    StreamUnit* loading = LoadedUnit(5, 6, {});
    // For key 8 just the first record counts. The second has kind 1, the third has key 9, the
    // fourth names no instance, and the fifth names id 77, which isn't live.
    keyed(first, {{2, 8, 31, 0}, {1, 8, 32, 0}, {2, 9, 32, 0}, {2, 8, 0, 0}, {2, 8, 77, 0}});
    keyed(second, {{2, 8, 33, 0}});
    keyed(loading, {{2, 8, 32, 0}});
    // This unit has a record for instance 32 that would match key 8, so the missing log line for
    // 32 shows that a unit still loading is passed over.
    loading->loadState = kStreamUnitLoading;
    CallUnitNative(19, {8, 1});
    EXPECT_EQ(Log(), (std::vector<std::string>{"31:7:1", "33:7:1"}))
        << "kind 2 with an object and the key, in loaded units only, every match";
    Log().clear();
    // Key 9 picks the third record of the first unit, and the second argument travels on as the
    // data of message 7.
    CallUnitNative(19, {9, 0});
    EXPECT_EQ(Log(), (std::vector<std::string>{"32:7:0"}));
}

TEST_F(InstanceNatives, PlayerTargetMarkupComparesTheSourcesOfBothItems) {
    auto manager = std::make_unique<VQMarkupManager>();
    SetMarkupManager(manager.get());
    MarkupRecords records;
    MarkupRecord* target = records.One(10, {});
    target->markupId = 1;
    MarkupRecord* named = records.One(10, {});
    named->markupId = 2;
    manager->AddMarkupRecords(target, 1, 0xFFFFFFFFu, nullptr);
    manager->AddMarkupRecords(named, 1, 0xFFFFFFFFu, nullptr);
    MarkupItem* targetItem = manager->FindMarkup(1, 0);
    MarkupItem* namedItem = manager->FindMarkup(2, 0);
    ASSERT_NE(targetItem, nullptr);
    ASSERT_NE(namedItem, nullptr);
    // Two separate records with the same id 40, so equality has to come from the id and not from
    // the address.
    MarkupSource sources[2] = {};
    sources[0].markupId = 40;
    sources[1].markupId = 40;
    targetItem->source = &sources[0];
    namedItem->source = &sources[1];
    targetItem->flags |= kMarkupFlagFromSource;
    namedItem->flags |= kMarkupFlagFromSource;
    auto* id = static_cast<int32_t*>(ArenaZeroed(4));
    *id = 2;
    keep.push_back(id);
    qel::NativeTypeRow row{kGame, "markup", "NtMarkup", 8, 4, 1, false};
    qel::NativeScriptType* type = INSTANCE_CreateValueType(row);
    type->AddRef();
    // Each call takes a fresh temporary, which it destroys.
    const auto ask = [&](int32_t player) {
        auto* value = static_cast<NtMarkup*>(ArenaZeroed(sizeof(NtMarkup)));
        type->ConstructValue(value, id);
        const int32_t before = NtMarkup_GetRegistry().Count();
        const bool answer = IsPlayerTargetMarkup(player, value);
        EXPECT_EQ(NtMarkup_GetRegistry().Count(), before - 1) << "the temporary is gone";
        qel::GetDefaultAllocator()->Free(value);
        return answer;
    };
    // There are no players yet, so this target is not kept for later: it is still missing after
    // player 0 has been created and has to be set again.
    PLAYER_SetTargetMarkup(0, targetItem);
    EXPECT_FALSE(ask(0)) << "no player: nothing holds a target";
    test_players::SetPlayers(1);
    EXPECT_FALSE(ask(0)) << "set before the player existed";
    PLAYER_SetTargetMarkup(0, targetItem);
    EXPECT_TRUE(ask(0));
    EXPECT_FALSE(ask(1));
    // Each of the following steps breaks one condition and then restores it, so every false answer
    // has a single cause.
    sources[1].markupId = 41;
    EXPECT_FALSE(ask(0)) << "other source id";
    sources[1].markupId = 40;
    namedItem->flags &= ~kMarkupFlagFromSource;
    EXPECT_FALSE(ask(0)) << "not from a source";
    namedItem->flags |= kMarkupFlagFromSource;
    *id = 3;
    EXPECT_FALSE(ask(0)) << "names no item";
    PLAYER_SetTargetMarkup(0, nullptr);
    *id = 2;
    EXPECT_FALSE(ask(0)) << "no target";
    EXPECT_FALSE(IsPlayerTargetMarkup(0, nullptr));
    PlayerManager::Destroy();
    type->Release();
    SetMarkupManager(nullptr);
}

namespace {
// A nonzero answer to query 79 is what marks an instance as a composite for the hide native.
uintptr_t AnswersComposite(Instance*, int32_t query) { return query == 79 ? 1 : 0; }
}  // namespace

TEST_F(InstanceNatives, HidingACompositeHidesItsSectionsInstead) {
    Instance* composite = Spawn(1);
    Instance* a = Spawn(2);
    Instance* b = Spawn(3);
    Instance* plain = Spawn(4);
    UberObjectComposite record;
    // The count covers a section that isn't set, so hiding has to skip the empty entry instead of
    // following it.
    record.sectionCount = 3;   // the third section is gone
    record.sections[0].Set(a);
    record.sections[1].Set(b);
    UBEROBJECT_Attach(composite, &record);
    // Attaching the record is paired with this handler: the composite needs the sections to pass
    // the call on to and the answer that identifies it.
    composite->queryHandler = &AnswersComposite;
    Call(composite->scriptObject, 61, {1});
    EXPECT_NE(a->flags & kInstanceFlagHidden, 0u);
    EXPECT_NE(b->flags & kInstanceFlagHidden, 0u);
    EXPECT_EQ(composite->flags & kInstanceFlagHidden, 0u) << "not the composite itself";
    Call(composite->scriptObject, 61, {0});
    EXPECT_EQ((a->flags | b->flags) & kInstanceFlagHidden, 0u);
    Call(plain->scriptObject, 61, {1});
    EXPECT_NE(plain->flags & kInstanceFlagHidden, 0u);
    // Index 2 is within the count but empty, and -1 lies outside it; both give null, so callers
    // have one case to check.
    EXPECT_EQ(UberObjectComposite::GetSectionInstance(&record, 2), nullptr);
    EXPECT_EQ(UberObjectComposite::GetSectionInstance(&record, -1), nullptr);
    EXPECT_EQ(UberObjectComposite::GetSectionInstance(&record, 1), b);
    composite->queryHandler = nullptr;
    // The record is a local of this test, so it is detached before TearDown destroys the
    // composite.
    UBEROBJECT_Attach(composite, nullptr);
}
