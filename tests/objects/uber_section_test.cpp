// What uber sections do: the action kinds of their states, the polled and
// event-driven condition kinds of their transitions, and the joints their
// composite makes between them (links, watches, monitors, readouts).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "uber_fixture.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "net/controller_announce_packets.h"
#include "objects/family/object_physics.h"
#include "physics/body.h"
#include "physics/instance_multibody.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "render/layer/fx_instance.h"

namespace {

using namespace ubertest;

// --- building blocks ------------------------------------------------------------------

UberActionRecord Action(uint32_t kind, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t p3 = 0) {
    return UberActionRecord{kind, {p1, p2, p3}};
}

template <typename T>
uint32_t Off(const T* record) {
    return qel::ArenaOffsetOf(record);
}

void PutFloat(uint8_t* bytes, uint32_t at, float x) { std::memcpy(bytes + at, &x, sizeof x); }
void PutWord(uint8_t* bytes, uint32_t at, uint32_t x) { std::memcpy(bytes + at, &x, sizeof x); }
// A value of a joint record's parameter block (offsets from the block start).
void PutBlock(UberJointRecord& r, uint32_t at, float x) { PutFloat(reinterpret_cast<uint8_t*>(&r.settings), at, x); }

// A box with an upright revolute marker and spheres carrying id bytes 7 and 8.
datagen::ObjectModelSpec JointModel() {
    datagen::ObjectModelSpec model = UberBodyModel();
    ObjectJointMarker hinge{};
    hinge.rotation[1] = -1.5707964f;   // the frame's first row (the axis) upright
    ObjectJointMarker slide{};
    slide.kind = 2;
    model.jointMarkers = {hinge, slide};
    for (uint8_t id : {7, 8}) {
        std::vector<uint8_t> sphere(kObjectSphereSize, 0);
        sphere[3] = id;
        model.spheres.push_back(sphere);
    }
    return model;
}

Uber::Section BodySection() {
    Uber::Section s = UberOneState();
    s.record.flags = kUberSectionRigidBody;
    PhysicsBodyRecord physics{};
    physics.contact = 1;
    s.physics = physics;
    return s;
}

// Joint record kind `kind` at marker `marker` between two sections.
Uber::Joint JointBetween(uint8_t kind, int32_t body1, int32_t body2, uint8_t marker = 0) {
    Uber::Joint j;
    j.record.kind = kind;
    j.record.body1 = body1;
    j.record.body2 = body2;
    j.record.marker = marker;
    j.record.settings.flags = kUberJointEnabled;
    return j;
}

class UberSectionTest : public UberObjectTest {
protected:
    void SetUp() override {
        UberObjectTest::SetUp();
        scripttest::CapturedLog().clear();
        INSTANCE_ClearEventLog();
        GetFxCallLog() = FxCallLog{};
    }
    // Two body sections (each in state 0) and the data's tables; sections
    // already in their initial state.
    UberObjectComposite& Bodies(Uber uber) {
        while (uber.sections.size() < 2) uber.sections.push_back(BodySection());
        UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", JointModel()));
        UpdateAll(c);
        return c;
    }
    static const UberJointRecord* JointAt(const UberObjectComposite& c, int32_t i) { return &c.Data()->joints.Get()[i]; }
    static Body* BodyOf(const UberObjectComposite& c, int32_t i) {
        return static_cast<Body*>(c.GetSectionInstance(i)->rigidBody);
    }
    static void Run(UberObjectSection* s, std::vector<UberActionRecord> actions, bool loading = false) {
        s->RunActions(actions.data(), static_cast<uint32_t>(actions.size()), loading);
    }
};

// --- actions --------------------------------------------------------------------------

// When a loaded game re-runs a state's actions only the effect and the game's
// obstacle and projectile kinds run; the others (hiding here) wait for a
// real entry.
TEST_F(UberSectionTest, OnlyTheEffectAndTheGamesClearingKindsRunWhenAGameIsLoaded) {
    Uber uber;
    uber.sections = {UberOneState()};
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* s = c.GetSection(0);
    Run(s, {Action(5), Action(29, 77)}, true);
    EXPECT_FALSE(s->instance->flags2 & 0x200000u) << "hiding waits";
    EXPECT_EQ(GetFxCallLog().createFromDtp, 1);
    EXPECT_EQ(GetFxCallLog().lastEffectId, 77u);
    // The game's section handles its kinds: those that run when loading act
    // (the obstacle switches here), the others stay quiet.
    for (uint32_t kind : {8u, 9u, 36u, 37u, 14u, 32u}) {
        scripttest::CapturedLog().clear();
        Run(s, {Action(kind)}, true);
        EXPECT_FALSE(Logged("section 0 does not handle action " + std::to_string(kind))) << kind;
    }
    Run(s, {Action(8)}, true);
    EXPECT_FALSE(s->obstacleWanted);
    Run(s, {Action(9)}, true);
    EXPECT_TRUE(s->obstacleWanted);
    Run(s, {Action(5)}, false);
    EXPECT_TRUE(s->instance->flags2 & 0x200000u);
    for (uint32_t unknown : {0u, 43u, 1000u}) {
        Run(s, {Action(unknown)});
        EXPECT_TRUE(Logged("does not handle action " + std::to_string(unknown))) << unknown;
    }
}

// The collision lists are applied once all actions ran (off first, then
// on), unless an action removed the section on the way.
TEST_F(UberSectionTest, CollisionListsApplyAfterAllActionsUnlessTheSectionWasRemoved) {
    struct Case {
        const char* what;
        std::vector<UberActionRecord> actions;
        bool sevenOn;
        bool killed;
    } cases[] = {
        {"off", {Action(6, 7)}, false, false},
        {"off then on", {Action(6, 7), Action(7, 7)}, true, false},
        {"on then off", {Action(7, 7), Action(6, 7)}, true, false},
        {"off, then removed", {Action(6, 7), Action(4), Action(7, 8)}, true, true},
    };
    for (const Case& k : cases) {
        Uber uber;
        uber.sections = {UberOneState(), UberOneState()};
        UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", JointModel()));
        Instance* si = c.GetSectionInstance(0);
        InstanceModelState* list = INSTANCE_GetModelRecord(si);
        ASSERT_NE(list, nullptr);
        for (int32_t i = 0; i < list->primitiveCount; ++i) list->primitives[i].disabled = false;
        Run(c.GetSection(0), k.actions);
        for (int32_t i = 0; i < list->primitiveCount; ++i) {
            const InstancePrimitive& p = list->primitives[i];
            if (p.type != kPrimitiveSphere || p.data[3] < 7) continue;
            const bool expectOn = p.data[3] == 7 ? k.sevenOn : true;
            EXPECT_EQ(!p.disabled, expectOn) << k.what << " id " << int(p.data[3]);
        }
        EXPECT_EQ(c.GetSectionInstance(0) == nullptr, k.killed) << k.what;
        if (k.killed) {
            EXPECT_TRUE(si->flags2 & 0x200000u);
            EXPECT_TRUE(si->flags & 0x200u);
        }
    }
}

// Actions on the instance itself: model, hidden parts (a word of the data),
// the force bit and a signal to every section.
TEST_F(UberSectionTest, InstanceActionsChangeWhatTheyName) {
    Uber uber;
    uber.sections = {UberOneState(), UberOneState()};
    uber.sections[1].transitions = {UberEventTransition(13, 0, 42)};
    uber.sections[1].states[0].transitions = {0};
    UberObjectComposite& c = CompositeOf(Place(uber));
    UpdateAll(c);
    UberObjectSection* s = c.GetSection(0);
    // The hidden-part word: the section count of the data is 2.
    Run(s, {Action(10, Off(&c.Data()->sectionCount)), Action(31)});
    EXPECT_EQ(s->instance->hiddenParts, 2u);
    EXPECT_TRUE(s->instance->flags2 & 0x2000000u);
    Run(s, {Action(10, 8), Action(30)});   // not a word of the object
    EXPECT_EQ(s->instance->hiddenParts, 2u);
    EXPECT_FALSE(s->instance->flags2 & 0x2000000u);
    EXPECT_TRUE(Logged("action 10 of section 0 names no record"));
    Run(s, {Action(18, 41)});
    EXPECT_EQ(c.GetSection(1)->state, 0) << "another key";
    Run(s, {Action(18, 42)});
    EXPECT_EQ(c.GetSection(1)->state, -1) << "the signal reached the other section";
}

// --- conditions -----------------------------------------------------------------------

TEST_F(UberSectionTest, TimeInStateZeroHoldsInTheFirstPoll) {
    Uber uber;
    Uber::Section s = UberToggling(0.0f);
    uber.sections = {s};
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* section = c.GetSection(0);
    section->Update();
    EXPECT_EQ(section->state, -1) << "followed in the frame the state was entered";
    ASSERT_NE(section->transition, nullptr);
    EXPECT_EQ(section->transition->target, 1);
}

// Kind 9 holds when the value's predicate holds; no predicate, or one that
// names a section outside the composite, never holds. Kind 3 always holds and
// unknown kinds never do.
TEST_F(UberSectionTest, SectionPredicateConditionsHoldOnlyForPredicatesThatHold) {
    Uber uber;
    uber.sections = {UberOneState(), UberOneState()};
    uber.predicates = {{UberPredicateEntry{1, kUberPredicateInState, 0}},
                       {UberPredicateEntry{5, kUberPredicateInState, 0}},
                       {UberPredicateEntry{1, kUberPredicateInState, 3}}};
    Uber::Section& s = uber.sections[0];
    s.transitions = {UberEventTransition(9, 0), UberEventTransition(9, 0), UberEventTransition(9, 0), UberEventTransition(9, 0),
                     UberEventTransition(3, 0), UberEventTransition(99, 0)};
    using Table = Uber::Table;
    for (uint32_t p = 0; p < 3; ++p) s.transitionRefs.push_back({p + 1, 0, Table::kPredicates, p});
    UberObjectComposite& c = CompositeOf(Place(uber));
    UpdateAll(c);
    UberObjectSection* section = c.GetSection(0);
    const UberTransitionRecord* t = section->record->transitions.Get();
    const bool holds[] = {false, true, false, false, true, false};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(section->TestCondition(&t[i]), holds[i]) << i;
    // A value that is no predicate record of the object.
    UberTransitionRecord stray = UberEventTransition(9, 0, 8);
    EXPECT_FALSE(section->TestCondition(&stray));
}

// Kinds 11 and 12 hold in exactly the frame the section rose upright or
// tipped past its upright angle.
TEST_F(UberSectionTest, UprightEdgesHoldForOneFrame) {
    Uber uber;
    uber.sections = {UberOneState()};
    uber.sections[0].record.uprightAngle = 45.0f;
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* section = c.GetSection(0);
    ASSERT_NE(section->instance->boneMatrices, nullptr);
    const UberTransitionRecord rose = UberEventTransition(11, 0), tipped = UberEventTransition(12, 0);
    struct Frame {
        float up;
        bool rose, tipped;
    } frames[] = {{1.0f, false, false}, {1.0f, false, false}, {0.0f, false, true}, {0.0f, false, false},
                  {1.0f, true, false},  {1.0f, false, false}};
    section->Update();
    for (const Frame& f : frames) {
        section->instance->boneMatrices[0].m[2][2] = f.up;
        section->Update();
        EXPECT_EQ(section->TestCondition(&rose), f.rose) << f.up;
        EXPECT_EQ(section->TestCondition(&tipped), f.tipped) << f.up;
    }
}

// External forces fire kinds 6 (impulse), 7 (force) and 8 (torque) when
// their length exceeds the value; an impulse list fires kind 7 through its
// impulses of at least 1. A section the partner drives ignores them.
TEST_F(UberSectionTest, ExternalForcesFireTheirKindsAboveTheirValues) {
    const auto transition = [](uint32_t kind, float value) {
        UberTransitionRecord t = UberEventTransition(kind, 0);
        std::memcpy(&t.conditionValue, &value, sizeof value);
        return t;
    };
    const qel::Vector3 none, small(0.0f, 0.0f, 2.0f), large(0.0f, 6.0f, 8.0f);
    const auto forces = [](const qel::Vector3& impulse, const qel::Vector3& force, const qel::Vector3& torque) {
        UberForceRecord r;
        r.impulse = impulse;
        r.force = force;
        r.torque = torque;
        return r;
    };
    struct Case {
        const char* what;
        uint32_t kind;
        qel::Vector3 impulse, force, torque;
        bool follows;
    } cases[] = {
        {"impulse above", 6, large, none, none, true},   {"impulse at", 6, qel::Vector3(5, 0, 0), none, none, false},
        {"force above", 7, none, large, none, true},      {"force below", 7, small, small, small, false},
        {"torque above", 8, none, none, large, true},     {"torque on kind 6", 6, none, none, large, false},
    };
    for (const Case& k : cases) {
        Uber uber;
        uber.sections = {BodySection()};
        uber.sections[0].transitions = {transition(k.kind, 5.0f)};
        uber.sections[0].states[0].transitions = {0};
        UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", JointModel()));
        UberObjectSection* s = c.GetSection(0);
        s->Update();
        const UberForceRecord r = forces(k.impulse, k.force, k.torque);
        s->ApplyExternalForces(&r, false);
        EXPECT_EQ(s->state == -1, k.follows) << k.what;
    }
    Uber uber;
    uber.sections = {BodySection()};
    uber.sections[0].transitions = {transition(7, 5.0f)};
    uber.sections[0].states[0].transitions = {0};
    UberObjectComposite& c = CompositeOf(Place(uber, kTestUberScript, "test_uber", JointModel()));
    UberObjectSection* s = c.GetSection(0);
    s->Update();
    const qel::Vector3 shortOnes[] = {qel::Vector3(0.5f, 0, 0), qel::Vector3(4, 0, 0)};
    s->OnImpulseList(shortOnes, 2);
    EXPECT_EQ(s->state, 0) << "none longer than 5";
    // Driven by the partner: ignored.
    NetworkManagerPC* network = Session(false);
    (void)network;
    s->instance->netController = remote;
    const UberForceRecord all = forces(large, large, large);
    s->ApplyExternalForces(&all, false);
    EXPECT_EQ(s->state, 0) << "replicated";
    s->instance->netController = nullptr;
    const qel::Vector3 list[] = {qel::Vector3(0.5f, 0, 0), large};
    s->OnImpulseList(list, 2);
    EXPECT_EQ(s->state, -1);
}

// A kind-7 transition whose chance fails does not end an impulse's search:
// the next kind 7 the impulse exceeds is followed.
TEST_F(UberSectionTest, AnImpulseGoesOnPastAFailedChance) {
    const auto transition = [](int32_t target, float value, uint8_t flags, int32_t chance) {
        UberTransitionRecord t = UberEventTransition(7, target);
        std::memcpy(&t.conditionValue, &value, sizeof value);
        t.flags = flags;
        t.chance = chance;
        return t;
    };
    Uber uber;
    uber.sections = {UberOneState()};
    uber.sections[0].states.resize(3);
    uber.sections[0].transitions = {transition(1, 1.0f, kUberTransitionChance, 0), transition(2, 1.0f, 0, 0)};
    uber.sections[0].states[0].transitions = {0, 1};
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* s = c.GetSection(0);
    s->Update();
    const qel::Vector3 list[] = {qel::Vector3(0, 2, 0)};
    s->OnImpulseList(list, 1);
    EXPECT_EQ(s->transition, &c.Data()->sections.Get()[0].transitions.Get()[1]) << "the chance of 0 never passes";
}

// The impulses of a list are taken in order: the first one that exceeds a
// kind-7 value follows the first such transition, even when a later, longer
// impulse would have followed an earlier transition.
TEST_F(UberSectionTest, AnImpulseListIsTakenInOrderAndTheFirstFollowedTransitionEndsIt) {
    const auto transition = [](int32_t target, float value) {
        UberTransitionRecord t = UberEventTransition(7, target);
        std::memcpy(&t.conditionValue, &value, sizeof value);
        return t;
    };
    Uber uber;
    uber.sections = {UberOneState()};
    uber.sections[0].states.resize(3);
    uber.sections[0].transitions = {transition(1, 5.0f), transition(2, 1.0f)};
    uber.sections[0].states[0].transitions = {0, 1};
    UberObjectComposite& c = CompositeOf(Place(uber));
    UberObjectSection* s = c.GetSection(0);
    s->Update();
    const qel::Vector3 list[] = {qel::Vector3(0.5f, 0, 0), qel::Vector3(0, 2, 0), qel::Vector3(10, 0, 0)};
    s->OnImpulseList(list, 3);
    EXPECT_EQ(s->transition, &c.Data()->sections.Get()[0].transitions.Get()[1]) << "the impulse of 2 came first";
}

// --- joints ---------------------------------------------------------------------------

// A record made twice gives its first joint; a body 1 outside the sections
// is the world; body 2 must be a live section with a body.
TEST_F(UberSectionTest, AJointRecordMakesOneJointAndAnOutOfRangeBodyOneIsTheWorld) {
    Uber uber;
    uber.joints = {JointBetween(0, -1, 1), JointBetween(0, 0, 1), JointBetween(0, 0, 7), JointBetween(0, 0, 1, 9)};
    // Section 1 follows kind 4 when joint 1 (not joint 0) is made with it.
    Uber::Section watching = BodySection();
    watching.transitions = {UberEventTransition(4, 0)};
    watching.transitionRefs = {{0, 0, Uber::Table::kJoints, 1}};
    watching.states[0].transitions = {0};
    uber.sections = {BodySection(), watching};
    UberObjectComposite& c = Bodies(uber);
    Joint* joint = c.CreateJoint(JointAt(c, 0), false);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(c.CreateJoint(JointAt(c, 0), false), joint);
    EXPECT_EQ(c.LinkCount(), 1);
    EXPECT_EQ(joint->GetType(), kJointRevolute);
    EXPECT_EQ(joint->GetFirstBody(), nullptr) << "the world";
    EXPECT_EQ(joint->GetSecondBody(), BodyOf(c, 1));
    EXPECT_EQ(joint->GetUserData(), &c);
    EXPECT_EQ(c.GetSection(1)->liveJoints, 1);
    EXPECT_EQ(c.GetSection(0)->liveJoints, 0);
    EXPECT_EQ(c.GetSection(1)->state, 0) << "joint 0 is not the one it waits for";
    Joint* between = c.CreateJoint(JointAt(c, 1), false);
    ASSERT_NE(between, nullptr);
    EXPECT_EQ(between->GetFirstBody(), BodyOf(c, 0));
    EXPECT_EQ(c.GetSection(1)->state, -1) << "kind 4 followed";
    EXPECT_EQ(c.GetSection(1)->liveJoints, 2);
    EXPECT_EQ(c.CreateJoint(JointAt(c, 2), false), nullptr) << "no section 7";
    EXPECT_EQ(c.CreateJoint(JointAt(c, 3), false), nullptr) << "no marker 9";
    EXPECT_EQ(c.LinkCount(), 2);
    Instance* owner = c.owner;
    EXPECT_EQ(INSTANCE_Query(owner, 307), 2u);
    EXPECT_EQ(INSTANCE_QueryWithData(owner, 254, 1), reinterpret_cast<uintptr_t>(between));
    EXPECT_EQ(INSTANCE_QueryWithData(owner, 254, 2), 0u);
}

// Joints name their composite as their user data: it takes them with it.
TEST_F(UberSectionTest, ACompositeTakesItsJointsWithIt) {
    Uber uber;
    uber.joints = {JointBetween(0, -1, 1), JointBetween(0, 0, 1)};
    UberObjectComposite& c = Bodies(uber);
    const MultibodySystemImpl& world = GetMultibodySystem();
    const int32_t before = world.GetJointCount();
    ASSERT_NE(c.CreateJoint(JointAt(c, 0), false), nullptr);
    ASSERT_NE(c.CreateJoint(JointAt(c, 1), false), nullptr);
    EXPECT_EQ(world.GetJointCount(), before + 2);
    Instance* owner = c.owner;
    INSTANCE_Destroy(owner, false);
    EXPECT_EQ(world.GetJointCount(), before);
}

// A joint that goes tells both its sections once (their joint counts fall,
// kind 5 and then kind 10 follow); a link joint tells nobody, and one asked
// for before its joints is refused.
TEST_F(UberSectionTest, ABreakTellsBothSectionsOnceAndALinkJointNobody) {
    Uber uber;
    Uber::Joint link;
    link.record.kind = kUberJointKindLink;
    link.linkFirst = 0;
    link.linkSecond = 1;
    const float ratio = 2.0f;
    std::memcpy(&link.record.modelIndex, &ratio, sizeof ratio);
    uber.joints = {JointBetween(0, 0, 1), JointBetween(0, -1, 0), link};
    for (int32_t i = 0; i < 2; ++i) {
        Uber::Section s = BodySection();
        s.transitions = {UberEventTransition(5, 0), UberEventTransition(10, 0)};
        s.transitionRefs = {{0, 0, Uber::Table::kJoints, 0}};
        s.states[0].transitions = {0, 1};
        uber.sections.push_back(s);
    }
    UberObjectComposite& c = Bodies(uber);
    EXPECT_EQ(c.CreateJoint(JointAt(c, 2), false), nullptr);
    EXPECT_TRUE(Logged("UberObject: attempting to create a link joint before its joints are created. aborted."));
    ASSERT_NE(c.CreateJoint(JointAt(c, 0), false), nullptr);
    ASSERT_NE(c.CreateJoint(JointAt(c, 1), false), nullptr);
    Joint* coupling = c.CreateJoint(JointAt(c, 2), false);
    ASSERT_NE(coupling, nullptr);
    EXPECT_EQ(coupling->GetType(), kJointLink);
    EXPECT_EQ(c.GetSection(0)->liveJoints, 2);
    c.DestroyJoint(JointAt(c, 2));
    EXPECT_EQ(c.LinkCount(), 2);
    EXPECT_EQ(c.GetSection(0)->state, 0) << "a link joint tells nobody";
    EXPECT_EQ(c.GetSection(0)->liveJoints, 2);
    c.DestroyJoint(JointAt(c, 0));
    EXPECT_EQ(c.LinkCount(), 1);
    for (int32_t i = 0; i < 2; ++i) {
        UberObjectSection* s = c.GetSection(i);
        ASSERT_NE(s->transition, nullptr);
        EXPECT_EQ(s->transition->conditionKind, 5u) << i;
    }
    EXPECT_EQ(c.GetSection(0)->liveJoints, 1);
    EXPECT_EQ(c.GetSection(1)->liveJoints, 0);
    // Section 1 has none left: after entering its state, the last one going
    // would take kind 10 (it has none to lose now).
    UpdateAll(c);
    c.DestroyJoint(JointAt(c, 1));
    EXPECT_EQ(c.GetSection(0)->liveJoints, 0);
    ASSERT_NE(c.GetSection(0)->transition, nullptr);
    EXPECT_EQ(c.GetSection(0)->transition->conditionKind, 10u);
    EXPECT_EQ(c.LinkCount(), 0);
}

// A monitored joint fires event 9 when its first value reaches threshold 1,
// once while it stays above, 11 when it falls below and 9 again when it rises.
TEST_F(UberSectionTest, MonitorEventsFireOnceEachTimeTheThresholdIsCrossed) {
    Uber uber;
    Uber::Joint j = JointBetween(0, -1, 1);
    j.record.eventFlag = 1;
    j.record.monitoredSection = 1;
    j.record.threshold1 = 0.05f;
    j.record.threshold2 = 1000.0f;
    j.events = {0xFFFF};
    uber.joints = {j};
    UberObjectComposite& c = Bodies(uber);
    Joint* joint = c.CreateJoint(JointAt(c, 0), false);
    ASSERT_NE(joint, nullptr);
    Body* body = BodyOf(c, 1);
    const qel::Vector3 up(0.0f, 0.0f, 1.0f);
    std::vector<int32_t> fired;
    for (float speed : {0.1f, 0.2f, 0.01f, 0.0f, 0.3f}) {
        body->Wake();
        body->angularVelocity = up * speed;
        INSTANCE_ClearEventLog();
        c.MonitorJoints();
        const InstanceEventLog& log = INSTANCE_GetEventLog();
        for (int32_t i = 0; i < log.count && i < InstanceEventLog::kKept; ++i) {
            fired.push_back(log.calls[i].eventId);
            EXPECT_EQ(log.calls[i].instance, c.GetSectionInstance(1));
        }
    }
    EXPECT_EQ(fired, std::vector<int32_t>({9, 11, 9}));
    // Section 0 is monitored but is not the joint's (body 1 is the world).
    UberJointRecord& record = const_cast<UberJointRecord&>(*JointAt(c, 0));
    record.monitoredSection = 0;
    c.MonitorJoints();
    EXPECT_TRUE(Logged("Warning: UberObject test_uber joint FX attached to ground or non-existent body"));
}

// Motor records must fit the joint's kind (action 16), settings records
// need not (23); with composite flag bit 0 a motor marks both bodies and
// destroying the joint unmarks them.
TEST_F(UberSectionTest, MotorRecordsMustFitTheJointButSettingsNeedNot) {
    Uber uber;
    uber.joints = {JointBetween(0, 0, 1)};
    UberJointAxisRecord fits{}, other{};
    fits.kind = 0;
    PutFloat(&fits.kind, 4, 90.0f);   // degrees a second
    PutWord(&fits.kind, 12, 1);
    other = fits;
    other.kind = 2;
    PutFloat(&other.kind, 4, 10.0f);
    uber.jointMotors = {fits, other};
    UberJointSettings settings{};
    settings.kind = 5;
    settings.iterations = 0x107;
    settings.fraction = 3.0f;
    settings.flags = kUberJointEnabled | kUberJointLimitMotorCoupling;
    uber.jointSettings = {settings};
    UberObjectComposite& c = Bodies(uber);
    c.compositeFlags |= kUberCompositeMotorBodies;
    UberObjectSection* s = c.GetSection(0);
    Joint* joint = c.CreateJoint(JointAt(c, 0), false);
    ASSERT_NE(joint, nullptr);
    const UberObjectData* d = c.Data();
    Run(s, {Action(16, Off(JointAt(c, 0)), Off(&d->jointMotors.Get()[1]))});
    EXPECT_FALSE(joint->IsMotorEnabled(0)) << "a record of another kind";
    EXPECT_FALSE(BodyOf(c, 0)->flags & kBodyReleased);
    Run(s, {Action(16, Off(JointAt(c, 0)), Off(&d->jointMotors.Get()[0]))});
    EXPECT_TRUE(joint->IsMotorEnabled(0));
    EXPECT_FLOAT_EQ(joint->motor[0].velocity, 90.0f * 0.00058177643f);
    EXPECT_EQ(joint->motor[0].maxForce, 3.4028235e+38f) << "no force given: unlimited";
    EXPECT_EQ(c.FindLink(JointAt(c, 0))->motors, &d->jointMotors.Get()[0]);
    for (int32_t i = 0; i < 2; ++i) EXPECT_TRUE(BodyOf(c, i)->flags & kBodyReleased) << i;
    Run(s, {Action(23, Off(JointAt(c, 0)), Off(&d->jointSettings.Get()[0]))});
    EXPECT_EQ(joint->iterations, 7);
    EXPECT_EQ(joint->warmStart, 1.0f);
    EXPECT_TRUE(joint->flags & kJointLimitMotorCoupling);
    EXPECT_EQ(joint->rowSoftness[0], 0.0f);
    c.DestroyJoint(JointAt(c, 0));
    for (int32_t i = 0; i < 2; ++i) EXPECT_FALSE(BodyOf(c, i)->flags & kBodyReleased) << i;
}

// Words that should name records of a table but do not (between records, in
// another table, outside the data) do nothing and are named.
TEST_F(UberSectionTest, ActionWordsThatAreNoRecordOfTheirTableDoNothing) {
    Uber uber;
    uber.joints = {JointBetween(0, 0, 1)};
    uber.jointLimits = {UberJointAxisRecord{}};
    uber.jointWatches = {UberJointWatchRecord{}};
    UberObjectComposite& c = Bodies(uber);
    const UberObjectData* d = c.Data();
    const uint32_t joint = Off(JointAt(c, 0));
    const uint32_t limit = Off(d->jointLimits.Get());
    const uint32_t watch = Off(d->jointWatches.Get());
    struct Case {
        const char* what;
        UberActionRecord action;
    } cases[] = {
        {"joint between records", Action(11, joint + 4)},
        {"joint in another table", Action(11, limit)},
        {"joint outside the data", Action(11, 16)},
        {"limit as a joint", Action(15, limit, limit)},
        {"watch as a limit", Action(15, joint, watch)},
        {"joint as a watch", Action(25, 0, joint, joint)},
    };
    for (const Case& k : cases) {
        scripttest::CapturedLog().clear();
        Run(c.GetSection(0), {k.action});
        EXPECT_EQ(c.LinkCount(), 0) << k.what;
        EXPECT_TRUE(Logged("names no record")) << k.what;
    }
    EXPECT_EQ(c.owner->multibody, nullptr) << "no watch was started";
    // Null words do nothing, without a word.
    scripttest::CapturedLog().clear();
    Run(c.GetSection(0), {Action(11), Action(15), Action(23), Action(25)});
    EXPECT_FALSE(Logged("names no record"));
}

// A watch reports its value entering [lower, upper) through kind 14 and
// leaving it through kind 15; a record whose axis lies past its kind's axes
// starts nothing.
TEST_F(UberSectionTest, AJointWatchReportsEnteringAndLeavingItsRange) {
    Uber uber;
    uber.joints = {JointBetween(0, -1, 1), JointBetween(1, -1, 0)};
    UberJointWatchRecord w{};
    w.kind = 0;
    const float bounds[2] = {60.0f, 1000.0f};
    std::memcpy(w.words, bounds, sizeof bounds);
    UberJointWatchRecord pastAxes{};
    pastAxes.kind = 1;
    pastAxes.words[0] = 2;   // a cylindrical joint has axes 0 and 1
    uber.jointWatches = {w, pastAxes};
    Uber::Section s = BodySection();
    s.transitions = {UberEventTransition(14, 1, 0), UberEventTransition(15, 0, 0)};
    s.transitionRefs = {{0, 1, Uber::Table::kJoints, 0}, {0, 2, Uber::Table::kJointWatches, 0},
                        {1, 1, Uber::Table::kJoints, 0}, {1, 2, Uber::Table::kJointWatches, 0}};
    s.states = {Uber::State{}, Uber::State{}};
    s.states[0].transitions = {0};
    s.states[1].transitions = {1};
    uber.sections = {BodySection(), s};
    UberObjectComposite& c = Bodies(uber);
    // The hidden composite's process runs, evaluating the watches.
    EXPECT_TRUE(c.owner->flags2 & kInstanceFlag2ProcessAnyway);
    EXPECT_EQ(c.owner->processHandler, &UBEROBJECT_Process);
    UberObjectSection* section = c.GetSection(1);
    Joint* joint = c.CreateJoint(JointAt(c, 0), false);
    ASSERT_NE(joint, nullptr);
    const UberObjectData* d = c.Data();
    Run(section, {Action(25, 0, Off(JointAt(c, 0)), Off(&d->jointWatches.Get()[0])),
                  Action(25, 0, Off(JointAt(c, 0)), Off(&d->jointWatches.Get()[0]))});
    ASSERT_NE(c.owner->multibody, nullptr);
    EXPECT_EQ(c.FindLink(JointAt(c, 0))->watches.size(), 1u) << "a watch is listed once";
    const float degrees[] = {0.0f, 30.0f, 61.0f, 61.0f, 10.0f};
    const int32_t states[] = {0, 0, 1, 1, 0};
    for (int32_t f = 0; f < 5; ++f) {
        joint->limit[0].value = degrees[f] * 0.017453293f;
        c.Update();
        section->Update();
        EXPECT_EQ(section->state, states[f]) << f;
    }
    // The cylindrical record asks for axis 2: named, not started.
    ASSERT_NE(c.CreateJoint(JointAt(c, 1), false), nullptr);
    const size_t requests = c.owner->multibody->Requests().size();
    Run(c.GetSection(0), {Action(25, 0, Off(JointAt(c, 1)), Off(&d->jointWatches.Get()[1]))});
    EXPECT_EQ(c.owner->multibody->Requests().size(), requests);
    EXPECT_TRUE(Logged("gives no bounds"));
    // Stopping takes the request and the listed watch away.
    Run(section, {Action(26, 0, Off(JointAt(c, 0)), Off(&d->jointWatches.Get()[0]))});
    EXPECT_TRUE(c.owner->multibody->Requests().empty());
    EXPECT_TRUE(c.FindLink(JointAt(c, 0))->watches.empty());
}

// A joint placed in its section's frame is sent to the partner by the owner
// of the composite (one placed in the composite's frame is not); the partner
// moves the joint's anchors to the point it is sent.
TEST_F(UberSectionTest, AJointInItsSectionsFrameSendsItsAnchorAndThePartnerMovesThere) {
    Uber uber;
    Uber::Joint inSection = JointBetween(0, -1, 1);
    inSection.record.frameOwner = 1;
    uber.joints = {JointBetween(0, -1, 0), inSection};
    UberObjectComposite& c = Bodies(uber);
    NetworkManagerPC* network = Session(true);
    local = test_net::Own(network, c.owner, 41);
    ASSERT_NE(c.CreateJoint(JointAt(c, 0), false), nullptr);
    Joint* joint = c.CreateJoint(JointAt(c, 1), false);
    ASSERT_NE(joint, nullptr);
    std::vector<const JointAnchorUpdatePacket*> anchors;
    const auto sent = network->TakeSentPackets();
    for (const auto& packet : sent)
        if (const auto* a = dynamic_cast<const JointAnchorUpdatePacket*>(packet.get())) anchors.push_back(a);
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_EQ(anchors[0]->NetworkId(), local->networkId);
    EXPECT_EQ(anchors[0]->JointIndex(), 1);
    qel::Vector3 at;
    joint->GetAnchorWorld2(at);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(anchors[0]->Anchor(i), qel::Vector3Component(at, i), 1e-3f) << i;
    UBEROBJECT_InstallHooks();
    const float moved[3] = {1.0f, 2.0f, 3.0f};
    JointAnchorUpdatePacket(local->networkId, 1, moved).Receive(nullptr);
    for (int32_t end = 1; end <= 2; ++end) {
        end == 1 ? joint->GetAnchorWorld1(at) : joint->GetAnchorWorld2(at);
        for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(qel::Vector3Component(at, i), moved[i], 1e-3f) << end << "/" << i;
    }
    // An index past the table, or a composite nobody has: nothing.
    JointAnchorUpdatePacket(local->networkId, 9, moved).Receive(nullptr);
    JointAnchorUpdatePacket(99, 1, moved).Receive(nullptr);
}

// --- readouts -------------------------------------------------------------------------

TEST_F(UberSectionTest, ReadoutsAnswerInDegreesAndPerSecondAndZeroOutsideTheJoint) {
    Uber uber;
    Uber::Joint j = JointBetween(0, -1, 1);
    PutBlock(j.record, 28, -45.0f);
    PutBlock(j.record, 32, 90.0f);
    PutBlock(j.record, 36, 100.5f);
    PutBlock(j.record, 40, 12.0f);
    reinterpret_cast<uint8_t*>(&j.record.settings)[44] = 0x3;   // limit and motor on
    uber.joints = {j};
    UberObjectComposite& c = Bodies(uber);
    Joint* joint = c.CreateJoint(JointAt(c, 0), false);
    ASSERT_NE(joint, nullptr);
    EXPECT_FLOAT_EQ(joint->limit[0].high, 1.5707964f);
    Instance* owner = c.owner;
    const auto ask = [&](int32_t query, int32_t link, int32_t axis) {
        const int32_t words[2] = {link, axis};
        return static_cast<int32_t>(static_cast<uint32_t>(
            INSTANCE_QueryWithData(owner, query, reinterpret_cast<uintptr_t>(words))));
    };
    EXPECT_EQ(ask(293, 0, 0), 90);
    EXPECT_EQ(ask(294, 0, 0), -45);
    EXPECT_EQ(ask(292, 0, 0), 1);
    EXPECT_EQ(ask(289, 0, 0), 1);
    EXPECT_EQ(ask(290, 0, 0), 100);
    EXPECT_EQ(ask(291, 0, 0), 12);
    for (const auto& bad : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 3}, std::pair{0, 1}})
        EXPECT_EQ(ask(293, bad.first, bad.second), 0) << bad.first << "/" << bad.second;
    EXPECT_EQ(INSTANCE_QueryWithData(owner, 293, 0), 0u);
    // Speeds: radians a tick to degrees a second.
    Body* body = BodyOf(c, 1);
    body->Wake();
    body->angularVelocity = qel::Vector3(0.0f, 0.0f, 0.1f);
    const float rate = joint->HingeAngleRate();
    ASSERT_GT(std::fabs(rate), 0.05f);
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(INSTANCE_QueryWithData(owner, 259, 0))),
              static_cast<int32_t>(rate * 1718.8733f));
    EXPECT_EQ(INSTANCE_QueryWithData(owner, 259, 1), 0u) << "no link 1";
}

}  // namespace
