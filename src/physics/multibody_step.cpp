// One step of the world: sweeps of moving geometries, contacts, islands of
// awake bodies, their solve and their sleep test, the contact cache. Terrain
// contacts are a least form until the mesh contact pass exists; the island
// solve applies damping, gravity and user forces, the speed limits and the
// pose integration (no joint or contact rows yet).
#include <climits>
#include <cmath>

#include "physics/multibody_system.h"
#include "physics/physics_warning.h"
#include "physics/terrain_contacts.h"

namespace {

constexpr float kSolverLinearLimit = 600.0f;
constexpr float kSolverAngularLimit = 1.5f;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float LargestComponent(const qel::Vector3& v) {
    float a = std::fabs(v.x);
    if (std::fabs(v.y) > a) a = std::fabs(v.y);
    if (std::fabs(v.z) > a) a = std::fabs(v.z);
    return a;
}

// A row vector times the 3x3 part of m.
qel::Vector3 RowTimes(const qel::Vector3& v, const qel::Matrix4& m) {
    return qel::Vector3(v.x * m.m[0][0] + (v.y * m.m[1][0] + v.z * m.m[2][0]),
                        v.x * m.m[0][1] + (v.y * m.m[1][1] + v.z * m.m[2][1]),
                        v.x * m.m[0][2] + (v.y * m.m[1][2] + v.z * m.m[2][2]), 0.0f);
}

// Body-less geometries that move on their own are swept against their
// partners over the path since the last step (their sweep against the static
// meshes is not built yet), then start their next path where they are.
void UpdateMovingGeometries(MultibodySystemImpl& world) {
    for (Geometry* g = world.FirstGeometry(); g != nullptr; g = g->nextLive) {
        if (g->body != nullptr || !(g->flags & kGeomFlagMoving)) continue;
        if (g->flags & kGeomFlagPairContacts) world.SweepMovingGeometry(g);
        g->previousPosition = g->worldPosition;
        if (g->type == Geometry::kTypeSphere) g->UpdateTransform();
    }
}


}  // namespace

void MultibodySystemImpl::Step(float dt, int32_t firstHalf) {
    m_lockFlags = kLockBodies | kLockGeometries;
    UpdateMovingGeometries(*this);
    GenerateContacts();
    GenerateTerrainContacts(*this);
    m_lockFlags |= kLockJoints;
    if (m_contactCount > m_peakContacts) m_peakContacts = m_contactCount;
    if (dt > 0.0f) BuildAndSolveIslands(dt, firstHalf);
    StoreContactCache();
    ResetStepContacts();
    m_lockFlags = 0;
}

void MultibodySystemImpl::BuildAndSolveIslands(float dt, int32_t firstHalf) {
    if (m_liveBodies == nullptr) return;
    for (Body* b = m_liveBodies; b != nullptr; b = b->nextLive) {
        b->flags &= ~kBodyVisited;
        b->worldAnchorMark = INT32_MAX;
    }
    for (Joint* j = m_liveJoints; j != nullptr; j = j->next) j->flags &= ~(kJointVisited | kJointVisitedB);
    constexpr uint32_t kNoIsland = kBodyAsleep | kBodyFrozen | kBodyVisited | kBodyDisabled;
    for (Body* start = m_liveBodies; start != nullptr; start = start->nextLive) {
        if (start->flags & kNoIsland) continue;
        int32_t bodyCount = 0, jointCount = 0, contactCount = 0, anchored = 0, top = 0;
        start->flags |= kBodyVisited;
        m_stack[top++] = start;
        while (top > 0) {
            Body* s = m_stack[--top];
            m_islandBodies[bodyCount++] = s;
            for (JointNode* n = s->firstJointNode; n != nullptr; n = n->next) {
                Joint* j = n->joint;
                if (j == nullptr || (j->flags & kJointVisited)) continue;
                j->flags |= kJointVisited;
                m_islandJoints[jointCount++] = j;
                if (n->other == nullptr) {
                    if (s->worldAnchorMark == INT32_MAX) {
                        s->worldAnchorMark = 0;
                        m_anchoredBodies[anchored++] = s;
                    }
                    continue;
                }
                if (n->other->flags & kBodyVisited) continue;
                n->other->flags = (n->other->flags | kBodyVisited) & ~kBodyAsleep;
                m_stack[top++] = n->other;
            }
            for (ContactNode* n = s->firstContactNode; n != nullptr; n = n->next) {
                Contact* c = n->contact;
                if (c == nullptr || (c->flags & Contact::kVisited)) continue;
                c->flags |= Contact::kVisited;
                m_islandContacts[contactCount++] = c;
                if (c->flags & Contact::kTwoWay) {
                    Body* other = n->other;
                    if (other != nullptr && !(other->flags & kBodyVisited)) {
                        other->flags = (other->flags | kBodyVisited) & ~kBodyAsleep;
                        m_stack[top++] = other;
                    }
                } else if (s->worldAnchorMark == INT32_MAX) {
                    s->worldAnchorMark = 0;
                    m_anchoredBodies[anchored++] = s;
                }
            }
        }
        SolveIsland(bodyCount, jointCount, contactCount, dt);
        UpdateIslandSleep(m_islandBodies, bodyCount, dt, firstHalf);
    }
}

void MultibodySystemImpl::SolveIsland(int32_t bodyCount, int32_t, int32_t, float dt) {
    m_inverseStep = dt != 0.0f ? 1.0f / dt : 0.0f;
    const qel::Vector3 gravity(m_gravity.x, m_gravity.y, m_gravity.z, 0.0f);
    for (int32_t i = 0; i < bodyCount; ++i) {
        Body* b = m_islandBodies[i];
        b->islandIndex = i;
        qel::Matrix4 r, rt, tmp;
        qel::Matrix4FromQuat(r, b->orientation);
        qel::Matrix4TransposeRotation(rt, r);
        // Rows as vectors: Rt . I^-1 . R turns a world torque into a world
        // angular acceleration.
        qel::Matrix4Multiply3x3(tmp, r, b->inverseInertia);
        qel::Matrix4Multiply3x3(m_invInertiaWorld[i], tmp, rt);
        b->stepTorque = b->stepTorque + b->userTorque;
        b->stepForce = b->stepForce + (gravity * b->mass + b->userForce);
        b->linearVelocity = b->linearVelocity * Clamp01(1.0f - b->linearDamping * dt);
        b->angularVelocity = b->angularVelocity * Clamp01(1.0f - b->angularDamping * dt);
    }
    // No joint or contact rows yet: straight to the integration.
    for (int32_t i = 0; i < bodyCount; ++i) {
        Body* b = m_islandBodies[i];
        if (b->flags & kBodyFrozen) continue;
        b->linearVelocity = b->linearVelocity + b->stepForce * (b->inverseMass * dt);
        b->angularVelocity = b->angularVelocity + RowTimes(b->stepTorque, m_invInertiaWorld[i]) * dt;
        b->linearVelocity.w = b->angularVelocity.w = 0.0f;
        const qel::Vector3& v = b->linearVelocity;
        if (qel::Vector3LengthSquared(v) > kSolverLinearLimit * kSolverLinearLimit) {
            ReportPhysicsWarning("WARNING: Body %s is translating too fast!!!\n", b->name);
            b->linearVelocity = v * (kSolverLinearLimit / LargestComponent(v));
        }
        const qel::Vector3& w = b->angularVelocity;
        if (!(b->flags & kBodyNoAngularLimit) && qel::Vector3LengthSquared(w) > kSolverAngularLimit * kSolverAngularLimit) {
            ReportPhysicsWarning("WARNING: Body %s is spinning too fast!!!\n", b->name);
            b->angularVelocity = w * (kSolverAngularLimit / LargestComponent(w));
        }
        b->IntegratePosition(dt);
    }
}

void MultibodySystemImpl::UpdateIslandSleep(Body** bodies, int32_t count, float dt, int32_t firstHalf) {
    bool allIdle = true;
    float largestCountdown = 0.0f;
    bool anyCandidate = false;
    float largestReload = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        Body* b = bodies[i];
        const bool wasFrozen = (b->flags & kBodyFrozen) != 0;
        b->stepForce = b->stepTorque = qel::Vector3();
        if (firstHalf == 0) b->userForce = b->userTorque = qel::Vector3();
        b->flags &= ~kBodyFrozen;
        if (i == 0 || b->sleepReload > largestReload) largestReload = b->sleepReload;
        const bool candidate = (b->maySleep & 0xFF) != 0 && !wasFrozen;
        if (!candidate) {
            allIdle = false;
            continue;
        }
        const float lt = b->linearThreshold, at = b->angularThreshold;
        const bool idle = qel::Vector3LengthSquared(b->linearVelocity) < lt * lt &&
                          qel::Vector3LengthSquared(b->angularVelocity) < at * at;
        if (!idle) allIdle = false;
        if (!anyCandidate || b->sleepCountdown > largestCountdown) largestCountdown = b->sleepCountdown;
        anyCandidate = true;
    }
    float countdown = largestReload;
    if (allIdle && count > 0) {
        countdown = largestCountdown - dt;
        if (countdown < 0.0f) countdown = 0.0f;
    }
    for (int32_t i = 0; i < count; ++i) {
        Body* b = bodies[i];
        b->sleepCountdown = countdown;
        if (countdown != 0.0f) continue;
        b->flags = (b->flags | kBodyAsleep) & ~kBodyAwakeMark;
        b->linearVelocity = b->angularVelocity = qel::Vector3();
        b->userForce = b->userTorque = qel::Vector3();
    }
}

void MultibodySystemImpl::ResetStepContacts() {
    for (int32_t i = 0; i < m_contactCount; ++i) {
        Contact& c = m_contacts[i];
        if (c.first != nullptr) c.first->firstContactNode = nullptr;
        if (c.second != nullptr) c.second->firstContactNode = nullptr;
    }
    m_contactCount = 0;
}
