// Uber objects: a placed family-79 object becomes a hidden composite whose
// binding births its sections; each section runs its state machine from the
// object data, fires the composite's event triggers and, in a session, sends
// its transitions and states to the partner or takes them from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "../data/objects/loaded_section.h"
#include "../script/script_fixture.h"
#include "native_class_builder.h"
#include "physical_birth_fixture.h"
#include "uber_fixture.h"
#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/fatal/fatal_error.h"
#include "data/objects/global_banks.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_definition.h"
#include "data/objects/online_data_bank.h"
#include "data/objects/uber_object_data.h"
#include "data/stream/level_record.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/values/instance_script.h"
#include "instance/markup/markup_manager.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "objects/family/network_identity.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_state.h"
#include "objects/uber/uber_object.h"
#include "objects/uber/uber_object_script.h"
#include "physics/body.h"
#include "script/script_manager.h"
#include "support/net_delivery.h"

namespace {

using namespace ubertest;

TEST_F(UberObjectTest, TheCompositeIsHiddenWithoutABodyAndItsBindingBirthsEverySectionOnce) {
    Uber uber;
    uber.sections = {UberOneState(), UberOneState(), UberOneState()};
    uber.firstBorn = {2};
    Instance* owner = Place(uber);
    ASSERT_NE(owner, nullptr);
    UberObjectComposite& c = CompositeOf(owner);
    EXPECT_TRUE(owner->flags & kInstanceFlagHidden);
    EXPECT_TRUE(owner->flags2 & 0x200000u);
    EXPECT_EQ(owner->rigidBody, nullptr);
    EXPECT_EQ(OBJSTATE_Get(owner)->flags, kObjStateFlagsAtBirth);
    EXPECT_EQ(INSTANCE_Query(owner, kQueryUberComposite), 1u);
    ASSERT_EQ(c.sectionCount, 3);
    EXPECT_EQ(c.allSectionsBorn, 1);
    // The first-born section takes the first instance; every section the
    // intro id base plus its index.
    for (int32_t i = 0; i < 3; ++i) {
        Instance* s = c.GetSectionInstance(i);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->introUniqueID, static_cast<uint32_t>(c.introIdBase + i));
        EXPECT_EQ(s->parent, owner);
        EXPECT_EQ(c.FindSectionIndex(s), i);
        EXPECT_EQ(s->scriptObject, owner->scriptObject);
        EXPECT_EQ(GetUberObjectSection(s)->GetComposite(), &c);
        EXPECT_TRUE(s->flags & 0x2000u);
    }
    EXPECT_GT(c.GetSectionInstance(0)->serial, c.GetSectionInstance(2)->serial);
    for (int32_t bad : {-1, 3, 40}) EXPECT_EQ(c.GetSectionInstance(bad), nullptr) << bad;
    EXPECT_EQ(c.FindSectionIndex(owner), -1);
    Instance* first = c.GetSectionInstance(0);
    c.CreateSections(owner);
    EXPECT_EQ(c.GetSectionInstance(0), first) << "sections are born once";
    // The composite's queries: no joint links, so 254 with n = 0 (the count) is null.
    EXPECT_EQ(INSTANCE_Query(owner, 307), 0u);
    EXPECT_EQ(INSTANCE_QueryWithData(owner, 254, 0), 0u);
    EXPECT_EQ(INSTANCE_Query(owner, 393), 0u);
}

// A section keeps a navigation obstacle when its record asks: its mask is all
// ones with each listed value toggling bit (value mod 32), so a value listed
// twice leaves its bit set.
TEST_F(UberObjectTest, ASectionsObstacleMaskTogglesTheListedBits) {
    Uber uber;
    uber.sections = {UberOneState(), UberOneState()};
    uber.sections[0].record.flags = kUberSectionObstacle;
    uber.sections[0].obstacleExclusions = {3, 35, 5, 64};
    uber.sections[1].obstacleExclusions = {1};
    UberObjectComposite& c = CompositeOf(Place(uber));
    EXPECT_TRUE(c.GetSection(0)->obstacleWanted);
    EXPECT_EQ(c.GetSection(0)->obstacleMask, ~((1u << 5) | 1u));
    EXPECT_EQ(c.GetSection(0)->obstacle.obstacleId, static_cast<int32_t>(~((1u << 5) | 1u)));
    EXPECT_FALSE(c.GetSection(1)->obstacleWanted);
}


// Section 0 asks for a body: it is built from the section's physics data
// (its damping shows it) on the section's model, the body names the section
// instance and the section keeps the family flags the body leaves; section 1
// has none and takes the family's birth flags.
TEST_F(UberObjectTest, ASectionAskingForABodyGetsOneFromItsPhysicsData) {
    Uber uber;
    uber.sections = {UberOneState(), UberOneState()};
    uber.sections[0].record.flags = kUberSectionRigidBody;
    PhysicsBodyRecord physics{};
    physics.contact = 1;
    physics.linearDamping = 0.25f;
    uber.sections[0].physics = physics;
    UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", UberBodyModel()));
    Instance* withBody = c.GetSectionInstance(0);
    ASSERT_NE(withBody, nullptr);
    const auto* body = static_cast<const Body*>(withBody->rigidBody);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetUserData(), withBody);
    EXPECT_FLOAT_EQ(body->GetLinearDamping(), 0.25f);
    EXPECT_NE(body->GetFirstGeometry(), nullptr) << "the box takes part";
    EXPECT_NE(c.GetSection(0)->flags, kObjStateFlagsAtBirth);
    EXPECT_EQ(c.GetSectionInstance(1)->rigidBody, nullptr);
    EXPECT_EQ(c.GetSection(1)->flags, kObjStateFlagsAtBirth);
    // Wake flag 0x10 wakes it.
    static_cast<Body*>(withBody->rigidBody)->Sleep();
    UberTransitionRecord wake = UberTimeTransition(0, 0.0f, kUberTransitionWake);
    c.GetSection(0)->FollowTransition(&wake, true);
    EXPECT_FALSE(body->IsAsleep());
}

// Once its body is made, the section's boxes, and its spheres and capsules of
// shape kind 8, collide; the others stay as they were.
TEST_F(UberObjectTest, ASectionsBodySwitchesOnItsBoxesAndItsKindEightShapes) {
    Uber uber;
    uber.sections = {UberOneState()};
    uber.sections[0].record.flags = kUberSectionRigidBody;
    UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", UberBodyModel()));
    Instance* si = c.GetSectionInstance(0);
    InstanceModelState* list = INSTANCE_GetModelRecord(si);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->primitiveCount, 5);
    // The section made again on an instance whose primitives are all off.
    for (int32_t i = 0; i < list->primitiveCount; ++i) list->primitives[i].disabled = true;
    UberObjectSection* old = GetUberObjectSection(si);
    UBEROBJECT_Attach(si, nullptr);
    const UberSectionRecord* record = old->record;
    delete old;
    new UberObjectSection(si, &c, record, 0);
    ASSERT_NE(si->rigidBody, nullptr);
    int32_t on[16] = {}, off[16] = {};
    for (int32_t i = 0; i < list->primitiveCount; ++i) {
        const InstancePrimitive& p = list->primitives[i];
        const uint8_t kind = p.type == kPrimitiveSphere ? p.data[1] : p.type == kPrimitiveCapsule ? p.data[34] : 0;
        (p.disabled ? off : on)[p.type] += kind == 2 ? 100 : 1;
    }
    EXPECT_EQ(on[kPrimitiveBox], 1);
    EXPECT_EQ(on[kPrimitiveSphere], 1) << "kind 8 on";
    EXPECT_EQ(off[kPrimitiveSphere], 100) << "kind 2 left off";
    EXPECT_EQ(on[kPrimitiveCapsule], 1);
    EXPECT_EQ(off[kPrimitiveCapsule], 100);
}

using UberObjectDeathTest = UberObjectTest;

// A model without a box gives no body.
TEST_F(UberObjectDeathTest, ASectionWhoseBodyCannotBeMadeTakesTheFatalPath) {
    Uber uber;
    uber.sections = {UberOneState()};
    uber.sections[0].record.flags = kUberSectionRigidBody;
    setenv("VEMRA_HEADLESS", "1", 1);
    EXPECT_EXIT(Place(uber), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "UberObject: failed to create rigid body");
}

// On the host the online bank's body bit marks the section's body with body
// flag 0x200; a section without the bit keeps its body unmarked.
TEST_F(UberObjectTest, TheOnlineBankMarksTheBodiesOfTheSectionsItFlags) {
    datagen::UberOnlineSpec entry;
    entry.entry.objectId = 79;
    entry.entry.flags = kUberOnlineReplicated;
    entry.sections = {{0, kUberOnlineSectionReplicated | kUberOnlineBodyFlag}, {1, kUberOnlineSectionReplicated}};
    LoadedSection bank(datagen::BuildOnlineDataBankSection(31, {}, {entry}));
    ObjectTrackerEntry bankEntry;
    bankEntry.objectData = bank.As<void>();
    bankEntry.dataSize = bank.Size();
    GetGlobalBanks().onlineData = {&bankEntry, bank.As<void>()};
    Session(true);
    Uber uber;
    uber.sections = {UberOneState(), UberOneState()};
    for (auto& section : uber.sections) section.record.flags = kUberSectionRigidBody;
    UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", UberBodyModel()));
    for (int32_t i = 0; i < 2; ++i) {
        const auto* body = static_cast<const Body*>(c.GetSectionInstance(i)->rigidBody);
        ASSERT_NE(body, nullptr) << i;
        EXPECT_EQ((body->flags & kBodyFlag9) != 0, i == 0) << i;
    }
    GetGlobalBanks().onlineData = {};
}

// Every section shows the markup of its model, on a list of its own that
// its tear-down gives back.
TEST_F(UberObjectTest, EachSectionCarriesItsModelsMarkup) {
    auto manager = std::make_unique<VQMarkupManager>();
    SetMarkupManager(manager.get());
    datagen::ObjectModelSpec model;
    datagen::ObjectModelSpec::Markup ledge;
    ledge.record.type = 12;
    ledge.points = {qel::Vector3(0, 0, 100), qel::Vector3(50, 0, 100)};
    model.markup = {ledge, ledge};
    Uber uber;
    uber.sections = {UberOneState(), UberOneState()};
    Instance* owner = Place(uber, kTestUberScript, "test_uber", model);
    UberObjectComposite& c = CompositeOf(owner);
    const int32_t before = manager->UsedCount();
    for (int32_t i = 0; i < 2; ++i) {
        Instance* si = c.GetSectionInstance(i);
        ASSERT_NE(si->markup, nullptr) << i;
        EXPECT_EQ(si->markup->count, 2) << i;
    }
    INSTANCE_Destroy(c.GetSectionInstance(1), false);
    EXPECT_EQ(manager->UsedCount(), before - 2);
    for (int32_t slot = 0; slot < kInstancePoolSize; ++slot) INSTANCE_Destroy(INSTANCE_GetPoolRecord(slot), false);
    SetMarkupManager(nullptr);
}

// Flag 0x04 starts the new animation at the complement of the old one's
// played fraction f: at (1 - f) of its own length. Every play drops the
// frame range the section had.
TEST_F(UberObjectTest, AComplementaryTransitionStartsWhereTheOldAnimationLeavesOff) {
    static AnimationData shortAnim{}, longAnim{};
    shortAnim.frameTime = longAnim.frameTime = 100;
    shortAnim.keyCount = 10;   // 1000 units
    longAnim.keyCount = 20;    // 2000 units
    AnimInstanceHooks hooks = ANIM_GetInstanceHooks();
    hooks.getObjectAnim = [](const void*, uint16_t index) -> const AnimationData* {
        return index == 0 ? &shortAnim : index == 1 ? &longAnim : nullptr;
    };
    ANIM_SetInstanceHooks(hooks);
    Uber uber;
    uber.sections = {UberOneState()};
    UberObjectSection* s = CompositeOf(Place(uber)).GetSection(0);
    ASSERT_NE(s->instance->anim, nullptr);
    AnimSection* section0 = s->instance->anim->GetProcessor(0)->GetSection(0);
    struct Case {
        const char* what;
        int32_t oldAnim;    // -1: nothing plays
        float oldTime;
        uint8_t flags;
        float start;
    } cases[] = {
        {"a quarter played", 0, 250.0f, kUberTransitionComplement, 1500.0f},
        {"played out", 0, 1000.0f, kUberTransitionComplement, 0.0f},
        {"past its end", 0, 5000.0f, kUberTransitionComplement, 0.0f},
        {"nothing playing", -1, 0.0f, kUberTransitionComplement, 0.0f},
        {"without the flag", 0, 250.0f, 0, 0.0f},
    };
    for (const Case& k : cases) {
        if (k.oldAnim >= 0) {
            INSTANCE_PlayObjectAnim(s->instance, k.oldAnim);
        } else {
            section0->animIndex = -1;
        }
        section0->currentTime = k.oldTime;
        INSTANCE_SetAnimTrackFrameRange(s->instance, 0, 2, 5);
        UberTransitionRecord t = UberTimeTransition(0, 0.0f, kUberTransitionPlay | k.flags);
        t.requestId = 1;
        s->FollowTransition(&t, true);
        EXPECT_EQ(section0->animIndex, 1) << k.what;
        EXPECT_FLOAT_EQ(section0->currentTime, k.start) << k.what;
        EXPECT_EQ(section0->frameCount, 0) << k.what << ": the range is off";
        EXPECT_EQ(section0->firstFrame, 0) << k.what;
    }
}

TEST_F(UberObjectTest, MessagesToTheCompositeReachItsSectionsButHidingLeavesTheCompositeAlone) {
    Uber uber;
    uber.sections = {UberOneState(), UberOneState()};
    Instance* owner = Place(uber);
    UberObjectComposite& c = CompositeOf(owner);
    Instance* s0 = c.GetSectionInstance(0);
    Instance* s1 = c.GetSectionInstance(1);
    owner->flags &= ~kInstanceFlagHidden;
    INSTANCE_PostMessage(owner, 7, 1);
    for (Instance* s : {s0, s1}) {
        EXPECT_EQ(s->flags & 0x8200u, 0x8200u);
        EXPECT_TRUE(s->flags2 & 0x200000u);
    }
    EXPECT_FALSE(owner->flags & kInstanceFlagHidden);
    INSTANCE_PostMessage(owner, 7, 0);
    INSTANCE_PostMessage(owner, 47, 0);
    for (Instance* s : {s0, s1}) {
        EXPECT_EQ(s->flags & 0x8200u, 0u);
        EXPECT_TRUE(s->flags & 0x80000000u);
    }
    INSTANCE_PostMessage(owner, 49, 0);
    EXPECT_FALSE(s0->flags & 0x80000000u);
}

TEST_F(UberObjectTest, CommandRowsRunOnlyInRangeRowsAndSections) {
    Uber uber;
    uber.sections = {UberToggling(100.0f), UberOneState()};
    uber.commandRows = {{UberCommand{0, 1, 1}, UberCommand{5, 1, 0}, UberCommand{-1, 1, 0}}, {UberCommand{0, 1, 0}}};
    Instance* owner = Place(uber);
    UberObjectComposite& c = CompositeOf(owner);
    UberObjectSection* s = c.GetSection(0);
    struct Case {
        int32_t row;
        int32_t state;
    } cases[] = {{2, -1}, {-1, -1}, {0, 1}, {1, 0}, {2, 0}};
    for (const Case& k : cases) {
        c.RunCommandRow(k.row);
        EXPECT_EQ(s->state, k.state) << "row " << k.row;
    }
    // A command naming a state outside the section's list enters nothing.
    s->HandleCommand(UberCommand{0, 1, 7});
    EXPECT_EQ(s->state, 0);
}

// Two states whose entry actions run the command row entering the other would
// recurse for ever: the chain stops at its bound with a message, and the
// section is left in one of the two states.
TEST_F(UberObjectTest, CommandRowsEnteringEachOtherStopAtTheirBound) {
    Uber uber;
    Uber::Section section;
    section.record.initialState = 0;
    Uber::State a, b;
    a.actions = {UberActionRecord{13, {1, 0, 0}}};
    b.actions = {UberActionRecord{13, {0, 0, 0}}};
    section.states = {a, b};
    uber.sections = {section, UberToggling(100.0f)};
    uber.commandRows = {{UberCommand{0, 1, 0}}, {UberCommand{0, 1, 1}}, {UberCommand{1, 1, 1}}};
    Instance* owner = Place(uber);
    UberObjectComposite& c = CompositeOf(owner);
    c.RunCommandRow(1);
    EXPECT_TRUE(Logged("the chain stops here"));
    const int32_t state = c.GetSection(0)->state;
    EXPECT_TRUE(state == 0 || state == 1) << state;
    // The bound is of the chain, not of the game: a later row runs.
    c.RunCommandRow(2);
    EXPECT_EQ(c.GetSection(1)->state, 1);
}

// The intro's extra data at birth: its generic part switches the model (when
// the byte names one of the object's models) and replaces the two settings,
// whatever its kind; only a kind-17 record runs its rows and stays the
// composite's intro record, whose data area query 393 answers.
TEST_F(UberObjectTest, TheIntrosExtraDataSetsModelAndSettingsAndAKindSeventeenRecordIsKept) {
    struct Case {
        const char* what;
        int32_t kind;
        uint8_t model;
        int32_t expectModel;
        bool kept;
    } cases[] = {
        {"command rows", kIntroOverrideCommandRows, 1, 1, true},
        {"model overrides", kIntroOverrideModel, 1, 1, false},
        {"model byte past the models", kIntroOverrideCommandRows, 2, 0, true},
    };
    Uber uber;
    uber.sections = {UberToggling(100.0f)};
    uber.commandRows = {{UberCommand{0, 1, 1}}};
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    spec.modelRecords = {{}, {}};
    spec.modelSlots = {0, 1};
    spec.uber = uber;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record, its data area, then its rows: row 0, and the row count
        // (ignored).
        constexpr size_t kBytes = sizeof(IntroCommandRows) + 16;
        auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kBytes, qel::kMemTagMisc));
        std::memset(block, 0, kBytes);
        auto* rows = reinterpret_cast<int32_t*>(block + sizeof(IntroCommandRows) + 8);
        rows[0] = 0;
        rows[1] = 1;
        auto* record = reinterpret_cast<IntroCommandRows*>(block);
        record->kind = c.kind;
        auto* generic = reinterpret_cast<IntroOverridePayload*>(block + offsetof(IntroOverrides, payload));
        generic->value1 = 4.5f;
        generic->value2 = -2.0f;
        generic->modelIndex = c.model;
        if (c.kind == kIntroOverrideCommandRows) {
            record->rowCount = 2;
            record->rows = qel::Ref32<int32_t>(rows);
        }
        Instance* owner = BirthObject(spec, qel::Vector3(5, 6, 7), "test_uber", 79, 79, block);
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->modelIndex, c.expectModel);
        EXPECT_EQ(owner->value1, 4);
        EXPECT_EQ(owner->value2, -2);
        UberObjectComposite& composite = CompositeOf(owner);
        EXPECT_EQ(composite.introRecord, c.kept ? block : nullptr);
        EXPECT_EQ(INSTANCE_Query(owner, 393), c.kept ? reinterpret_cast<uintptr_t>(block + 56) : 0u);
        // No section is born before the binding: the rows found none to move.
        INSTANCE_BindScriptObject(owner, kTestUberScript, nullptr);
        ASSERT_NE(composite.GetSection(0), nullptr);
        EXPECT_EQ(composite.GetSection(0)->state, -1);
        // Nothing reads the block once born; the instances keep only its address.
        qel::GetDefaultAllocator()->Free(block);
    }
}

// Kinds 2 to 4 first enter the pending initial state, then fire the first
// transition of the current state whose condition matches: kind 2 by
// condition kind, 3 by signal key (condition 13), 4 by command value
// (condition 16).
TEST_F(UberObjectTest, CommandsFireTheFirstMatchingTransitionAfterTheInitialState) {
    auto keyed = [](uint32_t kind, uint32_t key, int32_t target) {
        UberTransitionRecord t{};
        t.target = target;
        t.conditionKind = kind;
        t.conditionValue = key;
        t.requestId = kUberNoAnimRequest;
        return t;
    };
    struct Case {
        UberCommand command;
        int32_t target;   // the state it arrives in; 0: nothing fired
    } cases[] = {{{0, 2, 13}, 2},   // transition 1 comes first in state 0's list
                 {{0, 2, 16}, 3}, {{0, 2, 7}, 0}, {{0, 3, 5}, 2}, {{0, 3, 6}, 1}, {{0, 3, 7}, 0},
                 {{0, 4, 5}, 3}, {{0, 4, 6}, 0}, {{0, 9, 5}, -2}};
    for (const Case& k : cases) {
        Uber uber;
        Uber::Section s;
        s.transitions = {keyed(13, 6, 1), keyed(13, 5, 2), keyed(16, 5, 3)};
        s.states.resize(4);
        s.states[0].transitions = {1, 0, 2};
        uber.sections = {s};
        UberObjectComposite& c = CompositeOf(Place(uber));
        UberObjectSection* section = c.GetSection(0);
        section->HandleCommand(k.command);
        if (k.target == -2) {
            EXPECT_EQ(section->state, -1) << "an unknown kind does nothing, not even the initial state";
            continue;
        }
        section->Update();
        EXPECT_EQ(section->state, k.target) << k.command.kind << " " << k.command.value;
    }
}

// The end of the transition's animation, reported on the section's track,
// lets it arrive.
TEST_F(UberObjectTest, AWaitingTransitionArrivesWhenItsAnimationEnds) {
    Uber uber;
    uber.sections = {UberToggling(0.0f, kUberTransitionPlay | kUberTransitionWaitAnim)};
    UberObjectSection* s = CompositeOf(Place(uber)).GetSection(0);
    std::vector<int32_t> states;
    for (int32_t frame = 0; frame < 4; ++frame) {
        s->Update();
        states.push_back(s->state);
    }
    EXPECT_EQ(states.front(), -1) << "taken in the frame that entered state 0";
    EXPECT_NE(std::find(states.begin(), states.end(), 1), states.end());
}

// A transition to a state outside the section's list leaves it in transition.
TEST_F(UberObjectTest, ATargetOutsideTheStatesEntersNothing) {
    Uber uber;
    uber.sections = {UberToggling(0.0f)};
    uber.sections[0].transitions[0].target = 2;
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* s = c.GetSection(0);
    for (int32_t frame = 0; frame < 4; ++frame) s->Update();
    EXPECT_EQ(s->state, -1);
    EXPECT_NE(s->transition, nullptr);
}

TEST_F(UberObjectTest, ASectionTogglesItsStatesWithOneFrameOfTransitionBetween) {
    Uber uber;
    uber.sections = {UberToggling(1.0f), UberOneState()};
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* s = c.GetSection(0);
    std::vector<int32_t> states;
    for (int32_t frame = 0; frame < 7; ++frame) {
        UpdateAll(c);
        states.push_back(s->state);
    }
    // A frame in the state adds its second after the test; the next frame's
    // test takes the transition, the one after arrives (the arrival frame
    // adds no time).
    EXPECT_EQ(states, (std::vector<int32_t>{0, -1, 1, 1, -1, 0, 0}));
    EXPECT_FLOAT_EQ(s->timeInState, 1.0f);
    EXPECT_EQ(c.GetSection(1)->state, 0);
    EXPECT_FLOAT_EQ(c.GetSection(1)->timeInState, 7.0f);
}

TEST_F(UberObjectTest, EnteringTheCurrentStateDoesNothingAndTheTimeKeepsRunning) {
    Uber uber;
    uber.sections = {UberToggling(100.0f)};
    Uber::Trigger entered;
    entered.record.section = 0;
    entered.record.kind = kUberTriggerEntered;
    entered.record.key = 0;
    entered.predicates = {{UberPredicateEntry{0, kUberPredicateInState, 0}}};
    uber.triggers = {entered};
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* s = c.GetSection(0);
    s->Update();
    s->Update();
    ASSERT_EQ(g_uberEvents.size(), 1u);
    s->EnterState(0, false, false);
    EXPECT_EQ(s->state, 0);
    EXPECT_FLOAT_EQ(s->timeInState, 2.0f);
    EXPECT_EQ(g_uberEvents.size(), 1u) << "no second entry";
}

TEST_F(UberObjectTest, ChanceZeroIsNeverTakenAndChanceHundredAlways) {
    struct Case {
        int32_t chance;
        int32_t stateAfterOneFrame;
    } cases[] = {{0, 0}, {100, -1}};
    for (const Case& k : cases) {
        Uber uber;
        uber.sections = {UberToggling(0.0f, kUberTransitionChance, k.chance)};
        UberObjectComposite& c = CompositeOf(Place(uber));
        UberObjectSection* s = c.GetSection(0);
        s->Update();   // enters 0
        for (int32_t frame = 0; frame < 20; ++frame) {
            s->Update();
            if (k.chance == 0) {
                EXPECT_EQ(s->state, 0) << frame;
            }
        }
        if (k.chance == 100) {
            EXPECT_EQ(s->state, -1);
        }
    }
}

TEST_F(UberObjectTest, TheChanceGeneratorFollowsItsMultiplier) {
    UberObjectSection::SeedChance(12345678u);
    uint32_t seed = 12345678u;
    for (int32_t i = 0; i < 5; ++i) {
        seed *= 0x3CC34E53u;
        EXPECT_EQ(UberObjectSection::DrawChance(), static_cast<int32_t>(seed % 100u));
    }
}

TEST_F(UberObjectTest, AWaitingTransitionWhoseAnimationNeverEndsStaysInTransition) {
    Uber uber;
    uber.sections = {UberToggling(0.0f, kUberTransitionPlay | kUberTransitionWaitAnim)};
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* s = c.GetSection(0);
    // The object has no animation to play, so its track would report its end
    // at once: a callback that never hears of it stands for one that never ends.
    ASSERT_NE(s->instance->anim, nullptr);
    INSTANCE_SetAnimTrackCallback(s->instance, 0, [](AnimProcessor*, int32_t, const void*, int32_t, int32_t, intptr_t,
                                                     intptr_t, uintptr_t) {}, 0);
    s->Update();
    s->Update();
    ASSERT_EQ(s->state, -1);
    for (int32_t frame = 0; frame < 30; ++frame) s->Update();
    EXPECT_EQ(s->state, -1);
    EXPECT_EQ(s->waitFlags, kUberWaitAnimation);
    // The animation's end lets it arrive.
    s->flags |= kObjStateAnimEnded;
    s->Update();
    EXPECT_EQ(s->state, 1);
}

TEST_F(UberObjectTest, TriggersFireByKindAndKeyWhenAllPredicatesHoldAndOnceTriggersOnce) {
    Uber uber;
    uber.sections = {UberToggling(1.0f), UberOneState()};
    auto trigger = [](uint32_t kind, int32_t key, uint8_t once, std::vector<std::vector<UberPredicateEntry>> p,
                      uint16_t value) {
        Uber::Trigger t;
        t.record.section = 0;
        t.record.kind = kind;
        t.record.key = key;
        t.record.once = once;
        t.record.eventValue = value;
        t.predicates = std::move(p);
        return t;
    };
    const std::vector<UberPredicateEntry> always = {UberPredicateEntry{1, kUberPredicateInState, 0}};
    uber.triggers = {
        trigger(kUberTriggerEntered, 1, 1, {always}, 0),   // 0: once, value = the object id
        trigger(kUberTriggerEntered, 1, 0, {}, 5),          // 1: no predicates: never
        trigger(kUberTriggerLeft, 0, 0, {always}, 6),       // 2: every time it leaves 0
        trigger(kUberTriggerStarted, 0, 0, {always}, 7),    // 3: transition 0 started
        trigger(kUberTriggerArrived, 1, 0, {always}, 8),    // 4: arrived through transition 1
        trigger(kUberTriggerEntered, 1, 0, {always, {UberPredicateEntry{9, kUberPredicateGone, 0}}}, 9),   // 5: bad index
        trigger(kUberTriggerEntered, 1, 0, {{UberPredicateEntry{1, 3, 0}}}, 10),   // 6: unknown kind
    };
    Instance* owner = Place(uber);
    UberObjectComposite& c = CompositeOf(owner);
    // The second section must be in state 0 before the first moves.
    c.GetSection(1)->Update();
    for (int32_t frame = 0; frame < 9; ++frame) c.GetSection(0)->Update();
    // Frames: 0 enters 0; 1 leaves 0 by transition 0; 2 enters 1 (the once
    // trigger); 4 leaves 1 by transition 1; 5 arrives in 0 through it; 7
    // leaves 0 again; 8 enters 1 again, the once trigger already spent.
    EXPECT_EQ(g_uberEvents, (std::vector<std::string>{"6/2", "7/3", "79/0", "8/4", "6/2", "7/3"}));
    EXPECT_EQ(c.firedOnce, 1u);
}

TEST_F(UberObjectTest, AOnceTriggerPastTheOnceBitsFiresLikeAnOrdinaryOneAndIsNamed) {
    Uber uber;
    uber.sections = {UberToggling(1.0f), UberOneState()};
    for (int32_t i = 0; i < 33; ++i) {
        Uber::Trigger t;
        t.record.section = i == 32 ? 0 : 5;   // only the last watches section 0
        t.record.kind = kUberTriggerEntered;
        t.record.key = 0;
        t.record.once = 1;
        t.record.eventValue = 3;
        t.predicates = {{UberPredicateEntry{0, kUberPredicateInState, 0}}};
        uber.triggers.push_back(t);
    }
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* s = c.GetSection(0);
    s->EnterState(1, false, false);
    s->EnterState(0, false, false);
    s->EnterState(1, false, false);
    s->EnterState(0, false, false);
    EXPECT_EQ(g_uberEvents, (std::vector<std::string>{"3/32", "3/32"}));
    EXPECT_EQ(c.firedOnce, 0u);
    EXPECT_TRUE(Logged("once trigger 32")) << "the diagnostic names it";
}

TEST_F(UberObjectTest, TriggersNeedAScriptObjectOfTheUberObjectClass) {
    Uber uber;
    uber.sections = {UberOneState()};
    Uber::Trigger t;
    t.record.kind = kUberTriggerEntered;
    t.predicates = {{UberPredicateEntry{0, kUberPredicateInState, 0}}};
    uber.triggers = {t};
    Instance* owner = Place(uber, kTestPlainScript);
    ASSERT_NE(owner->scriptObject, nullptr);
    CompositeOf(owner).GetSection(0)->Update();
    EXPECT_TRUE(g_uberEvents.empty());
}

TEST_F(UberObjectTest, RemovingTheLastSectionKillsTheCompositeOnlyWhereItMayBeKilled) {
    struct Case {
        const char* name;
        bool session;
        bool remoteController;
        bool killed;
    } cases[] = {{"offline", false, false, true},
                 {"host, own composite", true, false, true},
                 {"client, remote composite", true, true, false}};
    for (const Case& k : cases) {
        Uber uber;
        uber.sections = {UberOneState(), UberOneState()};
        Instance* owner = Place(uber);
        UberObjectComposite& c = CompositeOf(owner);
        if (k.session) Session(!k.remoteController);
        if (k.remoteController) owner->netController = remote;
        c.RemoveSection(c.GetSectionInstance(0), true);
        EXPECT_FALSE(owner->flags & kInstanceFlagKilled) << k.name << ": one section left";
        c.RemoveSection(c.GetSectionInstance(1), true);
        EXPECT_EQ((owner->flags & kInstanceFlagKilled) != 0, k.killed) << k.name;
        EXPECT_EQ(INSTANCE_MayKillLocally(owner), k.killed) << k.name;
        owner->netController = nullptr;
        if (GetNetworkManager() != nullptr) DestroyNetworkManager();
    }
}

// Its sections go with a destroyed composite, by the next destroy pass; one
// it dropped before forgets it (and the script object it lent).
TEST_F(UberObjectTest, DestroyingTheCompositeTakesItsSectionsWithIt) {
    Uber uber;
    uber.sections = {UberOneState(), UberOneState(), UberOneState()};
    Instance* owner = Place(uber);
    UberObjectComposite& c = CompositeOf(owner);
    Instance* s0 = c.GetSectionInstance(0);
    Instance* dropped = c.GetSectionInstance(2);
    c.RemoveSection(dropped, false);
    ASSERT_NE(dropped->scriptObject, nullptr);
    const uint32_t serial = s0->serial;
    const int32_t live = INSTANCE_GetLiveCount();
    INSTANCE_Destroy(owner, false);
    EXPECT_EQ(INSTANCE_GetLiveCount(), live - 1);
    EXPECT_TRUE(s0->flags & kInstanceFlagKilled);
    EXPECT_EQ(dropped->scriptObject, nullptr);
    EXPECT_EQ(GetUberObjectSection(dropped)->GetComposite(), nullptr);
    INSTANCE_DestroyKilled();
    EXPECT_NE(s0->serial, serial);
    EXPECT_EQ(INSTANCE_GetLiveCount(), live - 3);
}

// --- replication ------------------------------------------------------------------

TEST_F(UberObjectTest, TheHostSendsEachTransitionAndStateWithTheSectionIndexOfItsComposite) {
    Uber uber;
    uber.sections = {UberOneState(), UberToggling(1.0f)};
    Instance* owner = Place(uber);
    UberObjectComposite& c = CompositeOf(owner);
    NetworkManagerPC* network = Session(true);
    owner->localController = local;
    UberObjectSection* s = c.GetSection(1);
    s->Update();   // enters 0
    s->Update();   // follows transition 0 of state 0
    const auto sent = network->TakeSentPackets();
    ASSERT_EQ(sent.size(), 2u);
    const auto* enter = dynamic_cast<const UberObjectEnterStatePacket*>(sent[0].get());
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->NetworkId(), 41);
    EXPECT_EQ(enter->Section(), 1);
    EXPECT_EQ(enter->State(), 0);
    EXPECT_FALSE(enter->ActionFlag());
    const auto* follow = dynamic_cast<const UberObjectFollowTransitionPacket*>(sent[1].get());
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->Section(), 1);
    EXPECT_EQ(follow->Transition(), 0);
    EXPECT_EQ(follow->State(), 0);
    // The network identity of a section names its composite's controller.
    const NetworkIdentity id = INSTANCE_GetNetworkIdentity(s->instance);
    EXPECT_EQ(id.id, 41);
    EXPECT_EQ(id.subPart, 1);
    EXPECT_EQ(id.kind, 1);
    owner->localController = nullptr;
}

TEST_F(UberObjectTest, AClientSectionOfARemoteCompositeMovesOnlyByPacketsAndSendsNothing) {
    Uber uber;
    uber.sections = {UberToggling(0.0f)};
    NetworkManagerPC* network = nullptr;
    UberObjectSection* s = ClientSection(uber, &network);
    EXPECT_EQ(s->state, 0) << "the first update enters the initial state as a remote call";
    for (int32_t frame = 0; frame < 5; ++frame) s->Update();
    EXPECT_EQ(s->state, 0) << "it never follows on its own";
    s->FollowTransition(s->StateTransition(0, 0), false);
    s->EnterState(1, false, false);
    EXPECT_EQ(s->state, 0);
    EXPECT_TRUE(network->TakeSentPackets().empty());
    EXPECT_TRUE(Logged("[UberObjectSection::FollowTransition] - blocking follow transition, name(test_uber)"));

    // Two transitions in one frame: the second waits for the next frame, and
    // so does a state that comes after it.
    NET_Deliver(UberObjectFollowTransitionPacket(40, 0, 0, 0));
    EXPECT_EQ(s->transition, s->StateTransition(0, 0));
    NET_Deliver(UberObjectFollowTransitionPacket(40, 0, 0, 1));
    NET_Deliver(UberObjectEnterStatePacket(40, 0, 0, false));
    EXPECT_EQ(s->transition, s->StateTransition(0, 0));
    EXPECT_EQ(network->RetryCount(), 2);
    s->Update();   // clears the byte; it does not arrive on its own
    EXPECT_EQ(s->state, -1);
    network->Update();
    EXPECT_EQ(s->transition, s->StateTransition(1, 0)) << "the second transition, a frame later";
    EXPECT_EQ(network->RetryCount(), 1);
    s->Update();
    network->Update();
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(s->transition, nullptr);
    EXPECT_EQ(network->RetryCount(), 0);
}

TEST_F(UberObjectTest, PacketsNamingNoSuchSectionStateOrTransitionChangeNothing) {
    Uber uber;
    uber.sections = {UberToggling(100.0f)};
    NetworkManagerPC* network = nullptr;
    UberObjectSection* s = ClientSection(uber, &network);
    struct Case {
        uint16_t id;
        uint8_t section;
        int8_t transition;
        int8_t state;
    } follows[] = {{40, 3, 0, 0}, {40, 0, 2, 0}, {40, 0, -1, 0}, {40, 0, 0, 5}, {40, 0, 0, -1}, {99, 0, 0, 0}};
    for (const Case& k : follows) {
        NET_Deliver(UberObjectFollowTransitionPacket(k.id, k.section, k.transition, k.state));
        EXPECT_EQ(s->state, 0);
        EXPECT_EQ(s->transition, nullptr);
    }
    NET_Deliver(UberObjectEnterStatePacket(40, 0, 9, false));
    NET_Deliver(UberObjectEnterStatePacket(40, 0, -3, false));
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(network->RetryCount(), 0) << "only a missing section or a set byte waits";
    NET_Deliver(UberObjectEnterStatePacket(40, 7, 1, false));
    EXPECT_EQ(network->RetryCount(), 1);
    // An instance not made here yet: its state waits, where a transition (id 99 above) was lost.
    NET_Deliver(UberObjectEnterStatePacket(99, 0, 1, false));
    EXPECT_EQ(network->RetryCount(), 2);
}

// The online data bank's entry for the object: the composite's flags, which
// sections the host keeps local or sends positions of, and whether the object
// is replicated at all.
TEST_F(UberObjectTest, TheOnlineBankEntrySetsTheCompositeFlagsAndTheSectionsReplication) {
    datagen::UberOnlineSpec entry;
    entry.entry.objectId = 79;
    entry.entry.flags = kUberOnlineMotorBodies | kUberOnlineBossDisplay;   // not replicated
    entry.sections = {{0, kUberOnlinePositionUpdates | kUberOnlineSectionReplicated}, {1, 0}};
    LoadedSection bank(datagen::BuildOnlineDataBankSection(31, {}, {entry}));
    ObjectTrackerEntry bankEntry;
    bankEntry.objectData = bank.As<void>();
    bankEntry.dataSize = bank.Size();
    GetGlobalBanks().onlineData = {&bankEntry, bank.As<void>()};
    NetworkManagerPC* network = Session(true);
    UberObjectComposite::s_bossDisplayCountdown = 0;
    Uber uber;
    uber.sections = {UberOneState(), UberOneState()};
    Instance* owner = Place(uber);
    UberObjectComposite& c = CompositeOf(owner);
    EXPECT_EQ(c.compositeFlags, kUberCompositeMotorBodies | kUberCompositeBossDisplay);
    EXPECT_EQ(UberObjectComposite::s_bossDisplayCountdown, 10);
    EXPECT_FALSE(OBJECT_IsReplicated(owner));
    // Its removal is told to the partner only while the bank marks it shared.
    const int32_t objectId = owner->object->objectId;
    // The game looks loaded objects up in the stream's tracker; here the one placed.
    static const ObjectTrackerEntry* s_placed = nullptr;
    s_placed = owner->object;
    INSTANCE_SetObjectLookup([](int32_t id) -> ObjectTrackerEntry* {
        return s_placed != nullptr && s_placed->objectId == id ? const_cast<ObjectTrackerEntry*>(s_placed) : nullptr;
    });
    EXPECT_FALSE(OnlineData_IsRemovalShared(objectId));
    bank.As<OnlineDataBankUberRecord>()->uberObjects.Get()[0].flags |= kUberOnlineReplicated;
    EXPECT_TRUE(OnlineData_IsRemovalShared(objectId));
    EXPECT_FALSE(OnlineData_IsRemovalShared(objectId + 1000)) << "an object not loaded";
    GetGlobalBanks().onlineData = {};
    EXPECT_FALSE(OnlineData_IsRemovalShared(objectId)) << "no bank";
    GetGlobalBanks().onlineData = {&bankEntry, bank.As<void>()};
    bank.As<OnlineDataBankUberRecord>()->uberObjects.Get()[0].flags &= ~kUberOnlineReplicated;
    INSTANCE_SetObjectLookup(nullptr);
    EXPECT_EQ(c.GetSection(0)->positionUpdates, 1u);
    EXPECT_FALSE(c.GetSection(0)->local);
    EXPECT_TRUE(c.GetSection(1)->local);
    // The host sends the first section's position (and its first state).
    owner->localController = local;
    c.GetSection(0)->Update();
    bool position = false;
    for (const auto& packet : network->TakeSentPackets())
        if (const auto* sync = dynamic_cast<const AnimatedObjectSyncPacket*>(packet.get())) {
            position = true;
            EXPECT_EQ(sync->NetworkId(), 41);
            EXPECT_EQ(sync->Section(), 0);
            EXPECT_FLOAT_EQ(sync->Position(0), 5.0f);
            EXPECT_FLOAT_EQ(sync->Position(2), 7.0f);
        }
    EXPECT_TRUE(position);
    // The composite reports to the boss display once a frame, ten times.
    for (int32_t frame = 0; frame < 12; ++frame) c.Update();
    EXPECT_EQ(UberObjectComposite::s_bossDisplayCountdown, 0);
    GetGlobalBanks().onlineData = {};
}

// The object the bank names shows the model the content pack picks: pack 4
// model 1, pack 5 model 2, any other model 0, whatever its records say.
TEST_F(UberObjectTest, TheContentPackPicksTheModelOfTheObjectTheBankNames) {
    struct Case {
        uint16_t named;
        int32_t pack;
        uint8_t model;
    } cases[] = {{79, 4, 1}, {79, 5, 2}, {79, 2, 0}, {80, 5, 1}};
    for (const Case& k : cases) {
        LoadedSection bank(datagen::BuildOnlineDataBankSection(31, {}, {}, k.named));
        ObjectTrackerEntry bankEntry;
        bankEntry.objectData = bank.As<void>();
        bankEntry.dataSize = bank.Size();
        GetGlobalBanks().onlineData = {&bankEntry, bank.As<void>()};
        ContentPack_SetCurrent(k.pack);
        Uber uber;
        uber.sections = {UberOneState()};
        uber.sections[0].record.modelIndex = 1;
        ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0, 0, 0};
        spec.uber = uber;
        Instance* owner = BirthObject(spec, qel::Vector3(), "test_uber", 79, 79);
        INSTANCE_BindScriptObject(owner, kTestUberScript, nullptr);
        EXPECT_EQ(CompositeOf(owner).GetSectionInstance(0)->modelIndex, k.model) << k.named << " " << k.pack;
        GetGlobalBanks().onlineData = {};
    }
    ContentPack_SetCurrent(0);
}

TEST(UberObjectOnlineBank, TheBanksUberTableMustLieInsideIt) {
    datagen::UberOnlineSpec entry;
    entry.entry.objectId = 79;
    entry.sections = {{0, 1}, {1, 2}};
    const datagen::ResSectionSpec built = datagen::BuildOnlineDataBankSection(31, {{4, 0, 0}}, {entry, entry});
    struct Case {
        const char* what;
        void (*corrupt)(OnlineDataBankUberRecord& r);
        const char* why;
    } cases[] = {
        {"intact", [](OnlineDataBankUberRecord&) {}, ""},
        {"entry count", [](OnlineDataBankUberRecord& r) { r.uberObjectCount = 100000; },
         "uber-object table outside the bank"},
        {"section count", [](OnlineDataBankUberRecord& r) { r.uberObjects.Get()[1].sectionCount = 100000; },
         "uber-object table outside the bank"},
    };
    for (const Case& k : cases) {
        LoadedSection bank(built);
        k.corrupt(*bank.As<OnlineDataBankUberRecord>());
        std::string why;
        EXPECT_EQ(OnlineDataBank_Check(bank.As<void>(), bank.Size(), &why), k.why[0] == '\0') << k.what;
        EXPECT_EQ(why, k.why) << k.what;
        uint32_t count = 0;
        if (k.why[0] == '\0') EXPECT_NE(OnlineDataBank_UberObjects(bank.As<void>(), bank.Size(), &count), nullptr);
        EXPECT_EQ(count, k.why[0] == '\0' ? 2u : 0u) << k.what;
    }
    // A bank of the shorter record has no uber table.
    LoadedSection bank(datagen::BuildOnlineDataBankSection(31, {}, {entry}));
    uint32_t count = 7;
    EXPECT_TRUE(OnlineDataBank_Check(bank.As<void>(), sizeof(OnlineDataBankRecord), nullptr));
    EXPECT_EQ(OnlineDataBank_UberObjects(bank.As<void>(), sizeof(OnlineDataBankRecord), &count), nullptr);
    EXPECT_EQ(count, 0u);
}

// --- the data checks ------------------------------------------------------------------

Uber UberFull() {
    Uber uber;
    uber.sections = {UberToggling(1.0f), UberToggling(2.0f)};
    uber.commandRows = {{UberCommand{0, 1, 1}}};
    Uber::Trigger t;
    t.predicates = {{UberPredicateEntry{0, kUberPredicateInState, 1}}};
    uber.triggers = {t};
    uber.firstBorn = {1};
    // One instruction of one payload word, then the end word.
    uber.sections[1].birthEvents = {0x1000, 0, 0, 0, 0, 0, 0xFFFF};
    uber.sections[0].physics = PhysicsBodyRecord{};
    // A joint with events, a link of it with itself and one record of each
    // joint table.
    Uber::Joint joint;
    joint.events = {0x1000, 0, 0, 0, 0, 0, 0xFFFF};
    Uber::Joint link;
    link.record.kind = kUberJointKindLink;
    link.linkFirst = link.linkSecond = 0;
    uber.joints = {joint, link};
    uber.jointSettings = {UberJointSettings{}};
    uber.jointLimits = {UberJointAxisRecord{}};
    uber.jointMotors = {UberJointAxisRecord{}};
    uber.jointWatches = {UberJointWatchRecord{}};
    Uber::Launcher launcher;
    launcher.entries = {UberLaunchEntry{}};
    uber.launchers = {launcher};
    uber.healthData = {ObjectHealthRecord{10, 20, 0, {}}};
    uber.attacks = {{ObjectAttackVolumeRecord{}}};
    Uber::State& striking = uber.sections[1].states[1];
    striking.actions = {UberActionRecord{kUberActionAttack, {}}};
    striking.actionRefs = {Uber::RecordRef{0, 0, Uber::Table::kAttacks, 0}};
    return uber;
}

UberActionRecord& StrikingAction(UberObjectData& d) { return d.sections.Get()[1].states.Get()[1].actions.Get()[0]; }

TEST(UberObjectData, TheLoaderRefusesUberDataThatLeavesTheObject) {
    ObjectDefinitionSpec spec;
    spec.uber = UberFull();
    const datagen::ResSectionSpec built = datagen::BuildObjectSection(79, spec);
    struct Case {
        const char* what;
        void (*corrupt)(UberObjectData& d);
        const char* why;
    } cases[] = {
        {"intact", [](UberObjectData&) {}, ""},
        {"section count", [](UberObjectData& d) { d.sectionCount = 1000; }, "uber object with too many sections"},
        {"section count past the data", [](UberObjectData& d) { d.sectionCount = 32; }, "uber sections outside the object"},
        {"state count", [](UberObjectData& d) { d.sections.Get()[0].stateCount = 100000; },
         "uber section states outside the object"},
        {"transition count", [](UberObjectData& d) { d.sections.Get()[1].transitionCount = 100000; },
         "uber section transitions outside the object"},
        {"a state's transition in another section",
         [](UberObjectData& d) {
             d.sections.Get()[0].states.Get()[0].transitions.Get()[0] =
                 qel::Ref32<UberTransitionRecord>(&d.sections.Get()[1].transitions.Get()[0]);
         },
         "uber state transition outside its section's transitions"},
        {"a state's transition between records",
         [](UberObjectData& d) {
             auto& ref = d.sections.Get()[0].states.Get()[1].transitions.Get()[0];
             ref = qel::Ref32<UberTransitionRecord>::FromOffset(ref.Offset() + 4);
         },
         "uber state transition outside its section's transitions"},
        {"state transition list", [](UberObjectData& d) { d.sections.Get()[0].states.Get()[0].transitionCount = 99999; },
         "uber state transition list outside the object"},
        {"actions", [](UberObjectData& d) { d.sections.Get()[0].states.Get()[0].actionCount = 5; },
         "uber state actions outside the object"},
        {"commands", [](UberObjectData& d) { d.commandRows.Get()[0].count = 100000; }, "uber commands outside the object"},
        {"command rows", [](UberObjectData& d) { d.commandRowCount = 100000; }, "uber command rows outside the object"},
        {"triggers", [](UberObjectData& d) { d.triggerCount = 100000; }, "uber event triggers outside the object"},
        {"predicate list", [](UberObjectData& d) { d.triggers.Get()[0].predicateCount = 100000; },
         "uber trigger predicates outside the object"},
        {"predicate entries", [](UberObjectData& d) { d.triggers.Get()[0].predicates.Get()[0]->count = 100000; },
         "uber section predicate outside the object"},
        {"null predicate", [](UberObjectData& d) { d.triggers.Get()[0].predicates.Get()[0] = nullptr; },
         "uber section predicate outside the object"},
        {"first-born", [](UberObjectData& d) { d.firstBornCount = 100000; }, "uber first-born list outside the object"},
        {"physics data",
         [](UberObjectData& d) {
             auto& ref = d.sections.Get()[0].physics;
             ref = qel::Ref32<uint8_t>::FromOffset(ref.Offset() + 100000);
         },
         "uber section physics data outside the object"},
        {"query predicates", [](UberObjectData& d) { d.queryPredicateCount = 3; },
         "uber query predicates outside the object"},
        {"birth events without their end",
         [](UberObjectData& d) {
             uint16_t* list = d.sections.Get()[1].birthEvents.Get();
             list[6] = 0;
         },
         "uber section birth events without their end word"},
        {"joint records", [](UberObjectData& d) { d.jointCount = 100000; }, "uber joint records outside the object"},
        {"joint settings", [](UberObjectData& d) { d.jointSettingsCount = 100000; },
         "uber joint settings outside the object"},
        {"joint limits", [](UberObjectData& d) { d.jointLimitCount = 100000; }, "uber joint limits outside the object"},
        {"joint motors", [](UberObjectData& d) { d.jointMotorCount = 100000; }, "uber joint motors outside the object"},
        {"joint watches", [](UberObjectData& d) { d.jointWatchCount = 100000; }, "uber joint watches outside the object"},
        {"launchers", [](UberObjectData& d) { d.launcherCount = 100000; }, "uber launchers outside the object"},
        {"joint events outside the object",
         [](UberObjectData& d) {
             auto& ref = d.joints.Get()[0].events;
             ref = qel::Ref32<uint16_t>::FromOffset(ref.Offset() + 100000);
         },
         "uber joint events without their end word"},
        {"a link between records",
         [](UberObjectData& d) { d.joints.Get()[1].body2 += 4; },
         "uber link joint naming a record outside the joint table"},
        {"a link past the table",
         [](UberObjectData& d) { d.joints.Get()[1].body1 += 2 * static_cast<int32_t>(sizeof(UberJointRecord)); },
         "uber link joint naming a record outside the joint table"},
        {"health data table", [](UberObjectData& d) { d.healthDataCount = 100000; },
         "uber health data table outside the object"},
        {"health data multipliers", [](UberObjectData& d) { d.healthData.Get()[0].multiplierCount = 100000; },
         "uber health data multipliers outside the object"},
        {"an attack record outside the object",
         [](UberObjectData& d) { StrikingAction(d).params[0] += 100000; },
         "uber attack action naming a record outside the object"},
        {"an attack's volumes outside the object",
         [](UberObjectData& d) {
             qel::Ref32<ObjectAttackRecord>::FromOffset(StrikingAction(d).params[0]).Get()->volumeCount = 100000;
         },
         "uber attack action naming a record outside the object"},
        // References no arena holds are refused, never followed.
        {"a first tag outside every arena",
         [](UberObjectData& d) { d.sections.Get()[0].initialTag = qel::Ref32<UberTagRecord>::FromOffset(0xFFFFFFFFu); },
         "uber section tag outside the tag table"},
        {"a first move list outside every arena",
         [](UberObjectData& d) {
             d.sections.Get()[0].initialMoveList = qel::Ref32<UberMoveListRecord>::FromOffset(0xFFFFFFF0u);
         },
         "uber section move list outside the move-list table"},
    };
    for (const Case& k : cases) {
        LoadedSection section(built);
        auto* def = section.As<ObjectDefinition>();
        auto* data = reinterpret_cast<UberObjectData*>(def->familyData.Get());
        k.corrupt(*data);
        std::string why;
        EXPECT_EQ(ObjectDefinition_Check(def, section.Size(), &why), k.why[0] == '\0') << k.what;
        EXPECT_EQ(why, k.why) << k.what;
    }
    // Data cut short of its header.
    LoadedSection cut(built);
    auto* def = cut.As<ObjectDefinition>();
    std::string why;
    EXPECT_FALSE(ObjectDefinition_Check(def, def->familyData.Offset() - qel::ArenaOffsetOf(def) + 100, &why));
}

}  // namespace
