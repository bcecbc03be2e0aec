// One step of the world: sweeps of moving geometries, contacts between
// geometries and against the static meshes, islands of awake bodies, their
// solve and their sleep test, the contact cache. The island solve turns the
// rows of joints and contacts into velocity changes.
#include <climits>
#include <cmath>
#include <initializer_list>

#include "core/containers/scratch.h"
#include "physics/mesh_contacts.h"
#include "physics/multibody_system.h"
#include "physics/physics_math.h"
#include "physics/physics_warning.h"
#include "physics/terrain_contacts.h"

namespace {

// SolveIsland scales back speeds beyond these before it integrates positions; kBodyNoAngularLimit
// exempts a body from the second.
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
    // The sum is grouped as x + (y + z), as in RowDot. Another grouping can round differently and
    // so change results in the last bits.
    return qel::Vector3(v.x * m.m[0][0] + (v.y * m.m[1][0] + v.z * m.m[2][0]),
                        v.x * m.m[0][1] + (v.y * m.m[1][1] + v.z * m.m[2][1]),
                        v.x * m.m[0][2] + (v.y * m.m[1][2] + v.z * m.m[2][2]), 0.0f);
}

qel::Vector3 Scaled(const qel::Vector4& v, float s) { return qel::Vector3(v.x * s, v.y * s, v.z * s, 0.0f); }

// Leaves the w lane of out as it is, so whoever sets up the vector must clear it.
void AddScaled(qel::Vector4& out, const qel::Vector4& v, float s) {
    out.x += v.x * s;
    out.y += v.y * s;
    out.z += v.z * s;
}

// x + (y + z), the w lanes left out.
float RowDot(const qel::Vector4& a, const qel::Vector4& b) { return a.x * b.x + (a.y * b.y + a.z * b.z); }

// Body-less geometries that move on their own are tested against the static
// meshes and swept against their partners over the path since the last step,
// then start their next path where they are.
void UpdateMovingGeometries(MultibodySystemImpl& world) {
    for (Geometry* g = world.FirstGeometry(); g != nullptr; g = g->nextLive) {
        // A geometry attached to a body is left out here.
        if (g->body != nullptr || !(g->flags & kGeomFlagMoving)) continue;
        if (g->flags & kGeomFlagMeshContacts) GeometryMeshContacts(world, *g);
        if (g->flags & kGeomFlagPairContacts) world.SweepMovingGeometry(g);
        // Must follow both tests, because GeometryMeshContacts reads the old position as the start
        // of the sphere's path.
        g->previousPosition = g->worldPosition;
        if (g->type == Geometry::kTypeSphere) g->UpdateTransform();
    }
}


}  // namespace

// With dt zero or less the contacts are still found and cached, but no body is solved or moved.
// The cache is stored before ResetStepContacts, which sets the contact count back to zero.
void MultibodySystemImpl::Step(float dt, int32_t firstHalf) {
    m_lockFlags = kLockBodies | kLockGeometries;
    UpdateMovingGeometries(*this);
    GenerateContacts();
    GenerateTerrainContacts(*this);
    // The joint lock is added only once contacts are generated, so it is not yet set while the
    // responses of moving geometries run.
    m_lockFlags |= kLockJoints;
    if (m_contactCount > m_peakContacts) m_peakContacts = m_contactCount;
    if (dt > 0.0f) BuildAndSolveIslands(dt, firstHalf);
    StoreContactCache();
    ResetStepContacts();
    m_lockFlags = 0;
}

// Gathers islands by a flood fill over joints and contacts with an explicit stack, then solves
// each before looking for the next, since they all reuse the same island arrays. A body is marked
// visited when pushed, not when popped, so it enters the stack at most once per step.
void MultibodySystemImpl::BuildAndSolveIslands(float dt, int32_t firstHalf) {
    if (m_liveBodies == nullptr) return;
    for (Body* b = m_liveBodies; b != nullptr; b = b->nextLive) {
        b->flags &= ~kBodyVisited;
        // INT32_MAX means not yet listed as anchored; the first world joint or one-way contact
        // sets it to 0, so a body is listed once however many it has.
        b->worldAnchorMark = INT32_MAX;
    }
    for (Joint* j = m_liveJoints; j != nullptr; j = j->next) j->flags &= ~(kJointVisited | kJointVisitedB);
    // Bodies with one of these flags start no island, yet a joint or a two-way contact can still
    // draw a sleeping, frozen or disabled one into a neighbour's.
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
                // A joint between two bodies can be met from either side, so the mark keeps its
                // rows from being added twice. A disabled joint does not connect islands.
                if (j == nullptr || (j->flags & kJointVisited) || !j->enabled) continue;
                j->flags |= kJointVisited;
                m_islandJoints[jointCount++] = j;
                // No body on the other side: the joint holds s to the world and there is nothing
                // further to follow.
                if (n->other == nullptr) {
                    if (s->worldAnchorMark == INT32_MAX) {
                        s->worldAnchorMark = 0;
                        m_anchoredBodies[anchored++] = s;
                    }
                    continue;
                }
                if (n->other->flags & kBodyVisited) continue;
                // Reaching a sleeping body wakes it, as an island is solved as a whole.
                n->other->flags = (n->other->flags | kBodyVisited) & ~kBodyAsleep;
                m_stack[top++] = n->other;
            }
            for (ContactNode* n = s->firstContactNode; n != nullptr; n = n->next) {
                Contact* c = n->contact;
                if (c == nullptr || (c->flags & Contact::kVisited)) continue;
                c->flags |= Contact::kVisited;
                m_islandContacts[contactCount++] = c;
                // Only a two-way contact spreads the island. A one-way contact acts on its second
                // body alone, so the other one is neither woken nor added, and s counts as
                // anchored.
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
        // Runs straight after the solve, while m_islandBodies still holds this island.
        UpdateIslandSleep(m_islandBodies, bodyCount, dt, firstHalf);
    }
}

void MultibodySystemImpl::LoadIsland(Body* const* bodies, int32_t bodyCount, Joint* const* joints, int32_t jointCount,
                                     Contact* const* contacts, int32_t contactCount) {
    // Entries beyond the world's limits are dropped. The counts are not remembered, so the caller
    // has to pass them again to the solve.
    for (int32_t i = 0; i < bodyCount && i < m_desc.maxBodies; ++i) m_islandBodies[i] = bodies[i];
    for (int32_t i = 0; i < jointCount && i < m_desc.maxJoints; ++i) m_islandJoints[i] = joints[i];
    for (int32_t i = 0; i < contactCount && i < m_desc.maxContacts; ++i) m_islandContacts[i] = contacts[i];
}

// Rebuilds the accelerations caused by the multipliers from zero, discarding what bodyAccel held.
// Each body owns two slots, linear then angular: body 3 uses 6 and 7. A first index of -1 stands
// for the world and is skipped, while the second must be a valid body.
void SolverAccumulateForces(int32_t bodyCount, const ConstraintRow* weighted, qel::Vector4* bodyAccel,
                            int32_t rowCount, const int32_t* bodyPair, const float* multiplier) {
    for (int32_t i = 0; i < 2 * bodyCount; ++i) bodyAccel[i] = qel::Vector4();
    for (int32_t r = 0; r < rowCount; ++r) {
        const float m = multiplier[r];
        const ConstraintRow& w = weighted[r];
        const int32_t b1 = bodyPair[2 * r], b2 = bodyPair[2 * r + 1];
        if (b1 >= 0) {
            AddScaled(bodyAccel[2 * b1], w.linear1, m);
            AddScaled(bodyAccel[2 * b1 + 1], w.angular1, m);
        }
        AddScaled(bodyAccel[2 * b2], w.linear2, m);
        AddScaled(bodyAccel[2 * b2 + 1], w.angular2, m);
    }
}

// Uses the acceleration array for two things in turn: first the motion without constraints, needed
// for the right-hand sides, then the effect of the starting multipliers. The final call overwrites
// the first use, so it must stay last.
void MultibodySystemImpl::PrepareSolverRows(int32_t rowCount, int32_t bodyCount, float inverseStep) {
    qel::Vector4* accel = m_bodyAccel;
    for (int32_t i = 0; i < bodyCount; ++i) {
        const Body* b = m_islandBodies[i];
        // External acceleration plus the present velocity divided by the step; times dt this is
        // the velocity the body would reach without constraints.
        accel[2 * i] = qel::Vector4(b->stepForce * b->inverseMass + b->linearVelocity * inverseStep);
        accel[2 * i + 1] =
            qel::Vector4(RowTimes(b->stepTorque, m_invInertiaWorld[i]) + b->angularVelocity * inverseStep);
        accel[2 * i].w = accel[2 * i + 1].w = 0.0f;
    }
    const float* error = m_rowArrays[kRowError];
    const float* target = m_rowArrays[kRowTarget];
    float* rhs = m_rowArrays[kRowRhs];
    const float* softness = m_rowArrays[kRowSoftness];
    float* invDiagonal = m_rowArrays[kRowInvDiagonal];
    float* multiplier = m_rowArrays[kRowMultiplier];
    for (int32_t r = 0; r < rowCount; ++r) {
        const ConstraintRow& j = m_jacobian[r];
        ConstraintRow& w = m_weighted[r];
        const int32_t b1 = m_bodyPair[2 * r], b2 = m_bodyPair[2 * r + 1];
        const Body* body2 = m_islandBodies[b2];
        // The Jacobian times the inverse mass and inertia is kept per row, so a sweep can apply a
        // multiplier change by plain additions.
        w.linear2 = qel::Vector4(Scaled(j.linear2, body2->inverseMass));
        w.angular2 = qel::Vector4(RowTimes(qel::Vector3(j.angular2), m_invInertiaWorld[b2]));
        float ja = RowDot(j.angular2, accel[2 * b2 + 1]) + RowDot(j.linear2, accel[2 * b2]);
        // The row's effective inverse mass: how much its own constraint speed changes per unit of
        // multiplier.
        float diagonal = RowDot(j.angular2, w.angular2) + RowDot(j.linear2, w.linear2);
        if (b1 >= 0) {
            const Body* body1 = m_islandBodies[b1];
            w.linear1 = qel::Vector4(Scaled(j.linear1, body1->inverseMass));
            w.angular1 = qel::Vector4(RowTimes(qel::Vector3(j.angular1), m_invInertiaWorld[b1]));
            ja += RowDot(j.angular1, accel[2 * b1 + 1]) + RowDot(j.linear1, accel[2 * b1]);
            diagonal += RowDot(j.angular1, w.angular1) + RowDot(j.linear1, w.linear1);
        } else {
            w.linear1 = w.angular1 = qel::Vector4();
        }
        // The acceleration the constraints still have to supply along the row. With inverseStep
        // 50, target 0, error 0.1 and m_solverValueB 0.2, the first term is 50 * (0 - 0.02) = -1,
        // from which the unconstrained motion ja is taken.
        rhs[r] = inverseStep * (target[r] - error[r] * m_solverValueB) - ja;
        // A row whose Jacobian vanishes for these bodies (a degenerate pose, or
        // bodies without inverse mass) can change no velocity: it is skipped
        // by the sweeps (inverse diagonal 0) so no infinity reaches the bodies.
        const float denominator = diagonal + softness[r];
        // m_solverValueD scales each correction the sweeps make, the relaxation factor of the
        // iteration.
        invDiagonal[r] = denominator > 0.0f && std::isfinite(denominator) ? m_solverValueD / denominator : 0.0f;
        // A skipped row is never clamped, so its warm start would push the
        // bodies unbounded every step: it starts from nothing instead.
        if (invDiagonal[r] == 0.0f) multiplier[r] = 0.0f;
    }
    SolverAccumulateForces(bodyCount, m_weighted, accel, rowCount, m_bodyPair, multiplier);
}

// Projected Gauss-Seidel: each row corrects its multiplier and updates the bodies at once, so
// later rows in the same sweep already see the change. Row order therefore affects the result. It
// needs the right-hand sides, inverse diagonals and starting accelerations from PrepareSolverRows.
void MultibodySystemImpl::IterateSolverRows(int32_t rowCount, int32_t, int32_t iterations) {
    qel::Vector4* accel = m_bodyAccel;
    const float* rhs = m_rowArrays[kRowRhs];
    const float* softness = m_rowArrays[kRowSoftness];
    const float* invDiagonal = m_rowArrays[kRowInvDiagonal];
    const float* low = m_rowArrays[kRowLow];
    const float* high = m_rowArrays[kRowHigh];
    float* multiplier = m_rowArrays[kRowMultiplier];
    for (int32_t sweep = 0; sweep < iterations; ++sweep) {
        for (int32_t r = 0; r < rowCount; ++r) {
            if (invDiagonal[r] == 0.0f) continue;
            const ConstraintRow& j = m_jacobian[r];
            const ConstraintRow& w = m_weighted[r];
            const int32_t b1 = m_bodyPair[2 * r], b2 = m_bodyPair[2 * r + 1];
            // What the row still lacks: its right-hand side less the softness share and less the
            // acceleration the bodies already have from all rows. The softness here must match the
            // one in the diagonal.
            float d = rhs[r] - multiplier[r] * softness[r];
            if (b1 >= 0) d -= RowDot(j.angular1, accel[2 * b1 + 1]) + RowDot(j.linear1, accel[2 * b1]);
            d -= RowDot(j.angular2, accel[2 * b2 + 1]) + RowDot(j.linear2, accel[2 * b2]);
            d *= invDiagonal[r];
            float next = multiplier[r] + d;
            // The accumulated multiplier is clamped, not the correction, so a later sweep can take
            // back an earlier push. With multiplier 3, a correction of -5 and low 0, next becomes
            // 0 and the bodies receive -3.
            if (high[r] < next) next = high[r];
            if (low[r] > next) next = low[r];
            const float delta = next - multiplier[r];
            multiplier[r] = next;
            if (b1 >= 0) {
                AddScaled(accel[2 * b1], w.linear1, delta);
                AddScaled(accel[2 * b1 + 1], w.angular1, delta);
            }
            AddScaled(accel[2 * b2], w.linear2, delta);
            AddScaled(accel[2 * b2 + 1], w.angular2, delta);
        }
    }
}

// Sets up forces and inertia, lays out the rows of joints and then contacts, solves them, writes
// the multipliers back and integrates the bodies. The three passes over joints and contacts must
// keep the same order and row counts, because a row is identified only by its running index.
void MultibodySystemImpl::SolveIsland(int32_t bodyCount, int32_t jointCount, int32_t contactCount, float dt) {
    m_inverseStep = dt != 0.0f ? 1.0f / dt : 0.0f;
    const float inverseStep = m_inverseStep;
    SolverStepInfo info;
    info.dt = dt;
    info.slop = m_solverValueC;
    info.bounceThreshold = m_solverValueA;
    info.invErrorReduction = m_solverValueB > 0.0f ? 1.0f / m_solverValueB : 0.0f;
    m_lastSolve = SolveStats();
    const qel::Vector3 gravity(m_gravity.x, m_gravity.y, m_gravity.z, 0.0f);
    for (int32_t i = 0; i < bodyCount; ++i) {
        Body* b = m_islandBodies[i];
        // The row setup below turns body pointers into array slots through this index, so it must
        // be set for the whole island first.
        b->islandIndex = i;
        qel::Matrix4 r, rt, tmp;
        qel::Matrix4FromQuat(r, b->orientation);
        qel::Matrix4TransposeRotation(rt, r);
        // Rows as vectors: Rt . I^-1 . R turns a world torque into a world
        // angular acceleration.
        qel::Matrix4Multiply3x3(tmp, r, b->inverseInertia);
        qel::Matrix4Multiply3x3(m_invInertiaWorld[i], tmp, rt);
        // The user's share is kept apart from the step sums because UpdateIslandSleep may carry it
        // over to the next call.
        b->stepTorque = b->stepTorque + b->userTorque;
        b->stepForce = b->stepForce + (gravity * b->mass + b->userForce);
        // The clamp makes strong damping stop a body instead of reversing it: damping 0.5 with dt
        // 0.02 leaves 0.99 of the speed, while damping 60 would give -0.2 and leaves 0.
        b->linearVelocity = b->linearVelocity * Clamp01(1.0f - b->linearDamping * dt);
        b->angularVelocity = b->angularVelocity * Clamp01(1.0f - b->angularDamping * dt);
    }
    int32_t rowCount = 0;
    for (int32_t i = 0; i < jointCount; ++i) {
        m_islandJoints[i]->PrepareStep(info);
        // Read after PrepareStep has run for the joint; the same count sizes the arrays and
        // advances the row index below.
        rowCount += m_islandJoints[i]->rows;
    }
    for (int32_t i = 0; i < contactCount; ++i) rowCount += m_islandContacts[i]->rowCount;
    // Never more rows than the world's arrays hold (each record is within its
    // type's worst case, so this only guards a damaged count).
    const int32_t capacity = 8 * m_desc.maxContacts + 6 * m_desc.maxJoints;
    // Above capacity the island is solved without constraints: its bodies still move under their
    // forces.
    if (rowCount > capacity) rowCount = 0;
    m_lastSolve.rows = rowCount;
    if (rowCount > 0) {
        // The per-row arrays the solve writes, from the scratch stack when the
        // island fits, pointed at by the world's array pointers for the solve.
        qel::Vector4* ownAccel = m_bodyAccel;
        int32_t* ownPair = m_bodyPair;
        float* ownRows[8];
        for (int32_t k = 0; k < 8; ++k) ownRows[k] = m_rowArrays[k];
        // 32 bytes per body for two vectors, and 32 per row for the index pair (8) and six float
        // arrays (24). Ten bodies and 40 rows take 1600 bytes. Error and target stay in the
        // world's arrays.
        const uint32_t blockBytes = static_cast<uint32_t>(bodyCount + rowCount) * 32u;
        const bool scratch = blockBytes < qel::ScratchStack_FreeBytes();
        if (scratch) {
            auto* block = static_cast<unsigned char*>(qel::ScratchStack_Alloc(blockBytes));
            m_bodyAccel = reinterpret_cast<qel::Vector4*>(block);
            block += static_cast<size_t>(bodyCount) * 32;
            m_bodyPair = reinterpret_cast<int32_t*>(block);
            block += static_cast<size_t>(rowCount) * 8;
            for (RowArray k : {kRowRhs, kRowSoftness, kRowMultiplier, kRowInvDiagonal, kRowLow, kRowHigh}) {
                m_rowArrays[k] = reinterpret_cast<float*>(block);
                block += static_cast<size_t>(rowCount) * 4;
            }
        }
        m_lastSolve.scratch = scratch;
        // Row builders such as TurnRow write only the parts they use, so values left from an
        // earlier island would act as extra constraint directions.
        for (int32_t r = 0; r < rowCount; ++r) m_jacobian[r] = ConstraintRow();
        int32_t iterations = m_iterations;
        float* error = m_rowArrays[kRowError];
        float* target = m_rowArrays[kRowTarget];
        float* low = m_rowArrays[kRowLow];
        float* high = m_rowArrays[kRowHigh];
        float* softness = m_rowArrays[kRowSoftness];
        float* multiplier = m_rowArrays[kRowMultiplier];
        int32_t row = 0;
        for (int32_t i = 0; i < jointCount; ++i) {
            Joint* j = m_islandJoints[i];
            j->BuildRows(m_jacobian, error, target, low, high, row, info);
            // A joint can raise the number of sweeps for the whole island but not lower it.
            if (j->iterations > iterations) iterations = j->iterations;
            for (int32_t k = 0; k < j->rows; ++k, ++row) {
                m_bodyPair[2 * row] = j->body1 != nullptr ? j->body1->islandIndex : -1;
                m_bodyPair[2 * row + 1] = j->body2->islandIndex;
                // Warm start: the solve begins from the multipliers stored after the previous one,
                // which brings it closer to the answer in few sweeps.
                multiplier[row] = j->rowImpulse[k];
                softness[row] = j->rowSoftness[k] * inverseStep;
            }
        }
        for (int32_t i = 0; i < contactCount; ++i) {
            const Contact* c = m_islandContacts[i];
            c->BuildRows(m_jacobian, error, target, low, high, row, info);
            const int32_t points = c->PointCount();
            // For a one-way contact the first body is treated as the world, so it takes no push
            // and needs no valid island index.
            const bool twoWay = (c->flags & Contact::kTwoWay) != 0 && c->first != nullptr;
            for (int32_t k = 0; k < c->rowCount; ++k, ++row) {
                m_bodyPair[2 * row] = twoWay ? c->first->islandIndex : -1;
                m_bodyPair[2 * row + 1] = c->second->islandIndex;
                // A contact stores eight multipliers; a row past the eighth would start from zero
                // and is not written back.
                multiplier[row] = k < 8 ? c->impulses[k] : 0.0f;
                softness[row] = k < points ? c->contactValue * inverseStep : 0.0f;
            }
        }
        m_lastSolve.iterations = iterations;
        PrepareSolverRows(rowCount, bodyCount, inverseStep);
        IterateSolverRows(rowCount, bodyCount, iterations);
        row = 0;
        for (int32_t i = 0; i < jointCount; ++i) {
            Joint* j = m_islandJoints[i];
            j->feedbackForce = j->feedbackTorque = qel::Vector3();
            // The world-space arm from body 2 to its anchor, needed to refer the torque to the
            // anchor.
            qel::Vector3 r2;
            qel::QuatRotateVector(j->body2->orientation, r2, j->anchor2);
            for (int32_t k = 0; k < j->rows; ++k, ++row) {
                const float m = multiplier[row];
                // The solve works in accelerations that are later multiplied by dt, so despite the
                // field's name this is a force or torque, and the feedback is too.
                j->rowImpulse[k] = m;
                const qel::Vector3 f = Scaled(m_jacobian[row].linear2, m);
                j->feedbackForce = j->feedbackForce + f;
                // The angular part includes the turning effect of the force at the anchor, which
                // is taken out. For an arm of (1, 0, 0), a force of (0, 10, 0) and a total of (0,
                // 0, 12), the joint's own torque is (0, 0, 2).
                j->feedbackTorque = j->feedbackTorque + (Scaled(m_jacobian[row].angular2, m) - physics_math::Cross(r2, f));
            }
        }
        for (int32_t i = 0; i < contactCount; ++i) {
            Contact* c = m_islandContacts[i];
            for (int32_t k = 0; k < c->rowCount; ++k, ++row)
                if (k < 8) c->impulses[k] = multiplier[row];
        }
        for (int32_t i = 0; i < bodyCount; ++i) {
            Body* b = m_islandBodies[i];
            if (b->flags & kBodyFrozen) continue;
            // The array holds only the constraints' share by now; external forces are added in the
            // loop at the end, which also serves islands without rows.
            b->linearVelocity = b->linearVelocity + qel::Vector3(m_bodyAccel[2 * i]) * dt;
            b->angularVelocity = b->angularVelocity + qel::Vector3(m_bodyAccel[2 * i + 1]) * dt;
        }
        // Has to wait until the multipliers and accelerations are read, as both may lie in the
        // scratch block. The pointers are put back so the next island does not write into freed
        // memory.
        if (scratch) {
            qel::ScratchStack_Free(blockBytes);
            m_bodyAccel = ownAccel;
            m_bodyPair = ownPair;
            for (int32_t k = 0; k < 8; ++k) m_rowArrays[k] = ownRows[k];
        }
    }
    for (int32_t i = 0; i < bodyCount; ++i) {
        Body* b = m_islandBodies[i];
        if (b->flags & kBodyFrozen) continue;
        b->linearVelocity = b->linearVelocity + b->stepForce * (b->inverseMass * dt);
        b->angularVelocity = b->angularVelocity + RowTimes(b->stepTorque, m_invInertiaWorld[i]) * dt;
        b->linearVelocity.w = b->angularVelocity.w = 0.0f;
        const qel::Vector3& v = b->linearVelocity;
        if (qel::Vector3LengthSquared(v) > kSolverLinearLimit * kSolverLinearLimit) {
            ReportPhysicsWarning("WARNING: Body %s is translating too fast!!!\n", b->name);
            // Scaling all three components alike keeps the direction and brings the largest to the
            // limit: (1200, 300, 0) becomes (600, 150, 0).
            b->linearVelocity = v * (kSolverLinearLimit / LargestComponent(v));
        }
        const qel::Vector3& w = b->angularVelocity;
        if (!(b->flags & kBodyNoAngularLimit) && qel::Vector3LengthSquared(w) > kSolverAngularLimit * kSolverAngularLimit) {
            ReportPhysicsWarning("WARNING: Body %s is spinning too fast!!!\n", b->name);
            b->angularVelocity = w * (kSolverAngularLimit / LargestComponent(w));
        }
        // Comes after the velocity update and the limits, so the position advances with the new
        // velocity.
        b->IntegratePosition(dt);
    }
}

// Decides sleep for the island as a whole: the first pass collects whether all bodies are idle and
// the largest timers, the second gives every body the same countdown. Bodies that hold each other
// up thus fall asleep together.
void MultibodySystemImpl::UpdateIslandSleep(Body** bodies, int32_t count, float dt, int32_t firstHalf) {
    bool allIdle = true;
    float largestCountdown = 0.0f;
    bool anyCandidate = false;
    float largestReload = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        Body* b = bodies[i];
        // Saved before the flag is cleared below: a body frozen during this step still keeps the
        // island awake, and is free again in the next.
        const bool wasFrozen = (b->flags & kBodyFrozen) != 0;
        b->stepForce = b->stepTorque = qel::Vector3();
        // A nonzero firstHalf keeps the user's forces, so they act again in the following step.
        if (firstHalf == 0) b->userForce = b->userTorque = qel::Vector3();
        b->flags &= ~kBodyFrozen;
        if (i == 0 || b->sleepReload > largestReload) largestReload = b->sleepReload;
        const bool candidate = (b->maySleep & 0xFF) != 0 && !wasFrozen;
        if (!candidate) {
            allIdle = false;
            continue;
        }
        // Squares are compared to avoid roots. The comparison is strict, so a threshold of zero
        // never counts as idle.
        const float lt = b->linearThreshold, at = b->angularThreshold;
        const bool idle = qel::Vector3LengthSquared(b->linearVelocity) < lt * lt &&
                          qel::Vector3LengthSquared(b->angularVelocity) < at * at;
        if (!idle) allIdle = false;
        if (!anyCandidate || b->sleepCountdown > largestCountdown) largestCountdown = b->sleepCountdown;
        anyCandidate = true;
    }
    // One restless body restarts the timer for all with the largest reload. Otherwise it runs down
    // from the largest countdown: 0.5 with dt 0.02 becomes 0.48.
    float countdown = largestReload;
    if (allIdle && count > 0) {
        countdown = largestCountdown - dt;
        // Clamped to exactly zero, the value the loop below tests for putting bodies to sleep.
        if (countdown < 0.0f) countdown = 0.0f;
    }
    for (int32_t i = 0; i < count; ++i) {
        Body* b = bodies[i];
        b->sleepCountdown = countdown;
        if (countdown != 0.0f) continue;
        b->flags = (b->flags | kBodyAsleep) & ~kBodyFast;
        // Velocities and pending user forces are dropped, even after a first half, so that a body
        // woken later starts from rest.
        b->linearVelocity = b->angularVelocity = qel::Vector3();
        b->userForce = b->userTorque = qel::Vector3();
    }
}

void MultibodySystemImpl::ResetStepContacts() {
    // Reaches the bodies through the contacts instead of walking the whole body list. The list
    // heads must be emptied, since they would otherwise lead into records the next step fills
    // anew. The count is reset last because the loop depends on it.
    for (int32_t i = 0; i < m_contactCount; ++i) {
        Contact& c = m_contacts[i];
        if (c.first != nullptr) c.first->firstContactNode = nullptr;
        if (c.second != nullptr) c.second->firstContactNode = nullptr;
    }
    m_contactCount = 0;
}
