// Limb locks: a controller plants one limb's hand or foot on a surface it
// probes for near the effector bone (or holds it at a point gameplay gives),
// hands the owner's limb IK system the lock request, blends the limb in, keeps
// the request up to date while the lock holds and blends it out on release.
// The owner's bone matrices and limb IK system come through the animation's
// instance hooks; surfaces through the world's ray query. Game thread only.
#pragma once
#include <cstdint>

#include "anim/limb_ik.h"
#include "anim/limb_ik_data.h"
#include "core/math/vector.h"

struct Instance;

namespace qel {

class LimbLockController {
public:
    virtual void Lock() = 0;
    virtual void Release() = 0;
    virtual void Update() = 0;
    virtual bool IsLocked() const = 0;
    virtual ~LimbLockController() = default;
    // 0: the current trigger row's mode, else the definition's, else 1.
    virtual void SetProbeMode(int32_t mode) = 0;
};

inline constexpr uint32_t kLimbLockProbeFlags = 0x2C19E7;
inline constexpr float kLimbLockDefaultProbeStart = 158.025f;
inline constexpr float kLimbLockDefaultProbeEnd = 63.21f;

class GenericLimbLockController : public LimbLockController {
public:
    // The lock point gameplay chooses instead of a probe; the zero vector
    // means none.
    using TargetCallback = qel::Vector3 (*)(void* argument);
    // Asked before every lock; false refuses it.
    using FilterCallback = bool (*)(Instance* owner, GenericLimbLockController* controller);

    GenericLimbLockController(Instance* owner, const LimbLockDefinition* definition);

    void Lock() override;
    void Release() override;
    void Update() override;
    bool IsLocked() const override { return m_locked; }
    void SetProbeMode(int32_t mode) override;

    // Takes a new definition (its settings unless it is the one held while
    // locked); with enabled and auto-activate the controller becomes active,
    // without them it lets go and becomes inactive.
    void SetDefinition(const LimbLockDefinition* definition);
    void Activate();
    // Lets go, empties the request and becomes inactive (the definition stays).
    void Deactivate();
    bool IsActive() const { return m_active; }
    // Active with an enabled definition, and locked or the limb active.
    bool IsEngaged() const;
    // Acts on every trigger row with this id, else on the definition's lock or
    // release id; `overrideBlend` (non-zero) replaces both blend times while
    // it is handled. True when anything matched.
    bool HandleTrigger(uint16_t id, uint8_t overrideBlend);
    void SetLockTarget(const qel::Vector3& position, const qel::Vector3& normal);
    void SetLockPosition(const qel::Vector3& position);
    void OffsetLockPosition(const qel::Vector3& delta);
    // Release, then the limb is switched off at once.
    void ReleaseAndBlock();
    // Casts from the effector bone E + start x direction to E - end x
    // direction; a static face or collision geometry whose normal's z is above
    // the minimum gives the hit lifted by the surface offset along its normal.
    bool ProbeSurface(qel::Vector3& out, float start, float end, const qel::Vector3& direction);
    void SetTargetCallback(TargetCallback callback, void* argument);
    void SetFilterCallback(FilterCallback callback) { m_filter = callback; }

    const qel::Vector3& GetLockPosition() const { return m_lockPosition; }
    const qel::Vector3& GetSurfaceNormal() const { return m_surfaceNormal; }
    void GetProbeRange(float& start, float& end) const {
        start = m_probeStart;
        end = m_probeEnd;
    }
    const LimbLockDefinition* GetDefinition() const { return m_definition; }
    Instance* GetOwner() const { return m_owner; }
    // The bone the limb ends in now (-1 without the owner's limb data).
    int32_t GetEffectorBone() const { return m_currentEffector; }
    bool HasNoSurface() const { return m_noSurface; }
    bool GetReachedFlag() const { return m_overstretched; }
    // The state of the limb it drives (kLimbActive, kLimbOff, kLimbReleasing);
    // off without the owner's limb data or that limb.
    int32_t GetLimbState() const;
    void ResetLimbRecord();
    // What the owner reads of the settings in force.
    const LimbIKRecord& GetLimbRecord() const { return m_record; }
    const float* GetOffsets() const { return m_offsets; }
    // The owner's option bits as the definition's flag byte holds them (0x4,
    // 0x8, 0x10).
    uint8_t GetOptionBits() const { return m_options; }
    const LimbLockTrigger* GetCurrentTrigger() const { return m_trigger; }

private:
    LimbLockData* Limbs() const;
    void ApplyDefinitionSettings();
    void ApplyTriggerRow(const LimbLockTrigger& row);
    void SwitchEffector(int32_t bone);
    bool ComputeLockTarget(float start, float end);
    void AlignToSurface(const qel::Vector3& normal, float maxSlope);
    void BuildAlignment(const qel::Vector3& normal);
    void HandRecord();
    bool Aligns() const { return m_definition != nullptr && (m_definition->flags & kLimbLockAlign) != 0; }
    bool ProbeOnly() const { return m_definition != nullptr && (m_definition->flags & kLimbLockProbeOnly) != 0; }
    bool Enabled() const { return m_definition != nullptr && (m_definition->flags & kLimbLockEnabled) != 0; }

    Instance* m_owner = nullptr;
    int32_t m_limb = -1;
    const LimbLockDefinition* m_definition = nullptr;
    const LimbLockTrigger* m_trigger = nullptr;
    uint16_t m_triggerId = 0;
    LimbIKRecord m_record;
    qel::Vector3 m_lockPosition;
    qel::Vector3 m_surfaceNormal;
    int32_t m_probeMode = 1;
    int32_t m_lockKind = 0;
    float m_minNormalZ = 0.0f;
    float m_probeStart = kLimbLockDefaultProbeStart;
    float m_probeEnd = kLimbLockDefaultProbeEnd;
    float m_offsets[3] = {0.0f, 0.0f, 0.0f};   // the definition's 28, 32 and the surface offset
    uint8_t m_blendIn = 2;
    uint8_t m_blendOut = 3;
    uint8_t m_overrideBlend = 0;
    int32_t m_defaultEffector = -1;
    int32_t m_currentEffector = -1;
    bool m_active = false;
    bool m_locked = false;
    bool m_noSurface = false;
    bool m_overstretched = false;
    bool m_changed = false;
    uint8_t m_options = 0;
    TargetCallback m_target = nullptr;
    void* m_targetArgument = nullptr;
    FilterCallback m_filter = nullptr;
};

}  // namespace qel
