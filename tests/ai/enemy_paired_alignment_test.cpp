// The animation-event queries on hand-written event lists, the paired
// alignment's start, refresh and meeting on an enemy and a partner playing a
// still clip, and a swing whose animation carries hit-volume events.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/enemy_anim_queries.h"
#include "ai/enemy_body_fixture.h"
#include "ai/state/enemy_state_move_melee_attack.h"
#include "anim/anim_track.h"
#include "anim/built_animation.h"
#include "datagen/animation_writer.h"
#include "render/backend/model.h"
#include "game/combat/health_component.h"
#include "game/combat/instance_health.h"
#include "instance/record/instance_pool.h"

namespace {

using namespace enemy_body;

// An event list: its id word, then entries, with the end mark unless asked.
class EventList {
public:
    // The four zero bytes are the id word, so the first entry starts at offset 4.
    EventList() : bytes(4, 0) {}
    // A game command with its command and argument (one extra word).
    EventList& Command(int16_t frame, int16_t command, int16_t argument) {
        // The low digit is the entry's class and the top digit its count of extra words. Such an
        // entry takes 12 bytes: type, frame, four bytes left zero, then the command and its
        // argument.
        Put16(0x1002);
        Put16(static_cast<uint16_t>(frame));
        for (int i = 0; i < 4; ++i) bytes.push_back(0);
        Put16(static_cast<uint16_t>(command));
        Put16(static_cast<uint16_t>(argument));
        return *this;
    }
    // An entry of another class with the same words.
    EventList& Sound(int16_t frame, int16_t command) {
        Put16(0x1000);
        Put16(static_cast<uint16_t>(frame));
        for (int i = 0; i < 4; ++i) bytes.push_back(0);
        Put16(static_cast<uint16_t>(command));
        Put16(0);
        return *this;
    }
    // A game command with no extra word: too short to name a command.
    EventList& BareCommand(int16_t frame) {
        // The same class with a count of zero extra words, so the entry is over after 8 bytes.
        Put16(0x0002);
        Put16(static_cast<uint16_t>(frame));
        for (int i = 0; i < 4; ++i) bytes.push_back(0);
        return *this;
    }
    EventList& End() {
        Put16(0xFFFF);
        return *this;
    }
    // The result points into the vector, so it is good only while this object lives and no further
    // entry is added.
    AnimEventList List() const { return AnimEventList{bytes.data(), bytes.data() + bytes.size()}; }

    std::vector<uint8_t> bytes;

private:
    void Put16(uint16_t v) {
        // The low byte goes first: 0x1002 is stored as 02 10.
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
};

TEST(EnemyAnimEventQueries, TheFirstCommandWithTheIdAndKeyGivesItsFrame) {
    EventList list;
    // Command 14 stands here twice with different arguments. Any key gives the first at 20, the
    // exact key 7 the second at 30, and the exact key 5 finds neither.
    list.Sound(3, 8).BareCommand(4).Command(12, 8, 5).Command(20, 14, 2).Command(30, 14, 7).End();
    struct Case {
        int32_t id, key;
        bool exact, found;
        float time;
    } cases[] = {
        {8, kAnimEventAnyKey, false, true, 12.0f},   // the sound entry and the bare command are no such event
        {14, kAnimEventAnyKey, false, true, 20.0f},
        {14, 7, true, true, 30.0f},
        {14, 5, true, false, 0.0f},
        {9, kAnimEventAnyKey, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        float time = 0.0f;
        EXPECT_EQ(ENEMY_FindEventInList(time, list.List(), c.id, c.key, c.exact), c.found) << c.id << " " << c.key;
        if (c.found) EXPECT_FLOAT_EQ(time, c.time) << c.id << " " << c.key;
    }
}

TEST(EnemyAnimEventQueries, AnEmptyOrUnendedListIsReadOnlyWithinItsBytes) {
    float time = -1.0f;
    EventList empty;
    empty.End();
    EXPECT_FALSE(ENEMY_FindEventInList(time, empty.List(), 8, kAnimEventAnyKey, false));
    EXPECT_FALSE(ENEMY_FindEventInList(time, AnimEventList{}, 8, kAnimEventAnyKey, false));
    // Without its end mark the walk stops at the list's last byte; an entry
    // the end cuts off is not read (the copy is exactly as long as the list,
    // so a read past it is reported).
    EventList unended;
    unended.Command(12, 14, 0);
    // The list is 4 + 12 = 16 bytes long, and the copy keeps 14. The entry loses its argument
    // word, so it must not count although its command is still there.
    std::vector<uint8_t> cut(unended.bytes.begin(), unended.bytes.end() - 2);
    EXPECT_FALSE(ENEMY_FindEventInList(time, AnimEventList{cut.data(), cut.data() + cut.size()}, 14,
                                       kAnimEventAnyKey, false));
    EXPECT_TRUE(ENEMY_FindEventInList(time, unended.List(), 14, kAnimEventAnyKey, false));
    EXPECT_FLOAT_EQ(time, 12.0f);
}

// Gives an enemy a partner built from the same object, with an animation component and 100 health
// of its own. The tests here set the alignment's fields by hand or hang an event list on a current
// track, then call the driver and look at what changed.
class PairedAlignmentTest : public BodyTest {
protected:
    PairedAlignmentTest() : partner(object) {
        partner.instance->anim = AnimComponent::Create(1, partner.instance);
        INSTANCE_CreateHealthComponentWith(partner.instance, 100, 100);
    }
    // The health and animation components were added by this fixture, so it removes them itself
    // while the partner still exists.
    ~PairedAlignmentTest() override {
        INSTANCE_DestroyHealthComponent(partner.instance);
        AnimComponent::Destroy(partner.instance->anim);
        partner.instance->anim = nullptr;
    }
    static void SetEvents(Instance* instance, int32_t slot, const EventList& list) {
        AnimProcessor& p = instance->anim->processors[slot];
        // The track takes only the view of the list, so the list has to outlive its use.
        p.GetTrack(p.currentTrack)->eventList = list.List();
    }
    EnemyAnimDriver& Driver() { return block().animDriver; }

    EnemyTestInstance partner;
};

TEST_F(PairedAlignmentTest, WithoutEvent8OnEitherPartnerNoAlignmentStarts) {
    EventList other;
    other.Command(10, 14, 0).End();
    SetEvents(enemy.instance, 0, other);
    SetEvents(partner.instance, 0, other);
    ENEMY_StartPairedAlignment(Driver(), enemy.instance, partner.instance, 0, 0, 3);
    EXPECT_EQ(Driver().paired.pending, 0);
    EXPECT_EQ(Driver().paired.active, 0);
    // Preparing is what turns a pending alignment into an active one; with nothing pending it has
    // to stay inactive.
    Driver().PrepareAlignment(enemy.instance);
    EXPECT_EQ(Driver().paired.active, 0);
}

TEST_F(PairedAlignmentTest, AStartWhileActiveWithTheSameVariantOnlyChangesTheWeights) {
    EnemyAnimDriver::PairedAlignment& a = Driver().paired;
    // An alignment already half done, with the position bit (1) set and the variant that the call
    // below passes.
    a.active = 1;
    a.variant = 4;
    a.mode = 1;
    a.progress = 0.5f;
    a.positionWeights[0] = 1.0f;
    a.positionWeights[1] = 0.0f;
    a.startStamp = g_enemyTime;
    a.alignStamp = g_enemyTime.Plus(10u);
    a.targetOffset = qel::Vector3(3.0f, 4.0f, 5.0f);
    // A copy from before the call, to show that the stamps and the partner are not touched.
    const EnemyAnimDriver::PairedAlignment before = a;
    // Mode 3 is the position bit 1 and the rotation bit 2 together, so only the rotation is new.
    ENEMY_StartPairedAlignment(Driver(), enemy.instance, partner.instance, 0, 4, 3);
    EXPECT_EQ(a.mode, 3);
    EXPECT_FLOAT_EQ(a.positionWeights[0], 1.0f) << "a bit already set keeps its weights";
    EXPECT_FLOAT_EQ(a.positionWeights[1], 0.0f);
    // The rotation bit maps the half left onto 0..1.
    EXPECT_FLOAT_EQ(a.rotationWeights[0], 2.0f);
    EXPECT_FLOAT_EQ(a.rotationWeights[1], -1.0f);
    EXPECT_EQ(a.startStamp, before.startStamp);
    EXPECT_EQ(a.alignStamp, before.alignStamp);
    EXPECT_EQ(a.partner.Get(), before.partner.Get());
    EXPECT_FLOAT_EQ(a.targetOffset.x, 3.0f);
    EXPECT_EQ(a.active, 1);
}

TEST_F(PairedAlignmentTest, ARefreshWithNoProgressLeftTakesTheWholeStepInsteadOfInfinity) {
    EnemyAnimDriver::PairedAlignment& a = Driver().paired;
    a.active = 1;
    // No bit is set yet, so the position counts as new and gets its weights from the progress.
    a.mode = 0;
    // Nothing is left of the progress, and spreading a step over the rest would divide by 1 - 1 =
    // 0.
    a.progress = 1.0f;
    a.startStamp = g_enemyTime;
    a.alignStamp = g_enemyTime.Plus(10u);
    a.targetOffset = qel::Vector3(6.0f, 0.0f, 0.0f);
    a.relativeOrientation = qel::kQuatIdentity;
    ENEMY_StartPairedAlignment(Driver(), enemy.instance, partner.instance, 0, 0, 1);
    // With 0 and 1 the weight is 1 whatever the progress is, which gives the full step.
    EXPECT_FLOAT_EQ(a.positionWeights[0], 0.0f);
    EXPECT_FLOAT_EQ(a.positionWeights[1], 1.0f);
    const qel::Vector3 start = enemy.instance->position;
    Driver().ApplyPairedAlignment(enemy.instance);
    EXPECT_TRUE(std::isfinite(enemy.instance->position.x));
    EXPECT_FLOAT_EQ(enemy.instance->position.x, start.x + 6.0f) << "the whole offset at once";
}

// Both characters play one still clip of two bones (bone 1 rests 40 above
// bone 0) whose event 8 comes at frame 10.
const AnimationData* g_clip = nullptr;

// Adds a real clip, a two-bone model and an event at frame 10 to both characters, so that an
// alignment can be started from its event and followed to the end. The animation hook is replaced
// for the length of a test and put back by the destructor.
class PairedMeetingTest : public PairedAlignmentTest {
protected:
    PairedMeetingTest() {
        m_hooks = ANIM_GetInstanceHooks();
        // Only the lookup of an object's animation changes; the other hooks stay as they were.
        AnimInstanceHooks hooks = m_hooks;
        g_clip = clip.Data();
        // The lambda captures nothing, so it reaches the clip through the global g_clip, which has
        // to be set first.
        hooks.getObjectAnim = [](const void*, uint16_t) { return g_clip; };
        ANIM_SetInstanceHooks(hooks);
        segments[0].parent = -1;
        segments[1].parent = 0;
        segments[1].localTranslation = qel::Vector3(0.0f, 0.0f, 40.0f, 0.0f);
        model.segmentCount = 2;
        model.segments = segments;
        events.Command(10, kAnimEventAlignment, 0).End();
        // Both share the clip, the model and the list, so their bones have the same pose and only
        // their places differ.
        for (Instance* who : {enemy.instance, partner.instance}) {
            AnimProcessor& p = who->anim->processors[0];
            p.model = &model;
            p.SetAnimationDirect(clip.Data(), 0, nullptr, events.List());
            p.currentEntry = 0;
        }
    }
    ~PairedMeetingTest() override {
        // The hooks are shared by the whole program, and leaving this one in would give later
        // tests a null clip.
        ANIM_SetInstanceHooks(m_hooks);
        g_clip = nullptr;
    }
    // The bones get no keys of their own, so the pose does not move. Twenty keys leave room for
    // the event at frame 10.
    static datagen::AnimationSpec Still() {
        datagen::AnimationSpec spec;
        spec.id = 0x3F1;
        spec.keyCount = 20;
        spec.frameTime = 100;
        spec.bones.resize(2);
        return spec;
    }

    BuiltAnimation clip{Still()};
    ModelSegment segments[2];
    Model model;
    EventList events;
    AnimInstanceHooks m_hooks;
};

TEST_F(PairedMeetingTest, TheEnemyIsCarriedOverTheAnimationToMeetItsPartnerAtTheEvent) {
    enemy.instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    partner.instance->position = qel::Vector3(300.0f, 0.0f, 0.0f);
    ENEMY_StartPairedAlignment(Driver(), enemy.instance, partner.instance, 1, 1, 1);
    const EnemyAnimDriver::PairedAlignment& a = Driver().paired;
    ASSERT_EQ(a.pending, 1) << "event 8 found and both key poses evaluated";
    // The event lies at frame 10 and the clip is at its start, so the meeting comes ten from now.
    EXPECT_EQ(a.alignStamp, g_enemyTime.Plus(10u));
    // Each bone 1 is 40 above its root, so the heights cancel and only the 300 between the
    // characters is left.
    EXPECT_NEAR(a.targetOffset.x, 300.0f, 1e-3f) << "bone 1 meets the partner's bone 1";
    EXPECT_NEAR(a.targetOffset.z, 0.0f, 1e-3f);

    Driver().PrepareAlignment(enemy.instance);
    EXPECT_EQ(a.active, 1);
    // Five of the ten have passed, so the enemy stands at 300 * 5 / 10 = 150.
    Advance(5.0f);
    Driver().ApplyPairedAlignment(enemy.instance);
    EXPECT_NEAR(enemy.instance->position.x, 150.0f, 1e-2f) << "half the way at half the time";
    // The next frame takes the step back and makes the next one.
    Driver().PrepareAlignment(enemy.instance);
    EXPECT_NEAR(enemy.instance->position.x, 0.0f, 1e-2f);
    // Eight of ten have passed now. The step is made from the starting place, so it ends at 300 *
    // 0.8 = 240 and not at 150 plus a further share.
    Advance(3.0f);
    Driver().ApplyPairedAlignment(enemy.instance);
    EXPECT_NEAR(enemy.instance->position.x, 240.0f, 1e-2f);
    // This reaches the stamp exactly, and the alignment has to end there and not one frame later.
    Advance(2.0f);
    Driver().ApplyPairedAlignment(enemy.instance);
    EXPECT_EQ(a.active, 0) << "over at the stamp";
}

TEST_F(PairedMeetingTest, ARotationAlignmentTurnsTheEnemyTowardThePartnersHeading) {
    partner.instance->position = qel::Vector3(300.0f, 0.0f, 0.0f);
    partner.instance->rotation = qel::Vector3(0.0f, 0.0f, 0.5f);
    // Mode 2 is the rotation bit alone. The partner is turned by 0.5, so half the time gives 0.25.
    ENEMY_StartPairedAlignment(Driver(), enemy.instance, partner.instance, 1, 1, 2);
    ASSERT_EQ(Driver().paired.pending, 1);
    Driver().PrepareAlignment(enemy.instance);
    Advance(5.0f);
    Driver().ApplyPairedAlignment(enemy.instance);
    EXPECT_NEAR(enemy.instance->rotation.z, 0.25f, 1e-3f) << "half the turn at half the time";
    EXPECT_NEAR(enemy.instance->position.x, 0.0f, 1e-3f) << "mode 2 leaves the position";
}

TEST_F(PairedAlignmentTest, ASwingWithHitVolumeEventsStrikesOnlyThroughOneContact) {
    EnemyMoveAttackDef def{};
    def.fireAnim = kNone;
    def.alternateAnim = kNone;
    def.fireArc = AttackArc{0, 5000, 1000, -1000, -90, 90};
    // The advance to 3 below goes past this time with the target in the arc, so a timed hit would
    // show if the swing still had one.
    def.inArcTime = 2;
    def.damageAmount = 10.0f;
    def.hitAnimEvent = kEnemyNoAnimEvent;
    def.geometryCount = 1;
    EventList volumes;
    volumes.Command(5, 14, 0).End();
    // Asked once before the list is set and once after, so the answer is seen to come from the
    // track's events.
    EXPECT_FALSE(ENEMY_AnimHasVolumeEvents(enemy.instance, &def));
    SetEvents(enemy.instance, 0, volumes);
    EXPECT_TRUE(ENEMY_AnimHasVolumeEvents(enemy.instance, &def));

    partner.instance->position = qel::Vector3(0.0f, -200.0f, 0.0f);
    block().targeting.current.SetInstance(partner.instance, 100.0f);
    const EnemyState& state = EnemyState_MoveMeleeAttack::s_state;
    EnemyStateDataRecord& record = Machine().TopRecord(1);
    // The state's data is constructed and given its definition before Enter, so the state finds it
    // ready on layer 1.
    state.ConstructData(record);
    auto* data = static_cast<EnemyMoveAttackData*>(record.Data());
    data->definition = &def;
    // A window ending 100 ahead is still open when the contacts arrive at 3.
    data->windowAEnd = g_enemyTime.Plus(100u);
    Machine().current[1] = &state;
    state.Enter(enemy.instance, 1, nullptr, nullptr);
    Advance(3.0f);
    state.Update(enemy.instance, 1);
    EXPECT_EQ(partner.instance->health->m_health, 100) << "no timed hit";
    // Message 38 carries the instance that was struck as an integer.
    const EnemyMessage contact{nullptr, 38, reinterpret_cast<uintptr_t>(partner.instance)};
    state.HandleMessage(enemy.instance, 1, contact);
    // The second contact with the same partner has to be ignored: 100 - 10 = 90, where two hits
    // would leave 80.
    state.HandleMessage(enemy.instance, 1, contact);
    EXPECT_EQ(partner.instance->health->m_health, 90);
    block().targeting.current.Reset();
    // The state is taken off the layer because its data points at def, which ends with this test.
    Machine().current[1] = nullptr;
}

}  // namespace
