// Object families: every instance of the "physical" class takes its behaviour
// from the family id in its object data. The family table gives each family
// five per-instance handlers (process, collide, late process, query, message)
// and an init that makes the family's user data at birth and releases it at
// tear-down; PHYSOBJ_SetupFamily applies the first matching row and runs the
// tail common to all families. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance.h"

struct GameTracker;

using PhysObjFamilyInit = void (*)(Instance* instance, GameTracker* gameTracker);

struct PhysObjFamilyRow {
    int16_t family;
    InstanceProcessHandler process;
    InstanceProcessHandler collide;
    InstanceProcessHandler lateProcess;
    InstanceQueryHandler query;
    InstanceMessageHandler message;
    PhysObjFamilyInit init;
    uint32_t recordSize;   // bytes of object data the family reads
};
inline constexpr int32_t kPhysObjFamilyRows = 25;
// The table in its matching order.
const PhysObjFamilyRow* PHYSOBJ_FamilyTable();
// The row of a family id, or null.
const PhysObjFamilyRow* PHYSOBJ_FindFamilyRow(int32_t family);

inline constexpr float kPhysObjBirthExtent = 640.0f;
inline constexpr uint8_t kPhysObjBurnFlag = 0x80;   // byte 0 of the object's first flag word

// Fire and heat state of an instance that can burn; the instance owns it
// (Instance::burnRecord). Its state machine belongs to the burn state code.
struct BurnRecord {
    Instance* owner = nullptr;
    int32_t proximitySlot = -1;
    void* obstacle = nullptr;   // navigation obstacle while burning
    int32_t state = 0;          // 0..8 (src/objects/burn_state.h)
    int32_t words[3] = {0, 0, 0};
    float start = 0.0f;         // the fuel setting
    float current = 0.0f;       // the burn value left
    uint16_t flags = 0;         // the settings' flags
    float burnSettings[2] = {0.0f, 0.0f};   // read by the per-frame burning
    float flareCeiling = 0.0f;
    float heat = 0.0f;
    float radius = 0.0f;
    float heatTimer = 0.0f;
    const float* position = nullptr;   // four floats (query 333); null = the default
};
// Makes the instance's burn record when it has none (families that carry one
// whatever the object's flag byte says).
void PHYSOBJ_EnsureBurnRecord(Instance* instance);
// Gives the burn record's navigation obstacle back (nothing without one).
void PHYSOBJ_DestroyBurnObstacle(BurnRecord* burn);

// A family whose record of its own begins with an ObjState says so after
// making it the user data (false when it releases it).
void PHYSOBJ_MarkStateUserData(Instance* instance, bool isState);
// Live instances that hold family user data.
int32_t PHYSOBJ_CountUserData();
// True once PHYSOBJ_SetupFamily set the instance up (its family runs through
// the handlers it installed).
bool PHYSOBJ_HasFamilySetup(const Instance* instance);

// The engine's instance proximity list, reached through hooks its owner
// installs (none installed: the burn record keeps no slot).
struct PhysObjProximityHooks {
    int32_t (*add)(Instance* instance, const qel::Vector3& position, uint8_t bits) = nullptr;
    void (*refresh)(int32_t slot, const qel::Vector3& position, float radius) = nullptr;
    void (*remove)(Instance* instance) = nullptr;
    void (*destroyObstacle)(void* obstacle) = nullptr;
};
void PHYSOBJ_SetProximityHooks(const PhysObjProximityHooks& hooks);

// The "physical" class's setup routine (birth, and tear-down with 0x4000 set).
void PHYSOBJ_SetupFamily(Instance* instance, GameTracker* gameTracker);
// Makes PHYSOBJ_SetupFamily the setup of the "physical" class row, and the
// section play modes the instance model's play-mode service.
void PHYSOBJ_InstallClassSetup();

uintptr_t ObjStateForwardMessage(Instance* instance, int32_t id, uintptr_t data);
void PHYSOBJ_GenericCollide(Instance* instance);
void PHYSOBJ_FollowGround(Instance* instance);
// The probe length of the ground sweep: the larger of the gap below the
// reference point and the fall of the frame, each at least 160.
float PHYSOBJ_GroundProbeLength(float gap, float verticalVelocity, float gravity, float frameTime);
// After each gameplay frame's late pass: the "family=<object>" trace, one
// line per live instance of that object.
void PHYSOBJ_TraceFamilies(int32_t frame, float seconds);

// The family ids the rows name.
inline constexpr int16_t kPhysObjFamilyPlainState = 4;
inline constexpr int16_t kPhysObjFamilyInert = 44;
inline constexpr int16_t kPhysObjFamilyStateOnly = 45;

// The proximity list through the installed hooks: a slot (-1 without hooks
// or room), and the removal of the instance.
int32_t PHYSOBJ_ProximityAdd(Instance* instance, uint8_t bits);
void PHYSOBJ_ProximityRemove(Instance* instance);
