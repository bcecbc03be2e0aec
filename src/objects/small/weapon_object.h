// Weapons: family 0 (weapons) and family 39 (rigid-body weapons, lying in
// the world as a physics body). Their init makes the native record
// (WeaponRecord, weapon_record.h) and the animation track, their process
// advances or removes them, their states rest, get held, fall and settle,
// and one common handler per family answers what the states leave. The
// object data layout is data/objects/weapon_object_data.h. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "data/objects/weapon_object_data.h"
#include "instance/record/family_data.h"
#include "objects/small/weapon_record.h"

struct GameTracker;
struct Instance;

// --- the family rows' handlers ---------------------------------------------------
void Weapon_Init(Instance* instance, GameTracker* gameTracker);
void RbWeapon_Init(Instance* instance, GameTracker* gameTracker);
void Weapon_Process(Instance* instance);
void RbWeapon_Process(Instance* instance);
// The handler of both rows' query slot.
uintptr_t WEAPON_Query(Instance* weapon, int32_t query);

// --- object data views (null when the object's data is too short) -----------------
const WeaponAnimSet* WEAPON_AnimSet(const Instance* instance);          // normal or alternate
const WeaponDescriptor* WEAPON_Descriptor(const Instance* instance);    // normal or alternate
// `size` bytes at `offset` of the object data, or null.
const uint8_t* WEAPON_ObjectBytes(const Instance* instance, uint32_t offset, uint32_t size);

// --- set-up helpers ---------------------------------------------------------------
// Bit 5 of the flag word cleared; with a descriptor, mode 7 hides every part
// (other modes leave them); without one the part key of query 66 is hidden
// unless it is -1.
void Weapon_HideParts(Instance* instance, int32_t mode);
// Track 0 runs, the entry's animation plays on it, the pending bit is
// cleared and the entry is kept as the one playing.
void WeaponRecord_SetEffect(WeaponRecord* record, Instance* instance, uint32_t pair);
// One step of the timed turn (query 76); its duration (0 without one).
float Weapon_UpdateTimedMove(Instance* instance);

// --- process helpers --------------------------------------------------------------
void Weapon_ShowParts(Instance* instance);
void Weapon_SetHitVolumesActive(Instance* instance, bool on);
void Weapon_RestartEffect(Instance* instance);
void Weapon_NotifyHolder(Instance* instance);
void Weapon_StartEffects(Instance* instance, Instance* glowTarget);
bool Weapon_AddToTrackedTable(Instance* instance);
bool INSTANCE_TestQuery2Bits(Instance* instance, uint32_t mask);
int32_t INSTANCE_GetCurrentTrackWord(Instance* instance);
// The per-frame steps other parts of the player's gear own; least forms
// until they are built: nothing runs.
void RbWeapon_UpdateHeld(Instance* argument, Instance* instance);
void RbWeapon_UpdateAttachedObject(Instance* instance);
void Weapon_RunObjectEffects(Instance* instance);
void Weapon_AttachGlow(Instance* instance, Instance* glowTarget);
// The family's common per-frame step: delayed events and the shared state
// process.
void OBJECT_CommonProcessStep(Instance* instance, Instance* argument);

// --- states and handlers ----------------------------------------------------------
uintptr_t WEAPON_StateResting(Instance* instance, ObjStateMessage* message);
uintptr_t WEAPON_StateHeld(Instance* instance, ObjStateMessage* message);
uintptr_t WEAPON_StateFalling(Instance* instance, ObjStateMessage* message);
uintptr_t RBWEAPON_StateLoose(Instance* instance, ObjStateMessage* message);
uintptr_t RBWEAPON_StateHeld(Instance* instance, ObjStateMessage* message);
uintptr_t WEAPON_HandleMessage(Instance* instance, ObjStateMessage* message);
uintptr_t RBWEAPON_HandleMessage(Instance* instance, ObjStateMessage* message);
// Query 58: the descriptor block of the shot's ammunition object the weapon
// keeps, its alternate block (0xAC) while the weapon's alternate byte is set,
// else its block at 0x24; null without one or when it is too short.
const uint8_t* WEAPON_GetShotDescriptor(Instance* weapon);
inline constexpr uint32_t kShotDescriptorBlock = 0x24;
inline constexpr uint32_t kShotDescriptorAlternate = 0xAC;
inline constexpr uint32_t kShotDescriptorBytes = 0x88;   // the block's span: up to the alternate's end
// Query 86: the record's active byte, 0 when the object has flag 0x2000.
uintptr_t WEAPON_QueryActive(Instance* instance);

// --- lamp, ground probe, land mine, ammunition ------------------------------------
void WEAPON_LampOn(Instance* instance);
void WEAPON_LampOff(Instance* instance);
// Family 39's lamp: enabled, in the current unit's cells, at the weapon's
// position - 150 along its Y + 150 along its Z, pointing down its -Y.
void WEAPON_PlaceLamp(Instance* instance);
// Message 0x2000049 (family 39): releases the lamp, or makes its scene light
// from the descriptor's light item, switches it on and places it.
void WEAPON_ToggleLamp(Instance* instance);
// The lamp's transform for a weapon matrix (rows are the axes).
qel::Matrix4 WEAPON_LampTransform(const qel::Matrix4& weapon);
// Whether the way from the instance to its position + the axis x distance
// (turned by the rotation) is free: false when the ray ends on a hit of
// kind 3 or 5.
bool WEAPON_ProbeGround(Instance* instance, const qel::Vector3& axis, float distance, const qel::Vector3& rotation);
void WEAPON_TriggerMine(Instance* weapon, Instance* holder);
// Moves ammunition into the weapon (messages 389, 390); a source counter of
// null takes the per-take amount.
void WEAPON_TakeAmmunition(Instance* instance, int32_t* source);
void WEAPON_ReleasePickupGeometries(Instance* instance);

// The record's flags word, the state's name and the holder for the trace.
const char* WEAPON_StateName(const Instance* instance);
// After each gameplay frame: the "weapon" trace, one line per weapon.
void WEAPON_TraceFrame(int32_t pass);

// The save-data record message 35 reads (through its data pointer).
struct WeaponSaveData {
    uint32_t flags;
    uint8_t owned;
    uint8_t pad[3];
};
static_assert(sizeof(WeaponSaveData) == 8);
// Message 401's velocity and 43's push.
struct WeaponPushData {
    qel::Vector3 impulse;
    qel::Vector3 force;
    qel::Vector3 point;
    qel::Vector3 torque;
};
// What the land mine's launch carries (message 412 to the weapon).
struct WeaponLaunchData {
    Instance* launcher = nullptr;
    Instance* owner = nullptr;
    float factor = 1.0f;
};
// The player's action the land mine reads.
inline constexpr int32_t kWeaponFireAction = 8;
// Whether the player's action record has any of `bits`, for a player this
// machine controls whose input is on.
class Player;
bool WEAPON_PlayerActionState(Player* player, int32_t action, uint32_t bits);
