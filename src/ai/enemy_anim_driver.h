// An enemy's animation driver: states leave requests per animation processor
// here, and the driver's per-frame update plays, holds and releases them and
// advances every processor by the enemy clock; around that update the paired
// alignment moves the enemy to meet a partner. Animation time counts 1/3000 s, so one enemy-clock frame is
// 100 units. Main thread only.
#pragma once
#include <cstdint>
#include <limits>

#include "ai/enemy_object_data.h"
#include "ai/game_time.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;

class EnemyAnimDriver {
public:
    // Built with the enemy's data block: its processors are put on the
    // object's first animations and given the enemy's event callbacks
    // (ai/behavior/enemy_anim_events.h).
    explicit EnemyAnimDriver(Instance* instance = nullptr);
    EnemyAnimDriver(const EnemyAnimDriver&) = delete;
    EnemyAnimDriver& operator=(const EnemyAnimDriver&) = delete;

    // The flag word holds three bits per processor, so five processors at most.
    static constexpr int32_t kProcessors = 5;
    static constexpr uint32_t kReleaseShift = 16;   // bit n + 16: release a held processor
    static constexpr uint32_t kHeldShift = 21;      // bit n + 21: the processor is held
    static constexpr uint32_t kFlagDefaultRate = 0x200;
    static constexpr uint32_t kFlagAimOn = 0x800;
    static constexpr uint32_t kFlagAimFading = 0x2000;
    static constexpr uint32_t kFlagStarted = 0x4000;   // an animation was started this frame
    static constexpr uint32_t kFlag8000 = 0x8000;
    // A processor parameter of this value is left as it is.
    static constexpr float kKeepParameter = std::numeric_limits<float>::max();

    struct Request {
        int16_t kind = 0;
        int16_t animation = -1;   // -1: none
    };
    struct Alignment {
        int32_t mode = 0;            // 0 reset, 1 orientation, 2 position, 3 both
        qel::Quat orientation;
        qel::Vector3 position;
        float time = 0.0f;           // enemy-clock frames
        uint8_t useAnimationLength = 0;
        float weight = -1.0f;        // -1: the alignment's own weighting
        uint8_t active = 1;
    };
    struct Processor {
        Request current;
        Request pending;
        float rate = -1.0f;          // negative: the enemy's default rate
        float blendTime = -1.0f;     // negative: the animation's own blend
        qel::InstanceHandle syncSource;
        float parameters[3] = {kKeepParameter, kKeepParameter, kKeepParameter};
        float weight = 0.0f;         // processors 1 and up
        Alignment alignment;
    };
    // The paired alignment: the enemy's root is carried so that, at the
    // alignment stamp, its key pose meets the partner's `variant` (a bone, or
    // the marker -variant). Its weight pairs {w1, w2} map the progress p to
    // w1 x p + w2; `mode` bit 0 aligns the position, bit 1 the rotation.
    struct PairedAlignment {
        qel::Matrix4 baseA;              // inverse of the enemy's key pose in the world
        qel::Matrix4 baseB;              // the key pose's inverse carried to the root (model frame)
        qel::InstanceHandle partner;
        GameTime startStamp{};
        GameTime alignStamp{};
        qel::Quat startOrientation;
        qel::Quat targetOrientation;
        qel::Quat currentOrientation;
        qel::Quat relativeOrientation;
        qel::Vector3 startPosition;
        qel::Vector3 targetOffset;
        qel::Vector3 currentOffset;
        qel::Vector3 alignmentPoint;
        float progress = 0.0f;
        float positionWeights[2] = {0.0f, 0.0f};
        float rotationWeights[2] = {0.0f, 0.0f};
        int32_t variant = 0;
        int32_t mode = 0;
        uint8_t pending = 0;
        uint8_t active = 0;
    };

    // What the states ask of a slot (a processor, 0 to 4), applied at the next
    // update. Nothing for an unset reference, a slot out of range, or a kind-1
    // reference whose request the object's table holds without animations.
    // Otherwise the reference, blend time (-1: the animation's own), speed
    // (1.0 normal) and alignment target are stored, the slot's restart bit
    // follows `restart`, the frame's request bit 0x8000 is set, the slot's
    // alignment is reset unless `keepAlignment` is set without a target, and
    // its three limit values become the largest float.
    void PlayAnimation(const AnimRef& anim, int32_t slot, bool restart, Instance* target, float blendTime,
                       float speed, bool keepAlignment);
    // One of the slot's three limit values.
    void SetSlotValue(int32_t slot, int32_t index, float value);
    void SetSlotAlignment(int32_t slot, const Alignment& record);
    // The slot turns to `orientation` (a world orientation) over the
    // animation it plays.
    void SetSlotOrientation(int32_t slot, const qel::Quat& orientation);
    // The slot is to meet `orientation` and `position` after `time` frames
    // (a mode-3 alignment, not active until the slot's animation takes it).
    void SetAlignTarget(int32_t slot, const qel::Quat& orientation, const qel::Vector3& position, float time) {
        Alignment record;
        record.mode = 3;
        record.orientation = orientation;
        record.position = position;
        record.time = time;
        record.active = 0;
        SetSlotAlignment(slot, record);
    }

    // The per-frame update; `factor` is 1.0 or the time-scale exemption's.
    void Update(Instance* instance, float factor);
    void ApplyProcessorRequest(Instance* instance, int32_t processor);

    // Before the animation update: a pending paired alignment becomes
    // active; while it is and the stamp lies ahead, its target is refreshed
    // and the last frame's step is taken back from the enemy.
    void PrepareAlignment(Instance* instance);
    // After the animation update, while active: the step for the progress
    // (by time, or along the animation's root motion when it has one) is
    // applied to the enemy's rotation, position, physics proxy and bone
    // matrices; at the stamp the alignment ends.
    void ApplyPairedAlignment(Instance* instance);
    // The target for the partner's pose at `time` seen from transform `t`:
    // false (nothing changed) when that pose cannot be had.
    bool UpdateAlignmentTarget(const qel::Matrix4& t, float time);
    // The partner and marker of a grab.
    void SetGrabPartner(Instance* partner, int32_t marker) {
        grabPartner = qel::InstanceHandle{};
        if (partner != nullptr) grabPartner.Set(partner);
        grabMarker = marker;
    }
    // The upper-body slot is let go (its release bit; the processor keeps
    // its pose no longer).
    void ReleaseUpperBody() { Set(kReleaseShift + 1); }

    // The unit forward turned about the vertical by the instance's yaw and
    // the upper-body yaw offset (flag 0x40), else the body yaw offset.
    void GetFacing(qel::Vector3& out, const Instance* instance) const;

    bool Test(uint32_t bit) const { return bit < 32 && ((flags >> bit) & 1u) != 0; }
    void Set(uint32_t bit) {
        if (bit < 32) flags |= 1u << bit;
    }
    void Clear(uint32_t bit) {
        if (bit < 32) flags &= ~(1u << bit);
    }

    uint32_t flags = 0;
    // The host animation's bits, kept apart from the slot bits of `flags`:
    // one runs, and it was started with a payload.
    static constexpr uint32_t kHostAnimationRunning = 0x1;
    static constexpr uint32_t kHostAnimationWithPayload = 0x10000;
    uint32_t hostFlags = 0;
    uint8_t eventBytes[kProcessors] = {};
    GameTime lastUpdate{};
    float lastDelta = 0.0f;
    Processor processors[kProcessors];
    PairedAlignment paired;
    qel::InstanceHandle grabPartner;
    int32_t grabMarker = 0;
    float aimWeight = 0.0f;
    float aimSpeed = 0.0f;   // per time unit; negative while fading out
    // The head look: bits 5-7 of `flags` choose the target (5 alone: A; 7
    // with 6, or 7 without 5: B; else none, the last target rotation kept).
    static constexpr uint32_t kFlagLookA = 0x20;
    static constexpr uint32_t kFlagLook6 = 0x40;
    static constexpr uint32_t kFlagLookB = 0x80;
    struct HeadLook {
        qel::Vector3 targetA;
        float yawOffsetA = 0.0f;
        qel::Vector3 targetB;
        float yawOffsetB = 0.0f;
        qel::Vector3 headPosition;   // written at every evaluation
        qel::Quat targetRotation = qel::kQuatIdentity;
        qel::Quat currentRotation = qel::kQuatIdentity;
        float blend = 0.0f;          // 0 to 1
        float blendRate = 0.0f;
    };
    HeadLook headLook;
    uint8_t warnedProcessors = 0;   // said once that processors past the fifth are not driven
    Instance* owner = nullptr;
};
// The name the animation set-up and the animation events know the driver by.
using EnemyAnimControl = EnemyAnimDriver;
// The name the enemy states know it by.
using EnemyAnimController = EnemyAnimDriver;
