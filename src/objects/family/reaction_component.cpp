/*
 * Drives an object through data-defined reaction states: applying a state arms the events its
 * transitions listen for, and an event that meets a transition's threshold fires it and leads to
 * the next state. Messages and the tick feed values in, accumulators sum them per event bit, and a
 * choice routine picks one transition by margin, nearness or chance. Firing disarms the component
 * and parks the next state in pending; REACTION_ApplyState then runs at once, or on message 21, 24
 * or 360 when an animation has to play first. Create the component before setting its initial
 * state. References between records are bounds-checked against the object data before they are
 * followed.
 */
#include "objects/family/reaction_component.h"

#include <cmath>
#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "data/save/reward_system.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/damage.h"
#include "game/combat/radial_damage.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/markup/markup_item.h"
#include "objects/family/burn_state.h"
#include "objects/family/nav_obstacle.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_family.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/shared_routines.h"
#include "physics/body.h"

namespace {

constexpr uint32_t kFlagConsumed = 0x80000000u;   // the flag messages 47 and 49 set and clear
constexpr uint32_t kFlagBit25 = 0x2000000u;
constexpr uint32_t kFlagBit15 = 0x8000u;
constexpr uint32_t kObjectFlagKeepsBit15 = 0x40000000u;
constexpr uint8_t kSphereMaterialNine = 9;
constexpr int32_t kQueryStateList = 232;
constexpr int32_t kQueryTransitionList = 233;
constexpr int32_t kMessageFire = 313;
constexpr int32_t kMessageEngagement = 492;
constexpr uint32_t kScriptEventFired = 34;
constexpr uint32_t kScriptEventEntered = 35;
constexpr uint32_t kScriptEventPending = 69;
constexpr uint32_t kScriptEventAction = 70;
constexpr float kNoAccumulation = -1000000.0f;
// Used twice in REACTION_FireNearest: as the largest distance that still fires, and as the
// distance assigned to a threshold of 0. Because both uses share one value, a zero threshold lands
// exactly on the accepted limit.
constexpr float kNearEnough = 0.1f;
// Compared with the square of the normal speed, so contacts slower than 5 along the normal are
// ignored.
constexpr float kContactNormalFloor = 25.0f;
constexpr int32_t kBlastDamageType = 7;

// A reference of the object data followed only when `count` records fit;
// a non-zero reference that leaves the data is reported and gives null.
template <typename T>
const T* Checked(const Instance* instance, qel::Ref32<T> ref, uint32_t count, const char* what) {
    // An empty list or a zero reference is normal data and gives null without a diagnostic, so
    // callers need to test for null but not report it again.
    if (ref.Offset() == 0 || count == 0) return nullptr;
    const T* p = OBJDATA_Ref(instance, ref, count);
    if (p == nullptr)
        QEL_DPRINTF(g_dcInstance, "Object %s: reaction %s outside the object data\n", PHYSOBJ_ObjectName(instance), what);
    return p;
}

// Calls fn for every transition of the state that lies inside the object's
// data; null references are skipped, and a list that leaves the data is not
// read at all.
template <typename Fn>
void ForEachTransition(const Instance* instance, const ReactionState* state, Fn&& fn) {
    // The list is bounds-checked once as a whole, then each transition it names is checked on its
    // own, so one bad entry is reported and skipped while the others are still visited.
    if (state == nullptr) return;
    const qel::Ref32<ReactionTransition>* list =
        Checked(instance, state->transitions, state->transitionCount, "transition list");
    for (uint32_t i = 0; list != nullptr && i < state->transitionCount; ++i)
        if (const ReactionTransition* t = Checked(instance, list[i], 1, "transition")) fn(*t);
}

bool HasDamageList(const ReactionTransition& t) { return t.damageTypeCount != 0; }

float Draw(float range) {
    // Takes 15 bits of the seed, so the result runs from 0 to range with both ends possible: 32767
    // gives exactly range. A test such as Draw(n) < 1 therefore succeeds with a chance of about 1
    // in n.
    const uint32_t seed = qel::NextRandomSineSeed();
    return static_cast<float>(((seed >> 16) & 0x7FFF) / 32767.0) * range;
}

// The record list a query gives, walked from its first entry while the kind
// word repeats; a walk that runs off the object data ends with a diagnostic.
template <typename T, typename Fn>
void WalkList(Instance* instance, int32_t query, uint16_t kind, Fn&& fn) {
    const auto* entry = reinterpret_cast<const T*>(INSTANCE_Query(instance, query));
    if (entry == nullptr) return;
    for (;; ++entry) {
        // The bounds test has to come before the kind word is read, since a list without a closing
        // record of another kind would otherwise be read past the object data.
        if (!OBJDATA_Contains(instance, entry, sizeof(T))) {
            QEL_DPRINTF(g_dcInstance, "Object %s: reaction list %d runs off the object data\n", PHYSOBJ_ObjectName(instance),
                        query);
            return;
        }
        // The callback returns true to stop the walk early; searches use this once they have their
        // record.
        if (entry->kind != kind || fn(*entry)) return;
    }
}

// The lowest id 0..31 no other record of the list holds, written over a
// negative one (the list is in the object data the instance reads).
template <typename T>
void NumberList(Instance* instance, int32_t query, uint16_t kind) {
    // Two passes are needed: ids already present anywhere in the list must be known before a free
    // one is handed out. Ids 0, -1, 2, -1 become 0, 1, 2, 3.
    uint32_t used = 0;
    WalkList<T>(instance, query, kind, [&](const T& r) {
        if (r.id >= 0 && r.id < 32) used |= 1u << r.id;
        return false;
    });
    WalkList<T>(instance, query, kind, [&](const T& r) {
        if (r.id >= 0) return false;
        int16_t id = 0;
        while (id < 32 && (used & (1u << id))) ++id;
        // All 32 ids are taken, so the record keeps its negative id.
        if (id == 32) return false;
        used |= 1u << id;
        const_cast<T&>(r).id = id;
        return false;
    });
}

ObjState* FamilyState(Instance* instance) { return OBJSTATE_Get(instance); }

void SetAnimEnded(Instance* instance, bool ended) {
    if (ObjState* s = FamilyState(instance)) {
        if (ended)
            s->flags |= kObjStateAnimEnded;
        else
            s->flags &= ~kObjStateAnimEnded;
    }
}

void PlayOnce(Instance* instance, uint8_t anim) {
    // With no animation to play, the ended flag is left as it was; clearing it here would announce
    // an animation that was not started.
    if (anim == kReactionNoAnim) return;
    INSTANCE_PlayObjectAnimOnce(instance, anim);
    SetAnimEnded(instance, false);
}

void SetMarkup(Instance* instance, bool on) {
    if (instance->markup == nullptr) return;
    if (on)
        MarkupList::EnableAll(instance->markup);
    else
        MarkupList::DisableAll(instance->markup);
}

// Reads the material byte at the offset belonging to the primitive's type. 255 stands for no data
// or a type not handled here, so a material list that contains 255 also matches those primitives.
uint8_t PrimitiveMaterial(const InstancePrimitive& p) {
    if (p.data == nullptr) return 255;
    switch (p.type) {
    case kPrimitiveSphere: return p.data[3];
    case kPrimitiveBox: return p.data[51];
    case kPrimitiveCapsule: return p.data[35];
    default: return 255;
    }
}

void DisableMaterialNineSpheres(Instance* instance) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return;
    for (int32_t i = 0; i < record->primitiveCount; ++i) {
        InstancePrimitive& p = record->primitives[i];
        if (p.type == kPrimitiveSphere && PrimitiveMaterial(p) == kSphereMaterialNine) p.disabled = true;
    }
}

void SwitchMaterials(Instance* instance, bool oldListed, const ReactionState* state) {
    InstanceModelState* record = INSTANCE_GetModelRecord(instance);
    if (record == nullptr) return;
    // Undoes the previous state's material list before the new one is applied. Every primitive is
    // enabled, whichever code disabled it, so later disabling steps must run after this function.
    if (oldListed)
        for (int32_t i = 0; i < record->primitiveCount; ++i) record->primitives[i].disabled = false;
    const uint8_t* materials = Checked(instance, state->materials, state->materialCount, "material list");
    if (materials == nullptr) return;
    for (int32_t i = 0; i < record->primitiveCount; ++i) {
        InstancePrimitive& p = record->primitives[i];
        const uint8_t m = PrimitiveMaterial(p);
        // A primitive is disabled as soon as one listed material equals its own; duplicates in the
        // list are harmless.
        for (uint32_t k = 0; k < state->materialCount; ++k)
            if (materials[k] == m) p.disabled = true;
    }
    QEL_DPRINTF(g_dcInstance, "Object %s: reaction state %d switched %u materials\n", PHYSOBJ_ObjectName(instance), state->id,
                state->materialCount);
}

void PostFire(Instance* instance, int32_t value) {
    // Widening through the signed type keeps the sign, so -1 arrives as a full-width -1 and not as
    // 0xFFFFFFFF on a 64-bit target.
    INSTANCE_PostMessage(instance, kMessageFire, static_cast<uintptr_t>(static_cast<intptr_t>(value)));
}

void RaiseEvent(Instance* instance, uint32_t event, int32_t argc, const uint32_t* args) {
    if (instance->scriptObject != nullptr) INSTANCE_RaiseScriptEvent(instance, event, argc, args);
}

// The reward bit the intro's overrides name (kind 1027), or -1.
int32_t IntroReward(const Instance* instance) {
    const auto* overrides = static_cast<const IntroOverrides*>(instance->overrides);
    if (overrides == nullptr || overrides->kind != kIntroOverrideReward) return -1;
    int32_t reward = -1;
    // Copies the payload's bytes into an integer, which avoids relying on the declared type of the
    // payload field.
    std::memcpy(&reward, &overrides->payload, sizeof reward);
    return reward;
}

void ApplyBlast(Instance* instance, const ReactionTransition& t) {
    const ReactionBlast* blast = Checked(instance, t.blast, 1, "blast");
    if (blast == nullptr) return;
    ApplyRadialDamageAndImpulse(instance, blast->maxDamage, blast->outerRadius, 0, blast->impulse, nullptr, nullptr,
                                kBlastDamageType, blast->minDamage, 0.0f, nullptr);
}

// What every way of firing shares after the choice: the blast, the reward,
// flag 0x2000000 and script event 34.
void FiredTail(Instance* instance, const ReactionTransition& t) {
    // Runs before the next state is applied in the callers that apply one themselves. The state's
    // own choice for flag 0x2000000 therefore overrides the transition's, and script event 34 is
    // raised ahead of event 35.
    ApplyBlast(instance, t);
    if (t.grantReward != 0) {
        // A negative result means the intro names no reward, so a transition may ask for a reward
        // on an object without one.
        const int32_t reward = IntroReward(instance);
        if (reward >= 0) RewardSystem_CollectReward(reward);
    }
    if (t.mask & kReactionEventSetFlag25)
        instance->flags |= kFlagBit25;
    else
        instance->flags &= ~kFlagBit25;
    const uint32_t id = static_cast<uint32_t>(static_cast<int32_t>(t.id));
    RaiseEvent(instance, kScriptEventFired, 1, &id);
}

const ReactionState* NextOf(const Instance* instance, const ReactionTransition& t) {
    return Checked(instance, t.next, 1, "next state");
}

// Firing a chosen transition (thresholded, nearest and any-candidate choices).
void FireChosen(ReactionComponent* c, Instance* instance, const ReactionTransition& t, uint32_t mask,
                uint32_t optionBits) {
    // Keeps just the events that both the caller raised and the transition listens for: a mask of
    // 0x6 against a transition mask of 0xA records 0x2.
    c->fired = t.mask & mask;
    // Disarming stops REACTION_Fire and REACTION_FireNearest from choosing again until a state is
    // applied, so events arriving during the fire animation cannot start a second reaction through
    // them.
    c->armed = 0;
    c->armedDamageTypes = 0;
    c->pending = NextOf(instance, t);
    // REACTION_ApplyState clears lastFired but leaves lastFiredCopy, which is what lets query 235
    // still name the transition after the state has changed.
    c->lastFired = c->lastFiredCopy = &t;
    // Option bit 0 suppresses the fire animation, which also makes the state change immediate.
    const bool animated = t.fireAnim != kReactionNoAnim && !(optionBits & 1u);
    if (animated) PlayOnce(instance, t.fireAnim);
    FiredTail(instance, t);
    // With an animation playing, the pending state waits for message 21, 24 or 360. Without one it
    // is applied here. A transition with no next state applies nothing and leaves the component
    // disarmed.
    if (!animated && c->pending != nullptr) REACTION_ApplyState(c, instance, c->pending);
}

// How far the value (or the accumulated value) passes the transition's
// threshold; without an accumulation threshold the second term never wins.
float Margin(const ReactionComponent* c, const ReactionTransition& t, float value) {
    // Either route can pass alone. With threshold 20 and accumulation 100, a value of 5 with an
    // accumulated 120 gives max(-15, 20) = 20 and passes; a value of 15 with an accumulated 90
    // gives max(-5, -10) = -5 and fails.
    const float accumulated = t.accumulation > 0.0f ? c->lastAccumulated - t.accumulation : kNoAccumulation;
    return std::fmax(value - t.threshold, accumulated);
}

// While a next state is pending, choices are made among its transitions and not among those of the
// state being left.
const ReactionState* ChoiceState(const ReactionComponent* c) { return c->pending != nullptr ? c->pending : c->current; }

// The weighted draw over candidates with margin >= 0; the failing candidate
// with the largest margin when none passes (passed = false).
template <typename Accept>
const ReactionTransition* WeightedChoice(const ReactionComponent* c, const Instance* instance, float value,
                                         Accept&& accept, bool& passed) {
    // Chooses in one pass without storing the candidates. The caller must read passed before using
    // the result, because a non-null result may be a near miss; it is null when no transition was
    // accepted.
    const ReactionTransition* chosen = nullptr;
    const ReactionTransition* nearest = nullptr;
    float best = -INFINITY, sum = 0.0f;
    passed = false;
    ForEachTransition(instance, ChoiceState(c), [&](const ReactionTransition& t) {
        if (!accept(t)) return;
        const float margin = Margin(c, t, value);
        if (margin >= 0.0f) {
            // The running sum includes this margin, so a later candidate replaces the choice with
            // chance margin / sum. Margins 1 and then 3 give the second a chance of 3/4, leaving
            // the first 1/4, in proportion to their margins.
            sum += margin;
            // A sum of 0 (every margin 0 so far) keeps the first candidate.
            if (chosen == nullptr || (sum > 0.0f && Draw(sum) <= margin)) chosen = &t;
            passed = true;
        } else if (margin > best) {
            best = margin;
            nearest = &t;
        }
    });
    return passed ? chosen : nearest;
}

void PlayNearMiss(Instance* instance, const ReactionTransition* t) {
    if (t != nullptr) PlayOnce(instance, t->nearMissAnim);
}

ReactionComponent* ComponentOf(Instance* instance) { return instance != nullptr ? instance->reaction : nullptr; }

}  // namespace

uint8_t PHYSOBJ_PrimitiveMaterial(const InstancePrimitive& primitive) { return PrimitiveMaterial(primitive); }

ReactionComponent* REACTION_Create(Instance* instance) {
    if (instance == nullptr) return nullptr;
    // A repeated call returns the existing component with its state untouched.
    if (instance->reaction != nullptr) return instance->reaction;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(ReactionComponent), qel::kMemTagMisc);
    if (block == nullptr) return nullptr;
    auto* c = ::new (block) ReactionComponent{};
    instance->reaction = c;
    const int32_t reward = IntroReward(instance);
    // The object's reward has already been collected, so the instance is removed. The component
    // stays attached and is still returned, but its records are not numbered.
    if (reward >= 0 && RewardSystem_IsRewardCollected(reward)) {
        INSTANCE_RemoveIfAlive(instance);
        return c;
    }
    // Gives unnumbered records an id so that messages 46 and 50 can find them and script events 34
    // and 35 can report them.
    NumberList<ReactionState>(instance, kQueryStateList, kReactionStateKind);
    NumberList<ReactionTransition>(instance, kQueryTransitionList, kReactionTransitionKind);
    return c;
}

void REACTION_Destroy(Instance* instance) {
    if (instance == nullptr || instance->reaction == nullptr) return;
    // The component was built by placement new in an allocator block, so the destructor is run by
    // hand before the block goes back to the same allocator.
    instance->reaction->~ReactionComponent();
    qel::GetDefaultAllocator()->Free(instance->reaction);
    instance->reaction = nullptr;
}

void REACTION_SetInitialState(Instance* instance, const ReactionState* state) {
    ReactionComponent* c = ComponentOf(instance);
    if (c == nullptr) return;
    // Remembered even when null. A null state changes nothing else: the current state and the
    // armed events stay as they are.
    c->initial = state;
    if (state == nullptr) return;
    const qel::Ref32<ReactionTransition>* list =
        Checked(instance, state->transitions, state->transitionCount, "transition list");
    // Null entries are reported once here, because the later walks over the list skip them
    // silently.
    for (uint32_t i = 0; list != nullptr && i < state->transitionCount; ++i)
        if (list[i].Offset() == 0)
            QEL_DPRINTF(g_dcInstance, "Object %s: reaction state %d has a null transition %u\n", PHYSOBJ_ObjectName(instance),
                        state->id, i);
    REACTION_ApplyState(c, instance, state);
}

void REACTION_ApplyState(ReactionComponent* c, Instance* instance, const ReactionState* state) {
    if (c == nullptr || instance == nullptr) return;
    // Null means "re-enter whatever applies": the pending state first, then the current one, then
    // the initial one. This has to be settled before pending is cleared below.
    if (state == nullptr) state = c->pending != nullptr ? c->pending : c->current != nullptr ? c->current : c->initial;
    if (state == nullptr) return;
    // Must be read before current is overwritten, since it records whether the state being left
    // had switched primitives off.
    const bool oldListed = c->current != nullptr && c->current->materialCount != 0;
    // Everything counted or armed for the old state is dropped, so accumulated values and elapsed
    // time do not carry over. damageSinceTick is not reset, so damage received earlier in the
    // frame is still delivered to the new state by the next tick.
    c->lastAccumulated = 0.0f;
    c->pending = nullptr;
    c->fired = 0;
    for (float& a : c->accumulators) a = 0.0f;
    c->timeInState = 0.0f;
    c->lastFired = nullptr;
    c->armed = 0;
    c->armedDamageTypes = 0;
    c->current = state;
    ForEachTransition(instance, state, [&](const ReactionTransition& t) {
        // The union of all transition masks lets REACTION_Fire reject an event that no transition
        // wants without walking the list.
        c->armed |= t.mask;
        const int32_t* types = Checked(instance, t.damageTypes, t.damageTypeCount, "damage list");
        // Types are folded to 32 bits, so types 1 and 33 share bit 1. The result is a quick
        // filter; REACTION_FireDamage compares the full type afterwards.
        for (uint32_t k = 0; types != nullptr && k < t.damageTypeCount; ++k) c->armedDamageTypes |= 1u << (types[k] & 31);
    });
    const uint16_t f = state->flags;
    // With an animation, removal is left to message 21 or 24 instead, so that the animation can be
    // seen first.
    if ((f & kReactionRemove) && state->anim == kReactionNoAnim) INSTANCE_RemoveIfAlive(instance);
    if (f & kReactionConsumed) {
        instance->flags |= kFlagConsumed;
        // A consumed object that stays in the world goes back to the initial state's model and
        // animation; the model of the state being applied is not used on this path.
        if (!(f & kReactionRemove) && c->initial != nullptr) {
            INSTANCE_SetModel(instance, c->initial->model);
            PlayOnce(instance, c->initial->anim);
        }
        // Every bit is set in the hidden parts and in the first part mask.
        instance->hiddenParts = 0xFFFFFFFFu;
        instance->partMasks[0] = 0xFFFFFFFFu;
        DisableMaterialNineSpheres(instance);
    } else {
        INSTANCE_SetModel(instance, state->model);
        if (f & kReactionPlayOnce) {
            PlayOnce(instance, state->anim);
        } else if (state->anim == kReactionNoAnim) {
            // Nothing will play, so the animation is marked as ended at once; otherwise the object
            // would seem to be still animating.
            SetAnimEnded(instance, true);
        } else {
            INSTANCE_PlayObjectAnim(instance, state->anim);
            SetAnimEnded(instance, false);
        }
    }
    if (f & kReactionRemoveMarkup) MARKUP_FreeList(instance);
    // Markup is set one way or the other on each entry: a state without the flag switches it off,
    // even if the state before had it on.
    SetMarkup(instance, (f & kReactionMarkupOn) != 0);
    if (f & kReactionSetFlag25)
        instance->flags |= kFlagBit25;
    else
        instance->flags &= ~kFlagBit25;
    // Three outcomes: the state clears the bit, or the object definition asks for it and it is
    // set, or neither applies and the bit keeps its earlier value.
    if (f & kReactionClearFlag15) {
        instance->flags &= ~kFlagBit15;
    } else {
        const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
        if (block != nullptr && (block->flags & kObjectFlagKeepsBit15)) instance->flags |= kFlagBit15;
    }
    SwitchMaterials(instance, oldListed, state);
    // Comes after SwitchMaterials, which may re-enable every primitive and would undo this.
    if (f & kReactionDisableSpheres) DisableMaterialNineSpheres(instance);
    if (f & kReactionFire1) PostFire(instance, 1);
    if (f & kReactionFire3) PostFire(instance, 3);
    if (f & kReactionFire5) PostFire(instance, 5);
    if (f & kReactionFire0) PostFire(instance, 0);
    if (f & kReactionFireMinus1) PostFire(instance, -1);
    if ((f & (kReactionHoldOff | kReactionHoldOn)) && instance->anim != nullptr && instance->anim->processorCount > 0)
        if (AnimSection* s = instance->anim->processors[0].GetSection(0)) {
            // If a state carries both hold flags, hold-off wins.
            if (f & kReactionHoldOff)
                s->holdBits &= ~1u;
            else
                s->holdBits |= 1u;
        }
    constexpr uint32_t kEngagementRecordBytes = 12;
    const uint8_t* engagement = Checked(instance, qel::Ref32<uint8_t>::FromOffset(state->engagement.Offset()),
                                        kEngagementRecordBytes, "engagement link");
    // Posted for every state, with null when the state has no engagement record or its reference
    // leaves the data.
    INSTANCE_PostMessage(instance, kMessageEngagement, reinterpret_cast<uintptr_t>(engagement));
    // Widened through a signed type, so a negative id reaches the script as its 32-bit signed
    // value: -1 becomes 0xFFFFFFFF.
    const uint32_t id = static_cast<uint32_t>(static_cast<int32_t>(state->id));
    RaiseEvent(instance, kScriptEventEntered, 1, &id);
}

bool REACTION_Fire(ReactionComponent* c, const ReactionFireArgs& a) {
    // One armed bit in common is enough to go on. A disarmed component returns false here without
    // playing a near-miss animation.
    if (c == nullptr || a.instance == nullptr || !(c->armed & a.mask)) return false;
    bool passed = false;
    // Transitions with a damage list are left out, as those are chosen by damage type in
    // REACTION_FireDamage.
    const ReactionTransition* t = WeightedChoice(
        c, a.instance, a.value, [&](const ReactionTransition& x) { return (x.mask & a.mask) && !HasDamageList(x); },
        passed);
    // Nothing passed its threshold. The candidate that came closest may still play its near-miss
    // animation; the component stays armed and can fire on a later event.
    if (!passed) {
        PlayNearMiss(a.instance, t);
        return false;
    }
    FireChosen(c, a.instance, *t, a.mask, a.optionBits);
    return true;
}

bool REACTION_FireNearest(ReactionComponent* c, Instance* instance, uint32_t mask, uint32_t optionBits, float value,
                          int32_t animArg) {
    (void)animArg;
    // Unlike REACTION_Fire, this looks for the threshold closest to the value on either side and
    // ignores margins and accumulation.
    if (c == nullptr || instance == nullptr || !(c->armed & mask)) return false;
    const ReactionTransition* best = nullptr;
    float bestDistance = INFINITY;
    int32_t examined = 0;
    ForEachTransition(instance, ChoiceState(c), [&](const ReactionTransition& t) {
        if (!(t.mask & mask) || HasDamageList(t)) return;
        ++examined;
        // A threshold of 0 counts as just near enough, whatever the value is. With value 7,
        // thresholds 0, 7.05 and 9 give distances 0.1, about 0.05 and 2, so the second wins;
        // without it, the zero threshold would.
        const float d = t.threshold == 0.0f ? kNearEnough : std::fabs(value - t.threshold);
        // n counts the best itself, so that tied candidates are equally likely.
        if (d < bestDistance) {
            bestDistance = d;
            best = &t;
            examined = 1;
        } else if (d == bestDistance && Draw(static_cast<float>(examined)) < 1.0f) {
            best = &t;
        }
    });
    if (best == nullptr) return false;
    // The test is strict, so a distance of exactly 0.1, which zero thresholds are given, still
    // fires.
    if (bestDistance > kNearEnough) {
        PlayNearMiss(instance, best);
        return false;
    }
    // Follows the same order as FireChosen: disarm, store the pending state, animate, run the
    // shared tail, then apply the state if nothing is animating.
    c->fired = best->mask & mask;
    c->armed = 0;
    c->armedDamageTypes = 0;
    c->pending = NextOf(instance, *best);
    c->lastFired = c->lastFiredCopy = best;
    const bool animated = best->fireAnim != kReactionNoAnim && !(optionBits & 1u);
    if (animated) PlayOnce(instance, best->fireAnim);
    FiredTail(instance, *best);
    if (!animated && c->pending != nullptr) REACTION_ApplyState(c, instance, c->pending);
    return true;
}

bool REACTION_FireAny(ReactionComponent* c, const ReactionFireArgs& a) {
    // Looks at neither the armed events nor the thresholds: a matching mask alone makes a
    // transition a candidate, including those with a damage list.
    if (c == nullptr || a.instance == nullptr) return false;
    const ReactionTransition* chosen = nullptr;
    int32_t j = 0;
    ForEachTransition(a.instance, ChoiceState(c), [&](const ReactionTransition& t) {
        if (!(t.mask & a.mask)) return;
        // The j-th candidate (from 1) replaces the choice with chance 1/j: the
        // first is always taken, and every candidate is equally likely.
        ++j;
        if (chosen == nullptr || Draw(static_cast<float>(j)) < 1.0f) chosen = &t;
    });
    if (chosen == nullptr) return false;
    FireChosen(c, a.instance, *chosen, a.mask, a.optionBits);
    return true;
}

bool REACTION_FireDamage(ReactionComponent* c, Instance* instance, int32_t damageType, float amount) {
    // Does not test the armed types itself; the handler of message 285 does so before calling.
    if (c == nullptr || instance == nullptr) return false;
    bool passed = false;
    const ReactionTransition* t = WeightedChoice(
        c, instance, amount,
        [&](const ReactionTransition& x) {
            // A transition qualifies when it listens for damage and lists exactly this type. One
            // without a list is not accepted here and is served by the summed damage in
            // REACTION_Tick.
            if (!(x.mask & kReactionEventDamage)) return false;
            const int32_t* types = Checked(instance, x.damageTypes, x.damageTypeCount, "damage list");
            for (uint32_t k = 0; types != nullptr && k < x.damageTypeCount; ++k)
                if (types[k] == damageType) return true;
            return false;
        },
        passed);
    if (!passed) {
        PlayNearMiss(instance, t);
        return false;
    }
    c->fired = kReactionEventDamage;
    c->armed = 0;
    c->armedDamageTypes = 0;
    // The next state is not applied in this function, even when the transition has no animation.
    // It stays pending until a message such as 21, 24 or 360 applies it.
    c->pending = NextOf(instance, *t);
    c->lastFired = c->lastFiredCopy = t;
    INSTANCE_PlayObjectAnim(instance, t->fireAnim);
    if (t->fireAnim != kReactionNoAnim) SetAnimEnded(instance, false);
    FiredTail(instance, *t);
    return true;
}

bool REACTION_FireTransition(ReactionComponent* c, Instance* instance, const ReactionTransition* t) {
    // Fires the given transition directly, without a threshold, a random choice or a check that it
    // belongs to the current state.
    if (c == nullptr || instance == nullptr || t == nullptr) return false;
    c->fired = t->mask;
    c->armed = 0;
    // A transition without a next state leaves an already pending state in place, where the other
    // ways of firing would replace it with null.
    if (const ReactionState* next = NextOf(instance, *t)) c->pending = next;
    c->lastFired = c->lastFiredCopy = t;
    INSTANCE_PlayObjectAnim(instance, t->fireAnim);
    if (t->fireAnim != kReactionNoAnim) SetAnimEnded(instance, false);
    FiredTail(instance, *t);
    return true;
}

float REACTION_Accumulate(ReactionComponent* c, uint32_t mask, float value) {
    // The zero test also protects the search below, which would find no set bit to stop at.
    if (c == nullptr || mask == 0) return 0.0f;
    int32_t bit = 0;
    while (!(mask & (1u << bit))) ++bit;
    // Just the lowest set bit of the mask is credited: a mask of 0xC adds to accumulator 2 and
    // leaves 3 alone.
    c->accumulators[bit] += value;
    c->lastAccumulated = c->accumulators[bit];
    return c->lastAccumulated;
}

namespace {

bool AccumulateAndFire(ReactionComponent* c, Instance* instance, uint32_t mask, float value) {
    // Has to precede the fire, because Margin reads lastAccumulated and would otherwise compare
    // the total left by some earlier event.
    REACTION_Accumulate(c, mask, value);
    return REACTION_Fire(c, {instance, mask, 0, value});
}

}  // namespace

void REACTION_Tick(ReactionComponent* c, Instance* instance) {
    if (c == nullptr || instance == nullptr) return;
    // Damage received since the last tick is judged as one sum. Three hits of 4 give a value of 12
    // and pass a threshold of 10 that no single hit would reach.
    if (c->damageSinceTick != 0.0f) {
        const float sum = c->damageSinceTick;
        AccumulateAndFire(c, instance, kReactionEventDamage, sum);
        if (Body* body = PHYSOBJ_FindBody(instance)) body->Wake();
        // Cleared whether or not something fired. The damage accumulator keeps the total, so
        // accumulation thresholds can still be reached over several ticks.
        c->damageSinceTick = 0.0f;
    }
    // Time is handled after damage. If the damage fired and its animation is playing, the
    // component is disarmed and the time event below does nothing; if a new state was entered, its
    // time starts with this frame.
    c->timeInState += gGT.frameTime;
    REACTION_Accumulate(c, kReactionEventTime, gGT.frameTime);
    REACTION_Fire(c, {instance, kReactionEventTime, 0, c->timeInState});
}

const ReactionState* REACTION_StateAtOffset(Instance* instance, int32_t offset) {
    const auto* first = reinterpret_cast<const uint8_t*>(INSTANCE_Query(instance, kQueryStateList));
    // The offset counts bytes from the start of the list, not records, and must fall on a record
    // boundary. With 64-byte records, for instance, 128 would mean the third state and 100 would
    // be refused.
    if (first == nullptr || offset < 0 || offset % static_cast<int32_t>(sizeof(ReactionState)) != 0) {
        QEL_DPRINTF(g_dcInstance, "Object %s: reaction state index %d is not a state of the list\n",
                    PHYSOBJ_ObjectName(instance), offset);
        return nullptr;
    }
    const ReactionState* found = nullptr;
    int32_t at = 0;
    // Walking the list, rather than adding the offset to its start, guarantees that the result is
    // a record of the right kind inside the object data.
    WalkList<ReactionState>(instance, kQueryStateList, kReactionStateKind, [&](const ReactionState& s) {
        if (at == offset) found = &s;
        at += static_cast<int32_t>(sizeof(ReactionState));
        return found != nullptr;
    });
    if (found == nullptr)
        QEL_DPRINTF(g_dcInstance, "Object %s: reaction state index %d is past the list\n", PHYSOBJ_ObjectName(instance), offset);
    return found;
}

namespace {

template <typename T>
const T* FindById(Instance* instance, int32_t query, uint16_t kind, int32_t id) {
    const T* found = nullptr;
    WalkList<T>(instance, query, kind, [&](const T& r) {
        // With duplicate ids, the first record in the list is taken.
        if (r.id == id) found = &r;
        return found != nullptr;
    });
    if (found == nullptr)
        QEL_DPRINTF(g_dcInstance, "Object %s: no reaction record with id %d in list %d\n", PHYSOBJ_ObjectName(instance), id,
                    query);
    return found;
}

// The instance's intro data becomes intro `index` of its unit (nothing for
// an index the unit's level does not hold).
void PointAtUnitIntro(Instance* instance, int32_t index) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    const LevelRecord* level = unit != nullptr ? unit->level : nullptr;
    // The sign is tested first, so that the cast to unsigned cannot turn a negative index into a
    // large one.
    if (level == nullptr || index < 0 || static_cast<uint32_t>(index) >= level->intros.count) {
        QEL_DPRINTF(g_dcInstance, "Object %s: intro link %d is not an intro of its unit\n", PHYSOBJ_ObjectName(instance), index);
        return;
    }
    instance->intro = level->intros.first.Get() + index;
}

float Length(const qel::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Message 59: every contact pushing hard enough along its normal; two bodies
// that cannot move (inverse masses summing to 0) give nothing.
void ContactList(ReactionComponent* c, Instance* instance, const ReactionContactList* list) {
    // Armed is tested once here and again by REACTION_Fire for each pair. If one contact fires,
    // the remaining pairs meet either a disarmed component or the state just entered.
    if (list == nullptr || list->pairs == nullptr || !(c->armed & kReactionEventContact)) return;
    for (int32_t i = 0; i < list->count; ++i) {
        const PhysObjContactPair& p = list->pairs[i];
        const float normal = qel::Vector3Dot(p.relativeVelocity, p.normal);
        // Squaring makes the test independent of the normal's direction: a speed of -6 gives 36
        // and counts, 4 gives 16 and does not.
        if (normal * normal < kContactNormalFloor) continue;
        // A missing body contributes 0, the same as one that cannot be moved.
        const float inverse = (p.bodyA != nullptr ? p.bodyA->GetInverseMass() : 0.0f) +
                              (p.bodyB != nullptr ? p.bodyB->GetInverseMass() : 0.0f);
        if (!(inverse > 0.0f)) continue;
        // The size of the impulse that would resolve the contact. A normal speed of -6,
        // restitution 0.5 and inverse masses 0.1 and 0 give |1.5 * -6 / 0.1| = 90.
        const float value = std::fabs((p.restitution + 1.0f) * normal / inverse);
        if (!std::isfinite(value)) continue;
        AccumulateAndFire(c, instance, kReactionEventContact, value);
    }
}

}  // namespace

ObjStateMessage* REACTION_HandleMessage(ReactionComponent* c, Instance* instance, ObjStateMessage* message) {
    if (c == nullptr || instance == nullptr || message == nullptr) return message;
    const uintptr_t data = message->data;
    switch (message->id) {
    case 21:
    case 24:
        // Carries out the removal that REACTION_ApplyState put off for a state with an animation.
        // The flag is read from the state being left, so this must precede applying the pending
        // one.
        if (c->current != nullptr && (c->current->flags & kReactionRemove)) INSTANCE_RemoveIfAlive(instance);
        if (c->pending != nullptr) REACTION_ApplyState(c, instance, c->pending);
        return message;
    case 35: {
        const auto* saved = reinterpret_cast<const ReactionSaveRecord*>(data);
        if (saved == nullptr) return message;
        // Restores what query 23 saved. An offset that does not lead to a state leaves both the
        // current state and the intro link untouched.
        if (const ReactionState* s = REACTION_StateAtOffset(instance, saved->stateOffset)) {
            REACTION_ApplyState(c, instance, s);
            c->introLink = saved->introLink;
            // -1 means that no intro link was recorded, and the instance keeps its present intro.
            if (c->introLink != -1) PointAtUnitIntro(instance, c->introLink);
        }
        return message;
    }
    case 41:
    case 42: SetMarkup(instance, message->id == 41); return message;
    case 43: {
        const auto* contact = reinterpret_cast<const PhysObjContact*>(data);
        if (contact == nullptr) return message;
        const float value = Length(contact->impulse);
        REACTION_Accumulate(c, kReactionEventContact, value);
        // A blast also matches transitions that listen for blast contacts alone. The impulse has
        // been added to the ordinary contact accumulator in either case.
        const uint32_t mask =
            contact->kind == kPhysObjContactBlast ? kReactionEventContact | kReactionEventBlastContact : kReactionEventContact;
        REACTION_Fire(c, {instance, mask, 0, value});
        return message;
    }
    case 46:
        if (const ReactionState* s = FindById<ReactionState>(instance, kQueryStateList, kReactionStateKind,
                                                            static_cast<int32_t>(static_cast<intptr_t>(data))))
            REACTION_ApplyState(c, instance, s);
        return message;
    case 48:
        // The low 16 bits are taken as a signed number, so 0xFFFF gives a value of -1.
        AccumulateAndFire(c, instance, kReactionEventMessage48, static_cast<float>(static_cast<int16_t>(data & 0xFFFF)));
        return message;
    case 50:
        if (const ReactionTransition* t = FindById<ReactionTransition>(
                instance, kQueryTransitionList, kReactionTransitionKind, static_cast<int32_t>(static_cast<intptr_t>(data))))
            REACTION_FireTransition(c, instance, t);
        return message;
    case 51: {
        const auto* e = reinterpret_cast<const ReactionEventMessage*>(data);
        if (e == nullptr) return message;
        const uint32_t mask = e->mask | e->extraMask;
        // A negative value asks for any matching transition without regard to thresholds, and
        // passes the message's word on as option bits. Other values go through the normal
        // threshold choice, with no options.
        if (e->value < 0.0f)
            REACTION_FireAny(c, {instance, mask, e->word, e->value});
        else
            REACTION_Fire(c, {instance, mask, 0, e->value});
        return message;
    }
    case 59: ContactList(c, instance, reinterpret_cast<const ReactionContactList*>(data)); return message;
    case 148: {
        const auto* hit = reinterpret_cast<const PhysObjContact*>(data);
        if (hit != nullptr) AccumulateAndFire(c, instance, kReactionEventContact, Length(hit->impulse));
        return message;
    }
    case 285: {
        const auto* damage = reinterpret_cast<const DamageMessageData*>(data);
        if (damage == nullptr) return message;
        // Typed damage is judged immediately and hit by hit, and a shared low-bit match merely
        // lets it through to the exact comparison.
        if (c->armedDamageTypes & (1u << (damage->value & 31))) REACTION_FireDamage(c, instance, damage->value, damage->amount);
        // Added even when a typed transition has just fired, so the next tick still offers the sum
        // to transitions without a damage list.
        c->damageSinceTick += damage->amount;
        return message;
    }
    case kMsgPlayerAction: {
        const auto* action = reinterpret_cast<const PlayerActionMessage*>(data);
        if (action == nullptr) return message;
        // Fires with value 0, so thresholds of 0 or within 0.1 of it respond, and a larger one can
        // at best play its near-miss animation.
        if (action->a == 8) REACTION_FireNearest(c, instance, kReactionEventAction, 0, 0.0f, 0);
        // Event 70 takes (value, kind), as the senders raise it themselves.
        const uint32_t args[2] = {action->b, action->a};
        RaiseEvent(instance, kScriptEventAction, 2, args);
        return message;
    }
    case 351: {
        // An object that is already burning takes no further heat from others.
        if (instance->burnRecord != nullptr && instance->burnRecord->state >= kBurnBurning &&
            instance->burnRecord->state <= kBurnBurningDown)
            return message;
        const auto* heat = reinterpret_cast<const BurnHeatMessage*>(data);
        if (heat == nullptr || heat->sender == nullptr || heat->sender->burnRecord == nullptr) return message;
        const qel::Vector3 d = instance->position - heat->position;
        // The edge of the radius is included. The value is the sender's heat, not reduced by
        // distance.
        if (Length(d) <= heat->radius) AccumulateAndFire(c, instance, kReactionEventFire, heat->sender->burnRecord->heat);
        return message;
    }
    case 360:
        // The state is applied first, so event 69 is raised with the new state already in force;
        // it is raised even when nothing was pending.
        if (c->pending != nullptr) REACTION_ApplyState(c, instance, c->pending);
        RaiseEvent(instance, kScriptEventPending, 0, nullptr);
        return message;
    case 498: c->introLink = -1; return message;
    default: return message;
    }
}

uintptr_t REACTION_Query(ReactionComponent* c, Instance* instance, int32_t query) {
    if (c == nullptr || instance == nullptr) return 0;
    switch (query) {
    case 2: return (c->armed & kReactionEventAction) ? 0x80 : 0;
    case 11: {
        auto* m = static_cast<qel::Matrix4*>(qel::ScratchRing_Alloc(sizeof(qel::Matrix4)));
        if (m == nullptr) return 0;
        const int16_t marker = c->current != nullptr ? c->current->frameMarker : -1;
        // Without a usable marker the object's first bone matrix is given, and without bones a
        // default matrix, so the answer is null just when the scratch allocation fails.
        if (marker < 0 || !INSTANCE_GetMarkerMatrix(instance, marker, *m, false)) {
            if (instance->boneMatrices != nullptr)
                *m = instance->boneMatrices[0];
            else
                *m = qel::Matrix4();
        }
        return reinterpret_cast<uintptr_t>(m);
    }
    case 23: {
        auto* r = static_cast<ReactionSaveRecord*>(qel::ScratchRing_Alloc(sizeof(ReactionSaveRecord)));
        if (r == nullptr) return 0;
        const auto* first = reinterpret_cast<const uint8_t*>(INSTANCE_Query(instance, kQueryStateList));
        const auto* at = reinterpret_cast<const uint8_t*>(c->current);
        // Offset 0 is the fallback, so a missing state or one outside the list is saved as the
        // first state.
        r->stateOffset = 0;
        if (first != nullptr && at != nullptr && at >= first && (at - first) % sizeof(ReactionState) == 0)
            r->stateOffset = static_cast<int32_t>(at - first);
        else if (at != nullptr)
            QEL_DPRINTF(g_dcInstance, "Object %s: reaction state is not a record of its list\n", PHYSOBJ_ObjectName(instance));
        r->introLink = c->introLink;
        return reinterpret_cast<uintptr_t>(r);
    }
    case 231: return 1;
    // Gives 0 for a missing state as well as for id 0.
    case 234: return c->current != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(c->current->id)) : 0;
    case 235:
        return static_cast<uintptr_t>(static_cast<intptr_t>(c->lastFiredCopy != nullptr ? c->lastFiredCopy->id : -1));
    case 239: return c->current != nullptr && (c->current->flags & kReactionAnswer239) ? 1 : 0;
    case 335: {
        // Answers 1 when damage could fire something right now: the event is armed, no state
        // change is waiting, and a transition of the current state listens for damage.
        if (!(c->armed & kReactionEventDamage) || c->pending != nullptr) return 0;
        bool carries = false;
        ForEachTransition(instance, c->current, [&](const ReactionTransition& t) {
            if (t.mask & kReactionEventDamage) carries = true;
        });
        return carries ? 1 : 0;
    }
    default: return 0;
    }
}

bool REACTION_IsArmedFor(const ReactionComponent* c, const Instance*, uint32_t mask) {
    // One shared bit is enough. The result is false between a firing and the next applied state,
    // because firing clears the armed events.
    return c != nullptr && (c->armed & mask) != 0;
}
