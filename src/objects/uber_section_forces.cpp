// Pushes on uber sections: the base section state function and how a push
// reaches the section's body and its transitions.
#include <cstring>
#include <memory>
#include <vector>

#include "core/debug/debug_channels.h"
#include "instance/instance_process.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "objects/object_state.h"
#include "objects/uber_object.h"
#include "physics/body.h"

namespace {

constexpr int32_t kFamilyProjectile = 7;
constexpr uint32_t kInstanceFlag2ForceBit = 0x2000000;

// The condition value's four bytes are copied and read as a float, so the bits 0x40A00000 give
// 5.0; a numeric conversion would give a different number.
float ValueOf(const UberTransitionRecord& t) {
    float value;
    std::memcpy(&value, &t.conditionValue, sizeof value);
    return value;
}

// Null is accepted because a section's parent, which may be null, is passed here too. A local
// controller does not count.
bool HasRemote(const Instance* instance) { return instance != nullptr && instance->netController != nullptr; }

}  // namespace

void UBEROBJECT_ReceiveExternalForces(const ApplyExternalForcesPacket& packet) {
    // An unknown controller or section index drops the packet.
    NetworkManagerPC* network = GetNetworkManager();
    Instance* instance = network != nullptr ? network->FindInstance(packet.NetworkId()) : nullptr;
    UberObjectSection* section = nullptr;
    // Index 0xFF means that the controller's own instance is the section; the sender writes it
    // when the section has a controller itself. Other values index the sections of a composite, so
    // 3 goes to GetSection(3).
    if (packet.Section() == 0xFF) {
        section = GetUberObjectSection(instance);
    } else if (const UberObjectComposite* composite = GetUberObjectComposite(instance)) {
        section = composite->GetSection(packet.Section());
    }
    if (section == nullptr) return;
    UberForceRecord r;
    // The order point, impulse, force, torque must match the vectors array that
    // ApplyExternalForces packs, since the packet's values are told apart by position alone.
    qel::Vector3* vectors[4] = {&r.point, &r.impulse, &r.force, &r.torque};
    for (int32_t v = 0; v < 4; ++v) *vectors[v] = qel::Vector3(packet.Value(v, 0), packet.Value(v, 1), packet.Value(v, 2));
    r.kind = packet.Kind();
    // The true argument marks the push as received: neither the client's refusal nor the host's
    // broadcast applies to it.
    section->ApplyExternalForces(&r, true);
}

uintptr_t UberObjectSection::HandleBaseMessage(Instance* instance, ObjStateMessage* message) {
    UberObjectSection* section = GetUberObjectSection(instance);
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave:
        return 0;
    case 33:
        if (section != nullptr && message->data != 0) {
            const auto* move = reinterpret_cast<const qel::Vector3*>(message->data);
            section->origin = section->origin + *move;
            section->origin.w += move->w;
        }
        return 0;
    case 43:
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

void UberObjectSection::ApplyExternalForces(const UberForceRecord* r, bool fromNetwork) {
    // Without a rigid body even the transitions below are not tried. With one, the push acts on
    // the body first, may be sent to the partner, and then may start one state transition.
    if (r == nullptr || instance == nullptr || instance->rigidBody == nullptr) return;
    auto* body = static_cast<Body*>(instance->rigidBody);
    const NetworkManagerPC* network = GetNetworkManager();
    // Without a network manager the game counts as host and as outside a session, so the push is
    // applied and nothing is sent.
    const bool inSession = network != nullptr && network->IsInOnlineSession();
    const bool host = network == nullptr || network->IsHost();
    const bool projectile = r->source != nullptr && INSTANCE_GetFamilyId(r->source) == kFamilyProjectile;
    // A client takes a projectile's push only from the host.
    if (!(inSession && projectile && !host && !fromNetwork)) {
        // A zero point stands for the body's own position, so a push cannot name the world origin
        // as its point.
        const qel::Vector3 point = qel::Vector3IsZero(r->point) ? body->GetPosition() : r->point;
        body->Wake();
        if (!qel::Vector3IsZero(r->impulse)) body->ApplyImpulseAtPoint(r->impulse, point);
        if (!qel::Vector3IsZero(r->force)) body->AddForceAtPoint(r->force, point);
        if (!qel::Vector3IsZero(r->torque)) body->AddTorque(r->torque);
    }
    if (inSession && projectile && host && !fromNetwork) {
        // The partner learns of a projectile's push through the section's
        // controller (its own, else its composite's).
        const Instance* parent = instance->parent;
        // The composite test comes before the parent's controllers are read, since it is what
        // guards against a parent that is null or no composite.
        const bool controlled = instance->localController != nullptr || instance->netController != nullptr ||
                                (GetUberObjectComposite(parent) != nullptr &&
                                 (parent->localController != nullptr || parent->netController != nullptr));
        const NetworkController* own = instance->localController != nullptr ? instance->localController
                                                                             : instance->netController;
        const NetworkController* theirs =
            GetUberObjectComposite(parent) != nullptr
                ? (parent->localController != nullptr ? parent->localController : parent->netController)
                : nullptr;
        if (!controlled) {
            QEL_DPRINTF(g_dcInstance, "ApplyExternalForces: No controller\n");
        } else if (NetworkManagerPC* sender = GetNetworkManager()) {
            // The receiver finds the section by controller id and index together. With its own
            // controller the section sends 0xFF; with its composite's controller it sends its
            // index there, for example 2, which the receiver hands to GetSection(2).
            uint8_t index = 0xFF;
            const NetworkController* controller = own;
            if (controller == nullptr) {
                controller = theirs;
                index = static_cast<uint8_t>(GetUberObjectComposite(parent)->FindSectionIndex(instance));
            }
            const float vectors[4][3] = {{r->point.x, r->point.y, r->point.z},
                                         {r->impulse.x, r->impulse.y, r->impulse.z},
                                         {r->force.x, r->force.y, r->force.z},
                                         {r->torque.x, r->torque.y, r->torque.z}};
            sender->BroadcastPacket(
                std::make_unique<ApplyExternalForcesPacket>(controller->networkId, index, vectors, r->kind));
        }
    }
    // The partner decides the transitions of a section it drives.
    if (!local && (HasRemote(instance) || HasRemote(instance->parent))) return;
    // The push has already acted on the body by now; a running transition, a frozen section or a
    // pending initial state just keeps the section from changing state.
    if (transition != nullptr || (sectionFlags & (kUberSectionFrozen | kUberSectionInitialPending))) return;
    // Kinds 6, 7 and 8 pick the impulse, force or torque by subtracting 6. Squared lengths are
    // compared with the squared limit, which saves the root: an impulse (3, 4, 0) gives 25 and
    // passes a limit of 4 (16) but not one of 5, as equality fails.
    const float lengths[3] = {qel::Vector3LengthSquared(r->impulse), qel::Vector3LengthSquared(r->force),
                              qel::Vector3LengthSquared(r->torque)};
    const UberStateRecord* s = State(state);
    for (uint32_t i = 0; s != nullptr && i < s->transitionCount; ++i) {
        const UberTransitionRecord* t = s->transitions.Get()[i].Get();
        if (t->conditionKind < 6 || t->conditionKind > 8) continue;
        const float value = ValueOf(*t);
        if (!(lengths[t->conditionKind - 6] > value * value)) continue;
        // A failed chance goes on to the next.
        if ((t->flags & kUberTransitionChance) && !(DrawChance() < t->chance)) continue;
        // The first transition that passes wins and ends the search, so the order in the state's
        // table sets the priority.
        FollowTransition(t, false);
        return;
    }
}
