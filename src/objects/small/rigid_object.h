// Family 32, the rigid object: one rigid body built from the object's model
// (blocks, barrels, crates pushed, pulled and knocked about), the mass its
// data gives, the engagement record the push-pull code reads (query 85), the
// last damage, and optionally a navigation obstacle that follows it. Main
// thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "instance/record/family_data.h"
#include "objects/family/nav_obstacle.h"
#include "objects/family/object_physics.h"

struct GameTracker;
struct Instance;

inline constexpr int16_t kFamilyRigidObject = 32;

// The family's object data (offsets from the start of the object data).
struct RigidObjectRecord {
    uint16_t reserved0;
    uint16_t familyId;                          // 2
    uint16_t tag;                               // 4
    uint16_t reserved6;
    float mass;                                 // 8: > 0 the body's mass
    qel::Ref32<PhysicsBodyRecord> descriptor;   // 12: query 217
    uint32_t reserved16;
    qel::Ref32<uint8_t> engagement;             // 20: the 12-byte engagement record, query 85
    uint8_t obstacle;                           // 24: non-zero keeps a navigation obstacle
    uint8_t pad25[3];
};
static_assert(sizeof(RigidObjectRecord) == 28);
static_assert(offsetof(RigidObjectRecord, mass) == 8 && offsetof(RigidObjectRecord, descriptor) == 12 &&
              offsetof(RigidObjectRecord, engagement) == 20 && offsetof(RigidObjectRecord, obstacle) == 24);

// The family's user data.
struct RigidObject : ObjState {
    uint64_t damageTime = 0;      // game clock of the last damage
    int32_t damageType = 0;
    int16_t damageShorts[2] = {-1, -1};
    NavObstacleRecord obstacle;
};

// The row's init: birth, and tear-down with the instance's 0x4000 flag.
void RIGIDOBJ_Init(Instance* instance, GameTracker* gameTracker);
void RIGIDOBJ_Process(Instance* instance);
uintptr_t RIGIDOBJ_Query(Instance* instance, int32_t query);
uintptr_t RIGIDOBJ_StateMain(Instance* instance, ObjStateMessage* message);
// Whether the instance's rigid object holds a navigation obstacle now.
bool RIGIDOBJ_HoldsObstacle(const Instance* instance);

// Message 85's payload: {piece index (unused here), hide}.
struct RigidObjectHideMessage {
    int32_t piece;
    int32_t hide;
};
// Message 43's payload: a contact pushing the body.
using RigidObjectPush = PhysObjContact;
// Message 285's payload: the damage kept.
struct RigidObjectDamage {
    int32_t damageType;
    int16_t value;
};
