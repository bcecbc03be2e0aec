// Services the player's conditions share: yes/no predicates for status
// conditions, and probes over the player's markup (snapping to an open end
// or a bend, the direction along the current segment, ladder rungs) and the
// room around it. They read the owner's player record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ref32.h"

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

// The reach lengths (game units) a markup item is snapped with: +140 the
// start of an open item, +142 its far end (also the insets that keep a
// jump's landing and its corner blend clear of an open polyline's ends),
// +144 and +146 the inner and outer bend reach. The jump search reads +100
// to +138: which segments it may land on (a negative bound: none), how it
// tests the item (2 the quad, 1 the segment ends, else the edge), the
// quad's inset, the body's attach points, and the landing rules its
// landings are classified by (while +128 is set).
struct JumpLandingRule;
inline constexpr int32_t kMarkupTuningAttachPoints = 4;
inline constexpr int32_t kMarkupTuningQuad = 2;
inline constexpr int32_t kMarkupTuningSegmentEnds = 1;
// The blocks are 148 bytes: the object data lays the blocks of markup types
// 21 to 23 out one after the other at that stride.
struct PlayerMarkupTuning {
    uint8_t reserved0[16];
    // The climb lookahead's margins: how far above the item's lowest end
    // and below its top the climber counts as at an end.
    float bottomMargin;       // 16
    float topMargin;          // 20
    uint8_t reserved24[48 - 24];
    // A jump toward markup of the entry's kind: the horizontal distance
    // under which it arrives rising and its least air time (0 or less: the
    // player data's defaults), and how steep the jump must be (steepness x
    // horizontal distance below the height) to keep its vertical speed.
    float risingArrivalDistance;   // 48
    float minimumAirTime;          // 52
    float steepnessFactor;         // 56
    // A jump's rules on markup of the entry's kind: the height a landing's
    // reference points are measured at above (or below) it, and the fastest
    // its item may turn (degrees a time unit) for a rule that gives no
    // limit of its own.
    float jumpHeight;              // 60
    float turnSpeedLimit;          // 64
    // The heading an attach record of the entry's kind turns to: the heading
    // type and its three snaps (degrees; 0 or less: off).
    int32_t attachHeadingType;     // 68
    float attachHeadingSnaps[3];   // 72
    // The reach limits of a held item's grab (entries of codes 169-173):
    // the reach's scale and the least reach along x, y and z.
    float reachScale;              // 84
    float reachMinimum[3];         // 88
    int16_t lowestSegment;    // 100
    int16_t highestSegment;   // 102
    int32_t kind;             // 104
    int16_t quadMargin;       // 108
    int16_t attachPointCount; // 110: at most kMarkupTuningAttachPoints
    int32_t attachPointIds[kMarkupTuningAttachPoints];   // 112
    uint8_t landingRulesEnabled;   // 128
    // kMarkupTuningAnyApproach: the approach rule passes every landing on
    // markup of this kind.
    uint8_t approachFlags;         // 129
    uint8_t pad130[2];
    qel::Ref32<JumpLandingRule> landingRules;   // 132
    uint32_t landingRuleCount;     // 136
    int16_t startReach;   // 140
    int16_t endReach;     // 142
    int16_t innerBendReach;   // 144
    int16_t outerBendReach;   // 146
};
inline constexpr int32_t kPlayerMarkupTuningStride = 148;
static_assert(sizeof(PlayerMarkupTuning) == kPlayerMarkupTuningStride);
static_assert(offsetof(PlayerMarkupTuning, kind) == 104 && offsetof(PlayerMarkupTuning, landingRules) == 132);
static_assert(offsetof(PlayerMarkupTuning, landingRulesEnabled) == 128 &&
              offsetof(PlayerMarkupTuning, landingRuleCount) == 136 && offsetof(PlayerMarkupTuning, startReach) == 140);
static_assert(offsetof(PlayerMarkupTuning, bottomMargin) == 16 && offsetof(PlayerMarkupTuning, topMargin) == 20);
static_assert(offsetof(PlayerMarkupTuning, risingArrivalDistance) == 48 && offsetof(PlayerMarkupTuning, steepnessFactor) == 56);
static_assert(offsetof(PlayerMarkupTuning, jumpHeight) == 60 && offsetof(PlayerMarkupTuning, turnSpeedLimit) == 64 &&
              offsetof(PlayerMarkupTuning, approachFlags) == 129);
static_assert(offsetof(PlayerMarkupTuning, attachHeadingType) == 68 && offsetof(PlayerMarkupTuning, reachScale) == 84 &&
              offsetof(PlayerMarkupTuning, reachMinimum) == 88);
inline constexpr uint8_t kMarkupTuningAnyApproach = 0x2;
// The tuning `instance` uses on `item`: the block of the player's object data
// for the item's markup type (ByType), else the block for the item's kind, or
// the one default record (reaches 0, which the caller may change) when the
// kind has no block or the instance is no player.
PlayerMarkupTuning* PLAYER_GetMarkupTuning(const Instance* instance, const MarkupItem* item);
// Types 21-23: the three consecutive blocks of the type list; 24: its own
// block; null for other types, without a block or without object data.
PlayerMarkupTuning* PLAYER_GetMarkupTuningByType(const Instance* instance, const MarkupItem* item);
PlayerMarkupTuning* PLAYER_GetMarkupTuningByKind(const Instance* instance, const MarkupItem* item);
// The object data's block slot at a kind-table offset (1556..1596, 1600,
// 1604, 1612), or null for any other offset.
const qel::Ref32<PlayerMarkupTuning>* PLAYER_MarkupKindTuningSlot(const PlayerObjectData* data, int32_t offset);
// The segment after (fraction of `position` at least 0.5) or before segment
// `segment`; -1 past an open end or for an item without neighbours.
int32_t MARKUP_NextSegment(int32_t segment, float position, const MarkupItem* item);

// Snap position *p (segment index + fraction) on `item` to an open end (kind
// 137) or to a bend of more than 30 degrees (135 one way, 136 the other, 141
// either) when it lies within the tuning's reach of it: *p becomes the
// segment the snap names (-1 off an open end), *out the point; true when it
// snapped. A segment of no length, a vertical one at a bend or a position
// outside the item gives false.
bool MarkupSnapToEndOrBend(const Instance* instance, const MarkupItem* item, float* p, int32_t kind,
                           qel::Vector3* out);
// The snap of the condition's test code on a copy of the player's position
// along its current markup item, else of the jump target's position along
// its item; false without either.
bool MarkupPathCheckAttached(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// 1 or 2 (against it) when the player's facing runs along the current
// segment, 3 or 4 (3 to the right of it) when across; 0 without an item.
int32_t MarkupSegmentDirectionCode(Agent* agent);
// The rung of ladder `item` the player stands at (0 without an item, for an
// item that is not a ladder, or with no rung spacing).
int32_t LadderRungAtPlayer(Agent* agent, const MarkupItem* item);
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

// The attach point and normal of `item` at `segment` for the player: the
// point as given and the direction the player faces the item by there
// (MARKUP_GetFacingDirection) made level and unit (zero when it gives none).
void MarkupItem_AttachPointAndNormal(qel::Vector3& out, const Player* player, const MarkupItem* item,
                                     int32_t segment, const qel::Vector3& point, qel::Vector3& outNormal);
// A vertical enough item with a wall at `point`: a ray along the player's
// level facing, the probe radius either side of the point, hits; outFrame[0]
// the hit point, outFrame[1] its level unit normal (against the facing when
// the hit gives none).
bool Player_ProbeVerticalWall(const Player* player, qel::Vector3 outFrame[2], const MarkupItem* item,
                              const qel::Vector3& point);
// `in` projected onto the item's line (its first segment), kept off the
// line's ends by the markup tuning's start and end reaches (the middle when
// the line is shorter than both; the point itself without a line).
void MarkupProjectPoint(qel::Vector3& out, const Player* player, const qel::Vector3& in, const MarkupItem* item);
// `in` lowered by the object data's attach lower distance.
void MarkupLowerPoint(qel::Vector3& out, const qel::Vector3& in, const Player* player);
// The player's root position for attaching at `point` of `item`, by the
// item's kind flags (its upper 16 bits as a whole): the point itself, a step
// or hang offset along the level facing, the projection on the line, the
// lowered point, the wall stand-off, a raise, or for ledges the point held off
// the face (the normal blended with the neighbour's when `parameter`, a
// position along the item, is positive and lies at a corner, unless the
// attach kind, 13 for the current one, is 2 or 4-10).
// The attach kind that stands for the jump target's current one.
inline constexpr int32_t kMarkupAttachKindCurrent = 13;
qel::Vector3 MarkupAttachPoint(const Player* player, int32_t segment, const qel::Vector3& point,
                               const MarkupItem* item, const qel::Vector3& direction, int32_t attachKind,
                               float parameter);

// The root translation animation `index` of the instance's object makes over
// its length (x, y, z; w 0): true with it, false (out zero) for an index
// outside the object's animations or one not loaded.
bool Anim_GetStateRootOffset(qel::Vector3& out, const Instance* instance, int32_t index);

// The alignment an attach to the jump target turns the player to: the jump
// target's item heading (its segment at the target's position) against the
// frame of the item's owner (its bone 0; the world's axes for an item of no
// owner or an owner without bones), the turn kept within the limits (degrees
// to the right, to the left; 0 or less: free) and returned as the unit
// direction in that frame (x across, y along) scaled by the two scales.
// Zero without a target item or tuning.
struct MarkupAlignmentTuning {
    float limits[2] = {};
    float scales[2] = {1.0f, 1.0f};
};
MarkupAlignmentTuning PLAYER_MarkupAlignmentTuning(const Player* player);
qel::Vector3 MarkupAttachAlignment(const Player* player, const MarkupAlignmentTuning* tuning);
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

// The player's camera word; the camera block's word follows when it differs.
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

// The player's object data: its instance's, else the one its state-control
// agents were built from; null without either.
const PlayerObjectData* PLAYER_StateData(const Player* player);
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

// The arc height at (y, z): the height an arc reaches after y frames at
// vertical speed z under the in-air gravity, z y - |g| y^2 / 2; 0 when either
// is not a number.
float PLAYER_ArcHeight(float y, float z);
