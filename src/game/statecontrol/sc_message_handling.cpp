// The state control's part in a message's way to the player: the reactions
// of the ids it knows (animation ends, impacts, timing, grapple releases,
// the prompt button), both agents' events, and whether the player's own
// handling still runs.
#include <cmath>
#include <cstring>

#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "game/player/player_anim_events.h"
#include "net/grapple_packets.h"
#include "net/network_manager.h"
#include "net/packets.h"

namespace {

// Sorts a message on its way to the player: it runs the side effects of the ids it knows, offers
// the id to the agents, then returns the message for the player's own handling or null to end it
// there. An impact spans two messages, one storing the record on the player and a later one
// reading it to change the velocity. The returned pointer is the caller's message or, for an
// engagement value, a slot inside the state control.
constexpr int32_t kAnimationEndFirst = 140;
constexpr int32_t kAnimationEndLast = 143;
constexpr int32_t kMessageKindFirst = 532;
constexpr int32_t kMessageKindLast = 535;
constexpr int32_t kQueryTriggerLinked = 382;
constexpr int16_t kGrappleReleaseReason = 2;
constexpr float kPushMinimum = 10.0f;
constexpr float kPushTowardShare = 0.5f;
constexpr float kPushAwayCap = 100.0f;

// These ids still reach the player when an agent's HandleEvent returns false.
bool Handled(int32_t id) { return id == 0x2000021 || id == 0x2000023 || id == 0x2000038; }

// The record behind an envelope, copied into `out` (capacity bytes): as
// much as came, the rest zero. False when there is no record.
bool CopyRecord(const PlayerEvent* message, void* out, uint32_t capacity, uint32_t* copied) {
    // With no record, `out` and `copied` keep what they held, so an earlier record stays in place.
    const auto* record = reinterpret_cast<const PlayerMessageRecord*>(message->data);
    if (record == nullptr || record->bytes == nullptr) return false;
    // The clamp keeps both copy and fill inside `out`: at capacity 32, a 12-byte record gives 12
    // bytes copied and 20 zeroed, and a 40-byte one is cut to 32.
    const uint32_t n = record->size < capacity ? record->size : capacity;
    std::memcpy(out, record->bytes, n);
    std::memset(static_cast<uint8_t*>(out) + n, 0, capacity - n);
    if (copied != nullptr) *copied = n;
    return true;
}

// Until the player's default and impact reactions are built: the default
// reaction does nothing and no impact is taken by it.
void PLAYER_DefaultReaction(Player*) {}
bool PLAYER_ImpactReaction(Player*) { return false; }

// Null stands for no instance, no controller or one not controlled here, so callers need a single
// test.
InstanceNetworkController* LocalController(const Instance* instance) {
    InstanceNetworkController* c = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
    return c != nullptr && (c->flags & InstanceNetworkController::kStateLocallyControlled) != 0 ? c : nullptr;
}

bool OnlineGame() {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsInOnlineSession();
}

// Grapple release by button: offline the player hears it itself; online the
// locally controlled player either hears it (pressed, standing in the
// trigger whose linked instance it is) or tells its partner.
void GrappleRelease(Player* player, bool pressed) {
    Instance* instance = player->m_instance;
    if (!OnlineGame()) {
        INSTANCE_PostMessage(instance, kSCMessageGrappleNotice, 1);
        return;
    }
    InstanceNetworkController* local = LocalController(instance);
    if (local == nullptr) return;
    // A release skips the query and is heard here; a press is sent as a packet when query 382
    // answers with another instance or none.
    if (!pressed || reinterpret_cast<Instance*>(INSTANCE_Query(instance, kQueryTriggerLinked)) == instance) {
        INSTANCE_PostMessage(instance, kSCMessageGrappleNotice, 2);
        return;
    }
    if (NetworkManagerPC* net = GetNetworkManager())
        net->BroadcastPacket(GrappleReleasePacket(local->networkId, kGrappleReleaseReason));
}

}  // namespace

// `control` must exist, while the player and either agent may be null, hence the tests in the
// cases below. A null result means the player's own handling must not run.
const PlayerEvent* SC_HandlePlayerMessage(PlayerStateControl* control, Player* player, const PlayerEvent* message) {
    if (message == nullptr) return nullptr;
    Agent* body = control->agents[0];
    bool handled = false, blocked = false;
    const int32_t id = message->id;
    if (id >= kAnimationEndFirst && id <= kAnimationEndLast) {
        // Used up when the state control took the end; else it goes on at once.
        // The data is the end's record (the processor it came from), or none.
        const auto* record = reinterpret_cast<const PlayerAnimEventRecord*>(message->data);
        // Both outcomes return here, so the agents get no HandleEvent call for ids 140 to 143.
        if (!control->OnAnimationEnd(record != nullptr ? record->processor : 0)) return nullptr;
        return message;
    }
    switch (id) {
    case 4:
    case 89:
        if (player != nullptr && player->queuedReaction.pending == 0) PLAYER_DefaultReaction(player);
        break;
    case kSCMessageEngagementValue:
        if (control->agents[1] != nullptr && message->data != 0)
            control->agents[1]->motion.engagementValue = *reinterpret_cast<const int32_t*>(message->data);
        // From here the agents and the player see the new id with no data, while `id` keeps the
        // old one. The event lives in the control because the pointer outlasts this call; the next
        // rewrite overwrites it.
        control->rewritten = PlayerEvent{kSCMessageEngagementRewritten, 0};
        message = &control->rewritten;
        break;
    case kSCMessageImpactRecord:
        // The copy stays on the player when the reaction declines, since the push message reads it
        // from there.
        if (player != nullptr && CopyRecord(message, &player->impactRecord, sizeof player->impactRecord, nullptr) &&
            PLAYER_ImpactReaction(player))
            return nullptr;
        break;
    case kSCMessageImpactPush:
        if (player != nullptr && body != nullptr && player->GetSCPropertyBool(kSCPropertyImpactPush, 0))
            PLAYER_ApplyImpactPush(player, player->impactRecord);
        // Changes whether or not a push was applied: a counter at 3 becomes -4, the next message
        // makes it -2, and it then stays at -2.
        if (body != nullptr) body->motion.impactCounter = body->motion.impactCounter < 0 ? -2 : -4;
        handled = true;
        break;
    case kSCMessageStateCallback:
        if (body != nullptr) body->RunStateCallback();
        break;
    case kSCMessageClearTiming:
        if (body != nullptr) body->motion.timers.first = 0;
        handled = true;
        break;
    case kSCMessageStampTiming:
        if (body != nullptr) {
            // Two clocks are stamped: milliseconds for the timer, frames for the approach.
            body->motion.timers.second = gGT.gameTimeMs;
            body->motion.approachStamp = gGT.gameplayFrameCounter;   // the in-air approach runs from here
        }
        if (player != nullptr)
            CopyRecord(message, player->messageBlock, Player::kMessageBlockSize, &player->messageBlockSize);
        break;
    case kSCMessageRefreshTiming:
        if (player != nullptr)
            CopyRecord(message, player->messageBlock, Player::kMessageBlockSize, &player->messageBlockSize);
        if (body != nullptr) body->motion.timers.Refresh(1);
        handled = true;
        break;
    case kSCMessageBlockable:
        // Blocking outranks `handled` and the agents' answers, but the agents still get the event.
        if (player != nullptr && player->GetSCPropertyBool(kSCPropertyBlock461, 0)) blocked = true;
        break;
    case kSCMessageGrappleReleasePressed:
    case kSCMessageGrappleReleaseReleased:
        if (player != nullptr) GrappleRelease(player, id == kSCMessageGrappleReleasePressed);
        break;
    case kSCMessagePromptPressed:
        // Only state 1 with no contacts is answered, so a repeated press finds state 2 and does
        // nothing.
        if (player != nullptr && body != nullptr && player->m_targeting != nullptr &&
            player->m_targeting->contactCount == 0 && body->motion.prompt.state == 1) {
            body->motion.prompt.state = 2;
            player->promptActive = 2;
            // The instance is flagged before the handle is cleared, as the handle is the way to
            // reach it.
            if (Instance* prompt = body->motion.prompt.instance.Get()) prompt->flags |= kInstanceFlagKilled;
            body->motion.prompt.instance.Set(nullptr);
        }
        break;
    default:
        if (id >= kMessageKindFirst && id <= kMessageKindLast) {
            if (player != nullptr) player->messageKind = id;
        } else if (Handled(id)) {
            handled = true;
        }
        break;
    }
    // There is no early exit: an agent gets the event even after the other returned false. A
    // missing agent counts as agreeing.
    bool allTook = true;
    for (Agent* agent : control->agents)
        if (agent != nullptr && !agent->HandleEvent(message->id)) allTook = false;
    if (!blocked && (allTook || handled)) return message;
    return nullptr;
}

// Changes horizontal velocity only, directed by the line from the impact position to the instance.
void PLAYER_ApplyImpactPush(Player* player, const PlayerImpactRecord& impact) {
    Instance* instance = player != nullptr ? player->m_instance : nullptr;
    if (instance == nullptr) return;
    const qel::Vector3 away(instance->position.x - impact.position[0], instance->position.y - impact.position[1],
                            instance->position.z - impact.position[2]);
    qel::Vector3 d = player->RotateToLocal(away);
    d.y = -d.y;
    d.z = 0.0f;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negated test so that a zero length and a NaN both leave before the division.
    if (!(length > 0.0f)) return;
    d.x /= length;
    d.y /= length;
    float* velocity = &instance->motion[kInstanceMotionVelocity];
    float v[3] = {velocity[0], velocity[1], velocity[2]};
    const float vertical = v[2];
    const float speed = std::fmax(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0f);
    const float k = gGT.timeMultiplier;
    // A negative dot product means the player is moving against the push. The shove is then half
    // the speed but at least 10: speed 40 gives 20 and speed 12 gives 10, each times the time
    // multiplier.
    if (d.x * v[0] + d.y * v[1] < 0.0f) {
        const float shove = std::fmax(kPushMinimum, kPushTowardShare * speed) * k;
        v[0] += d.x * shove;
        v[1] += d.y * shove;
    } else {
        // Standing still also lands here, as the dot product is 0, and gets the flat push of 10.
        v[0] += d.x * kPushMinimum * k;
        v[1] += d.y * kPushMinimum * k;
        const float after = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // With no vertical motion, 95 along the push becomes 105 and is scaled back to 100.
        if (after > kPushAwayCap) {
            const float scale = kPushAwayCap / after;
            for (float& c : v) c *= scale;
        }
    }
    velocity[0] = v[0];
    velocity[1] = v[1];
    // The vertical part counted in the speeds above but is put back unchanged.
    velocity[2] = vertical;
}
