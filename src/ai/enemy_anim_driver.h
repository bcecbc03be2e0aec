// An enemy's animation driver: states leave requests per animation processor
// here, and the driver's per-frame update plays, holds and releases them,
// advances every processor by the enemy clock and moves the enemy along a
// root alignment. Animation time counts 1/3000 s, so one enemy-clock frame is
// 100 units. Main thread only.
#pragma once
#include <cstdint>
#include <limits>

#include "ai/game_time.h"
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
    };
    struct Processor {
        Request current;
        Request pending;
        float rate = -1.0f;          // negative: the enemy's default rate
        qel::InstanceHandle syncSource;
        float parameters[3] = {kKeepParameter, kKeepParameter, kKeepParameter};
        float weight = 0.0f;         // processors 1 and up
        Alignment alignment;
    };
    struct RootAlignment {
        uint8_t start = 0;
        uint8_t active = 0;
        GameTime end{};
        qel::Quat startOrientation;
        qel::Quat referenceOrientation;
        qel::Vector3 startPosition;
        qel::Vector3 positionCorrection;
        float sampled = 0.0f;        // the sampling state (the state code fills it)
    };

    // The per-frame update; `factor` is 1.0 or the time-scale exemption's.
    void Update(Instance* instance, float factor);
    void ApplyProcessorRequest(Instance* instance, int32_t processor);
    void ApplyRootAlignment(Instance* instance);

    bool Test(uint32_t bit) const { return bit < 32 && ((flags >> bit) & 1u) != 0; }
    void Set(uint32_t bit) {
        if (bit < 32) flags |= 1u << bit;
    }
    void Clear(uint32_t bit) {
        if (bit < 32) flags &= ~(1u << bit);
    }

    uint32_t flags = 0;
    uint8_t eventBytes[kProcessors] = {};
    GameTime lastUpdate{};
    float lastDelta = 0.0f;
    Processor processors[kProcessors];
    RootAlignment root;
    float aimWeight = 0.0f;
    float aimSpeed = 0.0f;
    uint8_t warnedProcessors = 0;   // said once that processors past the fifth are not driven
    Instance* owner = nullptr;
};
// The name the animation set-up and the animation events know the driver by.
using EnemyAnimControl = EnemyAnimDriver;
