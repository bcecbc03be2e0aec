// Keeps an enemy on the ground: a camera-distance prioritised process of the
// "Ground" list (phase 3, cost 1.0; skips 1 turn within 31605 units and 2
// beyond, none within 9481.5). Least form until the ground probe is built:
// the start and the first ground test keep their flags and records, the ground
// test finds no ground, and a turn does nothing. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"
#include "core/math/vector.h"

struct Instance;

// A ground test's result: the surface vector, whether ground was found and
// whether it was steep.
struct EnemyGroundResult {
    qel::Vector3 surface;
    uint8_t found = 0;
    uint8_t steep = 0;
};

class EnemyGrounding : public EnemyCameraDistPrioritizedProcess {
public:
    static constexpr uint32_t kFlagSnap = 0x1;
    static constexpr uint32_t kFlagLanded = 0x8;
    static constexpr uint32_t kFlagNoGroundTest = 0x10;
    static constexpr uint32_t kFlagGrappled = 0x20;   // message 148 is consumed while set
    static constexpr uint32_t kFlagSurfaceAligned = 0x80;
    static constexpr uint32_t kFlagSupportCheck = 0x400;

    explicit EnemyGrounding(Instance* owner);
    void Update() override {}

    // The grounded record from the instance, and the process joins "Ground".
    void Start();
    // Start, then a ground test at the last position: no ground, or steep
    // ground, clears the landing flag.
    void FirstGroundTest();
    EnemyGroundResult GroundTest(const qel::Vector3& reference);
    // A jump, corner move or fall begins.
    void Reset() { flags &= ~kFlagLanded; }
    // Whether the enemy holds ground contact (its bones then stay where the
    // ground puts them).
    bool HoldsGroundContact() const { return false; }
    Instance* StoodOn() const { return stoodOn.Get(); }

    uint32_t flags = 0;
    float slopeLimit = 0.0f;           // cosine of the steepest slope it stands on
    qel::InstanceHandle stoodOn;
    qel::Vector3 groundedPosition;
    qel::Vector3 groundedRotation;
    qel::Vector3 lastPosition;
    qel::Vector3 groundVector{0.0f, 0.0f, 1.0f, 0.0f};
};
