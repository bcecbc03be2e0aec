// Pushes on uber sections: the base section state function and how a push
// reaches the section's body and its transitions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/debug/debug_channels.h"
#include "data/objects/object_tracker.h"
#include "game/player/player_manager.h"
#include "instance/record/instance_process.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "net/position_packets.h"
#include "objects/family/object_state.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"

namespace {

constexpr int32_t kFamilyProjectile = 7;
constexpr uint32_t kInstanceFlag2ForceBit = 0x2000000;

// The condition value is kept as raw bits; for the force kinds those bits are a float.
float ValueOf(const UberTransitionRecord& t) {
    float value;
    std::memcpy(&value, &t.conditionValue, sizeof value);
    return value;
}

bool HasRemote(const Instance* instance) { return instance != nullptr && instance->netController != nullptr; }

}  // namespace

// Rebuilds a push sent by ApplyExternalForces on the other machine and applies it here with
// `fromNetwork` set, which lets a client accept it and keeps a host from sending it out again.
void UBEROBJECT_ReceiveExternalForces(const ApplyExternalForcesPacket& packet) {
    // An unknown controller or section index drops the packet.
    NetworkManagerPC* network = GetNetworkManager();
    Instance* instance = network != nullptr ? network->GetInstanceByNetworkId(packet.NetworkId(), 255) : nullptr;
    UberObjectSection* section = nullptr;
    // 0xFF means the network id belongs to the section's own instance. Other values are an index
    // into the sections of the composite that the id names.
    if (packet.Section() == 0xFF) {
        section = GetUberObjectSection(instance);
    } else if (const UberObjectComposite* composite = GetUberObjectComposite(instance)) {
        section = composite->GetSection(packet.Section());
    }
    if (section == nullptr) return;
    ExternalForces r;
    // The order of these pointers must match the rows of `vectors` that the sender fills: point,
    // impulse, force, torque.
    qel::Vector3* vectors[4] = {&r.point, &r.impulse, &r.force, &r.torque};
    for (int32_t v = 0; v < 4; ++v) *vectors[v] = qel::Vector3(packet.Value(v, 0), packet.Value(v, 1), packet.Value(v, 2));
    // The point travels relative to the section's instance.
    if (section->instance != nullptr) r.point = r.point + section->instance->position;
    r.kind = packet.Kind();
    section->ApplyExternalForces(&r, true);
}

uintptr_t UberObjectSection::HandleBaseMessage(Instance* instance, ObjStateMessage* message) {
    UberObjectSection* section = GetUberObjectSection(instance);
    switch (message->id) {
    // Entering and leaving are answered here and do not reach the shared handler.
    case kObjStateMessageEnter:
    case kObjStateMessageLeave:
        return 0;
    case 33:
        if (section != nullptr && message->data != 0) {
            // The data points to a displacement, which shifts the section's origin.
            const auto* move = reinterpret_cast<const qel::Vector3*>(message->data);
            section->origin = section->origin + *move;
            section->origin.w += move->w;
        }
        return 0;
    case 43:
        // A null record needs no test here, because ApplyExternalForces returns on one. Passing
        // false marks the push as local, so a host may pass it on.
        if (section != nullptr) section->ApplyExternalForces(reinterpret_cast<const UberForceRecord*>(message->data), false);
        return 0;
    case 55:
        instance->flags2 |= kInstanceFlag2ForceBit;
        return 0;
    case 56:
        instance->flags2 &= ~kInstanceFlag2ForceBit;
        return 0;
    case 59:
        if (section != nullptr && message->data != 0) {
            const auto* list = reinterpret_cast<const UberImpulseList*>(message->data);
            if (list->entries != nullptr && list->count > 0) {
                // The impulses are copied out of their larger entries because OnImpulseList takes
                // a plain array of vectors. The array lives only for the duration of the call.
                std::vector<qel::Vector3> impulses;
                impulses.reserve(static_cast<size_t>(list->count));
                for (int32_t i = 0; i < list->count; ++i) impulses.push_back(list->entries[i].impulse);
                section->OnImpulseList(impulses.data(), list->count);
            }
        }
        return 0;
    default:
        return OBJSTATE_HandleSharedMessages(instance, message);
    }
}

// Works in three stages: push the body, tell the partner if this host owns the decision, then look
// for a transition that the push is strong enough to start. Without a rigid body none of the
// stages runs.
void UberObjectSection::ApplyExternalForces(const UberForceRecord* r, bool fromNetwork) {
    if (r == nullptr || instance == nullptr || instance->rigidBody == nullptr) return;
    auto* body = static_cast<Body*>(instance->rigidBody);
    const NetworkManagerPC* network = GetNetworkManager();
    const bool inSession = network != nullptr && network->IsInOnlineSession();
    // Without a network manager this machine counts as host and `inSession` is false, so single
    // play applies every push and sends nothing.
    const bool host = network == nullptr || network->IsHost();
    const bool projectile = r->source != nullptr && INSTANCE_GetFamilyId(r->source) == kFamilyProjectile;
    // A client takes a projectile's push only from the host.
    if (!(inSession && projectile && !host && !fromNetwork)) {
        // A zero point means the push names no place, so it acts at the body's own position.
        const qel::Vector3 point = qel::Vector3IsZero(r->point) ? body->GetPosition() : r->point;
        body->Wake();
        if (!qel::Vector3IsZero(r->impulse)) body->ApplyImpulseAtPoint(r->impulse, point);
        if (!qel::Vector3IsZero(r->force)) body->AddForceAtPoint(r->force, point);
        if (!qel::Vector3IsZero(r->torque)) body->AddTorque(r->torque);
    }
    // `!fromNetwork` stops a push that arrived by packet from being broadcast again.
    if (inSession && projectile && host && !fromNetwork) {
        // The partner learns of a projectile's push through the section's
        // controller (its own, else its composite's).
        const Instance* parent = instance->parent;
        const bool controlled = instance->localController != nullptr || instance->netController != nullptr ||
                                (GetUberObjectComposite(parent) != nullptr &&
                                 (parent->localController != nullptr || parent->netController != nullptr));
        const InstanceNetworkController* own = instance->localController != nullptr ? instance->localController
                                                                             : instance->netController;
        const InstanceNetworkController* theirs =
            GetUberObjectComposite(parent) != nullptr
                ? (parent->localController != nullptr ? parent->localController : parent->netController)
                : nullptr;
        if (!controlled) {
            QEL_DPRINTF(g_dcInstance, "ApplyExternalForces: No controller\n");
        } else if (NetworkManagerPC* sender = GetNetworkManager()) {
            // The index stays 0xFF when the section has a controller of its own. Otherwise the
            // composite's controller is used and the index says which section is meant. With
            // `controlled` true and `own` null, `theirs` cannot be null, so the controller is
            // valid below.
            uint8_t index = 0xFF;
            const InstanceNetworkController* controller = own;
            if (controller == nullptr) {
                controller = theirs;
                index = static_cast<uint8_t>(GetUberObjectComposite(parent)->FindSectionIndex(instance));
            } else {
                // A section with a controller of its own names the controller
                // (network id) and its instance (intro unique id) first.
                QEL_DPRINTF(g_dcInstance, "ApplyExternalForces: failed controller 0x%X owner 0x%X\n",
                            static_cast<unsigned>(controller->networkId), static_cast<unsigned>(instance->introUniqueID));
            }
            const float vectors[4][3] = {{r->point.x, r->point.y, r->point.z},
                                         {r->impulse.x, r->impulse.y, r->impulse.z},
                                         {r->force.x, r->force.y, r->force.z},
                                         {r->torque.x, r->torque.y, r->torque.z}};
            // The receiver adds its own instance's position to the point, so the packet is given
            // this position next to the world point.
            const float origin[3] = {instance->position.x, instance->position.y, instance->position.z};
            sender->BroadcastPacket(ApplyExternalForcesPacket(controller->networkId, index, vectors, r->kind, origin));
        }
    }
    // The partner decides the transitions of a section it drives.
    if (!local && (HasRemote(instance) || HasRemote(instance->parent))) return;
    // A push does not interrupt a transition that is under way, and a frozen section or one still
    // waiting for its initial state does not react.
    if (transition != nullptr || (sectionFlags & (kUberSectionFrozen | kUberSectionInitialPending))) return;
    // The order matters: condition kinds 6, 7 and 8 index this array as impulse, force and torque.
    // Squared lengths are kept so that no root is needed.
    const float lengths[3] = {qel::Vector3LengthSquared(r->impulse), qel::Vector3LengthSquared(r->force),
                              qel::Vector3LengthSquared(r->torque)};
    const UberStateRecord* s = State(state);
    for (uint32_t i = 0; s != nullptr && i < s->transitionCount; ++i) {
        const UberTransitionRecord* t = s->transitions.Get()[i].Get();
        if (t->conditionKind < 6 || t->conditionKind > 8) continue;
        const float value = ValueOf(*t);
        // The length must exceed the value strictly. An impulse of (3, 4, 0) has the square 25: a
        // value of 4 gives 16 and passes, a value of 5 gives 25 and does not.
        if (!(lengths[t->conditionKind - 6] > value * value)) continue;
        // A failed chance goes on to the next.
        if ((t->flags & kUberTransitionChance) && !(DrawChance() < t->chance)) continue;
        // The first record that passes wins, so the order of the transitions in the state is their
        // priority.
        FollowTransition(t, false);
        return;
    }
}

// --- the body's state to the partner ------------------------------------------------------

namespace {

constexpr uint32_t kInstanceFlag3NotReplicated = 0x40000000;
constexpr float kNearDistance = 2528.4f;
constexpr float kFarDistance = 12642.0f;
constexpr uint8_t kBodyOwnInstance = 0xFF;

// Converts with truncation and keeps the result in [-32767, 32767]. NaN becomes 0; casting it or
// an out-of-range float to an integer would be undefined.
int16_t Clamp16(float v) {
    if (!(v == v)) return 0;
    if (v > 32767.0f) return 32767;
    if (v < -32767.0f) return -32767;
    return static_cast<int16_t>(v);
}

uint32_t s_intervalSeed = 0x1234567u;
// A uniform integer in [-250, 250].
int32_t IntervalJitter() {
    s_intervalSeed = s_intervalSeed * 1103515245u + 12345u;
    // The remainder lies in 0 to 500, so the result lies in -250 to 250. The upper half of the
    // seed is used because the low bits of such a generator repeat quickly.
    return static_cast<int32_t>((s_intervalSeed >> 16) % 501u) - 250;
}

}  // namespace

// Sends one body's state when its interval has run out. `key` is 0xFF for the owner's own body,
// else a section index of the owner's composite. Each key has its own record with the last
// contents, the interval and the rest state.
void SendBodyState(Instance* owner, InstanceNetworkController* controller, uint8_t key, uint32_t now) {
    InstanceLocalController* local = InstanceLocalController::Cast(controller);
    if (owner == nullptr || local == nullptr) return;
    Instance* instance = owner;
    if (key != kBodyOwnInstance) {
        const UberObjectComposite* composite = GetUberObjectComposite(owner);
        instance = composite != nullptr ? composite->GetSectionInstance(key) : nullptr;
        if (instance == nullptr) return;
    }
    if ((instance->flags3 & kInstanceFlag3NotReplicated) || instance->rigidBody == nullptr) return;
    auto* body = static_cast<Body*>(instance->rigidBody);
    if (body->flags & kBodyReleased) return;
    auto& table = local->bodyPackets;
    // The table is kept sorted by key. The search gives the place where a new record belongs, so
    // inserting there keeps the order that later searches rely on.
    auto at = std::lower_bound(table.begin(), table.end(), key,
                               [](const BodyPacketRecord& r, uint8_t k) { return r.key < k; });
    if (at == table.end() || at->key != key) {
        BodyPacketRecord fresh;
        fresh.key = key;
        const char* name = instance->object != nullptr ? instance->object->name : nullptr;
        // An interval of 0 is permanent: the distance rule below skips such a record, so it is due
        // as soon as `now` has passed the last send.
        if (name != nullptr && std::strstr(name, "obn_arrow_trap_sundisk") != nullptr) fresh.sendInterval = 0;
        at = table.insert(at, fresh);
    }
    BodyPacketRecord& record = *at;
    // A sum that wraps around is not due yet.
    const uint32_t due = record.lastSend + record.sendInterval;
    if (due < record.lastSend || !(due < now)) return;
    const qel::Vector3 position = body->GetPosition();
    qel::Quat q = body->GetOrientation();
    // q and -q are the same rotation. Only x, y and z go into the packet, so w is made
    // non-negative; a unit quaternion's w then follows from the other three without a sign.
    if (q.w < 0.0f) {
        q = qel::Quat(-q.x, -q.y, -q.z, -q.w);
        body->SetOrientation(q);
    }
    if (record.sendInterval != 0) {
        if (body->flags & kBodyFlag9) {
            record.sendInterval = 60;
        } else {
            // The interval grows with the distance from the players: 200 up to the near distance,
            // then a straight line to 2500 at the far one. Halfway, at 7585.2, it is 200 + 0.5 *
            // 2300 = 1350. Beyond that the jitter spreads it over 2250 to 2750.
            const qel::Vector3 players = PlayerManager::GetAveragePlayerPosition();
            const float d = qel::Vector3Length(position - players);
            if (d < kNearDistance)
                record.sendInterval = 200;
            else if (d > kFarDistance)
                record.sendInterval = static_cast<uint16_t>(2500 + IntervalJitter());
            else
                record.sendInterval = static_cast<uint16_t>(200 + static_cast<int32_t>((d - kNearDistance) / 10113.6f * 2300.0f));
        }
    }
    NetworkManagerPC* network = GetNetworkManager();
    const float* anchor = local->anchorPosition;
    // Positions travel as small offsets from the anchor, which is why the body must lie inside the
    // box around it on all three axes.
    const float offset[3] = {position.x - anchor[0], position.y - anchor[1], position.z - anchor[2]};
    const bool inBox = std::fabs(offset[0]) <= InstanceLocalController::kAnchorBox &&
                       std::fabs(offset[1]) <= InstanceLocalController::kAnchorBox &&
                       std::fabs(offset[2]) <= InstanceLocalController::kAnchorBox;
    if (local->anchorState == 1 && inBox) {
        BodyStateBlock block;
        block.networkId = controller->networkId;
        // Only the low 16 bits of the host's time are sent.
        block.hostTime = network != nullptr ? static_cast<uint32_t>(network->GetHostTime() & 0xFFFFu) : now;
        block.key = key;
        const qel::Vector3 v = body->GetLinearVelocity(), w = body->GetAngularVelocity();
        const float qv[3] = {q.x, q.y, q.z}, vv[3] = {v.x, v.y, v.z}, wv[3] = {w.x, w.y, w.z};
        for (int32_t a = 0; a < 3; ++a) {
            block.position[a] = NET_OffsetOf(offset[a]);
            // The scales set range and precision. A component of 0.5 becomes 16383; a linear speed
            // of 1.5 becomes 150 and saturates at 327.67; an angular speed saturates at 32.767.
            block.orientation[a] = Clamp16(qv[a] * 32767.0f);
            block.linear[a] = Clamp16(vv[a] * 100.0f);
            block.angular[a] = Clamp16(wv[a] * 1000.0f);
        }
        // At rest: asleep, or neither moved (a squared change of the offset
        // up to 1) nor turned since the last contents.
        const BodyStateBlock& last = record.state;
        float moved = 0.0f;
        for (int32_t a = 0; a < 3; ++a) {
            // Compared in the packed units: a change of 1 on one axis gives 1 and still counts as
            // rest, a change of 1 on two axes gives 2 and does not.
            const float d = static_cast<float>(block.position[a] - last.position[a]);
            moved += d * d;
        }
        const bool turned = block.orientation[0] != last.orientation[0] || block.orientation[1] != last.orientation[1] ||
                            block.orientation[2] != last.orientation[2];
        const bool atRest = body->IsAsleep() || (record.sentOnce && moved <= 1.0f && !turned);
        // The start of the rest is noted only on the change from moving to resting, so the grace
        // time is not restarted by later calls.
        if (atRest && record.idle == 0) record.idleSince = now;
        record.idle = atRest ? 1 : 0;
        // During the grace time a resting body is still sent. After it the call returns before the
        // stored contents are replaced, so slow drift adds up against the last block until the
        // body counts as moving again.
        if (atRest && now - record.idleSince > record.idleGrace) {
            record.lastSend = now;
            return;
        }
        record.state = block;
        record.sentOnce = true;
        if (network != nullptr) network->BroadcastPacket(BodyPacket(block));
    } else {
        // Outside the agreed anchor's box (or none agreed yet): the partner
        // takes this position as the anchor and acknowledges it.
        local->anchorState = 0;
        const float full[3] = {position.x, position.y, position.z};
        if (network != nullptr) network->BroadcastPacket(BaseAnchorPosPacket(controller->networkId, full));
    }
    record.lastSend = now;
}
