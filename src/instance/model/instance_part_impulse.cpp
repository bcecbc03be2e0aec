/*
 * Finds a part's instance through its owner's queries, picks the body that should take the hit and
 * applies a point impulse to it. Each lookup that comes back empty ends the call with nothing
 * applied.
 */
#include "instance/model/instance_part_impulse.h"

#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "physics/body.h"

namespace {
constexpr int32_t kQueryPartCount = 321;
constexpr int32_t kQueryPartArray = 322;
constexpr int32_t kQueryBreakable = 366;
constexpr int32_t kQueryBreakableState = 204;
}  // namespace

void ApplyImpulseToInstancePart(const InstancePartRef& part, float strength, const qel::IAnchor& anchor,
                                const qel::Vector3& direction) {
    Instance* owner = part.owner;
    if (owner == nullptr || part.index < 0) return;
    const auto count = static_cast<int64_t>(INSTANCE_Query(owner, kQueryPartCount));
    if (part.index >= count) return;
    // The query result is an integer that carries the address of the part array.
    auto* const* parts = reinterpret_cast<Instance* const*>(INSTANCE_Query(owner, kQueryPartArray));
    if (parts == nullptr) return;
    Instance* instance = parts[part.index];
    if (instance == nullptr) return;
    const bool zero = qel::Vector3IsZero(direction);
    // The part's own body is the default; the holder replaces it below only when all its
    // conditions hold.
    Body* body = static_cast<Body*>(instance->rigidBody);
    Instance* holder = instance->attachment.parentInstance;
    if (holder != nullptr && INSTANCE_Query(holder, kQueryBreakable) != 0 &&
        INSTANCE_Query(holder, kQueryBreakableState) == 0 && holder->rigidBody != nullptr && !zero)
        body = static_cast<Body*>(holder->rigidBody);
    // A zero direction has no unit vector, so it must leave before the normalising. Otherwise only
    // strength sets the size: (0, 0, 5) with strength 3 gives (0, 0, 3).
    if (body == nullptr || zero) return;
    qel::Vector3 at;
    anchor.GetPosition(at);
    qel::Vector3 unit;
    qel::Vector3GetNormalized(direction, unit);
    body->Wake();
    body->ApplyImpulseAtPoint(unit * strength, at);
}
