// Small routines the player's activities share: letting go of the current
// markup, the markup questions the animation programs ask, the meter, the
// turn target and the plane test.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/agent_records.h"
#include "game/player/player_components.h"
#include "instance/record/instance_handle.h"

class Player;
struct Instance;
struct MarkupItem;

// Adds to the player's meter record: the value kept between 0 and the
// maximum of its owner's object data (float at +1340); the HUD's meter
// (Meter_Display) takes its fraction of that maximum (0 for a maximum that is
// not positive) and HUD flag 1.
inline constexpr uint32_t kMeterObjectMaximum = 1340;
void Meter_Add(Player* player, float x);

// The turn target angle, wrapped into [0, 2pi).
void Player_SetTurnTarget(Player* player, float x);

// Whether `point` lies within kPlaneNear of the plane (normal xyz, distance
// w: n . p + w = 0) along its normal.
inline constexpr float kPlaneNear = 363.4575f;
bool Plane_IsWithin(const qel::Vector3& point, const qel::Vector4& plane);

// ---- The prompt object shown at a markup the player may use ----
// An instance is kept out of the world: flag 0x200, second flag 0x200000,
// and either its object's first byte has bit 4 or its flags 0x8000.
bool Instance_IsSuppressed(const Instance* instance);
// The request that fills a prompt slot (PromptSlot, the agent's): which
// object, where, on which owner at which bone (negative: not attached) for
// which player.
struct PromptRequest {
    int32_t objectId = 0;
    qel::Vector3 position;
    Instance* owner = nullptr;
    int32_t bone = -1;
    const Player* player = nullptr;
};
// The prompt's event: 122 when the player's device is a pad that shows the
// same button for both prompt actions, else 123.
inline constexpr int32_t kPromptEventSharedButton = 122;
inline constexpr int32_t kPromptEventOwnButtons = 123;
// Births the prompt object at the owner when the slot holds no live
// instance, runs its event, places it, attaches it and lists the slot among
// the shown prompts. Nothing for a suppressed owner; an object id that is not
// loaded births nothing (reported once per id). The slot's instance.
Instance* Player_SpawnPrompt(PromptSlot& slot, const PromptRequest& request);
// The slots whose prompts are shown (each once).
int32_t PLAYER_PromptCount();
PromptSlot* PLAYER_Prompt(int32_t i);
void PLAYER_ClearPrompts();

// ---- The markup frame, the linked ride and the share-2 helpers ----
class Agent;
class Inventory;
struct ItemUseData;
struct MarkupAttachRecord;
class Body;

// Fills `frame` for a jump at `heading` toward `point`: the frame is cleared
// (its result and counter words with it), the player's desired heading and
// the frame's heading become `heading`, its rotation the turn about +z by
// it; with o = (offset.x, -offset.y, offset.z) the local attach point is o +
// the point turned back by the rotation and the world attach point the
// point + o turned by it; the attach owner and its index come from
// `handleSource` (none and -1 without), the target point is `point`, the
// kind `kind`; the source's launch vector, its time to target and its arc
// are copied (nothing without a source).
void Player_BuildMarkupFrame(Player* player, MarkupAttachRecord& frame, const MarkupAttachRecord* source,
                             float heading, const qel::Vector3& offset, int32_t kind, const qel::Vector3& point,
                             const MarkupAttachRecord* handleSource);

// ---- The linked ride ----
// The ride record a linked instance keeps in its object data: word +8 (1:
// the ride probes and holds), the probe heights above the player (upper
// +12, lower +16) and its extents along its forward and side axes (front
// +20, back +24, left +28, right +32), and the hold time (ms, int16 +166).
// Its flags are those of the instance's object state.
inline constexpr uint32_t kRideKindOffset = 8;
inline constexpr uint32_t kRideUpperHeightOffset = 12;
inline constexpr uint32_t kRideLowerHeightOffset = 16;
inline constexpr uint32_t kRideExtentsOffset = 20;
inline constexpr uint32_t kRideHoldTimeOffset = 166;
inline constexpr int32_t kRideKindProbed = 1;
inline constexpr uint32_t kRideFlagHeld = 0x1000000;
inline constexpr uint32_t kRideFlagHoldDone = 0x4000000;
inline constexpr uint32_t kRideFlagNoProbe = 0x8000000;
inline constexpr float kRideDropFactor = 1.75f;
// The ride's four sides, in the order of the extents.
enum RideSide : int32_t { kRideFront = 0, kRideBack = 1, kRideLeft = 2, kRideRight = 3 };
// From the player's position raised by the upper height a segment along each
// side (the ride's forward and side axes times its extents); a blocked one
// clears that side's clearance, a free one is cast again from the lower
// height and marks the side free when that is free too. Then a cast down
// (1.75 x the upper height) at the front and at the back: when neither hits,
// every side's clearance is cleared. Nothing unless the linked instance's
// ride record probes (word +8 = 1, an object state without flag 0x8000000).
void Ride_ProbeClearance(Agent* agent);
// The hold of a probed ride: while its flag 0x1000000 is set and 0x4000000
// clear, the first call sets the hold timer to game time + the hold time
// and a call at or after it raises 0x4000000; with 0x1000000 clear,
// 0x4000000 is dropped and the timer is 0.
void Ride_UpdateHoldTimer(Player* player);
// The hold timer (game ms; 0: not running).
uint32_t& Ride_HoldTimer();
// The two words the linked ride keeps in the player (its clearance sides
// and its ground hits) back to 0, at the ride's end.
void Player_ClearRideWords(Player* player);

// ---- Small helpers of the share-2 activities ----
// The heading nudge (radians), and the move-sector bit (right) that turns it
// the other way.
inline constexpr float kHeadingNudge = 0.05236f;
inline constexpr int32_t kSectorRight = 8;
// While the move stick's magnitude reaches its dead zone, the desired
// heading moves by kHeadingNudge (back by it when the agent's move sector is
// the right one), wrapped into [0, 2pi).
void Player_NudgeHeading(Agent* agent);
// The side angle a state walks a side with, kept in its record and in the
// player (markupSideAngle), wrapped into [0, 2pi).
struct SideRecord {
    float sideAngle = 0.0f;
};
// Instance heading + pi/2.
void Side_AngleQuarter(Agent* agent, SideRecord* record);
// Instance heading - pi/2 when the move stick points right (code 4), else +
// pi/2.
void Side_AngleByController(Agent* agent, SideRecord* record);
// By the agent's move sector (1 forward, 2 back, 4 left, 8 right: classes
// 1-4) against the stick's code (1-4): the heading + pi when they match
// (Side_DirectionMatches), else as Side_AngleByController. Nothing without a
// sector or a stick.
void Side_AngleByDirection(SideRecord* record, Agent* agent);
// The instance's rotation becomes (0, 0, the record's side angle).
void PSCAF_SetHeadingFromRecord(Agent* agent, const SideRecord* record);
// Exit of 132: the player's stored blend = blend 0 of the agent's processor.
void PSCAF_StoreBlend0(Agent* agent);
// Start of 107: move mode 0, then the stop of the turn (facing mode 0, turn
// target the instance heading).
void PSCAF_StopMoving(Agent* agent);
// The movement frames along the player's frame and along the markup
// segment (MoveFrame_AlongPlayerFrame, MoveFrame_AlongSegment).
void PSCAF_AlongPlayerFrame(Agent* agent);
void PSCAF_AlongSegment(Agent* agent);

// A grip on an enemy: the instance gripping, the enemy held and its flags
// (kGripHolding while it holds).
inline constexpr uint32_t kGripHolding = 0x40000000;
struct GripRecord {
    Instance* owner = nullptr;
    qel::InstanceHandle held;
    uint32_t flags = 0;
};
// The held enemy (while it lives) is killed; the handle and kGripHolding are
// cleared either way.
void Grip_KillHeld(GripRecord* record);

// The weapon record (query 55) of the inventory's gear in use, or null; the
// weapon selection byte becomes none either way.
const ItemUseData* Inventory_ActiveWeaponRecord(Inventory* inventory);

// The ammunition gate of an instance (the player, or an item a player
// holds): the row of `table` its object data names (int32 at +600) and that
// row's result as the amount required. True when the player's pool (counter
// 0) holds less, and the player's ammo word is then cleared; false without
// a row (no object data, an index outside the table) or without a player.
struct AmmoRequirementTable;
inline constexpr uint32_t kAmmoRequirementRowOffset = 600;
bool AmmoGate_Check(const AmmoRequirementTable* table, const Instance* instance);

// Entries of 72 bytes with a marker word, and lists of entry indices.
struct MarkEntry {
    uint8_t data[68];
    int32_t marker;
};
static_assert(sizeof(MarkEntry) == 72);
struct MarkEntryList {
    const int32_t* indices = nullptr;
    int32_t count = 0;
};
struct MarkEntrySet {
    MarkEntry* entries = nullptr;
    int32_t entryCount = 0;
    const MarkEntryList* lists = nullptr;
    int32_t listCount = 0;
};
// Marks (1) every entry list `index` names; a list or entry index outside
// the set is skipped.
void MarkEntries(MarkEntrySet* set, int32_t index);

// A point a state aims at: kind 3 a path's current point, 2 a point in a
// body's frame, else the stored point.
inline constexpr int32_t kTargetPointBody = 2;
inline constexpr int32_t kTargetPointPath = 3;
inline constexpr int32_t kPathEntryLast = -1;
struct TargetPathEntry {
    qel::Vector3 point;
    int32_t tag = 0;   // kPathEntryLast: the path ends here
};
struct TargetPointSource {
    int32_t kind = 0;
    qel::Vector3 point;   // the stored point, or the body-local one
    const Body* body = nullptr;
    const TargetPathEntry* path = nullptr;
    int32_t pathCount = 0;
    int32_t pathIndex = 0;   // the entry last reached
};
// Kind 3: the entry last reached when it ends the path, else the one after
// it; kind 2: the point taken into world space by the body. An index
// outside the path, or no body, gives the stored point.
qel::Vector3& TargetPoint_Get(const TargetPointSource* source, qel::Vector3& out);

// The path point routine the path owner installs: (a, b, c, word).
using PathPointRoutine = void (*)(void* a, void* b, void* c, uint32_t word);
void PathPoint_SetRoutine(PathPointRoutine routine);
// Calls the routine with the record's third word; nothing without a routine
// or a record.
void PathPoint_Forward(void* a, void* b, void* c, const uint32_t* record);
