/*
 * Drives one limb's lock as a small state machine: triggers or direct calls lead to Lock and
 * Release, and Update maintains the request in between. The settings in force are copied from the
 * definition or a trigger row into members, and probing and blending work from those copies. A
 * target lands in m_lockPosition and m_surfaceNormal first, then in m_record, which is handed to
 * the owner's limb data. m_active gates locking and m_locked says a lock is wanted; whether the
 * limb is really blended in is asked of the limb data each time.
 */
#include "anim/limb_lock_controller.h"

#include <cmath>

#include "anim/anim_component.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "physics/multibody_system.h"

namespace qel {

namespace {

constexpr float kPi = 3.14159265358979f;

// The owner's current bone matrix, or null when the owner has none or the
// bone lies outside them.
const Matrix4* OwnerBone(Instance* owner, const LimbLockData* limbs, int32_t bone) {
    const auto hook = ANIM_GetInstanceHooks().getBoneMatrices;
    Matrix4* bones = (hook != nullptr && owner != nullptr) ? hook(owner) : nullptr;
    // The bone count comes from the limb data, so without it no index can be checked and the
    // answer is null even when matrices exist.
    if (bones == nullptr || limbs == nullptr || bone < 0 || bone >= limbs->SegmentCount()) return nullptr;
    return &bones[bone];
}

// Rows 0 to 2 of a bone matrix are its axes and row 3 is its position.
Vector3 Row(const Matrix4& m, int r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2]); }

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool IsZero(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

void NormaliseRow(Matrix4& m, int r) {
    const float length = std::sqrt(m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2]);
    // A zero or NaN length leaves the row as it is instead of dividing by it.
    if (!(length > 0.0f)) return;
    for (int c = 0; c < 3; ++c) m.m[r][c] /= length;
}

}  // namespace

GenericLimbLockController::GenericLimbLockController(Instance* owner, const LimbLockDefinition* definition)
    : m_owner(owner) {
    ResetLimbRecord();
    m_limb = definition != nullptr ? definition->limb : -1;
    if (LimbLockData* limbs = Limbs(); limbs != nullptr)
        if (const LimbIKLimb* limb = limbs->GetLimb(m_limb)) m_defaultEffector = m_currentEffector = limb->effectorSegment;
    SetDefinition(definition);
    m_probeMode = definition != nullptr ? definition->probeMode : 1;
}

LimbLockData* GenericLimbLockController::Limbs() const {
    const auto hook = ANIM_GetInstanceHooks().getLimbLockData;
    return (hook != nullptr && m_owner != nullptr) ? hook(m_owner) : nullptr;
}

void GenericLimbLockController::ResetLimbRecord() { m_record = LimbIKRecord{}; }

void GenericLimbLockController::SetDefinition(const LimbLockDefinition* definition) {
    // Settings in force, perhaps a trigger row's, survive only when the same definition for the
    // same limb is set again while active and locked; otherwise they are reloaded.
    if (definition != m_definition || (definition != nullptr && definition->limb != m_limb) || !m_locked ||
        !m_active) {
        m_definition = definition;
        m_limb = definition != nullptr ? definition->limb : -1;
        ApplyDefinitionSettings();
    }
    if (definition != nullptr && (definition->flags & kLimbLockEnabled) && (definition->flags & kLimbLockAutoActivate)) {
        Activate();
    } else {
        Deactivate();
    }
}

void GenericLimbLockController::Deactivate() {
    if (!m_active) return;
    // Release goes first because it hands m_record to the limb for the blend-out; emptied earlier,
    // the record would have lost its position by then.
    Release();
    ResetLimbRecord();
    m_active = false;
}

void GenericLimbLockController::Activate() {
    if (m_active) return;
    ResetLimbRecord();
    m_active = true;
    SetProbeMode(0);
}

void GenericLimbLockController::SetProbeMode(int32_t mode) {
    if (mode != 0)
        m_probeMode = mode;
    else if (m_trigger != nullptr && m_trigger->probeMode != 0)
        m_probeMode = m_trigger->probeMode;
    else
        m_probeMode = m_definition != nullptr ? m_definition->probeMode : 1;
}

// Moves the lock to another bone of the limb. m_changed makes the Update below probe again from
// the new bone if the controller is engaged; if not, the flag waits for the next
// ComputeLockTarget. Zero, negative or unchanged bones do nothing.
void GenericLimbLockController::SwitchEffector(int32_t bone) {
    if (bone <= 0 || bone == m_currentEffector) return;
    m_record.orientationMode = 0;
    m_currentEffector = bone;
    if (LimbLockData* limbs = Limbs()) limbs->SelectEffector(m_limb, bone);
    m_changed = true;
    Update();
}

void GenericLimbLockController::ApplyDefinitionSettings() {
    const LimbLockDefinition* d = m_definition;
    if (d == nullptr) return;
    m_blendIn = m_overrideBlend != 0 ? m_overrideBlend : d->blendIn;
    m_blendOut = m_overrideBlend != 0 ? m_overrideBlend : d->blendOut;
    m_probeMode = d->probeMode;
    m_lockKind = d->lockKind;
    m_minNormalZ = d->minNormalZ;
    m_probeStart = d->probeStart;
    m_probeEnd = d->probeEnd;
    m_offsets[0] = d->ownerOffsets[0];
    m_offsets[1] = d->ownerOffsets[1];
    m_offsets[2] = d->surfaceOffset;
    m_options = d->flags & 0x1C;
    m_noSurface = false;
    m_overstretched = false;
    // Last on purpose: a changed effector runs Update at once, which probes with the range, mode
    // and offsets set above.
    SwitchEffector(d->effectorBone);
}

// Needs a definition, which HandleTrigger ensures by testing Enabled first. The row's single blend
// time replaces one side only: with 4 in and 6 out in the definition, a row time of 10 gives 10
// and 6 when it locks, 4 and 10 when it releases.
void GenericLimbLockController::ApplyTriggerRow(const LimbLockTrigger& row) {
    const LimbLockDefinition* d = m_definition;
    const bool locks = (row.flags & kLimbLockTriggerLocks) != 0;
    m_blendIn = locks ? row.blendTime : d->blendIn;
    m_blendOut = locks ? d->blendOut : row.blendTime;
    if (m_overrideBlend != 0) m_blendIn = m_blendOut = m_overrideBlend;
    m_probeMode = row.probeMode != 0 ? row.probeMode : d->probeMode;
    m_lockKind = row.lockKind;
    m_probeStart = row.probeStart;
    m_probeEnd = row.probeEnd;
    // One non-zero offset replaces all three, so a row with 0, 0, 5 also sets the owner's two to
    // 0.
    if (row.offsets[0] != 0.0f || row.offsets[1] != 0.0f || row.offsets[2] != 0.0f)
        for (int i = 0; i < 3; ++i) m_offsets[i] = row.offsets[i];
    // The row's owner bits 0x2, 0x4, 0x8 stand where the definition keeps them.
    m_options = static_cast<uint8_t>((row.flags & 0x0E) << 1);
    SwitchEffector(row.effectorBone);
}

// Rows are tried first and run in table order, so several rows with one id all take effect. The
// definition's own ids count only when no row matched, and if both are equal the lock id wins. The
// override must be set before settings are applied and is cleared on both ways out, so it can't
// leak into later changes.
bool GenericLimbLockController::HandleTrigger(uint16_t id, uint8_t overrideBlend) {
    m_overrideBlend = overrideBlend;
    if (m_active && Enabled()) {
        bool any = false;
        const LimbLockTrigger* rows = m_definition->triggers.Get();
        for (uint16_t r = 0; rows != nullptr && r < m_definition->triggerCount; ++r) {
            if (rows[r].id != id) continue;
            any = true;
            m_trigger = &rows[r];
            m_triggerId = id;
            ApplyTriggerRow(rows[r]);
            if ((rows[r].flags & kLimbLockTriggerLocks) && !m_locked)
                Lock();
            else if (!(rows[r].flags & kLimbLockTriggerLocks) && m_locked)
                Release();
        }
        if (any) {
            m_overrideBlend = 0;
            return true;
        }
    }
    bool matched = false;
    if (m_definition != nullptr && id == m_definition->lockId) {
        ApplyDefinitionSettings();
        Lock();
        matched = true;
    } else if (m_definition != nullptr && id == m_definition->releaseId) {
        ApplyDefinitionSettings();
        Release();
        matched = true;
    }
    m_overrideBlend = 0;
    return matched;
}

void GenericLimbLockController::SetTargetCallback(TargetCallback callback, void* argument) {
    m_target = callback;
    m_targetArgument = argument;
}

// A callback takes precedence over probing. Modes other than 1 and 2 keep the stored position and
// count as found, which is how a point given through SetLockTarget stays in force. A failed probe
// leaves the previous position untouched.
bool GenericLimbLockController::ComputeLockTarget(float start, float end) {
    bool found = true;
    if (m_target != nullptr) {
        m_lockPosition = m_target(m_targetArgument);
        found = !IsZero(m_lockPosition);
    } else if (m_probeMode == 1 || m_probeMode == 2) {
        const Matrix4* root = OwnerBone(m_owner, Limbs(), 0);
        found = root != nullptr && ProbeSurface(m_lockPosition, start, end, Row(*root, m_probeMode == 1 ? 2 : 1));
    }
    m_changed = false;
    return found;
}

bool GenericLimbLockController::ProbeSurface(Vector3& out, float start, float end, const Vector3& direction) {
    const Matrix4* effector = OwnerBone(m_owner, Limbs(), m_currentEffector);
    if (effector == nullptr) return false;
    const Vector3 e = Row(*effector, 3);
    CollisionRayRecord ray;
    // The ray runs against the direction, through the effector: with the bone at height 100, an
    // upward direction, start 50 and end 20, it goes from 150 down to 80.
    ray.start = e + direction * start;
    ray.end = e - direction * end;
    if (!CollisionRayQuery(kLimbLockProbeFlags, ray, m_owner)) return false;
    if (ray.hitKind != CollisionRayRecord::kHitStaticFace && ray.hitKind != CollisionRayRecord::kHitBox) return false;
    // The limit itself is refused: with a minimum of 0.5, a normal whose z is exactly 0.5 gives no
    // surface.
    if (!(ray.normal.z > m_minNormalZ)) return false;
    m_surfaceNormal = Vector3(ray.normal.x, ray.normal.y, ray.normal.z);
    // After a hit ray.end is the contact point, no longer the far end set above.
    out = ray.end + m_surfaceNormal * m_offsets[2];
    out.w = 0.0f;
    return true;
}

void GenericLimbLockController::BuildAlignment(const Vector3& normal) {
    const Matrix4* bone = OwnerBone(m_owner, Limbs(), m_currentEffector);
    if (bone == nullptr) {
        m_record.orientationMode = 0;
        return;
    }
    Quat arc;
    // The arc carries the bone's z axis onto the normal, so the animated pose is tilted onto the
    // surface rather than replaced.
    QuatFromTwoVectors(arc, Row(*bone, 2), normal);
    Matrix4 turn;
    Matrix4FromQuat(turn, arc);
    Matrix4 aligned = *bone;
    Matrix4Multiply3x3(aligned, turn, *bone);
    // Unit rows take out scale and rounding, leaving the record a plain rotation plus the bone's
    // own position.
    for (int r = 0; r < 3; ++r) NormaliseRow(aligned, r);
    Matrix4SetTranslation(aligned, Row(*bone, 3));
    m_record.orientationMode = 2;
    m_record.matrix = aligned;
}

void GenericLimbLockController::AlignToSurface(const Vector3& normal, float maxSlope) {
    if (maxSlope > 0.0f && maxSlope < 180.0f) {
        const Matrix4* root = OwnerBone(m_owner, Limbs(), 0);
        const Vector3 up = root != nullptr ? Row(*root, 2) : Vector3(0.0f, 0.0f, 1.0f);
        // Cosines fall as angles grow, so the comparison is reversed: a maxSlope of 60 gives 0.5,
        // and a dot product of 0.4, about 66 degrees from the root's up axis, is too steep.
        if (std::cos(maxSlope * kPi / 180.0f) > Dot(up, normal)) {
            m_record.orientationMode = 0;   // too steep to stand the limb on
            return;
        }
    }
    BuildAlignment(normal);
}

void GenericLimbLockController::HandRecord() {
    if (LimbLockData* limbs = Limbs()) limbs->SetLimbRecord(m_limb, m_record);
}

void GenericLimbLockController::Lock() {
    if (m_locked || !m_active || !Enabled()) return;
    if (m_filter != nullptr && !m_filter(m_owner, this)) return;
    LimbLockData* limbs = Limbs();
    const int32_t effector = m_definition->effectorBone >= 1 ? m_definition->effectorBone : m_defaultEffector;
    if (effector != m_currentEffector) {
        m_currentEffector = effector;
        if (limbs != nullptr) limbs->SelectEffector(m_limb, effector);
        m_record.orientationMode = 0;
    }
    const bool found = ComputeLockTarget(m_probeStart, m_probeEnd);
    m_overstretched = false;
    m_noSurface = !found;
    if (!found) m_trigger = nullptr;
    const int32_t* others = m_definition->blendOutLimbs.Get();
    // Runs before the result of the probe is looked at, so these limbs blend out even when no
    // surface was found.
    for (uint16_t i = 0; limbs != nullptr && others != nullptr && i < m_definition->blendOutLimbCount; ++i)
        if (limbs->IsLimbActive(others[i])) limbs->BlendOutLimb(others[i], 1.0f, 2);
    // The lock is set even after a failed probe. IsEngaged then stays true, and Update keeps
    // probing while the limb is inactive, so the limb can still be planted once a surface comes
    // within reach.
    m_locked = true;
    ResetLimbRecord();
    if (!found || ProbeOnly()) return;
    m_record.positionKind = 1;
    m_record.position = m_lockPosition;
    if (Aligns()) AlignToSurface(m_surfaceNormal, m_definition->maxSlope);
    if (limbs == nullptr) return;
    if (!limbs->IsLimbActive(m_limb)) limbs->BlendInLimb(m_limb, m_blendIn, 1);
    limbs->SetLimbRecord(m_limb, m_record);
}

void GenericLimbLockController::Release() {
    if (!m_locked) return;
    m_locked = false;
    m_noSurface = false;
    m_overstretched = false;
    m_trigger = nullptr;
    LimbLockData* limbs = Limbs();
    if (limbs != nullptr && limbs->IsLimbActive(m_limb)) {
        // Only the orientation is dropped; the position stays in the request while the limb blends
        // out.
        m_record.orientationMode = 0;
        limbs->SetLimbRecord(m_limb, m_record);
        limbs->BlendOutLimb(m_limb, m_blendOut, 1);
    }
    if (m_currentEffector != m_defaultEffector) {
        m_currentEffector = m_defaultEffector;
        if (limbs != nullptr) limbs->SelectEffector(m_limb, m_defaultEffector);
        m_changed = true;
    }
}

void GenericLimbLockController::Update() {
    LimbLockData* limbs = Limbs();
    if (limbs == nullptr) return;
    bool in = false, out = false;
    float weight = 0.0f;
    const bool active = limbs->GetLimbBlendState(m_limb, in, out, weight);
    // Kinds 1 and 2 follow the surface on every update. Other kinds hold their point and look
    // again only after an effector change or while the limb is inactive.
    const bool reprobe = IsEngaged() && (m_lockKind == 1 || m_lockKind == 2 || m_changed || !active);
    const LimbIKLimb* limb = limbs->GetLimb(m_limb);
    const float release = limb != nullptr ? limb->definition->releaseDistance : 0.0f;
    // A release distance of 0 turns the test off; with 30, a limb distance of 30 already counts.
    const bool overstretched = release > 0.0f && release <= limb->distance;
    if (reprobe) {
        // The target is computed before the probe-only test, so such a definition still refreshes
        // the lock position and normal although its limb is not blended in.
        if (!ComputeLockTarget(m_probeStart, m_probeEnd) || ProbeOnly()) {
            if (active) {
                m_record.orientationMode = 0;
                HandRecord();
                limbs->BlendOutLimb(m_limb, m_blendOut, 1);
            }
            m_noSurface = true;
            return;
        }
        m_noSurface = false;
        m_overstretched = false;
        m_record.positionKind = 1;
        m_record.position = m_lockPosition;
        if (Aligns()) AlignToSurface(m_surfaceNormal, m_definition->maxSlope);
        if (!active) limbs->BlendInLimb(m_limb, m_blendIn, 1);
        HandRecord();
        // A limb blended in just now holds the request too.
        if (limbs->GetLimbBlendState(m_limb, in, out, weight) && !out) return;
    } else if (active) {
        if (Aligns()) {
            // The point is held, but the animated bone moves, so its tilt onto the surface is
            // worked out anew.
            AlignToSurface(m_surfaceNormal, m_definition->maxSlope);
            HandRecord();
        }
        if (!out) return;
    }
    // The lock has lapsed.
    m_record.orientationMode = 0;
    HandRecord();
    // Reached only when the limb is blending out or inactive, so a stretched limb that still holds
    // isn't flagged. m_locked is left alone.
    if (overstretched) m_overstretched = true;
}

int32_t GenericLimbLockController::GetLimbState() const {
    LimbLockData* limbs = Limbs();
    const LimbIKLimb* limb = limbs != nullptr ? limbs->GetLimb(m_limb) : nullptr;
    return limb != nullptr ? limb->state : kLimbOff;
}

bool GenericLimbLockController::IsEngaged() const {
    if (!m_active || !Enabled()) return false;
    const LimbLockData* limbs = Limbs();
    return m_locked || (limbs != nullptr && limbs->IsLimbActive(m_limb));
}

// Neither locks nor blends the limb in; it only replaces the target and hands it over. A later
// probe or callback overwrites the point.
void GenericLimbLockController::SetLockTarget(const Vector3& position, const Vector3& normal) {
    m_lockPosition = position;
    m_surfaceNormal = normal;
    m_record.positionKind = 1;
    m_record.position = position;
    if (Aligns() && !IsZero(normal)) AlignToSurface(normal, m_definition->maxSlope);
    HandRecord();
}

void GenericLimbLockController::SetLockPosition(const Vector3& position) { SetLockTarget(position, Vector3()); }

void GenericLimbLockController::OffsetLockPosition(const Vector3& delta) {
    const LimbLockData* limbs = Limbs();
    if (!m_locked || limbs == nullptr || !limbs->IsLimbActive(m_limb) || IsZero(delta)) return;
    // Both copies move, so repeated offsets add up: x of 10 shifted twice by 1 becomes 12.
    m_lockPosition = m_lockPosition + delta;
    m_record.position = m_lockPosition;
    HandRecord();
}

void GenericLimbLockController::ReleaseAndBlock() {
    Release();
    // Comes after Release, which restores the effector and starts a blend-out; setting the state
    // then cuts that blend short.
    if (LimbLockData* limbs = Limbs())
        if (LimbIKLimb* limb = limbs->GetLimb(m_limb)) limb->state = kLimbOff;
}

}  // namespace qel
