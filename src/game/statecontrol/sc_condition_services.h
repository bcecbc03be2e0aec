// Services the player's conditions share: yes/no predicates for status
// conditions, and probes over the player's markup (snapping to an open end
// or a bend, the direction along the current segment, ladder rungs) and the
// room around it. They read the owner's player record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ref32.h"
#include "game/player/player_markup_tuning.h"

class Agent;
class Player;
struct Instance;
struct PlayerObjectData;
struct MarkupItem;
struct CollisionRayRecord;
struct ConditionScratch;
struct SCCondition;
struct SCState;
struct MoveSequenceHistory;

// Bool properties: this agent's 222 or 358; agent 1's 274 or 270 through the
// player (false when absent or without a player).
bool LinkBoolProperty222(Agent* agent);
bool LinkBoolProperty358(Agent* agent);
bool AgentOnePropertyBool274(Agent* agent);
bool AgentOnePropertyBool270(Agent* agent);
// Bits 5, 11, 17 and 27 of the player's targeting state (false without
// targeting).
bool TargetingTestBit5(Agent* agent);
bool TargetingTestBit11(Agent* agent);
bool TargetingTestBit17(Agent* agent);
bool TargetingTestBit27(Agent* agent);
// Bit 32 of the targeting state; the targeting mode word is 4.
bool TargetingTestFlag32(Agent* agent);
bool TargetingModeIs4(Agent* agent);
// The targeting record is the player's own (set up with its player and
// owner); the player's flag byte C and first dual-aim byte are set; the aim
// values A and B are 0 or less (false without a player).
bool TargetingReadyTest(Agent* agent);
bool PlayerFlagByteC(Agent* agent);
bool PlayerDualAimByte(Agent* agent);
bool PlayerValueANotPositive(Agent* agent);
bool PlayerValueBNotPositive(Agent* agent);

// The vehicle the player rides (a readable one of kind 1; false or 0 on
// foot): its mode is 4 or 6, its mode is 12, its ground speed.
bool VehicleModeIs4Or6(const Player* player);
bool VehicleModeIs12(const Player* player);
float VehicleGroundSpeed(const Player* player);
// Float A of the ridden vehicle's record (0 on foot).
float VehicleRecordFloat(const Player* player);
// Gear slot `slot` (255: the active slot) holds a selected item that answers
// 0 to instance query 55; false for a slot outside 0-17 or an empty one.
class Inventory;
bool ActiveGearUsable(const Inventory* inventory, int32_t slot);

// The snap of the condition's test code on a copy of the player's position
// along its current markup item, else of the jump target's position along
// its item; false without either.
bool MarkupPathCheckAttached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The higher end of `item` less 101.136 lies below the player's instance.
bool MarkupTypeProbe(const Player* player, const MarkupItem* item);
// A ray down from the instance by the player's clearance probe length hits
// nothing of kind 3 or 5.
bool ClearanceAbove(const Instance* instance, const Agent* agent);
// A ledge or step ahead of the owner it can get onto: a low ray ahead must
// hit a wall, a high ray over it must not, and a ray down past the wall
// must find ground the object data's flags accept, no steeper than its
// limit. out[1] the ground point, out[0] that point moved back by the step
// length; false (out untouched) otherwise.
bool ForwardLedgeProbe(Agent* agent, qel::Vector3 out[2]);

// The jump definition `kind` of the player's object data exists; `out` gets
// its launch vector (the player's frame), turned into the world by the
// owner's yaw with `world`. False (out untouched) without one.
bool JumpPointTest(const Player* player, int32_t kind, bool world, qel::Vector3* out);

// The angle (-pi, pi] of the filter's wanted heading against the heading of
// the markup direction it keeps: taken once from the player's segment
// direction while the player is on a markup item (let go off it; the zero
// direction's heading, 0, then).
struct MoveStickFilter;
float MoveControllerHeadingToMarkup(MoveStickFilter* filter);
// Once per request (filter flag kMoveStickFlagStartTurn, cleared here): the
// wanted heading becomes the player's segment direction's heading plus the
// camera view value, in [0, 2pi). Nothing without a request or a player.
void MovementControllerStartTurn(MoveStickFilter* filter);
// The angle between the owner's facing and the direction from the player's
// markup reference point (its attach point on the current item) to the
// owner, signed (to the left positive) and, when the point lies behind the
// owner, folded over pi (a point behind and its mirror image ahead give the
// same angle). 0 without a player, a current item or a level distance.
float MarkupSideAngle(Agent* agent);

// A limb-lock definition of rows: each row names (its first value, the
// count) entries of the definition and the data each is to use. Selecting a
// row with a positive count makes it current, clears every entry's data and
// points the listed entries (those inside the definition) to theirs; any
// other row changes nothing.
struct LimbLockDefinition;
struct LimbLockRowItem {
    int32_t entry = -1;
    const LimbLockDefinition* data = nullptr;
};
struct LimbLockRow {
    int32_t count = 0;
    const LimbLockRowItem* items = nullptr;
};
struct LimbLockRowDefinition {
    static constexpr int32_t kEntries = 4;
    const LimbLockDefinition* entryData[kEntries] = {};
    const LimbLockRow* rows = nullptr;
    int32_t rowCount = 0;
    int32_t currentRow = -1;
};
void SelectLockRow(LimbLockRowDefinition* definition, int32_t row);

// The position of the instance the handle holds; null when it holds none.
namespace qel {
struct InstanceHandle;
}
const qel::Vector3* RecordInstanceVector(const qel::InstanceHandle& record);

// The player's camera word.
void SetPlayerCameraWord(Player* player, int32_t value);
// The heading of the current camera of the player's camera manager (the
// global one while the cinematic frame runs; player 0's without a player);
// 0 without a manager or a current camera.
float CameraViewValue(const Player* player);
// The current camera's first look point when one is asked for, else the
// translation of the player's camera transform.
void CameraPositionOrTarget(const Player* player, qel::Vector3& out);
// The first live item of inventory list `slot` whose object id is
// `recordId` (with `any`, the first live item); null without one.
Instance* EngagementHeldInstance(const Player* player, int32_t slot, int32_t recordId, bool any);
// Entries of a list of linked flags: selecting an object sets its entry's
// flag and clears the flag of every other entry of its group; with `on`
// false only its own flag clears. An object not in the list changes nothing.
struct LinkedFlagEntry {
    const Instance* object = nullptr;
    int32_t group = 0;
    bool selected = false;
};
struct LinkedFlagList {
    LinkedFlagEntry* entries = nullptr;
    int32_t count = 0;
};
void LinkedFlagSelect(LinkedFlagList* list, const Instance* object, bool on);

// The wall-jump look-ahead. The probe segment: from the owner's upper-body
// point (bone 1, else its position) along its heading when the jump
// descriptor's launch vector is shorter by more than 0.1 than the player's
// movement vector, else along bone 1's negated second axis made level; as
// far as `frames` frames of that movement, falling under gravity.
void WallJumpTarget(const Player* player, qel::Vector3& start, qel::Vector3& end, int32_t frames);
// A wall hit the look-ahead may use: a face hit with a record needs a face
// index of 0 or more, a box hit with an owner an owner without flag 0x10.
bool WallJumpProbeResultUsable(const CollisionRayRecord& hit);
// The wall faces the jump: it leans from vertical by less than the object
// data's wall angle and faces the owner's (level) velocity and heading
// within their angles.
bool WallJumpProbe(const Player* player, const CollisionRayRecord& hit);
// False under a jump descriptor with flag 0x10 or with a vertical speed
// outside the object data's rise and fall frames of gravity; else the probe
// segment, raised by the first and then the second probe height, must hit a
// usable wall (face or box) that WallJumpProbe accepts each time.
bool WallJumpAnticipate(const Player* player);
// A ray from the owner's position raised and moved ahead (its transform's
// negated second row) by the object data's surface-probe values, straight
// down over the probe depth, hits a geometry of collision class 2.
bool WaterSurfaceProbe(Agent* agent);

// 52: the player's foot support (15 foot 1, 16 foot 2, 19 none); 83: an item
// of source 470 whose operand is the player's pose word.
bool PSCCF_FootSupport(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_PoseCode(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// What the foot-lock conditions read of one of the player's four limb-lock
// controllers (all false for an empty slot); `limbState` is the state of the
// limb it drives.
struct LimbLockFacts {
    bool engaged = false;
    bool reached = false;
    bool noSurface = false;
    int32_t limbState = 0;
};
// The three limb sets of the four slots (limb bit 1, 2, 4, 8 in slot order),
// packed: bits 0-3 the engaged limbs that are neither reached nor
// unsupported, 4-7 the reached ones, 8-11 the unsupported ones (no surface
// and a limb not releasing).
int32_t PlayerSC_LimbLockSets(const LimbLockFacts facts[4]);
// 53-56: the engaged, reached-or-unsupported, reached and unsupported set of
// the player's cached limb-lock controllers, by case: 15-18 limb bit 1, 2, 4,
// 8 in the set, 19 the set empty; then the negate bit. False without a
// player, with no controller cached, or for another case.
bool PSCCF_FootLockWanted(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// Markup conditions: 166 the markup mode or phase, or the snap by case; 183
// the current item moves with its owner.
bool PSCCF_Markup_AttachKind(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
bool PSCCF_Markup_OnMovingMarkup(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// Whether a move row of the player's object data continues `history` now:
// its steps before the last carry the history's keys in order, its last
// step carries property 251's key (type 14, else 0), runs under `state`'s
// animation and is inside its window of time in state, and one of its
// actions went down (or was tapped) this frame with the stick in the step's
// direction. False with an empty history or input disabled; an action index
// outside the action map never matches.
bool MoveSequenceMatch(const MoveSequenceHistory* history, Agent* agent, const SCState* state);
// 96: MoveSequenceMatch on the motion block's combo moves in the current state.
bool PSCCF_ComboInput(Agent* agent, ConditionScratch* scratch, const SCCondition* item);

// The heading of the player's move direction (PLAYER_GetMoveDirection, flat),
// else the owner's facing.
float MovementHeading(const Agent* agent);

// Small operations of the property functions: the three selection words by
// type (1-7 bits 0x40 down to 0x01 of the first word, 8 all seven; 9-15 and
// 16 the same in the second; 17 all seven of the third; any other type
// clears all three), bit 0x200 of a flag word, and a vector turned into the
// owner's own axes (its inverse rotation) in place.
void SetSelectionBits(uint32_t words[3], int32_t type);
void SetFlag200(uint32_t* flags, bool on);
void RotateVectorToLocal(const Agent* agent, qel::Vector3& vector);
// The game-wide float the camera code reads (property 191 sets it).
void SetGlobalFloat(float value);
float GetGlobalFloat();

