// One agent's state machine: update, transition pass, state change, activity
// slots, property pass, state animation, requests and the replicated
// transition.
#include <bitset>
#include <cmath>
#include <cstdio>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "game/player/state_control_packet.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "net/packets.h"

namespace {

// Runs a hierarchical state machine laid out in descriptor data. Update runs the current state's
// per-frame activities and then looks for a transition, first in that state and then up its
// parents; events arrive through HandleEvent and join the same path at TakeFound. ChangeState does
// the actual switch, and ChainFrom may follow it with further passes in the same call. Conditions,
// activities and properties are reached through the agent's links table, indexed by id, which also
// holds condition scratch and the property values in force. A transition that must wait is parked
// in queued until a later pass releases it.
AgentStateHook s_stateHook = nullptr;

// Ids named by the graph that have no function of their kind: each is logged
// once, then runs the default.
std::bitset<kLinkCount> s_missingConditionLogged;
// Both sets are shared by all agents, so the log names only the first owner that met a given id.
std::bitset<kLinkCount> s_missingPropertyLogged;

// Gives an empty string instead of null, so the result can go straight to a %s.
const char* OwnerName(const Instance* owner) {
    if (owner == nullptr || owner->object == nullptr || owner->object->name == nullptr) return "";
    return owner->object->name;
}

}  // namespace

// One hook serves all agents, and nullptr turns it off. Start calls it with a null old state and a
// null transition, which is how a hook tells a start from a change.
void SC_SetStateHook(AgentStateHook hook) { s_stateHook = hook; }

// ---- construction ------------------------------------------------------------------

Agent::Agent(Instance* owner_, const AgentDescriptor* descriptor_) : descriptor(descriptor_), owner(owner_) {
    ClearLinkArray(links);
    requestTimes.reserve(10);
    StateControlManager* manager = StateControlManager::Get();
    current = InitialState();
    // Paired with ReleaseUse in the destructor, so each agent holds one use of the manager for as
    // long as it lives.
    ++manager->userCount;
    number = ++manager->agentCounter;
}

Agent::~Agent() { StateControlManager::ReleaseUse(); }

// Copies whole entries, so scratch, stored property values and stamps are overwritten along with
// the function pointers. Links set for this agent alone have to be written after this call.
void Agent::CopyDefaultLinks() {
    const StateControlManager* manager = StateControlManager::Get();
    for (int32_t i = 0; i < kLinkCount; ++i) links[i] = manager->links[i];
}

// Leaves owner as the constructor set it: only the start mode and the player are stored, and the
// result is true whatever is passed.
bool Agent::SetOwner(int32_t mode, Player* player_) {
    startMode = mode;
    player = player_;
    return true;
}

// ---- graph access -------------------------------------------------------------------

const SCState* Agent::State(int32_t index) const {
    // An index out of range, negative ones included, gives null, which callers read as "no such
    // state".
    if (descriptor == nullptr || index < 0 || index >= descriptor->stateCount) return nullptr;
    return descriptor->states.Get()[index].Get();
}

const SCTransition* Agent::Transition(int32_t index) const {
    if (descriptor == nullptr || index < 0 || index >= descriptor->transitionCount) return nullptr;
    return descriptor->transitions.Get()[index].Get();
}

const SCRequestResponse* Agent::Request(int32_t index) const {
    if (descriptor == nullptr || index < 0 || static_cast<uint32_t>(index) >= descriptor->requestCount) return nullptr;
    return descriptor->requests.Get()[index].Get();
}

// Searches by address, so only a record of this agent's own descriptor is found; others give -1.
int32_t Agent::StateIndex(const SCState* s) const {
    if (s == nullptr || descriptor == nullptr) return -1;
    for (int32_t i = 0; i < descriptor->stateCount; ++i)
        if (descriptor->states.Get()[i].Get() == s) return i;
    return -1;
}

const char* Agent::StateName(const SCState* s) {
    if (s == nullptr || s->name.IsNull()) return "(null)";
    return s->name.Get();
}

AnimProcessor* Agent::Processor() const {
    if (owner == nullptr || owner->anim == nullptr || descriptor == nullptr) return nullptr;
    return owner->anim->GetProcessor(descriptor->animProcId);
}

const TuningData* Agent::Tuning(int32_t index) const {
    if (objectData == nullptr || index < 0 || static_cast<uint32_t>(index) >= objectData->tuningCount) return nullptr;
    return &objectData->tuning.Get()[index];
}

// The number is the record's position in the contiguous record array, not its place in the pointer
// table that Transition reads. A transition outside that array gives -1.
int32_t Agent::TransitionNumber(const SCTransition* t) const {
    if (t == nullptr || descriptor == nullptr || descriptor->transitionRecords.IsNull()) return -1;
    const SCTransition* run = descriptor->transitionRecords.Get();
    if (t < run || t >= run + descriptor->transitionCount) return -1;
    return static_cast<int32_t>(t - run);
}

// Number 0 is refused here just as TakeTransitionAndSend refuses to send it: with five records, 1
// to 4 are valid.
const SCTransition* Agent::TransitionByNumber(int32_t n) const {
    if (descriptor == nullptr || descriptor->transitionRecords.IsNull() || n < 1 || n >= descriptor->transitionCount)
        return nullptr;
    return &descriptor->transitionRecords.Get()[n];
}

// ---- start, stop, update --------------------------------------------------------------

void Agent::Start() {
    current = InitialState();
    // Set before ApplyProperties, whose climb to the link parents goes on only from an active
    // agent.
    active = true;
    stateCallback = nullptr;
    ApplyProperties();
    StartStateAnimation(current, 0);
    // The null previous state selects the unshared slots. The enter slots are run by ChangeState
    // and not by a start.
    AfterEnterActivities(current, nullptr);
    if (s_stateHook != nullptr) s_stateHook(this, nullptr, nullptr);
    CheckTransitions();
}

void Agent::Stop() {
    // Runs while current and active still hold, so exit functions see the state they are leaving.
    // With no next state, no activity counts as carried over and each exit slot runs.
    ExitActivities(current, nullptr);
    // A following agent's processor goes back to its base animation.
    if (linkParent != nullptr)
        if (AnimProcessor* processor = Processor()) processor->PlayBaseAnimation(0.0f, 0.25f);
    current = nullptr;
    queued = nullptr;
    last = nullptr;
    active = false;
    stateCallback = nullptr;
    refusedSelfTransition = false;
}

void Agent::Update() {
    if (!active) return;
    runTime += gGT.frameTime;
    timeInState += gGT.frameTime;
    // Positive values count up, the rest count down: 1 becomes 2, and 0 becomes -1. FindTransition
    // wants exactly 1, so the pass at the end of this update sees only a 1 written after this
    // step.
    if (motion.animEventCounter > 0)
        ++motion.animEventCounter;
    else
        --motion.animEventCounter;
    for (int32_t& counter : motion.updateCounters) ++counter;
    // The movement step's part of the on-ground test: a player the ground
    // probe found standing starts the third counter afresh.
    if (player != nullptr && (player->groundProbeResult & Player::kGroundProbeHit) != 0) motion.updateCounters[2] = 0;
    ProcessActivities(current);
    // An activity may have stopped the agent, which clears both fields, so they are tested again
    // here.
    if (active && current != nullptr) CheckTransitions();
}

// ---- transitions ------------------------------------------------------------------------

SCConditionFunction Agent::ConditionOf(int32_t id) {
    SCConditionFunction f = links[id].condition;
    if (f != nullptr) return f;
    if (!s_missingConditionLogged.test(id)) {
        s_missingConditionLogged.set(id);
        QEL_DPRINTF(g_dcStateControl, "condition %d of %s has no function: the default runs\n", id,
                    OwnerName(owner));
    }
    return &SCCondFunction_Default;
}

// All conditions must hold, and an empty list passes. Testing ends at the first failure, so later
// conditions are not called. Scratch belongs to the id, so two transitions using the same
// condition id share it within an agent.
bool Agent::TestConditions(const SCTransition* t) {
    const SCCondition* items = t->conditions.Get();
    for (uint16_t i = 0; i < t->conditionCount; ++i) {
        const SCCondition* item = &items[i];
        if (!ConditionOf(item->id)(this, &links[item->id].scratch, item)) return false;
    }
    return true;
}

const SCTransition* Agent::FindTransition(const SCState* s) {
    for (; s != nullptr; s = Parent(s)) {
        // A parked transition whose wait is over goes ahead of a fresh search. While it still
        // waits, the search below runs as usual, so another transition can win, and ChangeState
        // then drops the parked one.
        if (motion.animEventCounter == 1 && SCTransition_HasTag(queued, kSCTagWaitAnimEvent)) return queued;
        if (!criticalSection && SCTransition_HasTag(queued, kSCTagWaitCriticalSection)) return queued;
        const SCTransition* chosen = nullptr;
        const int16_t* indices = s->transitions.Get();
        // List order is priority: the first transition whose conditions hold ends the loop.
        for (uint16_t i = 0; i < s->transitionCount && chosen == nullptr; ++i) {
            const SCTransition* t = Transition(indices[i]);
            if (t != nullptr && TestConditions(t)) chosen = t;
        }
        if (chosen == nullptr) continue;
        // Parking also ends the climb, so a parent's transition cannot overtake one that a nearer
        // state has chosen. The newly chosen one replaces whatever was parked before.
        if (SCTransition_HasTag(chosen, kSCTagWaitAnimEvent) && motion.animEventCounter != 1) {
            queued = chosen;
            return nullptr;
        }
        if (SCTransition_HasTag(chosen, kSCTagWaitCriticalSection) && criticalSection) {
            queued = chosen;
            return nullptr;
        }
        return chosen;
    }
    return nullptr;
}

// True means the transition was dealt with, not that the state changed: a refused self-transition
// also gives true, and ChainFrom then stops because current is still the start state. A
// remote-driven agent gives false and stays where it is, whatever its own conditions say.
bool Agent::TakeFound(const SCTransition* t) {
    InstanceNetworkController* local = owner != nullptr ? owner->localController : nullptr;
    if (local != nullptr && (local->flags & kControllerSendsTransitions)) return TakeTransitionAndSend(t, local);
    const InstanceNetworkController* remote = owner != nullptr ? owner->netController : nullptr;
    if (remote != nullptr && (remote->flags & kControllerRemoteDriven)) return false;
    ChangeState(t);
    return true;
}

void Agent::CheckTransitions() {
    ++stamp;
    const SCState* start = current;
    const SCTransition* t = FindTransition(current);
    if (t == nullptr || !TakeFound(t)) return;
    ChainFrom(start, true);
}

// Follows transitions on from a state just entered. It ends on return to the start state, when the
// property is off, when nothing is found, or at the cap; stopAtPrevious also ends it when a pass
// left the state unchanged.
void Agent::ChainFrom(const SCState* start, bool stopAtPrevious) {
    const SCState* previous = start;
    // A cycle that misses the start state (A -> B -> C -> D -> B) would chain
    // for ever: no pass chains more often than there are states.
    const int32_t cap = descriptor != nullptr ? descriptor->stateCount : 0;
    for (int32_t chained = 0;; ++chained) {
        if (!active || current == start || (stopAtPrevious && current == previous)) return;
        // Read anew each round, because ChangeState has just applied the properties of the state
        // now entered.
        if (!SCPROPERTY_GetBool(GetPropertyValue(kSCPropertyChainTransitions))) return;
        // With four states, rounds 0, 1 and 2 may each take a transition and round 3 stops. In the
        // cycle above that is B to C, C to D and D to B, after the caller's A to B.
        if (chained + 1 >= cap) {
            QEL_DPRINTF(g_dcStateControl, "%s: agent %d stopped chaining after %d passes in state %s\n",
                        OwnerName(owner), number, chained + 1, StateName(current));
            return;
        }
        ++stamp;
        previous = current;
        const SCTransition* t = FindTransition(current);
        if (t == nullptr || !TakeFound(t)) return;
    }
}

bool Agent::HandleEvent(int32_t eventId) {
    // A stopped agent has no state to answer from (the initial state's
    // handlers would start it behind its owner's back): nobody handles it.
    if (!active) return true;
    ++stamp;
    // The state records' event handlers are their request-response records:
    // an event is answered as a request of the same id is.
    const SCTransition* t = nullptr;
    int32_t code = HandleRequest(current, eventId, &t);
    // Code 4 means that neither the current state nor its parents have a record for this id, so
    // the initial state is asked as a fallback.
    if (code == 4) code = HandleRequest(InitialState(), eventId, &t);
    if ((code == 0 || code == 1) && t != nullptr) {
        const SCState* before = current;
        if (TakeFound(t)) ChainFrom(before, false);
    }
    // False is left for codes 0 and 2, where a record matched and its response value was zero. An
    // event that no record matches gives true, like one sent to a stopped agent.
    return code == 1 || code == 3 || code == 4;
}

// Returns true only if a state was entered. The order of the steps matters, since activities,
// properties and the animation each read what earlier steps have set.
bool Agent::ChangeState(const SCTransition* t) {
    if (t == nullptr) return false;
    // From here on the parked transition stands in for t, so its target and tags are used and it
    // is the one stored in last. With nothing parked, t itself goes on.
    if (SCTransition_HasTag(t, kSCTagTriggerQueued)) {
        if (queued != nullptr)
            t = queued;
        else
            QEL_DPRINTF(g_dcStateControl, "* TriggerQueuedTrans with no Queued transistion\n");
    }
    // A negative target means the current state, and so does an index that finds no state.
    const SCState* target = t->target < 0 ? current : State(t->target);
    if (target == nullptr) target = current;
    refusedSelfTransition = false;
    if (target == nullptr) {
        QEL_DPRINTF(g_dcStateControl, "* %s:Agent %d ChangeState to NULL is illegal!\n", OwnerName(owner),
                    descriptor != nullptr ? descriptor->animProcId : 0);
        target = InitialState();
        if (target == nullptr) return false;
    }
    // Without the reenter tag a transition to the same state runs no activities and leaves
    // timeInState running; only the bookkeeping changes. A positive event counter is zeroed either
    // way.
    if (target == current) {
        if (motion.animEventCounter > 0) motion.animEventCounter = 0;
        if (!SCTransition_HasTag(t, kSCTagReenter)) {
            refusedSelfTransition = true;
            last = t;
            queued = nullptr;
            return false;
        }
    }
    // -1 marks a number not filled in yet. The negated index is written into the state record
    // itself: index 3 gives -3.
    if (target->number == -1) const_cast<SCState*>(target)->number = static_cast<int16_t>(-StateIndex(target));
    const SCState* old = current;
    ExitActivities(old, target);
    current = target;
    if (AnimProcessor* processor = Processor()) {
        // Set before the animation starts, so that it plays with the new side. A transition with
        // neither tag keeps the flag as it was.
        if (SCTransition_HasTag(t, kSCTagMirror))
            processor->flags |= kAnimProcessorUseMarkerB;
        else if (SCTransition_HasTag(t, kSCTagUnmirror))
            processor->flags &= ~kAnimProcessorUseMarkerB;
    }
    motion.stateChangeByte = 0;
    motion.attachHeightLatch = 0;
    // Must follow the change of current, which it reads, and come before StartStateAnimation,
    // which picks its slot from a property.
    ApplyProperties();
    // Cleared before the enter functions run, so a callback that one of them sets survives.
    stateCallback = nullptr;
    EnterActivities(target, old);
    StartStateAnimation(target, 0);
    AfterEnterActivities(target, old);
    // Reset only after the activities, so enter functions still read the time spent in the old
    // state.
    timeInState = 0.0f;
    queued = nullptr;
    last = t;
    ++stateChanges;
    if (s_stateHook != nullptr) s_stateHook(this, old, t);
    return true;
}

bool Agent::TakeTransitionAndSend(const SCTransition* t, InstanceNetworkController* controller) {
    const int32_t n = TransitionNumber(t);
    if (descriptor == nullptr || n <= 0 || n >= descriptor->transitionCount) return false;
    // Read before the change, since activities run by ChangeState could alter the link.
    const uint8_t linkFlag = linkParent != nullptr ? 1 : 0;
    // A refused change is not sent, yet the result is still true because the transition counts as
    // taken.
    if (ChangeState(t) && controller != nullptr) SC_SendTransition(controller->networkId, linkFlag, n);
    return true;
}

// ---- activity slots ------------------------------------------------------------------------

bool Agent::StateHasActivity(const SCState* s, int16_t activity) const {
    for (; s != nullptr; s = Parent(s)) {
        const int16_t* ids = s->activities.Get();
        for (uint16_t i = 0; i < s->activityCount; ++i)
            if (ids[i] == activity) return true;
    }
    return false;
}

// Runs the topmost parent's activities first and the state's own last. An activity that the other
// state also has, itself or through a parent, uses the shared slot: going from {3, 5} to {5, 7}
// runs the shared slot of 5 and the own slot of 7.
void Agent::RunSlots(const SCState* s, const SCState* other, int32_t ownSlot, int32_t sharedSlot) {
    if (s == nullptr) return;
    RunSlots(Parent(s), other, ownSlot, sharedSlot);
    const int16_t* ids = s->activities.Get();
    for (uint16_t i = 0; i < s->activityCount; ++i) {
        const bool shared = other != nullptr && StateHasActivity(other, ids[i]);
        SCActivityFunction f = links[ids[i]].activities[shared ? sharedSlot : ownSlot];
        if (f != nullptr) f(this);
    }
}

void Agent::EnterActivities(const SCState* s, const SCState* previous) {
    RunSlots(s, previous, kSCEnter, kSCEnterShared);
}

void Agent::AfterEnterActivities(const SCState* s, const SCState* previous) {
    RunSlots(s, previous, kSCAfterEnter, kSCAfterEnterShared);
}

void Agent::ExitActivities(const SCState* s, const SCState* next) {
    if (s == nullptr) return;
    ExitActivities(Parent(s), next);
    const int16_t* ids = s->activities.Get();
    for (uint16_t i = 0; i < s->activityCount; ++i) {
        // An activity that the next state also has goes on running and gets no exit call: going
        // from {3, 5} to {5, 7} exits only 3.
        if (next != nullptr && StateHasActivity(next, ids[i])) continue;
        if (SCActivityFunction f = links[ids[i]].activities[kSCExit]) f(this);
    }
}

// Parents run first, and the loops end as soon as an activity stops the agent. The state is fixed
// at the call, so if an activity changes state, the rest of the old list still runs.
void Agent::ProcessActivities(const SCState* s) {
    if (s == nullptr) return;
    ProcessActivities(Parent(s));
    const int16_t* ids = s->activities.Get();
    for (uint16_t i = 0; i < s->activityCount && active; ++i)
        if (SCActivityFunction f = links[ids[i]].activities[kSCPerFrame]) f(this);
}

// ---- properties ---------------------------------------------------------------------------------

bool Agent::StateForcesProperties(const SCState* s) const {
    for (; s != nullptr; s = Parent(s))
        if (s->forceProperties != 0) return true;
    return false;
}

void Agent::StorePropertyValue(const SCProperty* item) {
    if (item == nullptr || item->id < 0 || item->id >= kLinkCount) return;
    LinkEntry& e = links[item->id];
    // Keeps a pointer to the record, not a copy. An inheriting record takes what the parent agent
    // holds at this moment, which is why ApplyProperties works from the top of the link chain
    // down.
    e.propertyValue = item->type == kSCPropertyTypeInherit && linkParent != nullptr
                          ? linkParent->links[item->id].propertyValue
                          : item;
    e.id = item->id;
}

void Agent::ApplyProperties() {
    // One new generation covers the whole chain of linked agents and makes their earlier property
    // stamps stale.
    ++g_scPropertyGeneration;
    Agent* a = this;
    int32_t depth = 0;
    // Climbs to the topmost active agent, then applies downwards. Depth is relative to this agent:
    // called on the middle one of three, it gives 1 to the top, 0 to the middle and -1 to the
    // bottom.
    while (a->active && a->linkParent != nullptr && a->linkParent->active) {
        a = a->linkParent;
        ++depth;
    }
    while (a != nullptr) {
        a->ApplyStateProperties(a->current, depth);
        a = a->linkChild;
        --depth;
        if (a == nullptr || !a->active) break;
    }
}

// Walks from the state through its parents and ends with the initial state, whose records act as
// defaults. The walk relies on the initial state having a negative parent, as that is where it
// ends.
void Agent::ApplyStateProperties(const SCState* s, int32_t depth) {
    const SCState* initial = InitialState();
    const SCState* x = s != nullptr ? s : initial;
    while (x != nullptr) {
        const bool forces = StateForcesProperties(x);
        if (linkChild != nullptr && linkChild->active && forces && linkChild->owner != nullptr)
            INSTANCE_PostMessage(linkChild->owner, kSCMessageForcedProperties, reinterpret_cast<uintptr_t>(linkChild));
        linkDepth = depth;
        const SCProperty* items = x->properties.Get();
        for (uint16_t i = 0; i < x->propertyCount; ++i) {
            const SCProperty* p = &items[i];
            LinkEntry& e = links[p->id];
            // The first record to set an id wins, so a state beats its parents. A forcing state
            // ignores the stamp: if a parent forces, its value replaces the one its child has just
            // set.
            if (e.propertyStamp == g_scPropertyGeneration && !forces) continue;
            e.propertyStamp = g_scPropertyGeneration;
            if (e.property != nullptr) {
                // Called before the new value is stored, so the function can still read the
                // previous one from the link.
                e.property(this, p);
            } else if (!s_missingPropertyLogged.test(p->id)) {
                s_missingPropertyLogged.set(p->id);
                QEL_DPRINTF(g_dcStateControl, "property %d of %s has no function: its value is stored\n", p->id,
                            OwnerName(owner));
            }
            StorePropertyValue(p);
        }
        if (x->parent >= 0)
            x = Parent(x);
        else if (initial != nullptr && x != initial)
            x = initial;
        else
            x = nullptr;
    }
}

// ---- the state animation ---------------------------------------------------------------------------

void Agent::StartStateAnimation(const SCState* s, int32_t flags) {
    AnimProcessor* processor = Processor();
    int32_t slotIndex = 0;
    const SCProperty* selector = GetPropertyValue(14);
    // A type-50 record holds the slot in its 16-bit value; the integer reader
    // answers 0 for that type, so the value is taken as it stands.
    if (selector != nullptr && selector->type == 50) slotIndex = (selector->value & 0xFFFF) == 1 ? 1 : 0;
    PendingAnimation& slot = pendingAnimations[slotIndex];
    AnimProcessor* played = nullptr;
    // A pending animation takes the place of the state's own and is used once.
    if (slot.pending && slot.animation.id != 0xFFFF) {
        AnimProcessor* target = processor;
        if (slot.index != -1 && owner != nullptr && owner->anim != nullptr) {
            AnimProcessor* other = owner->anim->GetProcessor(slot.index);
            // The other processor takes over this one's marker flag, so both play on the same
            // side. If there is no such processor, nothing plays and the pending request is still
            // used up.
            if (other != nullptr && processor != nullptr)
                other->flags = (other->flags & ~kAnimProcessorUseMarkerB) | (processor->flags & kAnimProcessorUseMarkerB);
            target = other;
        }
        if (target != nullptr) {
            target->PlayAnimRequest(&slot.animation, slot.object, flags);
            played = target;
        }
        slot.pending = false;
    } else if (s != nullptr && s->animation.id != kSCStateNoAnimation && processor != nullptr) {
        processor->PlayAnimRequest(&s->animation, nullptr, flags);
        played = processor;
    }
    if (played != nullptr) {
        // The rate goes before the duration, and each is used once. If nothing was played, both
        // stay set for the next animation.
        if (motion.oneShotRate > 0.0f) {
            played->SetPlaybackRate(motion.oneShotRate);
            motion.oneShotRate = 0.0f;
        } else if (motion.oneShotDuration > 0) {
            // The animation's length (truncated) over the duration in
            // hundredths. An animation without length keeps its rate: a rate of
            // 0 would hold it for ever.
            const float length = std::trunc(played->GetCurrentAnimDuration());
            // A length of 2500 with a duration of 10 gives 2500 / 1000, a rate of 2.5.
            if (length > 0.0f) played->SetPlaybackRate(length / (static_cast<float>(motion.oneShotDuration) * 100.0f));
            motion.oneShotDuration = 0;
        }
        motion.animRequest = played->requestId;
    }
    // Cleared even if nothing was played, so a count from the previous state cannot release a
    // waiting transition here.
    motion.animEventCounter = 0;
}

// ---- requests ------------------------------------------------------------------------------------

int32_t Agent::HandleRequest(const SCState* s, int32_t requestId, const SCTransition** out) {
    if (out != nullptr) *out = nullptr;
    int32_t response = 0;
    for (; s != nullptr; s = Parent(s)) {
        bool matched = false;
        const SCTransition* passed = nullptr;
        const int16_t* indices = s->requests.Get();
        for (uint16_t r = 0; r < s->requestCount && passed == nullptr; ++r) {
            const SCRequestResponse* record = Request(indices[r]);
            if (record == nullptr || record->requestId != requestId) continue;
            matched = true;
            const int16_t* pairs = record->transitions.Get();
            for (uint16_t i = 0; i < record->pairCount; ++i) {
                // The list holds pairs, and the first of each is the transition index: i = 2 reads
                // entry 4.
                const SCTransition* t = Transition(pairs[2 * i]);
                if (t == nullptr) continue;
                if (TestConditions(t)) {
                    passed = t;
                    response = record->accept;
                    break;
                }
                // Stands only if no later transition passes; each further failure overwrites it
                // with its own record's value.
                response = record->refuse;
            }
            // Noted for a matching record whether or not one of its transitions passed.
            RecordRequestTime(record);
        }
        // The nearest state with a matching record decides. Its parents are not asked, even if all
        // its transitions failed.
        if (!matched) continue;
        if (passed == nullptr) return response != 0 ? 3 : 2;
        // A transition that must wait is parked for FindTransition, so the caller gets no
        // transition but still learns the accept value.
        if (SCTransition_HasTag(passed, kSCTagWaitAnimEvent) || SCTransition_HasTag(passed, kSCTagWaitCriticalSection)) {
            queued = passed;
            return response != 0 ? 3 : 2;
        }
        if (out != nullptr) *out = passed;
        return response != 0 ? 1 : 0;
    }
    return 4;
}

void Agent::RecordRequestTime(const SCRequestResponse* record) {
    if (record == nullptr || record->recordTime == 0) return;
    // Turns milliseconds into thirtieths of a second: 1000 gives 30. Passing through unsigned
    // keeps the result from being negative.
    const float t = static_cast<float>(static_cast<uint32_t>(gGT.gameTimeMs)) * 0.03f;
    // One entry per id: a repeated request overwrites its time, so the list grows only with new
    // ids.
    for (RequestTime& entry : requestTimes) {
        if (entry.id == record->requestId) {
            entry.time = t;
            return;
        }
    }
    requestTimes.push_back(RequestTime{record->requestId, t});
}

// The fraction is cut off, so a request noted at 33 ms (0.99) gives 0, the same answer as one
// never noted.
int32_t Agent::GetRequestTime(int32_t requestId) const {
    for (const RequestTime& entry : requestTimes)
        if (entry.id == requestId) return static_cast<int32_t>(entry.time);
    return 0;
}
