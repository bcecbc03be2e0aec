/*
 * Moves the cloth of instances each frame, either by simulation jobs or by carrying the particles
 * rigidly with a bone. ClothRegistry::Schedule weighs the registered instances by distance and
 * marks some cloths as scheduled. Cloth::Update reads that mark: a marked cloth gets fresh
 * anchors, skinned particles and colliders and has its pieces queued as jobs, while others mostly
 * go through FollowBones. All jobs go into the one chain owned by the DistanceWeightedInstances
 * registry, so WaitForJobs has to run before results are read. The `moved` flag, set by Translate,
 * suppresses velocities until a simulated step has used it.
 */
#include "instance/model/cloth.h"

#include <algorithm>
#include <cmath>

#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/model/instance_pose.h"
#include "instance/model/point_mass.h"
#include "physics/cloth_job.h"

using qel::Matrix4;
using qel::Vector3;

namespace {

// Lies above the 2.0 that Schedule counts as full, so an entry inside its near distance is
// scheduled on every pass; the 1.0 taken off afterwards leaves 1.1.
constexpr float kNearWeight = 2.1f;

// Translation sits in the fourth row, so the first three rows are the bone's axes and Row2 gives
// its z axis.
Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

Vector3 Row2(const Matrix4& m) { return Vector3(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f); }

bool HasBone(const Instance* owner, const Matrix4* matrices, int32_t bone) {
    return owner && matrices && bone >= 0 && bone < INSTANCE_GetBoneCount(owner);
}

// The current or previous matrix of a collider's bone, or of the marker whose key
// is stored complemented in a negative index.
bool ColliderMatrix(const Instance* owner, int32_t index, bool previous, Matrix4& out) {
    if (!owner) return false;
    // ~index undoes the complement: -1 is key 0 and -6 is key 5. So -1 does not mean "no bone"
    // here.
    if (index < 0) return INSTANCE_GetMarkerMatrixByFirstId(owner, ~index, out, previous);
    const Matrix4* matrices = previous ? owner->prevBoneMatrices : owner->boneMatrices;
    if (!HasBone(owner, matrices, index)) return false;
    out = matrices[index];
    return true;
}

// (current - previous) / dt, or zero for a step that is not positive.
Vector3 Velocity(const Vector3& current, const Vector3& previous, float dt) {
    // Written as a negated test so that a NaN step also gives zero. Example: from x 10 to x 12 in
    // a step of 0.5 is a velocity of 4.
    if (!(dt > 0.0f)) return Vector3();
    Vector3 v = (current - previous) * (1.0f / dt);
    v.w = 0.0f;
    return v;
}

// The pieces queued since the last wait, for the "physics" trace: read back
// on the game thread once the jobs are done.
struct TracedPiece {
    // Points at the live header, not at a copy: the piece has to stay in place until WaitForJobs
    // has printed it.
    const ClothPieceHeader* header;
    int32_t index;
};
std::vector<TracedPiece> s_tracedPieces;

// The piece's place in its cloth: its index among the data's pieces, or among
// the strands for a cloth built from model strands.
int32_t PieceIndex(const Cloth* cloth, const ClothPiece& piece) {
    const int32_t pieceCount = cloth->data != nullptr ? cloth->data->pieceCount : 0;
    // Decided by address alone: a piece inside the cloth's piece array has its offset as index,
    // otherwise the strand that embeds it is looked up. -1 means it belongs to neither.
    if (cloth->pieces != nullptr && &piece >= cloth->pieces && &piece < cloth->pieces + pieceCount)
        return static_cast<int32_t>(&piece - cloth->pieces);
    for (int32_t s = 0; s < cloth->strandCount && cloth->strands; ++s)
        if (cloth->strands[s] != nullptr && &cloth->strands[s]->piece == &piece) return s;
    return -1;
}

// A particle moved with its cloth: its anchor goes with it and it comes to rest.
void MoveParticle(ClothParticle& particle, const Vector3& offset) {
    particle.position.x += offset.x;
    particle.position.y += offset.y;
    particle.position.z += offset.z;
    particle.anchor.x += offset.x;
    particle.anchor.y += offset.y;
    particle.anchor.z += offset.z;
    particle.velocity = Vector3();
}

}  // namespace

void Cloth::UpdateInstance(Instance* instance) {
    if (!instance) return;
    // Stands before the cloth lookup, so an instance with point masses but no cloth still has them
    // stepped.
    if (instance->flags2 & kInstanceFlag2PointMasses) PointMassSet_UpdateInstance(instance);
    Cloth* cloth = static_cast<Cloth*>(INSTANCE_GetComponentFromMap(instance, kComponentCloth));
    if (!cloth) return;
    // Example: at a speed multiplier of 0.5 a frame time of 0.5 becomes 1.0 again for a
    // time-scaled instance. A multiplier of zero keeps the frame time and avoids the division.
    float dt = gGT.frameTime;
    // The frame time already carries the speed change; a time-scaled instance
    // runs on the unchanged clock.
    if ((instance->flags & kInstanceFlagTimeScaled) && gGT.speedMultiplierTarget > 0.0f)
        dt = gGT.frameTime / gGT.speedMultiplierTarget;
    Update(cloth, dt);
}

// One step for one cloth. Depending on the `scheduled` mark and the owner's flags it ends in
// FollowBones or in queued jobs; the particles of queued pieces may only be read once the chain
// has been waited for.
void Cloth::Update(Cloth* cloth, float dt) {
    Instance* owner = cloth ? cloth->owner : nullptr;
    // A cloth built from model strands has no levels of detail: its
    // configuration says what simulates.
    if (!owner || (cloth->lod == -1 && cloth->strandCount == 0)) return;
    // Velocities come from both frames' bone matrices: nothing until the
    // rebuild has filled both.
    const uint8_t bothPoses = kMatrixFlagDoubleBuffered | kMatrixFlagFlippedWhileDoubleBuffered;
    if ((owner->matrixFlags & bothPoses) != bothPoses) return;
    // Runs once, and only after both poses exist. Translate comes first so that pinning and the
    // initial pose work on particles already at the instance; it also sets `moved`, which keeps
    // that jump out of the velocities.
    if (!cloth->initialised) {
        cloth->initialised = 1;
        // Strands were moved to the instance when they were built.
        if (cloth->strandCount == 0) Translate(cloth, owner->position);
        AnimCloth_PinPiecesToBones(cloth);
        AnimCloth_BuildInitialPose(cloth);
    }
    // An owner whose bones move freely is simulated even without a turn from Schedule.
    if (!cloth->scheduled && !(owner->flags & kInstanceFlagBonesMoveFreely)) {
        FollowBones(cloth, dt);
        return;
    }
    Vector3 wind;
    INSTANCE_GetRegionVector(wind, owner, &owner->position, 0);

    const ClothData* data = cloth->data;
    // Refreshes the world places of the anchors, for pieces of the current level of detail with a
    // positive weight only. An anchor whose bone is missing keeps its last place.
    if (data && cloth->lod >= 0 && cloth->lod < data->lodCount && data->lods) {
        const ClothLod& lod = data->lods[cloth->lod];
        for (int32_t g = 0; g < lod.groupCount && lod.groups; ++g) {
            const ClothAnchorGroup& group = lod.groups[g];
            for (int32_t k = 0; k < group.pieceCount && group.pieces; ++k) {
                const int32_t index = group.pieces[k];
                if (index < 0 || index >= data->pieceCount) continue;
                ClothPiece& piece = cloth->pieces[index];
                if (!(piece.weight > 0.0f) || !piece.anchors) continue;
                const ClothPieceDesc& desc = data->pieces[index];
                for (int32_t a = 0; a < desc.anchorCount && desc.anchors; ++a) {
                    const ClothAnchor& anchor = desc.anchors[a];
                    if (!HasBone(owner, owner->boneMatrices, anchor.bone)) continue;
                    qel::Matrix4TransformPoint(piece.anchors[a], owner->boneMatrices[anchor.bone], anchor.offset);
                }
            }
        }
    }

    // One long frame sets the flag, which doubles substepFactorA for normal quality. It clears
    // only after enough shorter frames add up to kLongFrameRecovery; another long frame starts the
    // count again. The equality test is exact because std::min returns that very constant at the
    // cap.
    if (dt > kLongFrame) {
        cloth->longFrame = 1;
        cloth->accumulated = 0.0f;
    } else {
        cloth->accumulated = std::min(cloth->accumulated + dt, kLongFrameRecovery);
        if (cloth->accumulated == kLongFrameRecovery) cloth->longFrame = 0;
    }
    // Velocities below are divided by this same capped step, so velocity times step still covers
    // the bone's whole movement when the frame was longer than the cap.
    const float step = std::min(dt, kMaxStep);

    const int32_t pieceCount = data ? data->pieceCount : 0;
    for (int32_t i = 0; i < pieceCount; ++i) {
        ClothPiece& piece = cloth->pieces[i];
        if (!(piece.flags & ClothPiece::kFlagActive)) continue;
        // High quality stretches time for both the velocities and the job, so the distance covered
        // stays the same: a bone that moved 30 in a step of 1 gives a velocity of 2 over 15.
        const float pieceStep = cloth->highQuality ? step * 15.0f : step;
        // The owner edits the piece only while it is marked busy; it is clear
        // again before the job is queued.
        piece.header.busy = 1;
        piece.header.substepFactorA = cloth->highQuality ? 15 : (cloth->longFrame ? 2 : 1);
        piece.header.substepFactorB = 1;
        piece.wind = qel::Vector4(wind.x * piece.windFactor, wind.y * piece.windFactor, wind.z * piece.windFactor,
                                  wind.w * piece.windFactor);
        // Particles and colliders have to be written before QueueSimulation, which fills the job
        // record from the header.
        UpdateSkinnedParticles(cloth, piece, pieceStep);
        UpdateColliders(cloth, piece, pieceStep);
        QueueSimulation(cloth, piece, pieceStep);
    }
    SimulateStrands(cloth, wind, step);
    // A turn from Schedule lasts for one simulated step. Both marks are cleared last because the
    // strands' colliders still read `moved`.
    cloth->scheduled = 0;
    cloth->moved = 0;
}

// Does for strands what Update does for the data's pieces. There is no skinning step, since
// UpdateSkinnedParticles finds its descriptions by the piece's index in cloth->pieces, where a
// strand's piece does not live.
void Cloth::SimulateStrands(Cloth* cloth, const Vector3& wind, float dt) {
    for (int32_t s = 0; s < cloth->strandCount && cloth->strands; ++s) {
        ClothStrand* strand = cloth->strands[s];
        if (strand == nullptr || !(strand->flags & ClothStrand::kFlagActive)) continue;
        ClothPiece& piece = strand->piece;
        // A strand activated before its piece was built has nothing to give
        // the job yet.
        if (piece.header.particles == nullptr) continue;
        const float step = cloth->highQuality ? dt * 15.0f : dt;
        piece.header.busy = 1;
        piece.header.substepFactorA = cloth->highQuality ? 15 : (cloth->longFrame ? 2 : 1);
        piece.header.substepFactorB = 1;
        piece.wind = qel::Vector4(wind.x * piece.windFactor, wind.y * piece.windFactor, wind.z * piece.windFactor,
                                  wind.w * piece.windFactor);
        // The configuration's group decides the fall; the strand's second
        // tuning value how much of a stretch one frame takes back.
        piece.header.gravityZ = strand->gravity;
        piece.header.relaxation = strand->tuning[1];
        piece.header.velocityIterations = cloth->iterations;
        UpdateColliders(cloth, piece, step);
        QueueSimulation(cloth, piece, step);
    }
}

// Places the bone-driven particles at the previous pose with the velocity that takes them to the
// current one in `dt`. The piece must be an element of cloth->pieces, as its index there selects
// the descriptions.
void Cloth::UpdateSkinnedParticles(Cloth* cloth, ClothPiece& piece, float dt) {
    const Instance* owner = cloth->owner;
    const int32_t index = static_cast<int32_t>(&piece - cloth->pieces);
    if (!cloth->data || index < 0 || index >= cloth->data->pieceCount) return;
    const ClothParticleDesc* descs = cloth->data->pieces[index].particles;
    if (!descs || !piece.header.particles) return;
    for (int32_t i = 0; i < piece.header.particleCount; ++i) {
        const ClothParticleDesc& desc = descs[i];
        if (desc.kind != ClothParticleDesc::kSkinned) continue;
        ClothParticle& particle = piece.header.particles[i];
        Vector3 position, velocity;
        // A weighted sum without renormalising, so the weights should add up to 1. Example:
        // weights 0.75 and 0.25 on points at x 10 and 20 give 12.5.
        for (int32_t k = 0; k < desc.influenceCount && desc.influences; ++k) {
            const ClothInfluence& inf = desc.influences[k];
            if (!HasBone(owner, owner->boneMatrices, inf.bone) || !HasBone(owner, owner->prevBoneMatrices, inf.bone)) continue;
            // The data stores the offset with its sign reversed; negated, it is the particle's
            // point in the bone's frame.
            const Vector3 local = inf.bindOffset * -1.0f;
            Vector3 cur, prev;
            qel::Matrix4TransformPoint(cur, owner->boneMatrices[inf.bone], local);
            qel::Matrix4TransformPoint(prev, owner->prevBoneMatrices[inf.bone], local);
            // After a move the difference between the poses may contain the jump. The particle is
            // therefore put straight at the current pose, as no velocity is left to bring it
            // there.
            if (cloth->moved) {
                position = position + cur * inf.weight;
                velocity = Vector3();
            } else {
                position = position + prev * inf.weight;
                velocity = velocity + Velocity(cur, prev, dt) * inf.weight;
            }
        }
        position.w = 0.0f;
        velocity.w = 0.0f;
        particle.position = position;
        particle.velocity = velocity;
    }
}

// Takes each collider's place from the current matrix and its velocity from the difference to the
// previous one. `dt` must be the step given to the job, or the collider would travel too far or
// too short.
void Cloth::UpdateColliders(Cloth* cloth, ClothPiece& piece, float dt) {
    const Instance* owner = cloth->owner;
    for (int32_t c = 0; c < piece.header.colliderCount && piece.header.colliders; ++c) {
        ClothCollider& col = piece.header.colliders[c];
        Matrix4 cur, prev;
        // A collider whose bone or marker the instance does not have would
        // stand wherever it last was: it sits out until it is found.
        col.unresolved = 1;
        if (ColliderMatrix(owner, col.firstBone, false, cur) && ColliderMatrix(owner, col.firstBone, true, prev)) {
            col.unresolved = 0;
            col.first = Translation(cur);
            col.firstVelocity = Velocity(col.first, Translation(prev), dt);
            if (col.kind == ClothCollider::kPointAxis || col.kind == ClothCollider::kTwoPointAxes) {
                col.firstAxis = Row2(cur);
                // The part of the velocity along the axis: a velocity of (4, 0, 3) on the axis (0,
                // 0, 1) gives 3.
                col.axialSpeed = qel::Vector3Dot(col.firstVelocity, col.firstAxis);
            }
        }
        const bool twoPoints = col.kind == ClothCollider::kTwoPoint || col.kind == ClothCollider::kTwoPointAxes;
        // Overwrites `cur` and `prev`, so everything needed from the first end has to be taken
        // above. A two-point collider counts as resolved only when both ends are found.
        if (twoPoints && !(ColliderMatrix(owner, col.secondBone, false, cur) &&
                           ColliderMatrix(owner, col.secondBone, true, prev))) {
            col.unresolved = 1;
        } else if (twoPoints) {
            col.second = Translation(cur);
            col.secondVelocity = Velocity(col.second, Translation(prev), dt);
            if (col.kind == ClothCollider::kTwoPointAxes) col.secondAxis = Row2(cur);
        }
        // Places and axes stay valid after a move; only the speeds derived from the two poses are
        // dropped.
        if (cloth->moved) {
            col.axialSpeed = 0.0f;
            col.firstVelocity = Vector3();
            col.secondVelocity = Vector3();
        }
    }
}

// Last stop before the job: callers set wind, substep factors and any gravity or relaxation in the
// header beforehand, because the record is filled from it here. Time, damping and external force
// are overwritten on each call.
void Cloth::QueueSimulation(Cloth* cloth, ClothPiece& piece, float dt) {
    ClothPieceHeader& h = piece.header;
    h.time = dt;
    h.damping = 0.1f;
    h.externalForce = piece.wind;
    h.cleared[0] = 0;
    h.cleared[1] = 0;
    JobRecord record;
    ClothJob_FillRecord(record, h);
    h.busy = 0;
    if (qel::TraceEnabled("physics"))
        s_tracedPieces.push_back(TracedPiece{&h, cloth ? PieceIndex(cloth, piece) : -1});
    GetDistanceWeightedInstances().Chain().AddJob(record);
}

// The cheap path: no job, just one rigid motion per piece, that of its anchor bone between the two
// poses. Example: a bone going from x 10 to x 12 without turning takes a particle at 11 to 13.
void Cloth::FollowBones(Cloth* cloth, float dt) {
    const Instance* owner = cloth->owner;
    const int32_t pieceCount = cloth->data ? cloth->data->pieceCount : 0;
    for (int32_t i = 0; i < pieceCount; ++i) {
        ClothPiece& piece = cloth->pieces[i];
        if (!(piece.flags & ClothPiece::kFlagActive)) continue;
        // Puts skinned particles at the previous pose, where the carry below expects them; it then
        // takes them into the new one with the rest.
        UpdateSkinnedParticles(cloth, piece, dt);
        const int32_t bone = cloth->data->pieces[i].anchorBone;
        // With identity for both matrices, a piece whose anchor bone does not exist gets an
        // identity carry and stays where it is.
        Matrix4 current = qel::kMatrix4Identity;
        Matrix4 previous = qel::kMatrix4Identity;
        if ((owner->matrixFlags & kMatrixFlagDoubleBuffered) && HasBone(owner, owner->boneMatrices, bone))
            current = owner->boneMatrices[bone];
        if ((owner->matrixFlags & kMatrixFlagFlippedWhileDoubleBuffered) &&
            HasBone(owner, owner->prevBoneMatrices, bone))
            previous = owner->prevBoneMatrices[bone];
        Matrix4 inversePrevious;
        qel::Matrix4InvertRigid(inversePrevious, previous);
        Matrix4 carry;
        qel::Matrix4Multiply(carry, current, inversePrevious);  // out of the old pose, into the new
        for (int32_t p = 0; p < piece.header.particleCount && piece.header.particles; ++p) {
            // The anchor is carried with the particle, so that a spring
            // pulls toward where the bone has taken it.
            ClothParticle& particle = piece.header.particles[p];
            qel::Matrix4TransformPoint(particle.position, carry, particle.position);
            particle.position.w = 0.0f;
            qel::Matrix4TransformPoint(particle.anchor, carry, particle.anchor);
            particle.anchor.w = 0.0f;
        }
    }
}

// Shifts the strands' own particles, their piece particles and the data's pieces by the same
// offset, bringing the simulated ones to rest. Setting `moved` makes the next simulated step
// ignore bone velocities.
void Cloth::Translate(Cloth* cloth, const Vector3& offset) {
    if (!cloth) return;
    for (int32_t s = 0; s < cloth->strandCount && cloth->strands; ++s) {
        if (cloth->strands[s] == nullptr) continue;
        for (ClothStrandParticle& particle : cloth->strands[s]->particles) {
            particle.offset = particle.offset + offset;
            particle.offset.w = 0.0f;
        }
        for (ClothParticle& particle : cloth->strands[s]->pieceParticles) MoveParticle(particle, offset);
    }
    const int32_t pieceCount = cloth->data ? cloth->data->pieceCount : 0;
    for (int32_t i = 0; i < pieceCount && cloth->pieces; ++i) {
        ClothPieceHeader& h = cloth->pieces[i].header;
        for (int32_t p = 0; p < h.particleCount && h.particles; ++p) MoveParticle(h.particles[p], offset);
    }
    cloth->moved = 1;
}

// Does not look for an existing entry: an instance added twice holds two entries, and Remove takes
// out only the first.
void DistanceWeightedInstances::Add(Instance* instance, float nearDistance, float farDistance) {
    entries.Append(Entry{instance, 0.0f, 1.0f, nearDistance, farDistance});
}

void DistanceWeightedInstances::Remove(Instance* instance) {
    for (int32_t i = 0; i < entries.Count(); ++i) {
        if (entries[i].instance != instance) continue;
        entries.Erase(entries.Data() + i);
        return;
    }
}

// Created on first use. A reference obtained here is dead after ResetChain; the next call makes a
// new chain.
qel::JobChain& DistanceWeightedInstances::Chain() {
    if (!m_chain) m_chain = new qel::JobChain();
    return *m_chain;
}

void DistanceWeightedInstances::ResetChain() {
    delete m_chain;  // waits for the chain first
    m_chain = nullptr;
}

DistanceWeightedInstances& GetDistanceWeightedInstances() {
    static DistanceWeightedInstances registry;
    return registry;
}

// Shares out simulation turns. Entries in the band between near and far gain a fraction each pass
// and pay 1 per turn. Example with near 10, far 30 and distance 15, alone and starting at weight
// 0: the gain is 0.75, the weight after each pass runs -0.25, -0.5, -0.75, 0, and the entry
// simulates on three passes out of four.
void ClothRegistry::Schedule(DistanceWeightedInstances& registry) {
    int32_t full = 0;
    int32_t partial = 0;
    float sum = 0.0f;
    for (DistanceWeightedInstances::Entry& e : registry.entries) {
        const float d = e.instance ? qel::Vector3Length(e.instance->position) : 0.0f;
        e.lastDistance = d;
        if (d < e.nearDistance) {
            e.weight = kNearWeight;
            ++full;
        } else if (d > e.farDistance || std::isnan(d)) {
            // A position that is not a number counts as far away: no NaN weight
            // ever reaches the sort.
            e.weight = 0.0f;
        } else {
            // A band of zero width (far equal to near) weighs as its near edge.
            const float band = e.farDistance - e.nearDistance;
            const float t = band > 0.0f ? 1.0f - (d - e.nearDistance) / band : 1.0f;
            e.weight += t;
            sum += t;
            if (e.weight > 2.0f)
                ++full;
            else if (e.weight > 0.0f)
                ++partial;
        }
    }
    // Stable, so entries of equal weight keep their order from the registry.
    std::stable_sort(registry.entries.begin(), registry.entries.end(),
                     [](const DistanceWeightedInstances::Entry& a, const DistanceWeightedInstances::Entry& b) {
                         return a.weight > b.weight;
                     });
    // The band's fractions added up and rounded up are its number of turns: gains of 0.5, 0.4 and
    // 0.3 make 1.2, so two of the three run. The cap at `partial` keeps the scheduled front of the
    // list to entries with positive weight.
    const int32_t extra = std::min(static_cast<int32_t>(std::ceil(sum)), partial);
    const int32_t scheduled = std::min(full + extra, registry.entries.Count());
    for (int32_t i = 0; i < scheduled; ++i) {
        DistanceWeightedInstances::Entry& e = registry.entries[i];
        Cloth* cloth = static_cast<Cloth*>(INSTANCE_GetComponentFromMap(e.instance, kComponentCloth));
        if (cloth) cloth->scheduled = 1;
        e.weight -= 1.0f;
    }
}

// Closes the round of jobs: waits for the shared chain, then resets it for the next pieces. The
// particles are read only after the wait, since the jobs may still be writing them before.
void ClothRegistry::WaitForJobs(DistanceWeightedInstances& registry) {
    qel::JobChain& chain = registry.Chain();
    chain.Wait();
    chain.Reset();
    for (const TracedPiece& traced : s_tracedPieces) {
        const ClothPieceHeader& h = *traced.header;
        for (int32_t p = 0; p < h.particleCount && h.particles; ++p) {
            const Vector3& at = h.particles[p].position;
            qel::TracePrint("physics", "cloth %d %d %.9g %.9g %.9g", traced.index, p, static_cast<double>(at.x),
                            static_cast<double>(at.y), static_cast<double>(at.z));
        }
    }
    s_tracedPieces.clear();
}
