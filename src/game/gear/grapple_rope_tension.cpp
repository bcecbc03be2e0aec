#include "game/gear/grapple_rope_tension.h"

#include <array>

#include "core/math/matrix.h"
#include "game/gear/grapple_rope.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"

using qel::Vector3;

namespace {

constexpr int32_t kUserMarkerKey = 5;

Body* InstanceBody(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    if (instance->rigidBody != nullptr) return static_cast<Body*>(instance->rigidBody);
    return instance->physicsProxy != nullptr ? instance->physicsProxy->body : nullptr;
}

// The unit vector from `from` to `to`; zero when they meet.
Vector3 Toward(const Vector3& from, const Vector3& to) {
    const Vector3 d = qel::Vector3DiffXYZ(to, from);
    if (!qel::Vector3CanNormalize(d)) return Vector3();
    Vector3 out;
    qel::Vector3GetNormalized(d, out);
    out.w = 0.0f;
    return out;
}

// The user's upper body, else the user body, else `fallback`.
Vector3 UserUpperPoint(const GrappleRope& rope, const Vector3& fallback) {
    if (rope.user != nullptr) return GrappleUpperBodyPoint(rope.user);
    return rope.m_userBody != nullptr ? rope.m_userBody->GetPosition() : fallback;
}

// Where the rope leaves the user: its marker 5, else as UserUpperPoint.
Vector3 UserStartPoint(const GrappleRope& rope, const Vector3& fallback) {
    if (rope.user != nullptr) {
        qel::Matrix4 m;
        if (INSTANCE_GetMarkerMatrixByFirstId(rope.user, kUserMarkerKey, m, false))
            return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
        return rope.user->position;
    }
    return UserUpperPoint(rope, fallback);
}

// The bodies of the wrap nodes in chain order (from the user toward the
// anchor): from the first along the next links, at most nodeCount of them
// and never a node outside the record's array (a longer or stray chain is
// cut there). Nodes without a body are not part of the taut chain.
int32_t HeldNodeBodies(const GrappleRope& rope, std::array<Body*, kGrappleMaxNodes>& out) {
    if (rope.nodes == nullptr || rope.nodeCount <= 0) return 0;
    const int32_t count = rope.nodeCount < kGrappleMaxNodes ? rope.nodeCount : kGrappleMaxNodes;
    const WrapNode* first = rope.nodes;
    const WrapNode* end = rope.nodes + count;
    int32_t n = 0;
    const WrapNode* node = rope.m_wrapNodes;
    for (int32_t steps = 0; steps < count && node != nullptr && node >= first && node < end; ++steps) {
        if (node->body != nullptr) out[static_cast<size_t>(n++)] = node->body;
        node = node->next;
    }
    return n;
}

}  // namespace

bool GrappleRope_ApplyTension(GrappleRope* rope, float tension, Body* extraBody) {
    if (rope == nullptr || rope->endBody == nullptr) return false;
    Body* anchorBody = InstanceBody(rope->anchor.Get());
    if (anchorBody == nullptr) return false;
    if (anchorBody != extraBody && anchorBody->IsAsleep()) anchorBody->Wake();

    std::array<Body*, kGrappleMaxNodes> nodes{};
    const int32_t count = HeldNodeBodies(*rope, nodes);
    Body* end = rope->endBody;
    const Vector3 endPoint = end->GetPosition();
    const Vector3 toward = count > 0 ? nodes[static_cast<size_t>(count - 1)]->GetPosition()
                                     : UserUpperPoint(*rope, endPoint);
    end->AddForce(qel::Vector3ScaledXYZ(Toward(endPoint, toward), tension));

    if (extraBody != nullptr) {
        const Vector3 from = count > 0 ? nodes[0]->GetPosition() : endPoint;
        const Vector3 user = UserUpperPoint(*rope, endPoint);
        extraBody->AddForce(qel::Vector3ScaledXYZ(Toward(user, from), tension));
    }

    Vector3 previous = UserStartPoint(*rope, endPoint);
    for (int32_t i = 0; i < count; ++i) {
        Body* node = nodes[static_cast<size_t>(i)];
        const Vector3 at = node->GetPosition();
        const Vector3 next = i + 1 < count ? nodes[static_cast<size_t>(i + 1)]->GetPosition() : endPoint;
        const Vector3 pull = qel::Vector3SumXYZ(Toward(at, next), Toward(at, previous));
        node->AddForce(qel::Vector3ScaledXYZ(pull, tension));
        previous = at;
    }
    return true;
}
