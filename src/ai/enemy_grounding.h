// Keeps an enemy on the ground: a camera-distance prioritised process of the
// "Ground" list (phase 3, cost 1.0; every turn within 9481.5 units of the
// camera, every second within 31605, every third beyond). Each turn carries
// the enemy on what it stands on, probes the ground below it (the ground
// test: along its own up axis when it tilts with the ground, then straight
// down), snaps it onto the ground or a markup edge, notices landings and,
// when the ground and the navigation mesh are gone, starts a fall. The ground
// test puts the instance back as it found it (only an accepted position
// stays), so its callers decide whether to apply the grounded record.
// Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct CollisionProbe;
struct Instance;
struct MarkupItem;

// A ground test's result: the surface vector, whether ground was found (and
// supported) and whether it was steep or sliding.
struct EnemyGroundResult {
    qel::Vector3 surface;
    uint8_t found = 0;
    uint8_t steep = 0;
};

class EnemyGrounding : public EnemyCameraDistPrioritizedProcess {
public:
    static constexpr uint32_t kFlagSnap = 0x1;
    static constexpr uint32_t kFlagOnGround = 0x2;
    static constexpr uint32_t kFlagSteep = 0x4;
    static constexpr uint32_t kFlagLanded = 0x8;
    static constexpr uint32_t kFlagNoGroundTest = 0x10;   // no fall handling
    static constexpr uint32_t kFlagGrappled = 0x20;       // held at the stored position; message 148 is consumed
    static constexpr uint32_t kFlagTurnWithObject = 0x40;
    static constexpr uint32_t kFlagSurfaceAligned = 0x80; // align to the ground normal on landing
    static constexpr uint32_t kFlagAlignToEdge = 0x100;
    static constexpr uint32_t kFlagOnEdge = 0x200;
    static constexpr uint32_t kFlagSupportCheck = 0x400;
    static constexpr uint32_t kFlagWasOnGround = 0x800;
    static constexpr float kSlopeLimit = 0.78125f;

    // The grounded record from the instance, identity ground matrix, the up
    // normal and the slope limit; not registered.
    explicit EnemyGrounding(Instance* owner);
    void Update() override;

    // Flag 0x1 set and 0x8 cleared, the grounded record from the instance,
    // the ground vector up, no stood-on instance, the last position the
    // instance's; the process joins "Ground" (phase 3).
    void Start();
    // Start, then a ground test at the last position: no ground, or steep
    // ground, clears the landing flag; ground applies the grounded record and
    // records the landing.
    void FirstGroundTest();
    // The ground below the reference point (see the file comment); sets and
    // clears g_enemyGroundProbe around its probes.
    EnemyGroundResult GroundTest(const qel::Vector3& reference);
    // The downward probe of the ground test: a probe record through the
    // shared ground collision, the surface then accepted or refused (the
    // result word, 0 when refused).
    uint32_t Probe(Instance* instance, const qel::Vector3& direction, bool snap, float extraUp, float down,
                   bool enemyProbe);
    void ApplyGroundResult(const EnemyGroundResult& result);
    void CheckFall();
    // Flags 0x2 and 0x800, the stored motion zero, a remote copy snapped.
    void SetOnGround();
    // A jump, corner move or fall begins: off the ground, not landed, off
    // any edge, standing on nothing, the proxy back to its data's capsule.
    // The snap bit (0x1) stays: it is this process's own switch.
    void Reset();
    // Whether the enemy holds ground contact (its bones then stay where the
    // ground puts them).
    bool HoldsGroundContact() const { return false; }
    Instance* StoodOn() const { return stoodOn.Get(); }

    // The grounded record: where the last accepted ground put the enemy.
    struct GroundedRecord {
        qel::Vector3 position;
        qel::Vector3 rotation;
        qel::Matrix4 matrix;
        int32_t faces[2] = {-1, -1};
        int32_t attachWord = 0;
        int32_t attachValue = 0;
        Instance* object = nullptr;   // what it stands on, null none
    };

    Instance* instance = nullptr;
    qel::Vector3 scratch;
    int32_t scratchWords[4] = {0, 0, 0, 0};
    const MarkupItem* currentMarkup = nullptr;
    const MarkupItem* previousMarkup = nullptr;
    GroundedRecord grounded;
    qel::Vector3 landingPosition;
    qel::Vector3 groundedAgainPosition;
    qel::Vector3 groundVector{0.0f, 0.0f, 1.0f, 0.0f};
    qel::Vector3 localOffset;                  // on the stood-on object
    qel::Vector3 upNormal{0.0f, 0.0f, 1.0f, 0.0f};
    qel::Vector3 lastPosition;
    uint32_t flags = 0;
    float slopeLimit = kSlopeLimit;
    int32_t landingFaces[2] = {-1, -1};
    qel::InstanceHandle landingObject;
    int32_t groundedFaces[2] = {-1, -1};
    qel::InstanceHandle groundedObject;
    qel::InstanceHandle stoodOn;
    qel::InstanceHandle lastGroundedObject;
    qel::InstanceHandle extraHandle;
    qel::Vector3 extraVector;
    CollisionProbe* lastProbe = nullptr;   // the last probe's record (scratch ring)

private:
    void GroundStep(Instance* enemy);
    void MoveTo(Instance* enemy, const qel::Vector3& position);
    void ApplyGroundedRecord(Instance* enemy);
    void RecordLanding();
    void RecordGroundedAgain();
    void HighPointCheck(Instance* enemy);
};

// True when the enemy may stand on the other instance: its object's
// definition flags have 0x40 (so another enemy or the player without it is
// not stood on); false without another instance or its object.
bool ENEMY_MayStandOn(const Instance* instance, const Instance* other);

// The closest walkable area of the enemy's navigation layer below it and
// that area's closest point to it; false without navigation data near.
bool ENEMY_FindClosestWalkableArea(const Instance* enemy, qel::Vector3& closest);
