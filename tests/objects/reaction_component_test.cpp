/*
 * Runs the REACTION_ functions on small object data images built in memory, and checks the state
 * they end in, the messages they post and the input they refuse. ReactionObject owns the image: a
 * test fills state and transition records, links them, then starts the component and feeds it
 * messages, ticks or direct calls. A state's transitions have to be linked before that state is
 * entered, because entering it decides which events are armed. The component's own queries and
 * messages reach the fixture through static handlers.
 */
#include "objects/family/reaction_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/containers/scratch.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "data/save/profile_record.h"
#include "data/save/reward_system.h"
#include "data/stream/level_record.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"
#include "objects/family/burn_state.h"
#include "objects/family/object_family.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/shared_routines.h"
#include "physics/body.h"

namespace {

// Object data in the arena: a zero definition, then the state list, the
// transition list and the side arrays, as an object's data holds them.
struct ReactionObject {
    // The image has fixed regions: 256 bytes of definition, eight states, eight transitions, then
    // side arrays up to the end. State and Transition do not check their index, so a ninth record
    // would land in the next region.
    static constexpr uint32_t kBytes = 4096;
    static constexpr uint32_t kStates = 256;
    static constexpr uint32_t kTransitions = kStates + 8 * sizeof(ReactionState);
    static constexpr uint32_t kSide = kTransitions + 8 * sizeof(ReactionTransition);

    uint8_t* data = nullptr;
    uint32_t side = kSide;
    ObjectTrackerEntry object;
    Instance instance;
    std::vector<std::pair<int32_t, intptr_t>> posts;   // messages to the instance

    static uintptr_t Query(Instance* i, int32_t q);
    static uintptr_t Message(Instance* i, int32_t id, uintptr_t data);

    ReactionObject() {
        data = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kBytes, qel::kMemTagMisc));
        // Slots and fields that a test leaves alone read as zero, which gives null references,
        // empty lists and no flags.
        std::memset(data, 0, kBytes);
        object.name = "reactor";
        object.objectData = data;
        object.dataSize = kBytes;
        instance.object = &object;
        instance.serial = 7;
        instance.queryHandler = &Query;
        instance.messageHandler = &Message;
        Self() = this;
    }
    // The component goes first, while the instance still has its object data. Then the object is
    // detached, and only after that is the memory freed.
    ~ReactionObject() {
        REACTION_Destroy(&instance);
        instance.object = nullptr;
        qel::GetDefaultAllocator()->Free(data);
        Self() = nullptr;
    }
    // The handlers are plain functions without a context argument, so they find the fixture
    // through this one slot. With two fixtures alive it names the one built last.
    static ReactionObject*& Self() {
        static ReactionObject* self = nullptr;
        return self;
    }

    // An id of -1 asks REACTION_Create to number the state. Flags and the transition list are not
    // touched here, so they stay zero until a test sets them. The returned reference stays valid
    // for the life of the object, as the data never moves.
    ReactionState& State(int32_t i, int16_t id = -1) {
        auto& s = *reinterpret_cast<ReactionState*>(data + kStates + i * sizeof(ReactionState));
        s.kind = kReactionStateKind;
        s.id = id;
        s.anim = kReactionNoAnim;
        s.model = 0;
        s.frameMarker = -1;
        return s;
    }
    // The next reference is not set here: a transition that should lead somewhere needs it
    // assigned, and one without it can still fire, as the reward test relies on.
    ReactionTransition& Transition(int32_t i, uint32_t mask, float threshold, float accumulation = 0.0f) {
        auto& t = *reinterpret_cast<ReactionTransition*>(data + kTransitions + i * sizeof(ReactionTransition));
        t.kind = kReactionTransitionKind;
        t.id = -1;
        t.mask = mask;
        t.threshold = threshold;
        t.accumulation = accumulation;
        t.fireAnim = kReactionNoAnim;
        t.nearMissAnim = kReactionNoAnim;
        return t;
    }
    // Hands out space from a cursor that only moves forward, rounded up to 4 bytes so that the
    // next array stays aligned: five one-byte elements advance it by 8. The caller has to stay
    // inside kBytes.
    template <typename T>
    T* Side(uint32_t count) {
        T* p = reinterpret_cast<T*>(data + side);
        side += (count * sizeof(T) + 3) & ~3u;
        return p;
    }
    // The state lists these transitions, in order.
    void List(ReactionState& s, std::initializer_list<ReactionTransition*> ts) {
        auto* refs = Side<qel::Ref32<ReactionTransition>>(static_cast<uint32_t>(ts.size()));
        uint32_t n = 0;
        for (ReactionTransition* t : ts) refs[n++] = qel::Ref32<ReactionTransition>(t);
        s.transitionCount = n;
        s.transitions = qel::Ref32<qel::Ref32<ReactionTransition>>(refs);
    }
    // Stores the list in the side area and points the transition at it. A damage event then has to
    // carry one of these types to fire the transition.
    void DamageTypes(ReactionTransition& t, std::initializer_list<int32_t> types) {
        auto* list = Side<int32_t>(static_cast<uint32_t>(types.size()));
        uint32_t n = 0;
        for (int32_t type : types) list[n++] = type;
        t.damageTypeCount = n;
        t.damageTypes = qel::Ref32<int32_t>(list);
    }
    // Creation comes first because it numbers the ids and makes the component that the initial
    // state is entered on. Entering that state can already post messages or flag the instance as
    // killed.
    ReactionComponent* Start(ReactionState& initial) {
        ReactionComponent* c = REACTION_Create(&instance);
        REACTION_SetInitialState(&instance, &initial);
        return c;
    }
    std::vector<intptr_t> PostsOf(int32_t id) const {
        std::vector<intptr_t> out;
        for (const auto& p : posts)
            if (p.first == id) out.push_back(p.second);
        return out;
    }
    // The impulse lies along y alone, so its length equals the number passed in. The contact sits
    // on the stack and is valid only during the call.
    void Contact(float impulse, int32_t kind = 0) {
        PhysObjContact contact;
        contact.impulse = qel::Vector3(0.0f, impulse, 0.0f);
        contact.kind = kind;
        ObjStateMessage m{43, reinterpret_cast<uintptr_t>(&contact)};
        REACTION_HandleMessage(instance.reaction, &instance, &m);
    }
    // State 0 with two transitions on event 0x4000 (thresholds t0 and t1) to
    // states 1 and 2, started; returns state 0.
    ReactionState& TwoWay(float t0, float t1) {
        ReactionState& idle = State(0, 0);
        ReactionState& a = State(1, 1);
        ReactionState& b = State(2, 2);
        ReactionTransition& first = Transition(0, kReactionEventMessage48, t0);
        ReactionTransition& second = Transition(1, kReactionEventMessage48, t1);
        first.next = qel::Ref32<ReactionState>(&a);
        second.next = qel::Ref32<ReactionState>(&b);
        List(idle, {&first, &second});
        Start(idle);
        return idle;
    }
    // Gives -1 when there is no current state. That cannot be mistaken for a state left on
    // automatic numbering, since creation replaces those ids.
    int32_t CurrentId() const {
        return instance.reaction->current != nullptr ? instance.reaction->current->id : -1;
    }
};

// The definition at the start of the data is zero, so these two answers are what tells the
// component where its state and transition lists begin.
uintptr_t ReactionObject::Query(Instance*, int32_t q) {
    ReactionObject* self = Self();
    if (q == 232) return reinterpret_cast<uintptr_t>(self->data + kStates);
    if (q == 233) return reinterpret_cast<uintptr_t>(self->data + kTransitions);
    return 0;
}
// Keeps the messages in order of arrival, which the fire message test compares against.
uintptr_t ReactionObject::Message(Instance*, int32_t id, uintptr_t data) {
    Self()->posts.emplace_back(id, static_cast<intptr_t>(data));
    return 0;
}

}  // namespace

TEST(ReactionComponent, CreationNumbersTheAutoIdsWithTheLowestFreeNumbers) {
    ReactionObject o;
    o.State(0, 1);
    o.State(1, -1);
    o.State(2, -1);
    o.State(3, 3);
    // The two lists are numbered apart: state 1 receives 0 although this transition holds 0 as
    // well. With 1 and 3 taken, the next free state number after 0 is 2.
    o.Transition(0, 0x400, 1.0f).id = 0;
    o.Transition(1, 0x400, 1.0f);
    REACTION_Create(&o.instance);
    const auto* states = reinterpret_cast<const ReactionState*>(o.data + ReactionObject::kStates);
    EXPECT_EQ(states[1].id, 0);
    EXPECT_EQ(states[2].id, 2);
    const auto* transitions = reinterpret_cast<const ReactionTransition*>(o.data + ReactionObject::kTransitions);
    EXPECT_EQ(transitions[1].id, 1);
}

// Threshold 5 with accumulation 20: one impulse of 5, or impulses adding up
// to 20, whichever comes first.
TEST(ReactionComponent, AContactFiresOnItsThresholdOrOnItsAccumulation) {
    // A new object for each pass, so impulses summed in the first cannot help the second reach its
    // limit.
    for (const bool accumulate : {false, true}) {
        ReactionObject o;
        ReactionState& idle = o.State(0, 0);
        ReactionState& broken = o.State(1, 1);
        ReactionTransition& t = o.Transition(0, kReactionEventContact, 5.0f, 20.0f);
        t.next = qel::Ref32<ReactionState>(&broken);
        o.List(idle, {&t});
        o.Start(idle);
        if (!accumulate) {
            // The two contacts add up to 9.9, well below 20, so only the single-impulse threshold
            // can fire here, and it does so at equality.
            o.Contact(4.9f);
            EXPECT_EQ(o.CurrentId(), 0);
            o.Contact(5.0f);
            EXPECT_EQ(o.CurrentId(), 1) << "one impulse of 5";
        } else {
            // Each impulse of 4 is below the threshold of 5, so only the running sum can fire the
            // transition.
            for (int32_t i = 0; i < 4; ++i) o.Contact(4.0f);
            EXPECT_EQ(o.CurrentId(), 0) << "16 accumulated";
            o.Contact(4.0f);
            EXPECT_EQ(o.CurrentId(), 1) << "20 accumulated";
        }
    }
}

TEST(ReactionComponent, DamageTransitionsAndContactTransitionsKeepToTheirOwnEvents) {
    ReactionObject o;
    ReactionState& idle = o.State(0, 0);
    ReactionState& hurt = o.State(1, 1);
    ReactionState& pushed = o.State(2, 2);
    ReactionTransition& damage = o.Transition(0, kReactionEventDamage, 1.0f);
    o.DamageTypes(damage, {3});
    damage.next = qel::Ref32<ReactionState>(&hurt);
    o.List(idle, {&damage});
    o.Start(idle);
    // The impulse is far above the threshold of 1, so the event mask is what holds the transition
    // back.
    o.Contact(1000.0f);
    EXPECT_EQ(o.CurrentId(), 0) << "a damage-only state ignores contacts";

    DamageMessageData* wrongType = DamageMessageData_Create(nullptr, nullptr, nullptr, nullptr, nullptr, 4, nullptr,
                                                            nullptr, 50.0f, nullptr, nullptr);
    ObjStateMessage m{285, reinterpret_cast<uintptr_t>(wrongType)};
    REACTION_HandleMessage(o.instance.reaction, &o.instance, &m);
    EXPECT_EQ(o.CurrentId(), 0) << "a type the state does not list";
    // The 50 is added although its type fires nothing, so refusing a transition does not drop the
    // amount.
    EXPECT_EQ(o.instance.reaction->damageSinceTick, 50.0f) << "the amount always counts";
    DamageMessageData* right = DamageMessageData_Create(nullptr, nullptr, nullptr, nullptr, nullptr, 3, nullptr,
                                                        nullptr, 2.0f, nullptr, nullptr);
    m.data = reinterpret_cast<uintptr_t>(right);
    REACTION_HandleMessage(o.instance.reaction, &o.instance, &m);
    // A damage transition parks its next state in pending instead of entering it at once, so
    // checking CurrentId here would not show that it fired.
    EXPECT_EQ(o.instance.reaction->pending, &hurt) << "fired; its state waits for the animation's end";

    ReactionObject p;
    ReactionState& calm = p.State(0, 0);
    ReactionState& moved = p.State(1, 1);
    ReactionTransition& contact = p.Transition(0, kReactionEventContact, 1.0f);
    contact.next = qel::Ref32<ReactionState>(&moved);
    p.List(calm, {&contact});
    p.Start(calm);
    // The amount of 100 passes the threshold of 1 easily, so the refusal comes from the kind of
    // event and not from the amount.
    EXPECT_FALSE(REACTION_FireDamage(p.instance.reaction, &p.instance, 3, 100.0f))
        << "a contact transition never fires from damage";
    EXPECT_EQ(p.CurrentId(), 0);
    (void)pushed;
}

// Two passing transitions with margins 3 and 1 are drawn about 3 to 1.
TEST(ReactionComponent, TheWeightedDrawFollowsTheMargins) {
    ReactionObject o;
    // With an event value of 10, thresholds 7 and 9 leave margins of 3 and 1, so state 1 is
    // expected in 3 of 4 draws.
    ReactionState& idle = o.TwoWay(7.0f, 9.0f);
    ReactionComponent* c = o.instance.reaction;
    int32_t first = 0;
    constexpr int32_t kDraws = 4000;
    for (int32_t i = 0; i < kDraws; ++i) {
        // States 1 and 2 have no transitions, so the component is put back into idle before each
        // draw.
        REACTION_ApplyState(c, &o.instance, &idle);
        ASSERT_TRUE(REACTION_Fire(c, {&o.instance, kReactionEventMessage48, 0, 10.0f}));
        first += o.CurrentId() == 1 ? 1 : 0;
    }
    // One standard deviation over 4000 draws is about 0.007, so a tolerance of 0.03 leaves more
    // than four of them for chance.
    EXPECT_NEAR(static_cast<double>(first) / kDraws, 0.75, 0.03);
}

TEST(ReactionComponent, ZeroMarginsAndTheAnyChoiceTakeTheFirstCandidateWithoutDividing) {
    ReactionObject o;
    // Both thresholds equal the event value, so the margins sum to 0 and a weighted share would
    // divide by zero. The repeats show that the first candidate is taken every time, not by luck.
    ReactionState& idle = o.TwoWay(10.0f, 10.0f);
    ReactionComponent* c = o.instance.reaction;
    for (int32_t i = 0; i < 50; ++i) {
        REACTION_ApplyState(c, &o.instance, &idle);
        ASSERT_TRUE(REACTION_Fire(c, {&o.instance, kReactionEventMessage48, 0, 10.0f}));
        EXPECT_EQ(o.CurrentId(), 1) << "margins 0 and 0";
    }
    // The any-candidate choice is uniform (message 51 with a negative value).
    int32_t firsts = 0;
    for (int32_t i = 0; i < 400; ++i) {
        REACTION_ApplyState(c, &o.instance, &idle);
        // The value -1 is below both thresholds, yet a state must be entered: a negative value
        // drops the threshold test and makes both transitions candidates.
        ReactionEventMessage e{kReactionEventMessage48, 0, 0, -1.0f};
        ObjStateMessage m{51, reinterpret_cast<uintptr_t>(&e)};
        REACTION_HandleMessage(c, &o.instance, &m);
        ASSERT_NE(o.CurrentId(), 0);
        firsts += o.CurrentId() == 1 ? 1 : 0;
    }
    // An even choice gives about 200 of 400 with a standard deviation of 10, so these bounds lie
    // six deviations out.
    EXPECT_GT(firsts, 140);
    EXPECT_LT(firsts, 260);
}

TEST(ReactionComponent, RemovalFlagRemovesAtOnceOrAtTheAnimationsEnd) {
    {
        ReactionObject o;
        ReactionState& gone = o.State(0, 0);
        // The state keeps kReactionNoAnim, so there is no animation end to wait for and Start
        // itself already marks the instance.
        gone.flags = kReactionRemove;
        o.Start(gone);
        EXPECT_TRUE(o.instance.flags & kInstanceFlagKilled) << "no animation: at once";
    }
    ReactionObject o;
    ReactionState& idle = o.State(0, 0);
    ReactionState& gone = o.State(1, 1);
    gone.flags = kReactionRemove;
    gone.anim = 2;
    ReactionTransition& t = o.Transition(0, kReactionEventMessage48, 1.0f);
    t.next = qel::Ref32<ReactionState>(&gone);
    o.List(idle, {&t});
    ReactionComponent* c = o.Start(idle);
    // The message's data is the value compared with the threshold: 5 against 1 fires the
    // transition into the state with the animation.
    ObjStateMessage push{48, 5};
    REACTION_HandleMessage(c, &o.instance, &push);
    EXPECT_EQ(o.CurrentId(), 1);
    EXPECT_FALSE(o.instance.flags & kInstanceFlagKilled) << "its animation plays first";
    // Message 21 reports the end of the animation, which is what completes the removal.
    ObjStateMessage ended{21, 0};
    REACTION_HandleMessage(c, &o.instance, &ended);
    EXPECT_TRUE(o.instance.flags & kInstanceFlagKilled);
}

TEST(ReactionComponent, AnIntroWhoseRewardIsCollectedIsRemovedAtBirth) {
    // Static, so the lambda below can reach it without a capture, and so the storage is still
    // there after the test body ends.
    static std::vector<uint8_t> progress(kProfileRecordSize, 0);
    RewardSystem_SetProgressSource([]() { return progress.data(); });
    IntroOverrides overrides{};
    overrides.kind = kIntroOverrideReward;
    const int32_t reward = 12;
    // The payload carries the reward number in its first four bytes, so it is copied in as raw
    // bytes.
    std::memcpy(static_cast<void*>(&overrides.payload), &reward, sizeof reward);
    for (const bool collected : {false, true}) {
        progress.assign(kProfileRecordSize, 0);
        // Has to happen before Start, since the reward is looked up when the component comes to
        // life.
        if (collected) RewardSystem_CollectReward(reward);
        ReactionObject o;
        o.instance.overrides = &overrides;
        ReactionState& idle = o.State(0, 0);
        o.Start(idle);
        EXPECT_EQ((o.instance.flags & kInstanceFlagKilled) != 0, collected);
    }
    // A transition that grants the reward sets the bit.
    progress.assign(kProfileRecordSize, 0);
    ReactionObject o;
    o.instance.overrides = &overrides;
    ReactionState& idle = o.State(0, 0);
    ReactionTransition& t = o.Transition(0, kReactionEventMessage48, 1.0f);
    // This transition has no next state, so the reward is granted by the firing alone.
    t.grantReward = 1;
    o.List(idle, {&t});
    ReactionComponent* c = o.Start(idle);
    ObjStateMessage push{48, 5};
    REACTION_HandleMessage(c, &o.instance, &push);
    EXPECT_TRUE(RewardSystem_IsRewardCollected(reward));
    RewardSystem_Reset();
}

// Entering a state posts its fire messages in the order 1, 3, 5, 0, -1 and
// then its engagement link.
TEST(ReactionComponent, EnteringAStatePostsItsFireMessagesInOrder) {
    ReactionObject o;
    ReactionState& s = o.State(0, 0);
    // Each flag posts message 313 with its own number. Combined flags carry no order, so the
    // sequence checked below comes from the component.
    s.flags = kReactionFireMinus1 | kReactionFire0 | kReactionFire5 | kReactionFire3 | kReactionFire1;
    o.Start(s);
    EXPECT_EQ(o.PostsOf(313), (std::vector<intptr_t>{1, 3, 5, 0, -1}));
    ASSERT_FALSE(o.posts.empty());
    EXPECT_EQ(o.posts.back().first, 492);
    EXPECT_EQ(o.posts.back().second, 0) << "no engagement link";
}

TEST(ReactionComponent, TimedTransitionsFireOnTheTimeInState) {
    ReactionObject o;
    ReactionState& idle = o.State(0, 0);
    ReactionState& later = o.State(1, 1);
    ReactionTransition& t = o.Transition(0, kReactionEventTime, 30.0f);
    t.next = qel::Ref32<ReactionState>(&later);
    o.List(idle, {&t});
    ReactionComponent* c = o.Start(idle);
    // The frame time is global and shared with other tests, so it is saved here and restored at
    // the end.
    const float saved = gGT.frameTime;
    gGT.frameTime = 1.0f;
    // Each tick adds 1, so the time stands at 29 after the loop, one short of the threshold. The
    // next tick reaches 30 and fires.
    for (int32_t i = 0; i < 29; ++i) REACTION_Tick(c, &o.instance);
    EXPECT_EQ(o.CurrentId(), 0);
    EXPECT_EQ(REACTION_Query(c, &o.instance, 234), 0u);
    REACTION_Tick(c, &o.instance);
    EXPECT_EQ(o.CurrentId(), 1);
    EXPECT_EQ(c->timeInState, 0.0f) << "a new state starts its time";
    // Query 235 names the last transition that fired, by the id it received at creation.
    EXPECT_EQ(static_cast<int32_t>(REACTION_Query(c, &o.instance, 235)), t.id);
    gGT.frameTime = saved;
}

TEST(ReactionComponent, SaveRecordRoundTripAndBadStateIndices) {
    ReactionObject o;
    ReactionState& idle = o.State(0, 0);
    ReactionState& other = o.State(1, 1);
    o.State(2, 2);
    ReactionComponent* c = o.Start(idle);
    REACTION_ApplyState(c, &o.instance, &other);
    c->introLink = 4;
    // Copied by value, so the state changes below cannot alter the record that is restored later.
    const ReactionSaveRecord saved = *reinterpret_cast<const ReactionSaveRecord*>(REACTION_Query(c, &o.instance, 23));
    // The record holds a byte offset into the state list, not an id or an index: state 1 times 40
    // bytes is 40.
    EXPECT_EQ(saved.stateOffset, 40);
    EXPECT_EQ(saved.introLink, 4);

    // Moves away from the saved values first; otherwise the restore would pass even if it did
    // nothing.
    REACTION_ApplyState(c, &o.instance, &idle);
    c->introLink = -1;
    ObjStateMessage m{35, reinterpret_cast<uintptr_t>(&saved)};
    REACTION_HandleMessage(c, &o.instance, &m);
    EXPECT_EQ(o.CurrentId(), 1);
    EXPECT_EQ(c->introLink, 4);

    // Not a multiple of 40, past the list, negative: nothing changes.
    for (const int32_t offset : {20, 41, 120, 4000, -40}) {
        ReactionSaveRecord bad{offset, 9};
        m.data = reinterpret_cast<uintptr_t>(&bad);
        REACTION_HandleMessage(c, &o.instance, &m);
        EXPECT_EQ(o.CurrentId(), 1) << offset;
        EXPECT_EQ(c->introLink, 4) << offset;
    }
}

// References that leave the object's data are refused, never followed.
TEST(ReactionComponent, ListsOutsideTheObjectDataAreSkipped) {
    ReactionObject o;
    ReactionState& idle = o.State(0, 0);
    ReactionTransition& good = o.Transition(0, kReactionEventMessage48, 1.0f);
    // Built by hand because List accepts only pointers to real transitions, while this list needs
    // broken references next to a good one.
    auto* refs = o.Side<qel::Ref32<ReactionTransition>>(3);
    refs[0] = qel::Ref32<ReactionTransition>::FromOffset(0);                               // null: skipped
    refs[1] = qel::Ref32<ReactionTransition>::FromOffset(0xFFFFFFF0u);                     // past everything
    refs[2] = qel::Ref32<ReactionTransition>(&good);
    idle.transitionCount = 3;
    idle.transitions = qel::Ref32<qel::Ref32<ReactionTransition>>(refs);
    // Points at the first byte after the data, the smallest offset that is already outside.
    good.next = qel::Ref32<ReactionState>::FromOffset(qel::Ref32<uint8_t>(o.data).Offset() + ReactionObject::kBytes);
    ReactionComponent* c = o.Start(idle);
    EXPECT_EQ(c->armed, kReactionEventMessage48) << "only the transition inside the data arms";
    ObjStateMessage push{48, 5};
    REACTION_HandleMessage(c, &o.instance, &push);
    EXPECT_EQ(o.CurrentId(), 0) << "a next state outside the data is not entered";

    // A count past the data: the list is not read at all.
    ReactionState& huge = o.State(1, 1);
    // At 4 bytes a reference this count needs 2^32 bytes, which wraps to 0 in 32 bits, so a bounds
    // check on a 32-bit product would let it pass.
    huge.transitionCount = 0x40000000u;
    huge.transitions = qel::Ref32<qel::Ref32<ReactionTransition>>(refs);
    huge.materialCount = 0x7FFFFFFFu;
    huge.materials = qel::Ref32<uint8_t>(o.data);
    REACTION_ApplyState(c, &o.instance, &huge);
    EXPECT_EQ(c->armed, 0u);

    // A state list whose records run to the very end of the data: the walk
    // stops there (id 99 is looked for and not found).
    ReactionObject end;
    // From 256, records of 40 bytes fill the data exactly: 96 of them end at 4096. The loop writes
    // over the transition and side regions too, so this object cannot use either.
    auto* last = reinterpret_cast<ReactionState*>(end.data + ReactionObject::kBytes - sizeof(ReactionState));
    for (auto* s = reinterpret_cast<ReactionState*>(end.data + ReactionObject::kStates); s <= last; ++s) {
        s->kind = kReactionStateKind;
        s->id = 5;
    }
    // Rewrites the first record with id 0, so the state being kept can be told from the others,
    // which have id 5.
    ReactionState& start = end.State(0, 0);
    ReactionComponent* e = end.Start(start);
    // Message 46 selects a state by id. As 99 is not in the list, the search visits the last
    // record and must not read another one after it.
    ObjStateMessage select{46, 99};
    REACTION_HandleMessage(e, &end.instance, &select);
    EXPECT_EQ(end.CurrentId(), 0);
}

TEST(ReactionComponent, ContactListsSkipPairsThatCannotMove) {
    ReactionObject o;
    ReactionState& idle = o.State(0, 0);
    // The high threshold keeps the state from changing, so the accumulator can be read after the
    // message.
    ReactionTransition& t = o.Transition(0, kReactionEventContact, 1000.0f);
    o.List(idle, {&t});
    ReactionComponent* c = o.Start(idle);
    Body still, moving;
    moving.inverseMass = 0.5f;
    PhysObjContactPair pairs[3];
    for (PhysObjContactPair& p : pairs) {
        p.normal = qel::Vector3(0.0f, 0.0f, 1.0f);
        p.relativeVelocity = qel::Vector3(0.0f, 0.0f, -10.0f);
        p.restitution = 0.5f;
    }
    pairs[0].bodyA = pairs[0].bodyB = &still;            // two static bodies
    pairs[1].bodyA = &moving;                            // |1.5 x -10 / 0.5| = 30
    pairs[2].bodyA = &moving;
    // The closing speed is compared as a square, 4 x 4 = 16 against 25. If the pair counted, it
    // would give 1.5 x 4 / 0.5 = 12 and the sum would be 42.
    pairs[2].relativeVelocity = qel::Vector3(0.0f, 0.0f, -4.0f);   // 16 < 25: too soft
    ReactionContactList list{3, pairs};
    ObjStateMessage m{59, reinterpret_cast<uintptr_t>(&list)};
    REACTION_HandleMessage(c, &o.instance, &m);
    EXPECT_FLOAT_EQ(c->accumulators[10], 30.0f);
}

TEST(ReactionComponent, QueriesOfTheCurrentState) {
    ReactionObject o;
    // The id differs from the list index 0, so query 234 is seen to answer with the id.
    ReactionState& idle = o.State(0, 6);
    idle.flags = kReactionAnswer239;
    ReactionTransition& action = o.Transition(0, kReactionEventAction | kReactionEventDamage, 0.0f);
    o.List(idle, {&action});
    ReactionComponent* c = o.Start(idle);
    EXPECT_EQ(REACTION_Query(c, &o.instance, 2), 0x80u);
    EXPECT_EQ(REACTION_Query(c, &o.instance, 231), 1u);
    EXPECT_EQ(REACTION_Query(c, &o.instance, 234), 6u);
    // No transition has fired yet, and -1 stands for that.
    EXPECT_EQ(static_cast<intptr_t>(REACTION_Query(c, &o.instance, 235)), -1);
    EXPECT_EQ(REACTION_Query(c, &o.instance, 239), 1u);
    EXPECT_EQ(REACTION_Query(c, &o.instance, 335), 1u);
    // One transition may wait for several events. Both bits of its mask are armed, and an event
    // outside the mask is not.
    EXPECT_TRUE(REACTION_IsArmedFor(c, &o.instance, kReactionEventAction));
    EXPECT_FALSE(REACTION_IsArmedFor(c, &o.instance, kReactionEventWater));
    // The nearest choice with threshold 0 counts as 0.1 away: it fires.
    EXPECT_TRUE(REACTION_FireNearest(c, &o.instance, kReactionEventAction, 0, 0.0f, 0));
}

// Message 346 carries the player's action record {player, kind, value}: only
// a use begin (kind 8) fires the action choice; null data is refused.
TEST(ReactionComponent, OnlyAUseBeginActionFiresTheActionChoice) {
    ReactionObject o;
    ReactionState& idle = o.State(0, 0);
    ReactionState& used = o.State(1, 1);
    ReactionTransition& action = o.Transition(0, kReactionEventAction, 0.0f);
    action.next = qel::Ref32<ReactionState>(&used);
    o.List(idle, {&action});
    o.Start(idle);
    Instance player{};
    auto post = [&](uintptr_t data) {
        ObjStateMessage m{kMsgPlayerAction, data};
        REACTION_HandleMessage(o.instance.reaction, &o.instance, &m);
    };
    post(0);
    // Puts 8 in the value slot and 7 in the kind slot, so a handler reading the wrong word of the
    // triple would fire here.
    post(reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocTriple(&player, 7, 8)));
    EXPECT_EQ(o.CurrentId(), 0) << "a use notice whose value is 8 is not a use begin";
    // The kind alone decides: with 8 in its slot the action fires even though the value is -1.
    post(reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocTriple(&player, 8, static_cast<uint32_t>(-1))));
    EXPECT_EQ(o.CurrentId(), 1);
}
