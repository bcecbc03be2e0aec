// Family 30, the breakable object: a wall, crate or statue of up to 28
// pieces. Intact it is one body made of the pieces' shapes (optionally pinned
// to the world) and maybe a navigation obstacle; contacts and damage that
// match its hit-response rules count its hits down, shake it and break it
// into loose pieces that fly, fade and take damage. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/family_data.h"
#include "objects/family/nav_obstacle.h"
#include "objects/family/object_physics.h"
#include "objects/pieced/piece_data.h"

class Joint;
struct GameTracker;
struct Instance;
struct DamageMessageData;

// Family flags (BreakableObject::familyFlags).
inline constexpr uint32_t kBreakableShaking = 0x4;
inline constexpr uint32_t kBreakableBreakAnim = 0x8;
inline constexpr uint32_t kBreakableBroken = 0x10;
inline constexpr uint32_t kBreakableHit = 0x20;
inline constexpr uint32_t kBreakablePointsRemoved = 0x40;
inline constexpr uint32_t kBreakableMarkupRemoved = 0x80;
inline constexpr uint32_t kBreakableIgnoreHits = 0x100;
inline constexpr uint32_t kBreakableFrozen = 0x2000;
inline constexpr uint32_t kBreakableStateFlags = 0x101001;

struct BreakableObject : PiecedFamilyData {
    int16_t hitsLeft = 0;
    uint32_t damageTime = 0;        // game milliseconds of the last counted damage
    int32_t damageType = 0;
    int16_t damageValue = 0;
    int16_t damageShorts[2] = {-1, -1};   // the hit piece, and a spare
    uint32_t familyFlags = 0;
    uint32_t shakeEnd = 0;          // game milliseconds
    const HitResponse* current = nullptr;
    float shakeElapsed = 0.0f;      // frame ticks
    // The shake plays its animation and ends with it; without one it runs to
    // its end time or duration.
    bool shakeAnimated = false;
    qel::Vector3 introPosition;
    qel::Vector3 pendingHit;
    const HitResponse* pending = nullptr;
    Joint* fixedJoint = nullptr;
    NavObstacleRecord obstacle;
};

// The row's init: birth, and tear-down with the instance's 0x4000 flag.
void BREAKABLE_Init(Instance* instance, GameTracker* gameTracker);
void BREAKABLE_Process(Instance* instance);
uintptr_t BREAKABLE_Query(Instance* instance, int32_t query);
uintptr_t BREAKABLE_StateMain(Instance* instance, ObjStateMessage* message);
// The family record, only when it lies whole inside the object's data.
const BreakableObjectRecord* BREAKABLE_Record(const Instance* instance);
BreakableObject* BREAKABLE_Data(const Instance* instance);

// The intact body from every piece's shapes, pinned when +18 bit 0 asks.
bool BREAKABLE_BuildIntactBody(Instance* instance);
bool BREAKABLE_MatchContactRule(const HitResponseRule& rule, const PhysObjContact& contact);
bool BREAKABLE_MatchDamageRule(const Instance* instance, const HitResponseRule& rule, const DamageMessageData& damage);
void BREAKABLE_Respond(Instance* instance, const qel::Vector3& hitPoint, const HitResponse* response, bool fromProcess);
void BREAKABLE_Break(Instance* instance, const HitResponse* response, const qel::Vector3& hitPoint);
void BREAKABLE_BreakAtPoint(Instance* instance, const HitResponse* response, const qel::Vector3& hitPoint);

// Query 23's record (52 bytes and 32 per piece) and message 35's restore;
// a record shorter than its header and pieces is refused with a debug line.
InstanceScriptData* BREAKABLE_WriteSave(Instance* instance);
bool BREAKABLE_ReadSave(Instance* instance, const InstanceScriptData* record);

// The trace's words: "pieces N broken B".
int32_t BREAKABLE_TraceText(const Instance* instance, char* out, int32_t size);
