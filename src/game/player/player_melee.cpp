// The player's close combat: the damage and knock-back of a melee hit (once
// per instance and attack), the finishing grab and the paired move that put
// the player where its partner's animation needs it, their release, the end
// of the focus fades and the short list of attackers engaging the player.
#include "game/player/player_melee.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "camera/camera_manager.h"
#include "core/fade/fade_channel.h"
#include "core/math/quat.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "physics/body.h"
#include "ui/hud_display_masks.h"
#include "ui/ui_managers.h"

namespace {

constexpr int32_t kEventSecondaryLinkEnded = 52;
constexpr int32_t kEventFocusFadeEnded = 59;
constexpr int32_t kFlagEngagedAttached = 31;
// A direction shorter than this has no heading.
constexpr float kMinDirection = 1e-6f;
// The fade steps a channel reset takes per unit of end time.
constexpr float kFadeStepsPerTime = 33.333332f;
// Blend times are counted in frames but tracks run in finer units: a blend of 5 frames becomes 500
// units of track time.
constexpr float kTrackTimePerFrame = 100.0f;

bool IsPart(const Instance* instance) { return (instance->flags & kInstanceFlagAttachedPart) != 0; }

// An instance without a health component counts as alive until its killed flag is set, so callers
// that go on to use the health must test the pointer themselves.
bool IsAlive(const Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagKilled) != 0) return false;
    return instance->health == nullptr || instance->health->m_health > 0;
}

// The horizontal unit direction from `from` to `to`; the forward axis (-y)
// of `from`'s heading when `to` stands straight above or below it.
qel::Vector3 HorizontalDirection(const Instance* from, const Instance* to) {
    qel::Vector3 d(to->position.x - from->position.x, to->position.y - from->position.y, 0.0f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negated comparison so that a length that is not a number also takes the
    // fallback instead of reaching the division.
    if (!(length > kMinDirection)) {
        qel::Vector3 forward;
        qel::Vector3FromHeading(forward, from->rotation.z);
        forward.z = 0.0f;
        forward.w = 0.0f;
        return forward;
    }
    return qel::Vector3(d.x / length, d.y / length, 0.0f);
}

// Keeps the heading alone; the x and y angles of the rotation are dropped.
qel::Quat YawQuat(const qel::Vector3& euler) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, qel::Vector3(0.0f, 0.0f, 1.0f), euler.z);
    return q;
}

// Null when a link of the chain from player to agent is absent, and the grab and the paired move
// then refuse to start.
AnimProcessor* PlayerProcessor(const PlayerTargeting& t) {
    if (t.player == nullptr || t.player->m_stateControl == nullptr) return nullptr;
    const Agent* agent = t.player->m_stateControl->GetAgent(0);
    return agent != nullptr ? agent->Processor() : nullptr;
}

// Moves the player to the goal over `blendFrames` (frames of the
// animation), or at once when there is no blend time.
void PlaceOwner(AnimProcessor* processor, Instance* owner, const qel::Vector3& position, const qel::Vector3& rotation,
                float blendFrames) {
    // With a blend time the owner's position is not written here: the processor receives the goal
    // and the time to reach it in.
    if (blendFrames > 0.0f) {
        processor->SetTranslationRotationTarget(YawQuat(rotation), position, blendFrames * kTrackTimePerFrame);
        return;
    }
    owner->position = qel::Vector3(position.x, position.y, position.z);
    owner->rotation = rotation;
}

void PlayGrabAnimation(AnimProcessor* processor, uintptr_t answer, const Instance* target) {
    // The query's answer is an integer that carries the record's address; zero means no animation,
    // and callers must rule that out first.
    const auto* record = reinterpret_cast<const AnimRequestRecord*>(answer);
    processor->PlayAnimRequest(record, target->object, false);
}

// The first two fade channels back to their resting state: the first toward
// full over the object data's end time.
void ResetFadeChannels(float endTime) {
    FadeChannel* first = FadeChannel_Get(0);
    // Step and mode are read before the restart, because the channel is started again with its old
    // mode and gets its old step written back afterwards.
    const float step = first != nullptr ? first->step : 0.0f;
    const uint8_t mode = first != nullptr ? first->mode : 0;
    // The end time is rounded to a whole number before scaling and the product is rounded again:
    // 2.2 becomes 2, then 66.67, then 67 steps. An end time below 0.5 gives 0 steps.
    const int32_t steps = static_cast<int32_t>(std::round(std::round(endTime) * kFadeStepsPerTime));
    FadeChannel_Start(0, 1, steps, mode);
    if (first != nullptr) first->step = step;
    FadeChannel_Start(1, 1, 0, 0);
    if (FadeChannel* second = FadeChannel_Get(1)) {
        second->step = 0.0f;
        // The second channel is not faded: it is started with 0 steps and its value is set to full
        // directly.
        second->current = 1.0f;
    }
}

}  // namespace

// Gives the part of the animation's root translation covered by `trackTime`, taken as proportional
// to time. At 50 of a length of 200 with weight 1 the result is a quarter of the translation.
// Times outside the animation are clamped to its ends, and an animation of no length counts as
// fully played. A null animation or a non-finite input gives zero.
qel::Vector3& AnimAlignRequest_Evaluate(qel::Vector3& out, const AnimAlignRequest& request,
                                        const AnimationData* animation, float trackTime) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f);
    if (animation == nullptr || !std::isfinite(trackTime) || !std::isfinite(request.weight)) return out;
    const float length = animation->Duration();
    const float share = length > 0.0f ? std::clamp(trackTime / length, 0.0f, 1.0f) : 1.0f;
    const float k = share * request.weight;
    out = qel::Vector3(animation->rootTranslation[0] * k, animation->rootTranslation[1] * k,
                       animation->rootTranslation[2] * k);
    return out;
}

void AnimAlignRequest_Init(AnimAlignRequest& request, const void* object, int32_t animationId) {
    // Starting from a default request keeps values of an earlier use from surviving in fields that
    // are not set below.
    request = AnimAlignRequest{};
    request.weight = 1.0f;
    request.animationId = animationId;
    request.start = 0;
    request.count = 1;
    request.boneA = -1;
    request.boneB = -1;
    request.object = object;
}

// Turns a direction into a rotation about the vertical axis; the direction need not have unit
// length. A direction too short to have a heading returns the instance's rotation unchanged, x and
// y included, while a usable one zeroes both.
qel::Vector3& RotationFromDirection(qel::Vector3& out, const Instance* instance, const qel::Vector3& direction) {
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (!(length > kMinDirection)) {
        out = instance != nullptr ? instance->rotation : qel::Vector3(0.0f, 0.0f, 0.0f);
        return out;
    }
    out = instance != nullptr ? instance->rotation : qel::Vector3(0.0f, 0.0f, 0.0f);
    out.x = 0.0f;
    out.y = 0.0f;
    out.z = qel::Vector3ToYaw(qel::Vector3(direction.x / length, direction.y / length, 0.0f));
    return out;
}

// The scan goes on past the first empty slot, since the instance may stand further along and must
// not be entered twice. For a non-null instance, `added` is false both when it is already listed
// (index 0 or more) and when the list is full (index -1).
PlayerTargeting::HitSlot PlayerTargeting::RegisterHit(Instance* instance) {
    int32_t empty = -1;
    for (int32_t i = 0; i < kHitListSize; ++i) {
        if (hitList[i] == instance) return {false, i};
        if (hitList[i] == nullptr && empty < 0) empty = i;
    }
    if (empty < 0 || instance == nullptr) return {false, -1};
    hitList[empty] = instance;
    return {true, empty};
}

// Applies one contact of the running attack. The tests come before RegisterHit, so a contact that
// is turned down does not use up the target's one hit. RegisterHit then lets the first accepted
// contact through and stops the later ones; with the list full, new targets are stopped as well.
void PlayerTargeting::HandleAttackContact(const MeleeContact& contact) {
    const AttackTuning* tuning = attackTuning;
    if (tuning == nullptr || owner == nullptr) return;
    Instance* target = contact.instance;
    // A hit on an attached part counts for the instance that carries it, so striking several parts
    // of one target still registers a single hit.
    if (target != nullptr && IsPart(target)) target = target->attachment.parentInstance;
    if (target == nullptr || (target->flags & kInstanceFlagPlayer) != 0 || target->health == nullptr) return;
    if (INSTANCE_QueryWithData(target, kQueryIgnoresAttacksOf, reinterpret_cast<uintptr_t>(owner)) != 0) return;
    if (!RegisterHit(target).added) return;

    if (tuning->amount > 0.0f) {
        qel::DamageInfo damage;
        // The fraction is cut off, not rounded: an amount of 12.7 deals 12.
        damage.amount = static_cast<int32_t>(tuning->amount);
        damage.damageType = tuning->damageType;
        damage.hit = contact.position;
        damage.source = owner;
        damage.kind = static_cast<uint32_t>(contact.collisionClass);
        target->health->TakeDamage(damage, nullptr);
    }
    if (tuning->knockStrength > 0.0f) {
        const qel::Vector3 d = HorizontalDirection(owner, target);
        Body* body = nullptr;
        // The contact names two bodies, and the one to push is the one whose owner is the target.
        // After a part was replaced by its parent there may be no match, which leads to the
        // body-less branch.
        for (int32_t i = 0; i < 2; ++i)
            if (contact.bodyOwners[i] == target && contact.bodies[i] != nullptr) body = contact.bodies[i];
        if (body != nullptr) {
            const float push = tuning->knockStrength * kKnockBackScale * tuning->knockSpeed;
            // The lift is scaled by the speed but not by the strength, so a stronger push does not
            // throw the target higher. The strength still decides whether there is an impulse at
            // all.
            const qel::Vector3 impulse(d.x * push, d.y * push, tuning->knockLift * kKnockBackScale * tuning->knockSpeed);
            body->ApplyImpulseAtPoint(impulse, contact.position);
        } else {
            ++knockBackPushes;   // the push of a body-less target is the target's own
        }
    }
    // The value 255 stands for no event.
    if (tuning->hitEvent != 255 && player != nullptr) player->TriggerAnimEvent(tuning->hitEvent, 255, contact.subKey);
    primaryMarker.target.Set(GetTarget());
    secondaryMarker.target.Set(GetFocusTarget());
}

void PlayerTargeting::ReleaseHeldTarget() {
    // The target let go of is shoved away from the player as a knock-back
    // of the running attack shoves: a body takes the impulse at its centre;
    // without a body or a knock-back nothing moves it.
    Instance* target = capturedTarget.Get();
    const AttackTuning* tuning = attackTuning;
    auto* body = target != nullptr ? static_cast<Body*>(target->rigidBody) : nullptr;
    if (body != nullptr && owner != nullptr && tuning != nullptr && tuning->knockStrength > 0.0f) {
        const qel::Vector3 d = HorizontalDirection(owner, target);
        const float push = tuning->knockStrength * kKnockBackScale * tuning->knockSpeed;
        const qel::Vector3 impulse(d.x * push, d.y * push, tuning->knockLift * kKnockBackScale * tuning->knockSpeed);
        body->ApplyImpulseAtPoint(impulse, body->GetPosition());
    }
    // The handle and the busy flag are cleared even when no impulse was given, so the release
    // completes with the target or the attack already gone.
    capturedTarget = qel::InstanceHandle{};
    ClearFlag(targeting_flag::kBusy);
}

// Deals the running attack's damage to the held object. The hit list is not consulted, so repeated
// calls during one attack each deal damage, and no knock-back is applied.
void PlayerTargeting::DamageHeldObject() {
    Instance* held = heldObject.Get();
    if (held == nullptr || attackTuning == nullptr || !IsAlive(held) || held->health == nullptr) return;
    qel::DamageInfo damage;
    damage.amount = static_cast<int32_t>(attackTuning->amount);
    damage.damageType = attackTuning->damageType;
    damage.hit = held->position;
    damage.source = owner;
    held->health->TakeDamage(damage, nullptr);
}

// Everything that can refuse the grab is asked before the first state change, so a false result
// leaves the targeting as it was. New conditions belong above the attack link.
bool PlayerTargeting::StartFinishingGrab() {
    Instance* target = GetCurrentTarget(5);
    if (target == nullptr || owner == nullptr || !IsAlive(target) || IsPart(target)) return false;
    const uintptr_t animation = INSTANCE_QueryWithData(target, kQueryGrabAnimation, reinterpret_cast<uintptr_t>(owner));
    AnimProcessor* processor = PlayerProcessor(*this);
    if (animation == 0 || processor == nullptr) return false;
    // The grab links the attack: the root tracks it while the grab runs and
    // the grab's end lets go of it (ReleaseAttackLink, which also clears the
    // grab's flag).
    attackTarget.Set(target);
    attackRecords[0].flags |= kAttackLinked;
    // With the target on the hit list, HandleAttackContact drops further contacts with it; the
    // grab's damage travels in the message instead.
    RegisterHit(target);
    primaryMarker.flags |= TargetMarker::kHeldByGrab;
    secondaryMarker.flags |= TargetMarker::kHeldByGrab;
    PlayGrabAnimation(processor, animation, target);

    const qel::Vector3 d = HorizontalDirection(owner, target);
    const float distance = static_cast<float>(static_cast<uint32_t>(INSTANCE_Query(target, kQueryGrabDistance)));
    const float blend = static_cast<float>(static_cast<uint32_t>(INSTANCE_Query(target, kQueryGrabBlendTime)));
    // The direction runs from player to target, so the goal lies on the player's side: with the
    // target at x 500, direction (1, 0) and distance 100, the goal is x 400.
    const qel::Vector3 goal(target->position.x - distance * d.x, target->position.y - distance * d.y,
                            target->position.z - distance * d.z);
    qel::Vector3 rotation;
    RotationFromDirection(rotation, owner, d);
    PlaceOwner(processor, owner, goal, rotation, blend);

    FinishingGrabMessage message;
    // The message is a local passed by address, so the pointer holds good only until this function
    // returns.
    message.player = owner;
    message.goalPosition = goal;
    // The reversed direction turns the target to face the player.
    RotationFromDirection(message.targetRotation, target, qel::Vector3(-d.x, -d.y, 0.0f));
    message.blendTime = blend;
    if (player != nullptr)
        if (const Instance* weapon = player->GetCurrentWeaponInstance(false)) message.weaponId = weapon->introUniqueID;
    if (attackTuning != nullptr) {
        message.damage.amount = static_cast<int32_t>(attackTuning->amount);
        message.damage.damageType = attackTuning->damageType;
        message.damage.knockStrength = attackTuning->knockStrength;
        message.damage.knockLift = attackTuning->knockLift;
    }
    INSTANCE_PostMessage(target, kMessageFinishingGrab, reinterpret_cast<uintptr_t>(&message));
    SetFlag(targeting_flag::kFinishingGrab);
    return true;
}

PairedMoveData PlayerTargeting::MakePairedMoveData(Instance* partner, const qel::Vector3& position,
                                                   const qel::Vector3& partnerRotation, float blendTime,
                                                   int32_t kind) const {
    PairedMoveData data;
    data.target = partner;
    data.player = owner;
    data.playerPosition = position;
    data.targetRotation = partnerRotation;
    data.blendTime = blendTime;
    data.kind = kind;
    return data;
}

// Picks a partner in a fixed order: the paired target, the linked object of a paired move under
// way, the override with a non-zero kind, then the current target. It then starts the animation,
// works out the player's goal and tells the partner. The move's kind and time are stored before
// the checks, so they change even when the result is false.
bool PlayerTargeting::StartPairedMove(int32_t kind) {
    pairedMove = kind;
    pairedMoveTime = 0.0f;
    Instance* partner = nullptr;
    if (Instance* paired = pairedTarget.Get()) {
        partner = paired;
        // The paired target serves one start; a further move during the same pairing finds its
        // partner through the linked object.
        pairedTarget = qel::InstanceHandle{};
    } else if (TestFlag(targeting_flag::kPairedMove) && linkedObject.Get() != nullptr) {
        partner = linkedObject.Get();
    } else if (Instance* override = overrideTarget.Get(); override != nullptr && overrideKind != 0) {
        partner = override;
        // The override brings its own kind, which the queries and the message below use in place
        // of the argument.
        kind = overrideKind;
    } else {
        partner = GetCurrentTarget(5);
    }
    if (partner == nullptr || owner == nullptr || !IsAlive(partner) || IsPart(partner)) return false;
    const uintptr_t animation = INSTANCE_QueryWithData(partner, kQueryPairedAnimation, static_cast<uintptr_t>(kind));
    AnimProcessor* processor = PlayerProcessor(*this);
    if (animation == 0 || processor == nullptr) return false;
    // ReleaseLinkedObject reads this handle to tell the partner that the link is over.
    linkedObject.Set(partner);
    PlayGrabAnimation(processor, animation, partner);

    const qel::Vector3 d = HorizontalDirection(owner, partner);
    const float distance = static_cast<float>(
        static_cast<uint32_t>(INSTANCE_QueryWithData(partner, kQueryPairedDistance, static_cast<uintptr_t>(kind))));
    const float blend = static_cast<float>(
        static_cast<uint32_t>(INSTANCE_QueryWithData(partner, kQueryPairedBlendTime, static_cast<uintptr_t>(kind))));
    pairedTime = blend;

    AnimAlignRequest request;
    AnimAlignRequest_Init(request, partner->object,
                          reinterpret_cast<const AnimRequestRecord*>(animation)->id);
    // The root offset the paired animation carries the player by while the
    // placement blends in: the player starts that much short of its goal.
    const AnimTrack* track = processor->GetTrack(processor->currentTrack);
    qel::Vector3 offset;
    // For a blend of 10 frames this asks for the offset at track time 1000; in an animation of
    // length 4000 that is a quarter of the root translation.
    AnimAlignRequest_Evaluate(offset, request, track != nullptr ? track->animation : nullptr, blend * kTrackTimePerFrame);
    qel::Vector3 rotation;
    RotationFromDirection(rotation, owner, d);
    const float c = std::cos(rotation.z), s = std::sin(rotation.z);
    // The offset is in the animation's own axes, so it is turned by the player's new heading: at
    // 90 degrees (10, 0) becomes (0, 10).
    const qel::Vector3 rotated(offset.x * c - offset.y * s, offset.x * s + offset.y * c, offset.z);
    // With the partner at x 500, direction (1, 0), distance 100 and a turned offset of 30, the
    // player is placed at x 370 and the animation covers the last 30.
    const qel::Vector3 goal(partner->position.x - distance * d.x - rotated.x,
                            partner->position.y - distance * d.y - rotated.y, partner->position.z - rotated.z);
    PlaceOwner(processor, owner, goal, rotation, blend);

    qel::Vector3 partnerRotation;
    RotationFromDirection(partnerRotation, partner, qel::Vector3(-d.x, -d.y, 0.0f));
    PairedMoveData data = MakePairedMoveData(partner, goal, partnerRotation, blend, kind);
    INSTANCE_PostMessage(partner, kMessagePairedMove, reinterpret_cast<uintptr_t>(&data));
    ClearFlag22();
    SetFlag(targeting_flag::kPairedMove);
    return true;
}

// Returns null when no paired move was running, which makes a second call harmless, and otherwise
// the owner. The partner is told before its handle is cleared, as the handle is the only way to it
// here.
Instance* PlayerTargeting::ReleaseLinkedObject() {
    if (!TestFlag(targeting_flag::kPairedMove)) return nullptr;
    if (Instance* linked = linkedObject.Get()) INSTANCE_PostMessage(linked, kMessageLinkReleased, 0);
    linkedObject = qel::InstanceHandle{};
    // Dropped too, so that a partner set for a coming move does not outlive the release and win
    // the choice in StartPairedMove.
    pairedTarget = qel::InstanceHandle{};
    EndSecondaryLink();
    if (owner != nullptr && owner->attachment.parentInstance != nullptr) INSTANCE_Detach(&owner->attachment);
    ClearFlag(targeting_flag::kPairedMove);
    ClearFlag(kFlagEngagedAttached);
    return owner;
}

void PlayerTargeting::StartSecondaryLink() {
    ++secondaryLinks;
    primaryMarker.StartFocus(nullptr);
    SetFlag(targeting_flag::kSecondaryLink);
}

void PlayerTargeting::EndSecondaryLink() {
    // ReleaseLinkedObject calls this without asking whether a link exists; the flag test keeps the
    // fades, the event and the markers untouched when there is none.
    if (!TestFlag(targeting_flag::kSecondaryLink)) return;
    if (secondaryLinks > 0) --secondaryLinks;
    ResetFadeChannels(linkEndTime);
    if (player != nullptr) player->TriggerAnimEvent(kEventSecondaryLinkEnded, 255, 0);
    // A player the manager does not list has a negative index and no camera to reset.
    if (const int32_t index = player != nullptr ? PlayerManager::IndexOf(player) : -1; index >= 0)
        if (CameraManager* cameras = CAMERA_GetPlayerCameraManager(index)) cameras->ClearAimEffectFlag();
    primaryMarker.ResetFocusUi();
    // StartFinishingGrab sets the same bit on both markers, so ending the link also ends a grab's
    // hold on them.
    primaryMarker.flags &= ~TargetMarker::kHeldByGrab;
    secondaryMarker.flags &= ~TargetMarker::kHeldByGrab;
    ClearFlag(targeting_flag::kSecondaryLink);
}

void PlayerTargeting::EndFocusFade() {
    // The flag lets the end run once per fade; a repeated call would otherwise restart the
    // channels and send the event again.
    if (!TestFlag(targeting_flag::kFocusFade)) return;
    HUD_ClearDisplayMaskBit(0, 15);
    HUD_SetDisplayMaskBit(0, 12);
    ClearFlag(targeting_flag::kFocusFade);
    ResetFadeChannels(focusEndTime);
    if (player != nullptr) player->TriggerAnimEvent(kEventFocusFadeEnded, 255, 0);
}

// Entries fill the array from the front without gaps. A full list or a known key drops the entry
// without notice, and contactWord then keeps the value of the last one accepted.
void PlayerTargeting::AddContact(const PlayerContactEntry& entry) {
    if (contactCount >= kMaxContacts) return;
    for (int32_t i = 0; i < contactCount; ++i)
        if (contacts[i].key == entry.key) return;
    contacts[contactCount++] = entry;
    contactWord = static_cast<int32_t>(entry.words[1]);
}

// Matches on the first word, not on the key AddContact compares, so one call can remove several
// entries.
void PlayerTargeting::RemoveContact(const PlayerContactEntry& entry) {
    for (int32_t i = 0; i < contactCount;) {
        if (contacts[i].words[0] != entry.words[0]) {
            ++i;
            continue;
        }
        // The last entry fills the gap, and the index stays put because that entry has not been
        // tested yet. Removing the first of three moves the third to slot 0, clears slot 2 and
        // leaves a count of 2; the order of entries is not kept.
        contacts[i] = contacts[--contactCount];
        contacts[contactCount] = PlayerContactEntry{};
    }
}

bool PlayerTargeting::CanAcceptContact(const PlayerContactQuery& query) const {
    // The query can lower the limit but not raise it above the array's size; a limit of 0 or less
    // refuses every contact.
    const int32_t limit = query.limit < kMaxContacts ? query.limit : kMaxContacts;
    if (contactCount >= limit) return false;
    if (!TestFlag(targeting_flag::kContactsOpen)) return false;
    // The same key test as in AddContact, so a contact accepted here is not then dropped there as
    // a duplicate.
    for (int32_t i = 0; i < contactCount; ++i)
        if (contacts[i].key == query.key) return false;
    return true;
}

void PlayerTargeting::SetFlag22() {
    SetFlag(targeting_flag::kAimAssist);
    // Counted on every call, even when the flag was already set.
    ++refreshRequests;
}

void PlayerTargeting::ClearFlag22() {
    ClearFlag(targeting_flag::kAimAssist);
    ++refreshRequests;
    // The display mask is touched only while a HUD menu screen exists; the flag and the request
    // count change regardless.
    if (GetHudMenuScreen() != nullptr) HUD_SetDisplayMaskBit(0, 1);
}
