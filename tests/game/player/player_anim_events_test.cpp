// What the player's processors report to it: animation ends and queue ends
// as player events with their records, the instruction gates, the layer
// processors' ends and instructions, and bone-controller ends.
#include "game/player/player_anim_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "anim/event_list_format.h"
#include "game/player/inventory.h"
#include "game/player/player_anim_commands.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "instance/messages/instance_events.h"
#include "player_motion_fixture.h"

namespace {

// The callbacks are called directly with a processor of a real component, and their effects are
// read from the player's event queue, its feature word and the processor itself. The queue is
// emptied after the base setup so that counts start from zero.
class PlayerAnimEvents : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        instance->anim = AnimComponent::Create(5, instance);
        ASSERT_NE(instance->anim, nullptr);
        while (!player->m_messageEvents.Empty()) player->m_messageEvents.Pop();
    }
    void TearDown() override {
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerMotionTest::TearDown();
    }
    AnimProcessor* Processor(int32_t i) { return instance->anim->GetProcessor(i); }
    // The queued events, oldest first (the queue is emptied).
    std::vector<PlayerEvent> Drain() {
        // Each event is copied out before the next one is popped, so the result does not depend on
        // how long a popped pointer stays valid.
        std::vector<PlayerEvent> out;
        while (const PlayerEvent* e = player->m_messageEvents.Pop()) out.push_back(*e);
        return out;
    }
    // An event entry of class `cls` with gate `gate` and a command {opcode,
    // argument} as its data; the code and payload a track hands its callback.
    struct Entry {
        // The layout a callback reads: the header word at 0, the key at 4, the opcode at 8 and the
        // argument at 10, which fills the twelve bytes exactly.
        uint8_t bytes[12] = {};
        intptr_t code = 0;
        // The address is worked out on each call and not stored, because an Entry is returned by
        // value and a stored address could point into the object it was copied from. The Entry
        // must outlive the callback that gets this payload.
        intptr_t Payload() const { return reinterpret_cast<intptr_t>(bytes + kObjectEventHeaderSize); }
    };
    static Entry MakeEntry(uint16_t cls, uint8_t gate, uint16_t opcode, int16_t argument, uint8_t key = 0) {
        Entry e;
        // The class takes the low bits, the gate sits at the filter shift, and the extra field is
        // set to 1.
        const uint16_t header = static_cast<uint16_t>(cls | gate << kEventFilterShift | 1u << kEventExtraShift);
        std::memcpy(e.bytes, &header, sizeof header);
        e.bytes[4] = key;
        std::memcpy(e.bytes + 8, &opcode, sizeof opcode);
        std::memcpy(e.bytes + 10, &argument, sizeof argument);
        // The code repeats the class, gate and key of the bytes in packed form: key in bits 24 to
        // 31, 0xFF in 16 to 23, gate in 8 to 15, class below. Key 3 without a gate gives
        // 0x03FF0000 plus the class. The casts to unsigned keep a key of 128 or more from shifting
        // into a sign bit.
        e.code = static_cast<intptr_t>(static_cast<uint32_t>(key) << 24 | 0xFF0000u | static_cast<uint32_t>(gate) << 8 |
                                       cls);
        return e;
    }
};

TEST_F(PlayerAnimEvents, EndsAndQueueEndsQueueTheirEventsWithTheRecord) {
    struct Case {
        int32_t processor;
        int32_t kind;
        std::vector<int32_t> ids;
    };
    // An end or loop on processor 0 queues event 21 first and then 140 or 142. Processor 1 queues
    // the same second event without the 21, and its queue end queues nothing, where processor 0
    // gives 141. The order inside each list is checked too.
    const Case cases[] = {
        {0, kAnimCallbackEnded, {21, 140}},  {0, kAnimCallbackLooped, {21, 142}},
        {0, kAnimCallbackQueueEmpty, {141}}, {0, kAnimCallbackTimed, {}},
        {1, kAnimCallbackEnded, {140}},      {1, kAnimCallbackLooped, {142}},
        {1, kAnimCallbackQueueEmpty, {}},    {1, kAnimCallbackSet, {}},
    };
    // With selector 1 the upper-body word is taken from upperBodyWords[0]. Processor 1's records
    // carry that 77, and processor 0's carry 0 although the player's state is the same.
    player->upperBodySelector = 1;
    player->upperBodyWords[0] = 77;
    for (const Case& c : cases) {
        const auto callback = c.processor == 0 ? &PLAYER_AnimEvent0 : &PLAYER_AnimEvent1;
        // The values 1234 and 56 are arbitrary. They have to come back as the record's first and
        // second, which shows that the callback copies its own arguments.
        callback(Processor(c.processor), 1234, nullptr, 0, c.kind, 56, 0, static_cast<uintptr_t>(c.processor));
        const std::vector<PlayerEvent> got = Drain();
        ASSERT_EQ(got.size(), c.ids.size()) << c.processor << " kind " << c.kind;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, c.ids[i]) << c.processor << " kind " << c.kind;
            // Event 21 has 0 as its data, not a record, so it must be passed over before the data
            // is turned into a pointer.
            if (got[i].id == 21) {
                EXPECT_EQ(got[i].data, 0);
                continue;
            }
            // The event holds the record's address as an integer. The record lies in the scratch
            // ring and is reused after enough further allocations, so it is read soon after the
            // callback.
            const auto* record = reinterpret_cast<const PlayerAnimEventRecord*>(got[i].data);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->instance, instance);
            EXPECT_EQ(record->processor, c.processor);
            EXPECT_EQ(record->first, 1234);
            EXPECT_EQ(record->second, 56);
            EXPECT_EQ(record->word, c.processor == 1 ? 77 : 0) << "the upper-body state word";
        }
    }
}

TEST_F(PlayerAnimEvents, TheUpperBodyWordFollowsTheSelectorAndAnEndClearsThePendingTransition) {
    // Selector 0 takes the word through the pointer. The array holds 5 at the same time, so 31 in
    // the record proves which of the two was read. The pointer is set back to null below, before
    // this local ends.
    const int32_t named = 31;
    player->upperBodyWords[0] = 5;
    player->upperBodySelector = 0;
    player->upperBodyWordPointer = &named;
    // The player may have no state control or no agent 1 here. The check of the pending transition
    // is then left out, while the record checks still run.
    Agent* upper = player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(1) : nullptr;
    // Only the address of this transition matters: the end has to replace it with null.
    const SCTransition pending{};
    if (upper != nullptr) upper->queued = &pending;
    PLAYER_AnimEvent1(Processor(1), 1, nullptr, 0, kAnimCallbackEnded, 0, 0, 1);
    std::vector<PlayerEvent> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(reinterpret_cast<const PlayerAnimEventRecord*>(got[0].data)->word, 31);
    if (upper != nullptr) {
        EXPECT_EQ(upper->queued, nullptr);
    }
    // The selector is still 0 and the array still holds 5, so a null pointer must give 0 and not
    // fall back to the array.
    player->upperBodyWordPointer = nullptr;
    PLAYER_AnimEvent1(Processor(1), 1, nullptr, 0, kAnimCallbackEnded, 0, 0, 1);
    got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(reinterpret_cast<const PlayerAnimEventRecord*>(got[0].data)->word, 0) << "no word named";
}

TEST_F(PlayerAnimEvents, AnInstructionAppliesWithoutAGateOrWithTheSectionsGate) {
    struct Case {
        int32_t processor;
        uint8_t gate;
        uint8_t sectionGate;
        int32_t track;
        bool applies;
        // Lets a case put the gate on another section than the one the event comes from, to show
        // that the lookup goes by the event's own track.
        int32_t gateTrack = -1;   // the section whose gate is set (-1: the event's)
    };
    // An event with gate 0 applies whatever the section holds, even 5. An event with gate 3 needs
    // a 3 in its own section, so 0 and 5 refuse it. In the last processor 0 row the matching 4
    // sits on track 2 while the event comes from track 1, and it is refused.
    const Case cases[] = {
        {0, 0, 0, 0, true},  {0, 0, 5, 0, true},  {0, 3, 3, 0, true},    {0, 3, 0, 0, false},
        {0, 3, 5, 0, false}, {0, 4, 4, 2, true},  {0, 4, 4, 1, false, 2},
        // The upper-body processor has no gates: every command reaches the handler.
        {1, 3, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Every gate is cleared first, because a value left from an earlier case could let this
        // one through.
        for (uint8_t& g : player->animInstructionGates) g = 0;
        player->animInstructionGates[c.gateTrack >= 0 ? c.gateTrack : c.track] = c.sectionGate;
        player->featureWord = 0xFFFFFFFFu;
        const Entry e = MakeEntry(kEventClassCommand, c.gate, 89, 40);   // 89 with 40 clears every feature bit
        const auto callback = c.processor == 0 ? &PLAYER_AnimEvent0 : &PLAYER_AnimEvent1;
        callback(Processor(c.processor), 1, nullptr, c.track, kAnimCallbackEvent, e.code, e.Payload(), 0);
        EXPECT_EQ(player->featureWord, c.applies ? 0u : 0xFFFFFFFFu)
            << "processor " << c.processor << " gate " << int(c.gate) << " section gate " << int(c.sectionGate)
            << " track " << c.track;
    }
}

// The hook lambdas capture nothing, so they reach their counter and their switch through these two
// globals.
int g_effectRuns = 0;
bool g_timedStateRuns = false;

TEST_F(PlayerAnimEvents, EffectInstructionsRunOnTheInstanceAndCommand44OnlyWhileTheTimedStateRuns) {
    // The hooks are shared by everything that handles instance events, so the old set is kept and
    // put back at the end. The checks in between are expectations and not assertions, so a failing
    // case does not skip the restore.
    const InstanceEventHooks saved = INSTANCE_GetEventHooks();
    InstanceEventHooks hooks = saved;
    hooks.runEffectInstruction = [](Instance*, const void*, const uint8_t*, uint32_t, int32_t, bool) { ++g_effectRuns; };
    hooks.timedGlobalStateRuns = [] { return g_timedStateRuns; };
    INSTANCE_SetEventHooks(hooks);
    struct Case {
        int32_t processor;
        uint8_t key;
        bool timedState;
        int32_t runs;
    };
    // Key 44 runs once with the timed state and not at all without it, on both processors. Keys 3
    // and 7 run with the state off, so the condition belongs to 44 and not to effects as such.
    const Case cases[] = {
        {0, 3, false, 1}, {0, 44, false, 0}, {0, 44, true, 1}, {1, 44, false, 0}, {1, 44, true, 1}, {1, 7, false, 1},
    };
    for (const Case& c : cases) {
        g_effectRuns = 0;
        g_timedStateRuns = c.timedState;
        const Entry e = MakeEntry(kEventClassEffect, 0, 60, 0, c.key);   // op 60: an effect, no script op
        const auto callback = c.processor == 0 ? &PLAYER_AnimEvent0 : &PLAYER_AnimEvent1;
        callback(Processor(c.processor), 1, nullptr, 0, kAnimCallbackEvent, e.code, e.Payload(), 0);
        EXPECT_EQ(g_effectRuns, c.runs) << "processor " << c.processor << " key " << int(c.key) << " timed "
                                        << c.timedState;
    }
    INSTANCE_SetEventHooks(saved);
}

TEST_F(PlayerAnimEvents, LayerEndsFadeTheLayerAndOnlyTheUpperBodyUseReachesTheHandler) {
    AnimProcessor* layer = Processor(2);
    for (int32_t kind : {kAnimCallbackEnded, kAnimCallbackQueueEmpty}) {
        // The layer starts at target 1 with rate 0, the opposite of a fade, so both values checked
        // below must have been written by the callback. It is set again for each kind because the
        // first fade changes it.
        layer->SetLayerWeightTarget(1.0f, 0.0f);
        PLAYER_AnimEventLayer(layer, 1, nullptr, 0, kind, 0, 0, 2);
        EXPECT_EQ(layer->layerWeightTarget, 0.0f) << kind;
        EXPECT_EQ(layer->layerWeightRate, kAnimEventLayerFadeRate) << kind;
    }
    layer->SetLayerWeightTarget(1.0f, 0.0f);
    PLAYER_AnimEventLayer(layer, 1, nullptr, 0, kAnimCallbackLooped, 0, 0, 2);
    EXPECT_EQ(layer->layerWeightTarget, 1.0f) << "a loop keeps the layer";

    ASSERT_NE(player->m_inventory, nullptr);
    // List 0 counts as in use. With -1 the use command would queue nothing, and the check for one
    // event would fail for the wrong reason.
    player->m_inventory->inUseList = 0;
    const Entry use = MakeEntry(kEventClassCommand, 0, 117, 1);
    PLAYER_AnimEventLayer(layer, 1, nullptr, 0, kAnimCallbackEvent, use.code, use.Payload(), 2);
    const std::vector<PlayerEvent> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, kAnimCommandEventUse);
    // The handler would turn this word to 0 on command 89 with argument 40, as it does for
    // processors 0 and 1. A word that stays full shows that the layer callback did not pass the
    // command to it.
    player->featureWord = 0xFFFFFFFFu;
    const Entry other = MakeEntry(kEventClassCommand, 0, 89, 40);
    PLAYER_AnimEventLayer(layer, 1, nullptr, 0, kAnimCallbackEvent, other.code, other.Payload(), 2);
    EXPECT_EQ(player->featureWord, 0xFFFFFFFFu) << "other commands go to the instance's handling";
}

TEST_F(PlayerAnimEvents, ABoneControllerEndFadesOrReleasesByItsMode) {
    AnimProcessor* p = Processor(0);
    constexpr uint8_t kBone = 0, kKind = 2;
    ASSERT_NE(p->AddBoneController(kBone, kKind), nullptr);
    ASSERT_TRUE(p->IsBoneControllerActive(kBone, kKind));
    // For a report of kind 4 the next arguments are the controller's kind, its bone, and the mode
    // that decides what becomes of it.
    PLAYER_AnimEvent0(p, 1, nullptr, 0, 4, kKind, kBone, 4);   // mode 4: at once
    EXPECT_FALSE(p->IsBoneControllerActive(kBone, kKind));
    // Enabling succeeds after mode 4, so that end switched the controller off without removing it.
    // The fade of mode 0 then gets an active controller to work on.
    ASSERT_TRUE(p->EnableBoneController(kBone, kKind));
    PLAYER_AnimEvent0(p, 1, nullptr, 0, 4, kKind, kBone, 0);   // mode 0: fades out
    EXPECT_FALSE(p->IsBoneControllerActive(kBone, kKind)) << "fading out";
    // From here on no controller exists for this bone and kind. The marker cases below need none,
    // since they only check what is passed to the hook.
    p->RemoveBoneController(kBone, kKind);

    // Other modes from 5 on go to the markers' hook; 1 to 3 go nowhere.
    static std::vector<uintptr_t> modes;
    // These are static so that the hook, which captures nothing, can reach them. Statics keep
    // their contents if the test is run again in the same process, hence the clear below.
    static AnimProcessor* seen = nullptr;
    modes.clear();
    PLAYER_AnimEvent0(p, 1, nullptr, 0, 4, kKind, kBone, 7);   // no hook yet: nothing
    PLAYER_SetControllerMarkerHook([](AnimProcessor* processor, uint8_t bone, uint8_t kind, uintptr_t mode) {
        seen = processor;
        // One number holds all three arguments: the mode in the low bits, the bone from bit 16,
        // the kind from bit 24. Mode 5 on bone 6 with kind 2 gives 0x02060005, so a swapped bone
        // and kind would show.
        modes.push_back(mode | static_cast<uintptr_t>(bone) << 16 | static_cast<uintptr_t>(kind) << 24);
    });
    // Four modes go in and two come out, 5 and 9, in the order they were reported.
    for (uintptr_t mode : {1u, 3u, 5u, 9u}) PLAYER_AnimEvent0(p, 1, nullptr, 0, 4, kKind, 6, mode);
    // With the hook taken away, the mode 5 report that follows must neither call it nor add a
    // third entry, which the count of two confirms.
    PLAYER_SetControllerMarkerHook(nullptr);
    PLAYER_AnimEvent0(p, 1, nullptr, 0, 4, kKind, kBone, 5);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0], 5u | 6u << 16 | static_cast<uintptr_t>(kKind) << 24);
    EXPECT_EQ(modes[1], 9u | 6u << 16 | static_cast<uintptr_t>(kKind) << 24);
    EXPECT_EQ(seen, p);
}

TEST_F(PlayerAnimEvents, TheScratchRingComesRoundAfterItsRecords) {
    // An event keeps only the address of its record, so a record stays intact just until
    // kScratchEventRecords more have been taken. Whoever handles the event has to read it before
    // that.
    PlayerAnimEventRecord* first = ScratchRing_AllocEventRecord();
    // A mark that must be gone when the same record is handed out again.
    first->word = 9;
    for (int32_t i = 1; i < kScratchEventRecords; ++i) EXPECT_NE(ScratchRing_AllocEventRecord(), first);
    PlayerAnimEventRecord* again = ScratchRing_AllocEventRecord();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->word, 0) << "a record comes out cleared";
}

// Message 176's callback acts on bone-controller ends of operations 0 and 4
// only: another operation, or another kind of report, leaves the controller.
TEST_F(PlayerAnimEvents, TheReleaseCallbackFadesOrParksAControllerOnlyForOperationsZeroAndFour) {
    AnimProcessor* p = Processor(0);
    constexpr uint8_t kBone = 0, kKind = 2;
    ASSERT_NE(p->AddBoneController(kBone, kKind), nullptr);
    // Each of these two calls meets one condition and fails the other: the first has the right
    // report kind but operation 7, the second operation 4 but report kind 6. Both conditions are
    // therefore needed.
    PLAYER_AnimEventReleaseControllers(p, 1, nullptr, 0, 4, kKind, kBone, 7);
    PLAYER_AnimEventReleaseControllers(p, 1, nullptr, 0, 6, kKind, kBone, 4);
    EXPECT_TRUE(p->IsBoneControllerActive(kBone, kKind)) << "operation 7 and a kind-6 report do nothing";
    PLAYER_AnimEventReleaseControllers(p, 1, nullptr, 0, 4, kKind, kBone, 4);
    EXPECT_FALSE(p->IsBoneControllerActive(kBone, kKind)) << "operation 4 parks it at once";
    // The parked controller is switched on again so that operation 0 has an active one to fade.
    ASSERT_TRUE(p->EnableBoneController(kBone, kKind));
    PLAYER_AnimEventReleaseControllers(p, 1, nullptr, 0, 4, kKind, kBone, 0);
    EXPECT_FALSE(p->IsBoneControllerActive(kBone, kKind)) << "operation 0 fades it out";
    p->RemoveBoneController(kBone, kKind);
}

// An end, a loop or a queue end starts the run of the pending events again
// from the cursor's start: each pending event runs the instance's events of
// its key once, and a second end finds nothing left to run; other reports
// leave the cursor alone.
TEST_F(PlayerAnimEvents, TheSectionCallbackRunsThePendingEventsAgainOnEndsLoopsAndQueueEnds) {
    player->animEvents.Clear();
    // The three events share id 4 and differ in their second value, 0 to 2, so the log shows the
    // order in which they ran as well as their number.
    for (int32_t i = 0; i < 3; ++i) player->animEvents.Append(Player::AnimEvent{4, i, 0});
    for (int32_t kind : {1, 2, 8}) {
        // The list is not refilled between the kinds: setting the cursor back is enough to make
        // its three events pending again. The read position is already 3 here, so the proof of a
        // new run is the last index going from -1 to 2, together with the log.
        player->animEventCursor = Player::AnimEventCursor{0, 3, -1};
        INSTANCE_ClearEventLog();
        InstanceAnimCallbackRecord record;
        record.kind = kind;
        record.instance = instance;
        Player::AnimSectionCallback(&record);
        EXPECT_EQ(player->animEventCursor.read, 3) << kind;
        EXPECT_EQ(player->animEventCursor.last, 2) << kind;
        ASSERT_EQ(INSTANCE_GetEventLog().count, 3) << kind << ": the three events ran";
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(INSTANCE_GetEventLog().calls[i].eventId, 4) << kind;
            EXPECT_EQ(INSTANCE_GetEventLog().calls[i].subId, i) << kind;
        }
        // The same report again, without touching the cursor. The log has to stay at three calls,
        // or an animation that ends twice would repeat its events.
        Player::AnimSectionCallback(&record);
        EXPECT_EQ(INSTANCE_GetEventLog().count, 3) << kind << ": nothing ran twice";
        EXPECT_EQ(player->animEventCursor.last, -1) << kind << ": the restart found nothing pending";
    }
    // A raised event runs at once and leaves nothing pending.
    INSTANCE_ClearEventLog();
    // The list already holds three events, so the raised one gets index 3 and the cursor ends with
    // read 4 and last 3.
    player->TriggerAnimEvent(5, 9, 0);
    EXPECT_EQ(INSTANCE_GetEventLog().count, 1);
    EXPECT_EQ(player->animEventCursor.read, 4);
    EXPECT_EQ(player->animEventCursor.last, 3);
    // Emptied, the list's next event still runs.
    player->animEvents.Clear();
    // The cursor still stood at 4 when the list was emptied, while the new event has index 0. It
    // must run all the same, leaving last at 0, and not be taken for one already read.
    player->TriggerAnimEvent(5, 10, 0);
    EXPECT_EQ(INSTANCE_GetEventLog().count, 2);
    EXPECT_EQ(player->animEventCursor.last, 0);
    // Read 1 and last -1 form a state that a restart would change. Neither the kind 4 report nor
    // the null record may touch it.
    player->animEventCursor = Player::AnimEventCursor{0, 1, -1};
    InstanceAnimCallbackRecord other;
    other.kind = 4;
    other.instance = instance;
    Player::AnimSectionCallback(&other);
    Player::AnimSectionCallback(nullptr);
    EXPECT_EQ(player->animEventCursor.read, 1);
    EXPECT_EQ(player->animEventCursor.last, -1);
    player->animEvents.Clear();
}

// The aim layer (processor 1's weight) by the targeting's bits: down when
// nothing plays or the aim pose ends (back to the default animation), up
// while the pose and its full bits hold, and down again once the played-out
// animation has reached its end.
TEST_F(PlayerAnimEvents, TheAimLayerFollowsTheAimPoseAndFadesOutWhenItsAnimationHasPlayedOut) {
    using namespace targeting_flag;
    AnimProcessor* layer = Processor(1);
    PlayerTargeting* t = player->m_targeting;
    ASSERT_NE(t, nullptr);
    AnimationData data{};
    // Ten keys of 100 give a length of 1000 in track time, the value the played-out case ends on.
    data.frameTime = 100;
    data.keyCount = 10;
    struct Case {
        const char* name;
        bool playing;
        std::vector<int32_t> bits;
        float weight;
        float target, rate, weightAfter;
        bool pending;
        bool doneAfter;
    } cases[] = {
        {"nothing plays", false, {}, 1.0f, 0.0f, 0.5f, 1.0f, false, false},
        {"the pose ended", true, {}, 1.0f, 0.0f, 0.5f, 1.0f, true, false},
        {"the pose and its full bits", true, {kAimLayerWanted, kAimLayerFull, kMarkerChoiceB}, 0.0f, 1.0f, 0.0f, 1.0f,
         false, false},
        {"played out", true, {kAimLayerWanted, kAimLayerDone}, 0.5f, 0.0f, 0.5f, 1.0f, false, true},
    };
    // The first two cases fade to 0 at rate 0.5, and only the second, where something plays, also
    // asks for the default animation. The full pose puts the weight from 0 to 1 at once, with rate
    // 0. The played-out case lifts its weight from 0.5 to 1 and then fades from there.
    for (const Case& c : cases) {
        layer->SetLayerWeightTarget(1.0f, 0.0f);
        layer->layerWeight = c.weight;
        // Nothing playing means both no current entry and no animation on the track, so the two
        // are switched together.
        layer->currentEntry = c.playing ? 3 : -1;
        layer->GetTrack(0)->animation = c.playing ? &data : nullptr;
        // Starting at 0 shows that the played-out case itself moves the track to its end.
        layer->GetTrack(0)->time = 0.0f;
        t->flags = 0;
        for (int32_t b : c.bits) t->SetFlag(b, true);
        player->UpdateAimLayer();
        EXPECT_FLOAT_EQ(layer->layerWeightTarget, c.target) << c.name;
        EXPECT_FLOAT_EQ(layer->layerWeightRate, c.rate) << c.name;
        EXPECT_FLOAT_EQ(layer->layerWeight, c.weightAfter) << c.name;
        EXPECT_EQ(layer->requestPending, c.pending) << c.name;
        EXPECT_EQ(t->TestFlag(kAimLayerDone), c.doneAfter) << c.name;
    }
    // The played-out case is the last in the table, so the layer still holds its result here: 10
    // keys times 100.
    EXPECT_FLOAT_EQ(layer->GetTrack(0)->time, 1000.0f) << "the played-out layer went to its end";
    EXPECT_FALSE(t->TestFlag(kAimLayerFull));
    // The animation data is a local, so the track must not keep pointing at it when the fixture
    // destroys the component.
    layer->GetTrack(0)->animation = nullptr;
    layer->requestPending = false;
    t->flags = 0;
}

}  // namespace
