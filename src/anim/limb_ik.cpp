/*
 * Bends limb chains of a posed skeleton so that their effectors reach their targets, then blends
 * the result with the animation. The constructor checks the limb data and records the rest pose;
 * Update runs Solve while a limb is active. Solve loads world-space bone matrices into the shared
 * segments array, turns segments one at a time toward the targets in repeated passes, then blends,
 * limits turn speed and writes the matrices back. The activation and blend calls change limb and
 * segment state for the next Solve to pick up, and a limb does not start while another of its
 * exclusion set is active.
 */
#include "anim/limb_ik.h"

#include <algorithm>
#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

namespace {

constexpr float kDegrees = 0.0174532924f;
constexpr float kPi = 3.14159265f;

// One set of hooks serves every LimbLockData object. While a hook is null, the lookups that need
// it are skipped and a limb keeps the target it last had.
LimbIKTargetHooks s_hooks;

Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

Quat RotationOf(const Matrix4& m) {
    Quat q;
    qel::QuatFromMatrix4(q, m);
    qel::QuatNormalize(q);
    return q;
}

Quat Normalized(Quat q) {
    qel::QuatNormalize(q);
    return q;
}

Vector3 Unit(Vector3 v) {
    // A vector too short to normalize comes back as it is, so callers can receive a zero
    // direction.
    if (qel::Vector3CanNormalize(v)) qel::Vector3Normalize(v);
    return v;
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
    Quat out;
    qel::QuatSlerp(out, a, b, t);
    return out;
}

Quat FromAxisAngle(const Vector3& axis, float angle) {
    Quat q;
    qel::QuatFromAxisAngle(q, axis, angle);
    return q;
}

// The angle of a rotation, 0 .. pi, taking the shorter way round.
float AngleOf(const Quat& q) { return 2.0f * qel::SafeAcos(std::fabs(q.w)); }

// The part of `l` that turns about `axis` (unit), as a rotation and its signed
// angle, clamped to [lo, hi] (radians) when asked. A part too short to give a
// direction is passed on unclamped.
Quat AboutAxis(const Quat& l, const Vector3& axis, bool clamp, float lo, float hi) {
    // The rotation vector is axis times angle, so its dot product with the unit axis is the signed
    // angle about that axis: 90 degrees about a line tilted 60 degrees from `axis` gives 90 * 0.5
    // = 45.
    Vector3 rv;
    qel::QuatToRotationVector(rv, l);
    const float angle = qel::Vector3Dot(rv, axis);
    const Vector3 projection = axis * angle;
    Quat part;
    qel::QuatFromRotationVector(part, projection);
    if (!clamp || !qel::Vector3CanNormalize(projection)) return part;
    // The signed angle is tested: with limits of -10 and 120 degrees, a turn of -25 comes back as
    // -10 and one of 150 as 120.
    if (angle < lo) return FromAxisAngle(axis, lo);
    if (angle > hi) return FromAxisAngle(axis, hi);
    return part;
}

bool Descends(const int32_t* parents, int32_t boneCount, int32_t bone, int32_t ancestor) {
    // The step count is capped at boneCount, so a parent table with a loop ends in false instead
    // of hanging.
    for (int32_t steps = 0; steps < boneCount && bone >= 0 && bone < boneCount; ++steps) {
        bone = parents[bone];
        if (bone == ancestor) return true;
    }
    return false;
}

}  // namespace

void LimbLockData_SetTargetHooks(const LimbIKTargetHooks& hooks) { s_hooks = hooks; }

LimbLockData::LimbLockData(const LimbIKData* ikData, int32_t boneCount, const int32_t* parents,
                           const Matrix4* bones, const Matrix4& rootFrame, const char* objectName)
    : data(ikData) {
    const char* name = objectName != nullptr ? objectName : "?";
    boneCount = std::max(boneCount, 0);
    segments.resize(static_cast<size_t>(boneCount));
    rootRotation = RotationOf(rootFrame);
    rootPosition = Translation(rootFrame);
    for (int32_t i = 0; i < boneCount; ++i) {
        LimbIKSegment& s = segments[static_cast<size_t>(i)];
        const int32_t p = parents != nullptr ? parents[i] : -1;
        // A parent index out of range or equal to the bone itself becomes -1, which ChainWorld
        // reads as the root frame.
        s.parent = p >= 0 && p < boneCount && p != i ? p : -1;
        s.worldRotation = RotationOf(bones[i]);
        s.worldPosition = Translation(bones[i]);
        const Quat pr = s.parent >= 0 ? RotationOf(bones[s.parent]) : rootRotation;
        const Vector3 pp = s.parent >= 0 ? Translation(bones[s.parent]) : rootPosition;
        // Removing the parent's world rotation gives the local one. The offset below is turned
        // into the parent's frame too, so parent position plus rotated offset gives the bone's
        // position back.
        s.localRotation = Normalized(qel::QuatProduct(qel::QuatConjugated(pr), s.worldRotation));
        s.localOffset = qel::QuatRotated(qel::QuatConjugated(pr), Vector3(s.worldPosition - pp));
        s.animatedRotation = s.previousRotation = s.localRotation;
    }
    // This copy is the rest pose. LoadSegmentsFromPose starts from it for limbs whose orientation
    // source is neither previous nor animated, so it has to be taken before a solve changes the
    // segments.
    restSegments = segments;
    sharedSegments.assign(segments.size(), 0);
    if (data == nullptr) return;
    maxIterations = data->maxIterations;
    tolerance = data->tolerance;
    // The address is kept, not the number, so a speed changed in the data takes effect in the next
    // LimitTurnSpeed.
    speedLimit = data->turnSpeed.Get();

    const JointLimitTable* tables = data->limitTables.Get();
    const int32_t tableCount = tables != nullptr ? std::max(data->limitTableCount, 0) : 0;
    limitLookups.assign(static_cast<size_t>(tableCount), {});
    for (int32_t t = 0; t < tableCount; ++t) {
        auto& lookup = limitLookups[static_cast<size_t>(t)];
        // One pointer per bone makes FindJointLimit a direct index. The pointers lead into the
        // data, which has to outlive this object; if a table has two records for one bone, the
        // later one wins.
        lookup.assign(static_cast<size_t>(boneCount), nullptr);
        const JointLimitRecord* records = tables[t].records.Get();
        const int32_t count = records != nullptr ? std::max(tables[t].count, 0) : 0;
        for (int32_t r = 0; r < count; ++r) {
            const JointLimitRecord& rec = records[r];
            if (rec.bone < 0 || rec.bone >= boneCount || rec.kind < kJointLimitHinge || rec.kind > kJointLimitThreeAxes) {
                QEL_DPRINTF(g_dcIKSystem, "%s: joint limit %d of table %d (bone %d, kind %u) dropped\n", name, r, t,
                            rec.bone, rec.kind);
                continue;
            }
            lookup[static_cast<size_t>(rec.bone)] = &rec;
        }
    }

    const LimbIKDefinition* definitions = data->limbs.Get();
    const int32_t limbCount = definitions != nullptr ? std::max(data->limbCount, 0) : 0;
    limbs.resize(static_cast<size_t>(limbCount));
    limbFirstBones.assign(static_cast<size_t>(limbCount), -1);
    sharingLimbs.assign(static_cast<size_t>(limbCount), 0);
    for (int32_t l = 0; l < limbCount; ++l) {
        const LimbIKDefinition& d = definitions[l];
        const LimbIKChainEntry* entries = d.entries.Get();
        const char* fault = nullptr;
        if (entries == nullptr || d.entryCount < 1)
            fault = "has no chain";
        else if (d.chainKind != kLimbChainTwoSegment && d.chainKind != kLimbChainThreeSegment)
            fault = "has an unknown chain kind";
        else if (d.limitTable < -1 || d.limitTable >= tableCount)
            fault = "names a limit table the data does not have";
        // The first fault found ends the walk. Chain entries may skip bones, since a bone need
        // only descend from the one before, not be its child.
        for (int32_t e = 0; fault == nullptr && e < d.entryCount; ++e) {
            if (entries[e].bone < 0 || entries[e].bone >= boneCount)
                fault = "names a bone the model does not have";
            else if (e > 0 && !Descends(parents, boneCount, entries[e].bone, entries[e - 1].bone))
                fault = "has a chain bone that does not hang below the one before";
        }
        if (fault != nullptr) {
            QEL_DPRINTF(g_dcIKSystem, "%s: limb %d %s, dropped\n", name, l, fault);
            continue;   // the slot stays, so other limbs keep their indices, but never runs
        }
        LimbIKLimb& limb = limbs[static_cast<size_t>(l)];
        limb.definition = &d;
        limb.chainLength = d.entryCount;
        limb.effectorSegment = entries[d.entryCount - 1].bone;
        const int32_t first = entries[0].bone;
        limbFirstBones[static_cast<size_t>(l)] = first;
        limb.lastSegment = first;
        // This finds the highest index below the first bone, not the end of the chain. With first
        // bone 5 and descendants 6 and 9 it is 9, so the range 5 to 9 also takes in 7 and 8, even
        // if they belong to another branch.
        for (int32_t b = first + 1; b < boneCount; ++b)
            if (Descends(parents, boneCount, b, first)) limb.lastSegment = b;
        // Adds the offset lengths of the entries after the first; bones skipped between two
        // entries are not counted.
        for (int32_t e = 1; e < d.entryCount; ++e)
            limb.length += qel::Vector3Length(Vector3(segments[static_cast<size_t>(entries[e].bone)].localOffset));
        qel::Matrix4SetIdentity(limb.targetMatrix);
        qel::Matrix4SetIdentity(limb.record.matrix);
    }

    const LimbExclusionSet* sets = data->exclusionSets.Get();
    const int32_t setCount = sets != nullptr ? std::max(data->exclusionSetCount, 0) : 0;
    for (int32_t s = 0; s < setCount; ++s) {
        const int32_t* members = sets[s].limbs.Get();
        // A null member list is accepted only for an empty set. One bad limb index drops the whole
        // set, which lets IsExcludedByActiveLimb read members without checking them again.
        bool ok = members != nullptr || sets[s].count == 0;
        for (int32_t k = 0; ok && k < sets[s].count; ++k) ok = members[k] >= 0 && members[k] < limbCount;
        if (!ok || sets[s].count < 0) {
            QEL_DPRINTF(g_dcIKSystem, "%s: limb exclusion set %d names limbs the data does not have, dropped\n", name, s);
            continue;
        }
        exclusionSets.push_back(&sets[s]);
    }
}

// Gives null both for an index out of range and for a limb the constructor dropped, so one null
// check in the callers covers both.
LimbIKLimb* LimbLockData::GetLimb(int32_t limb) {
    if (limb < 0 || limb >= LimbCount()) return nullptr;
    LimbIKLimb& l = limbs[static_cast<size_t>(limb)];
    return l.definition != nullptr ? &l : nullptr;
}

// A null result means the joint is free: there is no such table, no such bone or no record for it.
const JointLimitRecord* LimbLockData::FindJointLimit(int32_t table, int32_t bone) const {
    if (table < 0 || table >= static_cast<int32_t>(limitLookups.size())) return nullptr;
    const auto& lookup = limitLookups[static_cast<size_t>(table)];
    return bone >= 0 && bone < static_cast<int32_t>(lookup.size()) ? lookup[static_cast<size_t>(bone)] : nullptr;
}

// Reads the parent's present world values in the segments, not the animation's, so a parent must
// be posed before its child.
void LimbLockData::ChainWorld(int32_t parent, Quat& rotation, Vector3& position) const {
    if (parent < 0) {
        rotation = rootRotation;
        position = rootPosition;
        return;
    }
    rotation = segments[static_cast<size_t>(parent)].worldRotation;
    position = Vector3(segments[static_cast<size_t>(parent)].worldPosition);
}

bool LimbLockData::Update(Matrix4* bones, const Matrix4& rootFrame, float frameTime) {
    if (data != nullptr) {
        maxIterations = data->maxIterations;
        tolerance = data->tolerance;
    }
    // A limb told to fade by BlendOutLimb keeps kLimbActive while it does, so solves go on until
    // its weight reaches 0.
    bool any = false;
    for (const LimbIKLimb& l : limbs) any = any || (l.definition != nullptr && l.state == kLimbActive);
    if (any) Solve(bones, rootFrame, frameTime);
    return any;
}

// A segment is shared when the chains of two or more limbs that are not off list it. Entries past
// chainLength do not count, so SelectEffector can end the sharing. sharingLimbs is read by
// ClearLimbSegments later in the same solve.
bool LimbLockData::MarkSharedSegments() {
    std::fill(sharedSegments.begin(), sharedSegments.end(), 0);
    std::fill(sharingLimbs.begin(), sharingLimbs.end(), 0);
    bool any = false;
    std::vector<int32_t> users;
    for (size_t s = 0; s < segments.size(); ++s) {
        users.clear();
        for (int32_t l = 0; l < LimbCount(); ++l) {
            const LimbIKLimb& limb = limbs[static_cast<size_t>(l)];
            if (limb.definition == nullptr || limb.state == kLimbOff) continue;
            const LimbIKChainEntry* entries = limb.definition->entries.Get();
            for (int32_t e = 0; e < limb.chainLength; ++e)
                if (entries[e].bone == static_cast<int32_t>(s)) {
                    users.push_back(l);
                    break;
                }
        }
        if (users.size() < 2) continue;
        sharedSegments[s] = 1;
        for (int32_t l : users) sharingLimbs[static_cast<size_t>(l)] = 1;
        any = true;
    }
    return any;
}

void LimbLockData::ResolveTargets(LimbIKLimb& limb) {
    // A hook that returns false leaves the previous target and matrix in place. Position and
    // orientation are chosen apart: a limb can take its position from a marker and its orientation
    // from a bone, and then both blocks run with the same targetBone index.
    if (limb.targetInstance == nullptr || limb.targetBone < 0) return;
    Matrix4 m;
    if ((limb.targetKind == kLimbTargetMarker || limb.orientationKind == 3) && s_hooks.markerMatrix != nullptr) {
        if (s_hooks.markerMatrix(limb.targetInstance, limb.targetSerial, limb.targetBone, m)) {
            if (limb.targetKind == kLimbTargetMarker) limb.effectorTarget = Translation(m);
            if (limb.orientationKind == 3) {
                limb.targetMatrixMode = kLimbMatrixRelative;
                limb.targetMatrix = m;
            }
        }
    }
    if ((limb.targetKind == kLimbTargetBone || limb.orientationKind == 5) && s_hooks.boneMatrix != nullptr) {
        if (s_hooks.boneMatrix(limb.targetInstance, limb.targetSerial, limb.targetBone, m)) {
            if (limb.targetKind == kLimbTargetBone) limb.effectorTarget = Translation(m);
            if (limb.orientationKind == 5) {
                limb.targetMatrixMode = kLimbMatrixRelative;
                limb.targetMatrix = m;
            }
        }
    }
}

void LimbLockData::Solve(Matrix4* bones, const Matrix4& rootFrame, float frameTime) {
    const bool shared = MarkSharedSegments();
    // Mode 0 moves shared segments at reduced strength, mode 1 holds them still. With nothing
    // shared the solve starts in mode 1, where the hold has no segment to act on.
    solveMode = shared ? 0 : 1;
    for (LimbIKLimb& limb : limbs) {
        if (limb.definition == nullptr) continue;
        limb.reset = 0;
        ResolveTargets(limb);
    }
    // TestReach measures from the loaded effector to the resolved target, so both must be ready
    // before it. The distances it stores decide which limbs the first pass works on.
    LoadSegmentsFromPose(bones, rootFrame);
    for (LimbIKLimb& limb : limbs)
        if (limb.definition != nullptr) TestReach(limb);

    lastPasses = 0;
    for (int32_t n = 0;; ++n) {
        bool eligible = false;
        bool within = true;
        for (LimbIKLimb& limb : limbs) {
            // Limbs blending out are no longer turned toward their target; their loaded local
            // rotations fade into the animation after the passes.
            if (limb.definition == nullptr || limb.state == kLimbOff || limb.blendDirection == kLimbBlendOut) continue;
            if (!(limb.weight >= 0.0f || limb.state == kLimbReleasing)) continue;
            eligible = true;
            if (!(limb.distance > tolerance)) continue;
            if (limb.targetKind == kLimbTargetAim || limb.targetKind == kLimbTargetAimFromMarker) {
                AimSegment(limb, limb.targetKind == kLimbTargetAimFromMarker);
                // Aiming is a single turn, not a search: distance 0 makes later passes skip this
                // limb and keeps StartDefinedBlendOuts from releasing it as overstretched.
                limb.distance = 0.0f;
                continue;
            }
            if (limb.definition->chainKind == kLimbChainThreeSegment)
                SolveChain3(limb, n);
            else
                SolveChain2(limb, n);
            if (!TestReach(limb)) within = false;
        }
        if (!eligible) break;
        lastPasses = n + 1;
        // Checked after the pass, so one pass runs even when maxIterations is 0.
        if (n + 1 >= maxIterations) break;
        if (within) {
            // Shared segments moved at half weight so far: one more pass with
            // them held lets each limb finish on its own segments.
            if (shared && solveMode == 0) {
                solveMode = 1;
                continue;
            }
            break;
        }
        // With maxIterations 10, the switch comes at n = 4 unless the limbs arrive sooner: passes
        // 0 to 4 move shared segments and passes 5 to 9 hold them.
        if (solveMode == 0 && n + 1 >= maxIterations / 2) solveMode = 1;
    }

    // The order matters: a release must be known before weights advance, weights before blending,
    // and the speed limit acts on the blended rotation. Target orientations come after the limit,
    // so it does not slow them. CommitSegments then settles the local rotations from which the
    // loop below rebuilds world values.
    StartDefinedBlendOuts();
    UpdateBlend(frameTime);
    BlendWithAnimation();
    LimitTurnSpeed(frameTime);
    ApplyTargetOrientations();
    StoreAnimationOffsets();
    CommitSegments();
    for (int32_t l = 0; l < LimbCount(); ++l) {
        const LimbIKLimb& limb = limbs[static_cast<size_t>(l)];
        if (limb.definition == nullptr || limb.state == kLimbOff) continue;
        // The first segment's blended local rotation has to reach its own world
        // rotation too; the chain below follows from it.
        const int32_t first = limbFirstBones[static_cast<size_t>(l)];
        LimbIKSegment& s = segments[static_cast<size_t>(first)];
        Quat pr;
        Vector3 pp;
        ChainWorld(s.parent, pr, pp);
        s.worldRotation = Normalized(qel::QuatProduct(pr, s.localRotation));
        s.worldPosition = pp + qel::QuatRotated(pr, Vector3(s.localOffset));
        PoseChainFrom(first, limb.lastSegment);
    }
    WriteBoneMatrices(bones);
}

void LimbLockData::LoadSegmentsFromPose(const Matrix4* bones, const Matrix4& rootFrame) {
    rootRotation = RotationOf(rootFrame);
    rootPosition = Translation(rootFrame);
    // Every segment starts from the animation, so that chains whose range
    // holds bones of another branch still see those bones' parents posed.
    for (size_t i = 0; i < segments.size(); ++i) {
        segments[i].worldRotation = RotationOf(bones[i]);
        segments[i].worldPosition = Translation(bones[i]);
    }
    for (int32_t l = 0; l < LimbCount(); ++l) {
        const LimbIKLimb& limb = limbs[static_cast<size_t>(l)];
        if (limb.definition == nullptr || limb.state == kLimbOff) continue;
        for (int32_t i = limbFirstBones[static_cast<size_t>(l)]; i <= limb.lastSegment; ++i) {
            LimbIKSegment& s = segments[static_cast<size_t>(i)];
            s.inChain = 1;
            // The parent is read from the animation's matrices, not from the segment being posed,
            // so the animated rotation and offset are those of this frame.
            const Quat pr = s.parent >= 0 ? RotationOf(bones[s.parent]) : rootRotation;
            const Vector3 pp = s.parent >= 0 ? Translation(bones[s.parent]) : rootPosition;
            s.animatedRotation = Normalized(qel::QuatProduct(qel::QuatConjugated(pr), RotationOf(bones[i])));
            // A limb just started has no earlier result. Seeding it from the animation makes
            // LimitTurnSpeed measure the first turn from the animated pose and not from a stale
            // one.
            if (!s.previousValid) {
                s.previousRotation = s.animatedRotation;
                s.previousValid = 1;
            }
            // Picks the pose the passes start from: the last committed result, this frame's
            // animation, or the rest pose.
            switch (limb.definition->orientationSource) {
                case kLimbOrientationPrevious: s.localRotation = s.previousRotation; break;
                case kLimbOrientationAnimated: s.localRotation = s.animatedRotation; break;
                default: s.localRotation = restSegments[static_cast<size_t>(i)].localRotation; break;
            }
            s.localOffset = qel::QuatRotated(qel::QuatConjugated(pr), Translation(bones[i]) - pp);
            Quat wr;
            Vector3 wp;
            // The parent may have been rebuilt earlier in this same loop, so ascending indices
            // must put parents before children.
            ChainWorld(s.parent, wr, wp);
            s.worldRotation = Normalized(qel::QuatProduct(wr, s.localRotation));
            s.worldPosition = wp + qel::QuatRotated(wr, Vector3(s.localOffset));
        }
    }
}

// Run this after posing the chain, since it reads the effector's stored world position. After
// activation the old distance is -1, so the first `change` is no real movement.
bool LimbLockData::TestReach(LimbIKLimb& limb) {
    const Vector3 effector(segments[static_cast<size_t>(limb.effectorSegment)].worldPosition);
    const float d = qel::Vector3Length(Vector3(limb.effectorTarget) - effector);
    limb.change = std::fabs(limb.distance - d);
    limb.distance = d;
    return d < tolerance;
}

void LimbLockData::SolveChain2(LimbIKLimb& limb, int32_t iteration) {
    // Order 1 walks from the effector end: three entries are visited as 2, 1, 0 instead of 0, 1,
    // 2.
    const bool reverse = limb.definition->solveOrder == 1;
    for (int32_t k = 0; k < limb.chainLength; ++k)
        SolveSegmentCCD(reverse ? limb.chainLength - 1 - k : k, limb, iteration);
}

void LimbLockData::SolveChain3(LimbIKLimb& limb, int32_t iteration) {
    const bool reverse = limb.definition->solveOrder == 1;
    for (int32_t k = 0; k < limb.chainLength; ++k)
        SolveSegmentCCD3(reverse ? limb.chainLength - 1 - k : k, limb, iteration);
}

// One descent step of a segment: the shortest arc, in the segment's own
// frame, that points the effector at the target, taken by `factor`.
void LimbLockData::TurnToward(LimbIKSegment& s, const LimbIKLimb& limb, float factor) {
    // Parent rotation times local rotation gives this segment's frame. Both directions are brought
    // into it, which is why r can be multiplied onto the end of localRotation.
    Quat q;
    Vector3 unused;
    ChainWorld(s.parent, q, unused);
    const Quat inverse = qel::QuatConjugated(Normalized(qel::QuatProduct(q, s.localRotation)));
    const Vector3 at(s.worldPosition);
    const Vector3 u =
        Unit(qel::QuatRotated(inverse, Vector3(segments[static_cast<size_t>(limb.effectorSegment)].worldPosition) - at));
    const Vector3 v = Unit(qel::QuatRotated(inverse, Vector3(limb.effectorTarget) - at));
    Quat r;
    qel::QuatFromTwoVectors(r, u, v);
    // Slerp from the identity takes part of the arc: with the target 40 degrees off and a factor
    // of 0.5, the segment turns 20.
    r = Normalized(Slerp(qel::kQuatIdentity, r, factor));
    s.localRotation = Normalized(qel::QuatProduct(s.localRotation, r));
    // Only this segment's world rotation is renewed. The bones below stay stale until the caller
    // runs PoseChainFrom.
    s.worldRotation = Normalized(qel::QuatProduct(q, s.localRotation));
}

void LimbLockData::SolveSegmentCCD(int32_t a, LimbIKLimb& limb, int32_t n) {
    const LimbIKChainEntry& entry = limb.definition->entries.Get()[a];
    const int32_t bone = entry.bone;
    LimbIKSegment& s = segments[static_cast<size_t>(bone)];
    // Weight 0 locks a segment. Without this return the ramp below would free it in later passes.
    if (entry.weight == 0.0f || (solveMode == 1 && sharedSegments[static_cast<size_t>(bone)])) return;
    const float big = static_cast<float>(maxIterations);
    const float ramp = big > 0.0f ? static_cast<float>(n) / big : 1.0f;
    // Strength starts at the entry's weight and grows toward 1. With maxIterations 10 and weight
    // 0.5, pass 0 gives 0.5 and pass 5 gives 0.5 + 0.5 * 0.5 = 0.75, so stiff segments yield more
    // the longer the target stays out of reach.
    const float h = maxIterations < n ? 1.0f : ramp + entry.weight * (1.0f - ramp);
    TurnToward(s, limb, h * (sharedSegments[static_cast<size_t>(bone)] ? 0.5f : 1.0f) * limb.definition->weight);
    // The limit on this segment's turn is stored under the next entry's bone, hence a + 1. It must
    // come before PoseChainFrom, which carries the limited rotation down to the effector.
    ApplyJointLimit(limb, a + 1);
    PoseChainFrom(bone, limb.effectorSegment);
}

void LimbLockData::SolveSegmentCCD3(int32_t a, LimbIKLimb& limb, int32_t n) {
    const LimbIKChainEntry* entries = limb.definition->entries.Get();
    const LimbIKChainEntry& entry = entries[a];
    const int32_t bone = entry.bone;
    LimbIKSegment& s = segments[static_cast<size_t>(bone)];
    if (entry.weight == 0.0f || (solveMode == 1 && sharedSegments[static_cast<size_t>(bone)])) return;
    const float big = static_cast<float>(maxIterations);
    const float ramp = big > 0.0f ? static_cast<float>(n) / big : 1.0f;

    // The bend of the joint below, worked out before this segment turns.
    bool bend = false;
    Quat correction;
    const int32_t nextPos = a + 1;
    // The joint below must be a middle joint and not the effector. The bend is left to even passes
    // and is off while shared segments are held.
    const bool nextUsable = nextPos < limb.chainLength - 1 && entries[nextPos].middleJoint && (n % 2) == 0 &&
                            solveMode != 1;
    if (nextUsable) {
        const Vector3 root(segments[static_cast<size_t>(entries[0].bone)].worldPosition);
        const Vector3 effector(segments[static_cast<size_t>(limb.effectorSegment)].worldPosition);
        const Vector3 target(limb.effectorTarget);
        // How much farther from the chain's first bone the target lies than the effector. Only a
        // lack of reach above tolerance opens the joint; folding is left to the turns themselves.
        const float extension = qel::Vector3Length(target - root) - qel::Vector3Length(effector - root);
        if (extension > tolerance) {
            const Vector3 here(s.worldPosition);
            const Vector3 next(segments[static_cast<size_t>(entries[nextPos].bone)].worldPosition);
            // U, S and V are the sides of a triangle: this joint to the next, the next to the
            // effector, and this joint to the effector.
            const float U = qel::Vector3Length(next - here);
            const float S = qel::Vector3Length(effector - next);
            float V = qel::Vector3Length(effector - here);
            Quat interior;
            qel::QuatFromTwoVectors(interior, here - next, effector - next);
            // The arc between the two bones is the interior angle at the next joint, pi when the
            // limb is straight.
            float a0 = 2.0f * qel::SafeAcos(interior.w);
            Vector3 axis = Unit(Vector3(interior.x, interior.y, interior.z));
            bool negate = false;
            // A negative w gives more than half a turn. An arc of 200 degrees is 160 about the
            // opposite axis, so the angle is folded back and the sign of the turn flipped.
            if (a0 > kPi) {
                a0 = 2.0f * kPi - a0;
                negate = true;
            }
            float weights = 0.0f;
            for (int32_t e = 1; e < limb.chainLength; ++e)
                if (entries[e].middleJoint) weights += entries[e].weight;
            // Middle joints split the missing reach by weight: with weights 1 and 3 and 0.4 to
            // gain, one lengthens its V by 0.1 and the other by 0.3.
            if (weights > 0.0f) V += entries[nextPos].weight / weights * extension;
            // The law of cosines gives the angle for the longer V. With U = S = 1 and V grown from
            // 1.414 to 1.732, the cosine is (1 + 1 - 3) / 2 = -0.5, so the joint opens from 90 to
            // 120 degrees. When V exceeds U + S no triangle exists and the joint goes straight; a
            // zero side is treated the same, which avoids a division by 0.
            float wanted = U + S < V || !(U > 0.0f && S > 0.0f)
                               ? kPi
                               : qel::SafeAcos((U * U + S * S - V * V) / (2.0f * U * S));
            if (wanted > kPi) wanted -= 2.0f * kPi;
            float turn = wanted - a0;
            if (negate) turn = -turn;
            if (qel::Vector3CanNormalize(axis)) {
                // The axis is in the world as the chain stands now; the next
                // segment's local rotation turns in its parent's frame, this
                // segment's, which the turn below carries along with the joint.
                const Vector3 localAxis = qel::QuatRotated(qel::QuatConjugated(s.worldRotation), axis);
                correction = FromAxisAngle(localAxis, turn);
                bend = true;
            }
        }
    }

    const float h = maxIterations < n ? 1.0f : ramp + entry.weight * (1.0f - ramp);
    // Unlike the fixed half in SolveSegmentCCD, this share fades as passes go by: with
    // maxIterations 10 it is 0.5 in pass 0 and 0.6 * 0.5 = 0.3 in pass 4.
    const float sharedFactor = sharedSegments[static_cast<size_t>(bone)] ? (1.0f - ramp) * 0.5f : 1.0f;
    TurnToward(s, limb, h * sharedFactor * limb.definition->weight);
    if (bend) {
        LimbIKSegment& next = segments[static_cast<size_t>(entries[nextPos].bone)];
        const Quat part =
            Normalized(Slerp(qel::kQuatIdentity, correction, entries[nextPos].weight * limb.definition->weight));
        // The correction was built in the parent's frame, so it multiplies from the front, while
        // TurnToward multiplies from the end.
        next.localRotation = Normalized(qel::QuatProduct(part, next.localRotation));
        next.worldRotation = Normalized(qel::QuatProduct(s.worldRotation, next.localRotation));
    }
    ApplyJointLimit(limb, a + 1);
    // In a tip-to-root pass the bend turns the next segment after its own step
    // limited it: its joint's limit holds again, so a pass that ends here never
    // leaves a hinge bent backward.
    if (bend) ApplyJointLimit(limb, a + 2);
    // This also renews the next segment's world rotation, which was computed before the limit on
    // this segment was applied.
    PoseChainFrom(bone, limb.effectorSegment);
}

void LimbLockData::AimSegment(LimbIKLimb& limb, bool byMarker) {
    const int32_t bone = limb.definition->entries.Get()[0].bone;
    LimbIKSegment& s = segments[static_cast<size_t>(bone)];
    Quat q;
    Vector3 pp;
    ChainWorld(s.parent, q, pp);
    // Without a marker, the line to aim is the direction from the parent to this bone, with the
    // bone as pivot.
    Vector3 direction = qel::QuatRotated(q, Vector3(s.localOffset));
    Vector3 pivot(s.worldPosition);
    if (byMarker) {
        Matrix4 marker;
        // A marker that cannot be found leaves the pose as it was; Solve still sets the distance
        // to 0, so the attempt is not repeated in later passes.
        if (s_hooks.markerMatrix == nullptr || limb.targetInstance == nullptr ||
            !s_hooks.markerMatrix(limb.targetInstance, limb.targetSerial, limb.targetBone, marker))
            return;
        pivot = Translation(marker);
        direction = Vector3(-marker.m[1][0], -marker.m[1][1], -marker.m[1][2]);
    }
    Quat r;
    qel::QuatFromTwoVectors(r, Unit(direction), Unit(Vector3(limb.aimTarget) - pivot));
    s.worldRotation = Normalized(qel::QuatProduct(r, s.worldRotation));
    // The local rotation carries the turn too, so blending and write-back see it.
    s.localRotation = Normalized(qel::QuatProduct(qel::QuatConjugated(q), s.worldRotation));
    PoseChainFrom(bone, limb.lastSegment);
}

void LimbLockData::ApplyJointLimit(const LimbIKLimb& limb, int32_t k) {
    const LimbIKDefinition& d = *limb.definition;
    // The record of entry k limits the segment of entry k - 1. Callers may pass a + 1 or a + 2
    // past the end of the chain; the call then does nothing.
    if (d.limitTable < 0 || k < 1 || k >= limb.chainLength) return;
    const LimbIKChainEntry* entries = d.entries.Get();
    const JointLimitRecord* limit = FindJointLimit(d.limitTable, entries[k].bone);
    if (limit == nullptr) return;
    LimbIKSegment& s = segments[static_cast<size_t>(entries[k - 1].bone)];
    const Quat old = s.localRotation;
    const Quat& l = old;
    const Vector3 a = Unit(Vector3(limit->axis[0], limit->axis[1], limit->axis[2]));
    // b is the direction from the limited segment to the next entry's bone, taken from its local
    // offset, and serves as the twist axis. The record supplies a.
    const Vector3 b = Unit(Vector3(segments[static_cast<size_t>(entries[k].bone)].localOffset));
    float deg[6];
    // Despite its name, deg holds radians: an angle of 90 becomes 1.5708.
    for (int i = 0; i < 6; ++i) deg[i] = limit->angles[i] * kDegrees;
    Quat result = l;
    switch (limit->kind) {
        // A hinge keeps only the turn about a; whatever swing or twist remains is dropped.
        case kJointLimitHinge: result = AboutAxis(l, a, true, deg[0], deg[1]); break;
        case kJointLimitHingeTwist: {
            // The clamped hinge turn x is taken off first and the twist is measured on the rest,
            // conjugate(x) * l, so x * t joins the two without counting a turn twice.
            const Quat x = AboutAxis(l, a, true, deg[0], deg[1]);
            const Quat t = AboutAxis(qel::QuatProduct(qel::QuatConjugated(x), l), b, true, deg[2], deg[3]);
            result = qel::QuatProduct(x, t);
            break;
        }
        case kJointLimitCone:
        case kJointLimitConeTwist: {
            // Splits l into swing * twist, with the twist about the bone's direction, so the two
            // can be limited apart.
            const Quat twist = AboutAxis(l, b, false, 0.0f, 0.0f);
            const Quat swing = qel::QuatProduct(l, qel::QuatConjugated(twist));
            Quat c;
            qel::QuatFromTwoVectors(c, a, qel::QuatRotated(l, b));
            // A quaternion and its negative are the same rotation; a positive w makes the angle
            // the shorter one, 0 to 180 degrees.
            if (c.w < 0.0f) c = Quat(-c.x, -c.y, -c.z, -c.w);
            const float angle = 2.0f * qel::SafeAcos(c.w);
            Quat fix;
            // The fraction is the excess over the cone: at 40 degrees with a limit of 30 it is 1 -
            // 30 / 40 = 0.25, a turn of 10 degrees.
            if (deg[0] < angle && angle > 0.0f) fix = Slerp(qel::kQuatIdentity, qel::QuatConjugated(c), 1.0f - deg[0] / angle);
            // The plain cone leaves the twist out of the result; the other kind puts it back,
            // clamped to its own range.
            if (limit->kind == kJointLimitCone) {
                result = qel::QuatProduct(swing, fix);
            } else {
                const Quat t = AboutAxis(twist, b, true, deg[1], deg[2]);
                result = qel::QuatProduct(qel::QuatProduct(swing, t), fix);
            }
            break;
        }
        case kJointLimitThreeAxes: {
            Vector3 c;
            qel::Vector3Cross(c, a, b);
            // With a and b parallel there is no third axis, and the rotation is left unlimited.
            if (!qel::Vector3CanNormalize(c)) return;
            qel::Vector3Normalize(c);
            const Quat x = AboutAxis(l, a, true, deg[0], deg[1]);
            const Quat xi = qel::QuatConjugated(x);
            // Each angle is measured on what the earlier axes left over, so the parts must
            // multiply back in the same order, x * y * z.
            const Quat y = AboutAxis(qel::QuatProduct(xi, l), c, true, deg[2], deg[3]);
            const Quat z = AboutAxis(qel::QuatProduct(qel::QuatConjugated(y), qel::QuatProduct(xi, l)), b, true,
                                     deg[4], deg[5]);
            result = qel::QuatProduct(qel::QuatProduct(x, y), z);
            break;
        }
        default: return;
    }
    s.localRotation = Normalized(result);
    // Swaps the old local rotation for the new one: (parent * old) * conjugate(old) * new. The
    // parent's rotation needs no lookup.
    s.worldRotation =
        Normalized(qel::QuatProduct(qel::QuatProduct(s.worldRotation, qel::QuatConjugated(old)), s.localRotation));
}

void LimbLockData::PoseChainFrom(int32_t segment, int32_t last) {
    const int32_t end = std::min(last, static_cast<int32_t>(segments.size()) - 1);
    // Starts one past `segment`, whose own world values the caller has already set. A single
    // ascending walk works only if parents have lower indices than children.
    for (int32_t i = segment + 1; i <= end; ++i) {
        LimbIKSegment& s = segments[static_cast<size_t>(i)];
        Quat pr;
        Vector3 pp;
        ChainWorld(s.parent, pr, pp);
        s.worldRotation = Normalized(qel::QuatProduct(pr, s.localRotation));
        s.worldPosition = pp + qel::QuatRotated(pr, Vector3(s.localOffset));
    }
}

void LimbLockData::StartDefinedBlendOuts() {
    for (int32_t l = 0; l < LimbCount(); ++l) {
        LimbIKLimb& limb = limbs[static_cast<size_t>(l)];
        if (limb.definition == nullptr || limb.state != kLimbActive || limb.blendDirection == kLimbBlendOut) continue;
        const LimbIKDefinition& d = *limb.definition;
        // A release distance of 0 or less turns this off. With 20, a limb still 25 from its target
        // after the passes is released.
        if (!(d.releaseDistance > 0.0f) || d.releaseDistance > limb.distance) continue;
        QEL_DPRINTF(g_dcIKBlend, "limb %d overstretched (%f of %f), released\n", l, static_cast<double>(limb.distance),
                    static_cast<double>(d.releaseDistance));
        if (d.blendOutTime != 0.0f)
            BlendOutLimb(l, d.blendOutTime, limb.tag);
        else
            limb.state = kLimbOff;
        // Placed after the branch above so that it replaces both kLimbOff and kLimbActive.
        // UpdateBlend then leaves the state alone when the weight reaches 0.
        if (d.hold) limb.state = kLimbReleasing;
    }
}

void LimbLockData::ClearLimbSegments(int32_t l) {
    // Clearing the mark makes later steps skip these bones, which then keep the animation's
    // matrices. A limb that shares a segment keeps its marks, since the other limb's bones must
    // still be written.
    if (sharingLimbs[static_cast<size_t>(l)]) return;
    for (int32_t i = limbFirstBones[static_cast<size_t>(l)]; i <= limbs[static_cast<size_t>(l)].lastSegment; ++i)
        segments[static_cast<size_t>(i)].inChain = 0;
}

void LimbLockData::UpdateBlend(float dt) {
    for (int32_t l = 0; l < LimbCount(); ++l) {
        LimbIKLimb& limb = limbs[static_cast<size_t>(l)];
        if (limb.definition == nullptr) continue;
        // A faded limb stays in kLimbReleasing, and LoadSegmentsFromPose marks its segments in
        // each solve, so they are cleared again here.
        if (limb.state == kLimbReleasing && limb.weight == 0.0f) {
            limb.blendDirection = kLimbBlendStill;
            ClearLimbSegments(l);
        } else if (limb.blendDirection == kLimbBlendIn) {
            // The rate is 1 / time: blending in over 0.5 gives 2, so a step of 0.1 adds 0.2, and
            // the clamp stops the weight at 1.
            limb.weight = std::min(limb.weight + dt * limb.blendRate, 1.0f);
            if (limb.weight >= 1.0f) limb.blendDirection = kLimbBlendStill;
        } else if (limb.blendDirection == kLimbBlendOut) {
            limb.weight = std::max(limb.weight - dt * limb.blendRate, 0.0f);
            if (limb.weight <= 0.0f) {
                limb.blendDirection = kLimbBlendStill;
                if (limb.state == kLimbActive) limb.state = kLimbOff;
                ClearLimbSegments(l);
                QEL_DPRINTF(g_dcIKBlend, "limb %d blended out\n", l);
            }
        }
        // The limb's weight is what its segments blend with the animation by.
        if (limb.state != kLimbOff)
            for (int32_t i = limbFirstBones[static_cast<size_t>(l)]; i <= limb.lastSegment; ++i)
                segments[static_cast<size_t>(i)].blendWeight = limb.weight;
    }
}

void LimbLockData::BlendWithAnimation() {
    // Weight 1 is skipped, which keeps the solved rotation untouched. With weight 0.25, a solved
    // rotation 80 degrees from the animated one ends 20 degrees from it.
    for (LimbIKSegment& s : segments)
        if (s.inChain && s.blendWeight != 1.0f)
            s.localRotation = Normalized(Slerp(s.animatedRotation, s.localRotation, s.blendWeight));
}

void LimbLockData::LimitTurnSpeed(float frameTime) {
    // Without a general limit nothing is limited, not even a segment that has an override.
    if (speedLimit == nullptr) return;
    for (LimbIKSegment& s : segments) {
        if (!s.inChain) continue;
        const float limit = s.speedOverride != nullptr ? *s.speedOverride : *speedLimit;
        // The speed is in degrees per unit of frameTime: 360 with a frameTime of 1/60 allows 6
        // degrees. A result of 0 or less means no limit.
        const float most = kDegrees * limit * frameTime;
        if (!(most > 0.0f)) continue;
        Quat delta = Normalized(qel::QuatProduct(qel::QuatConjugated(s.previousRotation), s.localRotation));
        // Flipping a negative w makes the axis fit the shorter way round, the one AngleOf
        // measures; otherwise the clamped step could go backward.
        if (delta.w < 0.0f) delta = Quat(-delta.x, -delta.y, -delta.z, -delta.w);
        if (AngleOf(delta) <= most) continue;
        const Vector3 axis(delta.x, delta.y, delta.z);
        if (!qel::Vector3CanNormalize(axis)) continue;
        // Goes the allowed angle about the same axis: a turn of 20 degrees with 6 allowed stops 6
        // degrees from the previous rotation.
        s.localRotation = Normalized(qel::QuatProduct(s.previousRotation, FromAxisAngle(axis, most)));
    }
}

void LimbLockData::ApplyTargetOrientations() {
    for (LimbIKLimb& limb : limbs) {
        if (limb.definition == nullptr || limb.state == kLimbOff || !(limb.weight > 0.0f)) continue;
        if (limb.targetMatrixMode == kLimbMatrixNone) continue;
        LimbIKSegment& end = segments[static_cast<size_t>(limb.effectorSegment)];
        const Quat target = RotationOf(limb.targetMatrix);
        if (limb.targetMatrixMode == kLimbMatrixRelative) {
            const LimbIKChainEntry* entries = limb.definition->entries.Get();
            // The matrix gives the rotation wanted in the world, so the rotation of the chain
            // entry before the effector is taken out of it. A chain of one entry uses the
            // effector's parent.
            const int32_t before = limb.chainLength >= 2 ? entries[limb.chainLength - 2].bone : end.parent;
            Quat pr;
            Vector3 pp;
            ChainWorld(before, pr, pp);
            end.localRotation = Normalized(qel::QuatProduct(qel::QuatConjugated(pr), target));
        } else if (limb.targetMatrixMode == kLimbMatrixLocal) {
            end.localRotation = target;
        }
    }
}

void LimbLockData::StoreAnimationOffsets() {
    // The offset is what the solve added on top of the animation, so animated * offset gives
    // localRotation back in CommitSegments.
    for (LimbIKSegment& s : segments)
        if (s.inChain) s.animationOffset = qel::QuatProduct(qel::QuatConjugated(s.animatedRotation), s.localRotation);
}

void LimbLockData::CommitSegments() {
    for (LimbIKSegment& s : segments) {
        if (!s.inChain) continue;
        // At weight 0 the animated rotation is copied as it is, with no trace of the solve.
        s.localRotation = s.blendWeight != 0.0f ? Normalized(qel::QuatProduct(s.animatedRotation, s.animationOffset))
                                                : s.animatedRotation;
        // The next speed limit measures from this rotation, and limbs with the previous
        // orientation source start from it.
        s.previousRotation = s.localRotation;
    }
}

void LimbLockData::WriteBoneMatrices(Matrix4* bones) {
    for (size_t i = 0; i < segments.size(); ++i) {
        LimbIKSegment& s = segments[i];
        // Unmarked bones keep the animation's matrices. Clearing the mark after writing lets the
        // next solve start with none left over.
        if (!s.inChain) continue;
        qel::Matrix4FromQuatAndPosition(bones[i], s.worldRotation, Vector3(s.worldPosition));
        s.inChain = 0;
    }
}

bool LimbLockData::SelectEffector(int32_t l, int32_t bone) {
    LimbIKLimb* limb = GetLimb(l);
    if (limb == nullptr) return false;
    const LimbIKChainEntry* entries = limb->definition->entries.Get();
    // Searches entryCount, not the present chainLength, so a shortened chain can be lengthened
    // again. Choosing the second of three entries gives chainLength 2; an unknown bone changes
    // nothing.
    for (int32_t e = 0; e < limb->definition->entryCount; ++e) {
        if (entries[e].bone != bone) continue;
        limb->chainLength = e + 1;
        limb->effectorSegment = bone;
        return true;
    }
    return false;
}

void LimbLockData::SetLimbRecord(int32_t l, const LimbIKRecord& record) {
    LimbIKLimb* limb = GetLimb(l);
    if (limb == nullptr) return;
    limb->record = record;
    Matrix4 owner;
    // ownerRotation and ownerPosition must be up to date before this call, since the target is
    // worked out here once.
    qel::Matrix4BuildRotationZYX(owner, ownerRotation);
    // Kind 0 is relative to the owner: turned, then moved. Kinds 1 to 3 are used as given, and a
    // kind outside these keeps the earlier target.
    if (record.positionKind == 0) {
        Vector3 turned;
        qel::Matrix4TransformVector(turned, owner, Vector3(record.position));
        limb->effectorTarget = turned + ownerPosition;
    } else if (record.positionKind >= 1 && record.positionKind <= 3) {
        limb->effectorTarget = record.position;
    }
    limb->effectorTarget.w = 0.0f;
    // A mode not listed here keeps the earlier matrix and its mode.
    switch (record.orientationMode) {
        case 0: limb->targetMatrixMode = kLimbMatrixNone; break;
        case 1:
            limb->targetMatrixMode = kLimbMatrixRelative;
            // The record's matrix first, then the owner's turn.
            qel::Matrix4Multiply3x3(limb->targetMatrix, owner, record.matrix);
            break;
        case 2:
            limb->targetMatrixMode = kLimbMatrixRelative;
            limb->targetMatrix = record.matrix;
            break;
        case 4:
            limb->targetMatrixMode = kLimbMatrixLocal;
            limb->targetMatrix = record.matrix;
            break;
        default: break;
    }
}

void LimbLockData::ActivateLimbNow(int32_t l) {
    LimbIKLimb* limb = GetLimb(l);
    if (limb == nullptr || IsExcludedByActiveLimb(l)) return;
    limb->state = kLimbActive;
    limb->blendDirection = kLimbBlendStill;
    limb->weight = 1.0f;
    // No real distance is negative, so -1 stands for not yet measured until TestReach replaces it.
    limb->distance = -1.0f;
    limb->reset = 1;
    const LimbIKChainEntry* entries = limb->definition->entries.Get();
    for (int32_t e = 0; e < limb->definition->entryCount; ++e) {
        LimbIKSegment& s = segments[static_cast<size_t>(entries[e].bone)];
        s.blendWeight = 1.0f;
        s.previousValid = 0;
    }
}

void LimbLockData::BlendInLimb(int32_t l, float time, int32_t tag) {
    LimbIKLimb* limb = GetLimb(l);
    // A limb still fading after BlendOutLimb counts as active, so a call made then has no effect.
    if (limb == nullptr || limb->state == kLimbActive || IsExcludedByActiveLimb(l)) return;
    if (time == 0.0f) {
        ActivateLimbNow(l);
        return;
    }
    limb->reset = 1;
    limb->tag = tag;
    limb->state = kLimbActive;
    limb->blendDirection = kLimbBlendIn;
    limb->distance = -1.0f;
    // The weight is not reset, so the blend starts from what an earlier one left. A time of 0.25
    // gives a rate of 4.
    limb->blendRate = 1.0f / time;
    const LimbIKChainEntry* entries = limb->definition->entries.Get();
    for (int32_t e = 0; e < limb->definition->entryCount; ++e)
        segments[static_cast<size_t>(entries[e].bone)].previousValid = 0;
    QEL_DPRINTF(g_dcIKBlend, "limb %d blends in over %f\n", l, static_cast<double>(time));
}

void LimbLockData::BlendOutLimb(int32_t l, float time, int32_t tag) {
    LimbIKLimb* limb = GetLimb(l);
    // A second call during a blend out is ignored, so it cannot change the running rate.
    if (limb == nullptr || limb->state == kLimbOff || limb->blendDirection == kLimbBlendOut) return;
    if (time == 0.0f) {
        limb->state = kLimbOff;
        limb->blendDirection = kLimbBlendStill;
        limb->weight = 0.0f;
        return;
    }
    limb->tag = tag;
    // The state is left alone until UpdateBlend brings the weight to 0, so an active limb still
    // blocks the others of its set meanwhile.
    limb->blendDirection = kLimbBlendOut;
    limb->blendRate = 1.0f / time;
    QEL_DPRINTF(g_dcIKBlend, "limb %d blends out over %f\n", l, static_cast<double>(time));
}

bool LimbLockData::IsExcludedByActiveLimb(int32_t l) const {
    for (const LimbExclusionSet* set : exclusionSets) {
        const int32_t* members = set->limbs.Get();
        bool holds = false;
        // Membership is settled first. In a set of 2, 5 and 7 with only limb 5 active, 2 and 7 are
        // excluded but 5 itself is not; a limb in no set is free.
        for (int32_t k = 0; k < set->count; ++k) holds = holds || members[k] == l;
        if (!holds) continue;
        for (int32_t k = 0; k < set->count; ++k)
            if (members[k] != l && IsLimbActive(members[k])) return true;
    }
    return false;
}

bool LimbLockData::IsLimbActive(int32_t l) const {
    if (l < 0 || l >= LimbCount()) return false;
    const LimbIKLimb& limb = limbs[static_cast<size_t>(l)];
    // Blending in and blending out both count as active while the state is kLimbActive;
    // kLimbReleasing does not.
    return limb.definition != nullptr && limb.state == kLimbActive;
}

bool LimbLockData::GetLimbBlendState(int32_t l, bool& in, bool& out, float& weight) const {
    in = out = false;
    // The outputs are cleared before the check, so a false result comes with zero weight. An
    // active limb with neither flag set has no blend running.
    weight = 0.0f;
    if (!IsLimbActive(l)) return false;
    const LimbIKLimb& limb = limbs[static_cast<size_t>(l)];
    in = limb.blendDirection == kLimbBlendIn;
    out = limb.blendDirection == kLimbBlendOut;
    weight = limb.weight;
    return true;
}
