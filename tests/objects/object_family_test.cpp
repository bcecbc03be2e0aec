// The family table and the setup every physical object runs at birth and
// tear-down; the family state with its state changes and delayed events.
#include "objects/family/object_family.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "core/memory/allocator.h"
#include "data/objects/object_data.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "core/tracker/game_tracker.h"
#include "objects/family/object_state.h"
#include "instance/messages/instance_events.h"
#include "objects/family/object_anim.h"
#include "objects/family/state_object.h"

namespace {

// The definition, its block, the object data and the event list share one allocation, so
// entry.dataSize bounds all four. ShortFamilyRecordGivesNoUserData relies on this: it cuts the
// size to end inside data and leaves the memory itself whole.
struct Layout {
    ObjectDefinition def;
    ObjectDefinitionBlock block;
    ObjectData data;
    uint8_t events[64];
};

class ObjectFamilyTest : public ::testing::Test {
protected:
    Layout* l = nullptr;
    ObjectTrackerEntry entry;
    Instance instance;

    void SetUp() override {
        l = static_cast<Layout*>(qel::GetDefaultAllocator()->Alloc(sizeof(Layout), qel::kMemTagMisc));
        std::memset(static_cast<void*>(l), 0, sizeof(Layout));
        l->def.block = qel::Ref32<ObjectDefinitionBlock>(&l->block);
        l->def.events = qel::Ref32<uint16_t>(reinterpret_cast<uint16_t*>(l->events));
        // Without this tag the setup matches no family, whatever familyId holds.
        l->data.tag = kObjectDataTag;
        entry.name = "prop";
        entry.objectData = l;
        entry.dataSize = sizeof(Layout);
        instance.serial = 7;
        instance.object = &entry;
        instance.objectData = &l->data;
    }
    void TearDown() override {
        // A test that has already torn down leaves both pointers null, so the tear-down is not run
        // twice. When either is left, the flag turns the same setup call into a tear-down.
        if (instance.familyData != nullptr || instance.burnRecord != nullptr) {
            instance.flags |= kInstanceFlagTearingDown;
            PHYSOBJ_SetupFamily(&instance, nullptr);
        }
        if (instance.extra != nullptr) qel::GetDefaultAllocator()->Free(instance.extra);
        AnimComponent::Destroy(instance.anim);
        qel::GetDefaultAllocator()->Free(l);
    }
    // May be called again on the same instance: a second birth replaces the id and reruns the
    // setup, which some tests use to compare families or to look for duplicates.
    void Birth(uint16_t family) {
        l->data.familyId = family;
        PHYSOBJ_SetupFamily(&instance, nullptr);
    }
};

// Turns handler presence into a five-letter pattern: "PC-QM" has everything but a late process.
// That slot is passed in apart, because the other four are read from the Instance.
std::string Slots(const Instance& i, InstanceProcessHandler late) {
    std::string s;
    s += i.processHandler ? 'P' : '-';
    s += i.collideHandler ? 'C' : '-';
    s += late ? 'L' : '-';
    s += i.queryHandler ? 'Q' : '-';
    s += i.messageHandler ? 'M' : '-';
    return s;
}

TEST(ObjectFamilyTable, EachFamilyOnceWithItsSlots) {
    struct Case {
        int16_t family;
        const char* slots;
    };
    const Case cases[kPhysObjFamilyRows] = {
        {57, "PC-QM"}, {7, "PCLQM"},  {6, "PCLQM"},  {37, "PCLQM"}, {5, "PCLQM"},  {0, "PCLQM"},  {39, "PCLQM"},
        {4, "PCLQM"},  {15, "PCLQM"}, {29, "P-LQM"}, {30, "PCLQM"}, {33, "PCLQM"}, {32, "PCLQM"}, {34, "PCLQM"},
        {35, "PCLQM"}, {50, "PCLQM"}, {40, "PCLQM"}, {44, "P----"}, {45, "P---M"}, {56, "P---M"}, {46, "P--QM"},
        {47, "P--QM"}, {79, "P--QM"}, {24, "P--QM"}, {59, "P--QM"},
    };
    const PhysObjFamilyRow* table = PHYSOBJ_FamilyTable();
    for (int32_t i = 0; i < kPhysObjFamilyRows; ++i) {
        SCOPED_TRACE(cases[i].family);
        EXPECT_EQ(table[i].family, cases[i].family);
        Instance probe;
        probe.processHandler = table[i].process;
        probe.collideHandler = table[i].collide;
        probe.queryHandler = table[i].query;
        probe.messageHandler = table[i].message;
        EXPECT_EQ(Slots(probe, table[i].lateProcess), cases[i].slots);
        // Comparing addresses shows that the lookup lands on this very row; a first-match search
        // would stop at an earlier duplicate of the id and fail here.
        EXPECT_EQ(PHYSOBJ_FindFamilyRow(cases[i].family), &table[i]);
    }
}

uintptr_t ClassQuery(Instance*, int32_t) { return 99; }

TEST_F(ObjectFamilyTest, NoFamilyKeepsClassHandlersAndGetsNoUserData) {
    instance.queryHandler = &ClassQuery;
    Birth(123);
    EXPECT_EQ(instance.queryHandler, &ClassQuery);
    EXPECT_EQ(instance.familyData, nullptr);
    EXPECT_TRUE(instance.flags & kInstanceFlagSetupDone);
    EXPECT_EQ(instance.extent[0], 640.0f);
    EXPECT_EQ(instance.extent[3], 0.0f);
    // A wrong tag matches nothing either.
    l->data.tag = 0;
    Birth(4);
    EXPECT_EQ(instance.familyData, nullptr);
}

TEST_F(ObjectFamilyTest, PlainStateObjectBirthAndTearDown) {
    Birth(kPhysObjFamilyPlainState);
    const ObjState* state = OBJSTATE_Get(&instance);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->flags, 1u);
    EXPECT_NE(state->stateFunction, nullptr);
    // -1 marks a slot as free; 0 could not serve, because it is the index of the first event.
    for (const ObjStateDelayedEvent& slot : state->delayedEvents) EXPECT_EQ(slot.eventIndex, -1);
    EXPECT_EQ(instance.queryHandler(&instance, 3), 1u);
    // Its state function takes a restore (35) of the saved flag word through
    // the forwarder, and the common tail (7 hides it).
    const uint32_t saved = 0x8001;
    // The block gives the byte count and the address of the saved word, and its own address
    // travels as an integer argument. Both locals therefore have to outlive the call.
    const InstanceScriptData block{4, reinterpret_cast<const uint8_t*>(&saved)};
    EXPECT_EQ(instance.messageHandler(&instance, 35, reinterpret_cast<uintptr_t>(&block)), 0u);
    EXPECT_EQ(OBJSTATE_Get(&instance)->flags, 0x8001u);
    EXPECT_EQ(instance.messageHandler(&instance, 7, 1), 0u);
    EXPECT_TRUE(instance.flags & 0x8200u);

    instance.flags |= kInstanceFlagTearingDown;
    PHYSOBJ_SetupFamily(&instance, nullptr);
    EXPECT_EQ(instance.familyData, nullptr);
    EXPECT_EQ(OBJSTATE_Get(&instance), nullptr);
}

TEST_F(ObjectFamilyTest, InertAndStateOnlyObjects) {
    Birth(kPhysObjFamilyInert);
    EXPECT_EQ(instance.queryHandler, nullptr);
    EXPECT_EQ(instance.messageHandler, nullptr);
    EXPECT_EQ(instance.familyData, nullptr);
    // The state-only object has the forwarder but no state: messages are ignored.
    Birth(kPhysObjFamilyStateOnly);
    EXPECT_EQ(instance.familyData, nullptr);
    ASSERT_NE(instance.messageHandler, nullptr);
    EXPECT_EQ(instance.messageHandler(&instance, 47, 0), 0u);
    EXPECT_FALSE(instance.flags & 0x80000000u);
}

TEST_F(ObjectFamilyTest, TearDownWithoutUserDataOrBurnRecord) {
    Birth(kPhysObjFamilyInert);
    instance.flags |= kInstanceFlagTearingDown;
    PHYSOBJ_SetupFamily(&instance, nullptr);
    EXPECT_EQ(instance.familyData, nullptr);
    EXPECT_TRUE(instance.flags & kInstanceFlagSetupDone);
}

TEST_F(ObjectFamilyTest, SecondBirthKeepsOneBurnRecord) {
    // Static storage lets the capture-less lambdas below reach these two; adds is reset because a
    // static keeps its value if the test runs again in one process.
    static int32_t adds = 0;
    static float lastRadius = 0.0f;
    adds = 0;
    PhysObjProximityHooks hooks;
    hooks.add = [](Instance*, const qel::Vector3&, uint8_t) { return ++adds; };
    hooks.refresh = [](int32_t, const qel::Vector3&, float radius) { lastRadius = radius; };
    PHYSOBJ_SetProximityHooks(hooks);
    l->block.flags = kPhysObjBurnFlag;
    Birth(kPhysObjFamilyPlainState);
    const BurnRecord* burn = instance.burnRecord;
    ASSERT_NE(burn, nullptr);
    EXPECT_EQ(burn->owner, &instance);
    EXPECT_EQ(lastRadius, -1.0f);
    // The second birth finds burnRecord already set: the pointer is the same and adds stays 1, so
    // the object is not registered twice.
    Birth(kPhysObjFamilyPlainState);
    EXPECT_EQ(instance.burnRecord, burn);
    EXPECT_EQ(adds, 1);
    // Tear-down frees it and clears the pointer.
    instance.flags |= kInstanceFlagTearingDown;
    PHYSOBJ_SetupFamily(&instance, nullptr);
    EXPECT_EQ(instance.burnRecord, nullptr);
    // The hooks are set for the whole process, so default ones are put back for the tests that
    // follow.
    PHYSOBJ_SetProximityHooks(PhysObjProximityHooks{});
}

TEST_F(ObjectFamilyTest, ShortFamilyRecordGivesNoUserData) {
    // The object data ends two bytes into the family's header.
    entry.dataSize = static_cast<uint32_t>(reinterpret_cast<uint8_t*>(&l->data) - reinterpret_cast<uint8_t*>(l)) + 6;
    // The same family as in PlainStateObjectBirthAndTearDown, where a full-sized entry yields a
    // state. Here dataSize is the offset of data plus 6, so the record does not fit, no state is
    // made, and the setup still finishes.
    Birth(kPhysObjFamilyPlainState);
    EXPECT_EQ(instance.familyData, nullptr);
    EXPECT_TRUE(instance.flags & kInstanceFlagSetupDone);
}

TEST(ObjectFamilyGround, ProbeLength) {
    // At rest the falling estimate is just 64, under the floor of 160, so 10 becomes 160 while 300
    // is long enough to stand.
    EXPECT_EQ(PHYSOBJ_GroundProbeLength(10.0f, 0.0f, 0.0f, 1.0f), 160.0f);
    EXPECT_EQ(PHYSOBJ_GroundProbeLength(300.0f, 0.0f, 0.0f, 1.0f), 300.0f);
    // Falling fast: 64 - 2 * (2 * -10 + -100) = 304.
    EXPECT_EQ(PHYSOBJ_GroundProbeLength(0.0f, -100.0f, -10.0f, 2.0f), 304.0f);
}

// --- the family state ------------------------------------------------------------

std::vector<std::pair<char, int32_t>> g_log;
uintptr_t StateA(Instance*, ObjStateMessage* m) {
    g_log.push_back({'A', m->id});
    return 0;
}
// Returns the enter argument plus one, so a test can see both that the argument arrived and that
// ChangeState passes the result back: 4 gives 5.
uintptr_t StateB(Instance*, ObjStateMessage* m) {
    g_log.push_back({'B', m->id});
    return m->id == kObjStateMessageEnter ? m->data + 1 : 0;
}

struct Fired {
    int32_t kind;
    intptr_t code;
    uint32_t firstWord;
};
std::vector<Fired> g_fired;
// Copies four bytes from b whatever the payload length, by memcpy because b need not be aligned.
// For a record with no payload these are the bytes after its header, so the list's storage must
// extend that far.
void RecordEvent(AnimProcessor*, int32_t, const void*, int32_t, int32_t kind, intptr_t a, intptr_t b, uintptr_t) {
    uint32_t w = 0;
    std::memcpy(&w, reinterpret_cast<const void*>(b), sizeof w);
    g_fired.push_back({kind, a, w});
}

TEST_F(ObjectFamilyTest, ChangeStateLeavesAndEnters) {
    Birth(45);   // the forwarder without user data: give it one by hand
    ObjState state;
    instance.familyData = &state;
    INSTANCE_EnsureExtraBlock(&instance);
    PHYSOBJ_MarkStateUserData(&instance, true);
    g_log.clear();
    EXPECT_EQ(ObjState::ChangeState(&instance, &StateB, 4), 5u);
    EXPECT_EQ(g_log, (std::vector<std::pair<char, int32_t>>{{'B', 31}}));
    g_log.clear();
    ObjState::ChangeState(&instance, &StateB, 0);
    EXPECT_EQ(g_log, (std::vector<std::pair<char, int32_t>>{{'B', 30}, {'B', 31}}));
    g_log.clear();
    // RequestState differs from ChangeState here: asking for the current state returns false and
    // sends nothing, which is why the log below starts with B leaving for A.
    EXPECT_FALSE(ObjState::RequestState(&instance, &StateB));
    EXPECT_TRUE(ObjState::RequestState(&instance, &StateA));
    EXPECT_EQ(g_log, (std::vector<std::pair<char, int32_t>>{{'B', 30}, {'A', 31}}));
    // Not the setup's: tear-down leaves it alone.
    instance.flags |= kInstanceFlagTearingDown;
    PHYSOBJ_SetupFamily(&instance, nullptr);
    EXPECT_EQ(instance.familyData, &state);
    // state is a local of this test; a pointer left behind would make the fixture's TearDown run
    // the setup on a dead object.
    instance.familyData = nullptr;
}

// A record is 8 header bytes plus 4 for each payload word, the count being the top four bits of
// its first 16-bit value. The three records start at bytes 0, 12 and 20, and the 0xFFFF at 28 ends
// the list.
TEST_F(ObjectFamilyTest, DelayedEventsFireInSlotOrder) {
    // Three records: header 0x1015 (one payload word), 0x0022, 0x0033.
    const uint8_t list[] = {0x15, 0x10, 0, 0, 0, 0, 0, 0, 0xAA, 0, 0, 0,
                            0x22, 0x00, 0, 0, 0, 0, 0, 0, 0x33, 0x00, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    std::memcpy(l->events, list, sizeof list);
    Birth(kPhysObjFamilyPlainState);
    instance.anim = AnimComponent::Create(1, &instance);
    ASSERT_NE(instance.anim, nullptr);
    AnimTrack* track = instance.anim->GetProcessor(0)->GetTrack(0);
    track->callback = &RecordEvent;
    ObjState* state = OBJSTATE_Get(&instance);
    // The first field is the event index, the third the time left. A tick of 1 makes slots 2, 5
    // and 6 due (1.0, 0.5 and 0.0), while slot 7 still has 1.0 to run.
    state->delayedEvents[2] = {0, 9, 1.0f};
    state->delayedEvents[5] = {2, 0, 0.5f};
    state->delayedEvents[6] = {1, 0, 0.0f};
    state->delayedEvents[7] = {3, 0, 2.0f};   // past the list: frees the slot, fires nothing
    g_fired.clear();
    ObjState::TickTimers(&instance, 1.0f);
    ASSERT_EQ(g_fired.size(), 3u);
    // The codes 0x101, 0x303 and 0x202 identify events 0, 2 and 1: the order of slots 2, 5 and 6,
    // not of the time left.
    EXPECT_EQ(g_fired[0].code, (0x1u << 8) | 1);
    EXPECT_EQ(g_fired[0].kind, kAnimCallbackEvent);
    EXPECT_EQ(g_fired[0].firstWord, 0xAAu);
    EXPECT_EQ(g_fired[1].code, (3u << 8) | 3);
    EXPECT_EQ(g_fired[2].code, (2u << 8) | 2);
    EXPECT_EQ(state->delayedEvents[7].eventIndex, 3);
    ObjState::TickTimers(&instance, 1.0f);
    EXPECT_EQ(g_fired.size(), 3u);
    for (const ObjStateDelayedEvent& slot : state->delayedEvents) EXPECT_EQ(slot.eventIndex, -1);
}

TEST_F(ObjectFamilyTest, EventWalkStopsAtTheData) {
    instance.anim = AnimComponent::Create(1, &instance);
    instance.anim->GetProcessor(0)->GetTrack(0)->callback = &RecordEvent;
    g_fired.clear();
    // A record claiming fifteen payload words in a list of ten bytes.
    const uint8_t list[] = {0x00, 0xF0, 0, 0, 0, 0, 0, 0, 1, 2};
    // Fifteen words need 8 + 60 bytes and ten are given, so the walk refuses the record before
    // calling back.
    EXPECT_FALSE(INSTANCE_FireObjectEventIn(&instance, list, sizeof list, 0));
    // No end mark: the walk ends with the data. (Every record the callback
    // sees here carries one payload word.)
    const uint8_t open[] = {0x11, 0x10, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
    // 8 + 4 bytes fill the buffer exactly, so event 0 is complete and fires; looking for event 1
    // meets the end and returns false.
    EXPECT_TRUE(INSTANCE_FireObjectEventIn(&instance, open, sizeof open, 0));
    EXPECT_FALSE(INSTANCE_FireObjectEventIn(&instance, open, sizeof open, 1));
    EXPECT_EQ(g_fired.size(), 1u);
}

TEST_F(ObjectFamilyTest, FlagMessages) {
    instance.flags = 0x1;
    instance.flags2 = 0x2;
    ObjStateMessage show{7, 0};
    EXPECT_EQ(INSTANCE_HandleFlagMessages(&instance, &show), 0u);
    EXPECT_EQ(instance.flags, 0x1u);
    EXPECT_EQ(instance.flags2, 0x2u);
    ObjStateMessage hide{7, 1};
    INSTANCE_HandleFlagMessages(&instance, &hide);
    // Hiding adds 0x8200 and 0x200000 and keeps what was there: 0x1 becomes 0x8201 and 0x2 becomes
    // 0x200002.
    EXPECT_EQ(instance.flags, 0x8201u);
    EXPECT_EQ(instance.flags2, 0x200002u);
    instance.flags |= 0x20;
    ObjStateMessage introduced{42, 0};
    INSTANCE_HandleFlagMessages(&instance, &introduced);
    EXPECT_FALSE(instance.flags & 0x20);
    ObjStateMessage other{5, 0};
    // A message it does not handle returns the message's own address, which a caller can tell from
    // the 0 of a handled one.
    EXPECT_EQ(INSTANCE_HandleFlagMessages(&instance, &other), reinterpret_cast<uintptr_t>(&other));
}

}  // namespace

namespace {

StateObjFade g_fade;
StateObjLight* g_light = nullptr;
// A query handler gets no user pointer, so the answers come from the two globals above. A null
// g_light answers 0, the same as an unknown query.
uintptr_t AnswerFadeAndLight(Instance*, int32_t query) {
    if (query == kStateObjQueryFade) return reinterpret_cast<uintptr_t>(&g_fade);
    if (query == kStateObjQueryLight) return reinterpret_cast<uintptr_t>(g_light);
    return 0;
}

// Two keys: dark and bright, 8 frames apart at period 512.
struct Flicker {
    StateObjFlickerTable table{2, 0, 512, {{0, 0, 0, 0}}};
    // Must stay directly behind table: the table is initialised with one key, and the second is
    // read from the memory that follows. A key is three colour values, then the intensity.
    int16_t second[4] = {4096, 2048, 0, 8192};
};

}  // namespace

TEST_F(ObjectFamilyTest, AFadeInStopsAtZeroAndSwitchesTheLightAsAsked) {
    Birth(kPhysObjFamilyPlainState);
    // Installed after the birth, which would otherwise put the family's own handler in its place.
    instance.queryHandler = &AnswerFadeAndLight;
    l->data.flags = kObjectDataLightFollowsFade;
    StateObjLight light;
    g_light = &light;
    g_fade = {-1.0f, 0.25f};
    ObjState* state = OBJSTATE_Get(&instance);
    state->flags |= kStateObjFading | kStateObjLightOn;
    gGT.frameTime = 0.0f;
    STATEOBJ_Process(&instance, nullptr);   // frame time 0: nothing moves
    gGT.frameTime = 2.0f;
    // -1.0 plus 0.25 x 2 gives -0.5; the next call reaches 0, which ends a fade from the negative
    // side.
    STATEOBJ_Process(&instance, nullptr);
    EXPECT_FLOAT_EQ(g_fade.value, -0.5f);
    EXPECT_TRUE(state->flags & kStateObjFading);
    STATEOBJ_Process(&instance, nullptr);
    EXPECT_EQ(g_fade.value, 0.0f);
    EXPECT_FALSE(state->flags & (kStateObjFading | kStateObjLightOn));
    EXPECT_EQ(light.on, 1) << "switched on as the set bit asked";

    // Fading out stops at 1.
    g_fade = {0.5f, 0.5f};
    state->flags |= kStateObjFading;
    // 0.5 plus 0.5 x 2 would be 1.5, so the value is held at 1 and the fading bit drops.
    STATEOBJ_Process(&instance, nullptr);
    EXPECT_EQ(g_fade.value, 1.0f);
    EXPECT_FALSE(state->flags & kStateObjFading);
    gGT.frameTime = 0.0f;
    g_light = nullptr;
}

TEST_F(ObjectFamilyTest, TheFlickerInterpolatesItsKeysAndStopsWithoutATable) {
    Birth(kPhysObjFamilyPlainState);
    instance.queryHandler = &AnswerFadeAndLight;
    Flicker flicker;
    StateObjLight light;
    light.flicker = &flicker.table;
    g_light = &light;
    ObjState* state = OBJSTATE_Get(&instance);
    state->flags |= kStateObjFlicker;
    const uint32_t savedTime = gGT.gameTimeMs;
    gGT.gameTimeMs = 400;   // frame 12: t = 512 x 12 = 6144, halfway from the second key back to the first
    STATEOBJ_Process(&instance, nullptr);
    // The keys sit at 0 and 4096 and the cycle wraps at 8192, so at 6144 each value is half the
    // second key's: 4096 gives 2048, 2048 gives 1024, and the intensity 8192 gives 4096.
    EXPECT_FLOAT_EQ(light.colour[0], 2048.0f);
    EXPECT_FLOAT_EQ(light.colour[1], 1024.0f);
    EXPECT_FLOAT_EQ(light.colour[3], 1.0f);
    EXPECT_FLOAT_EQ(light.intensity, 4096.0f);
    gGT.gameTimeMs = 0;   // the first key: intensity 0 rises to 1
    STATEOBJ_Process(&instance, nullptr);
    EXPECT_FLOAT_EQ(light.intensity, 1.0f);
    EXPECT_TRUE(state->flags & kStateObjFlicker);
    light.flicker = nullptr;
    STATEOBJ_Process(&instance, nullptr);
    EXPECT_FALSE(state->flags & kStateObjFlicker) << "no flicker entry";
    gGT.gameTimeMs = savedTime;
    g_light = nullptr;
}

namespace {

std::vector<uint32_t> g_effectSizes;
std::vector<int16_t> g_effectOps;
void RecordEffect(Instance*, const void*, const uint8_t* instruction, uint32_t size, int32_t, bool) {
    g_effectSizes.push_back(size);
    int16_t op = 0;
    if (size >= 2) std::memcpy(&op, instruction, sizeof op);
    g_effectOps.push_back(op);
}

}  // namespace

TEST_F(ObjectFamilyTest, AnEventThroughTheFamilyCallbackReachesTheInstanceWithItsData) {
    // An effect instruction (class 1) with two words of data: op 7, then 0xBEEF.
    const uint8_t list[] = {0x01, 0x20, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0xEF, 0xBE, 0, 0, 0xFF, 0xFF};
    std::memcpy(l->events, list, sizeof list);
    Birth(kPhysObjFamilyPlainState);
    instance.anim = AnimComponent::Create(1, &instance);
    ASSERT_NE(instance.anim, nullptr);
    instance.anim->GetProcessor(0)->GetTrack(0)->callback = &PHYSOBJ_AnimEndCallback;
    InstanceEventHooks saved = INSTANCE_GetEventHooks();
    InstanceEventHooks hooks = saved;
    hooks.runEffectInstruction = &RecordEffect;
    INSTANCE_SetEventHooks(hooks);
    g_effectSizes.clear();
    g_effectOps.clear();
    OBJSTATE_Get(&instance)->delayedEvents[0] = {0, 0, 0.0f};
    ObjState::TickTimers(&instance, 1.0f);
    // Put back before the assertions, because a failing ASSERT returns at once and would leave
    // RecordEffect installed.
    INSTANCE_SetEventHooks(saved);
    ASSERT_EQ(g_effectSizes.size(), 1u);
    EXPECT_EQ(g_effectSizes[0], 8u) << "the entry's two data words";
    EXPECT_EQ(g_effectOps[0], 7);
}
