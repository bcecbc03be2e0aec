// The player's property functions (agent, item), run by the property pass
// when a state listing their id comes into force; the pass stores the item
// as the id's value whatever the function does.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/player_object_data.h"

class AnimProcessor;
class Agent;
class Player;
struct Instance;
namespace qel {
class GenericLimbLockController;
}
struct MarkupItem;
struct MarkupAttachRecord;

// One property message on the state-control channel: `format` with one
// integer.
void SCProp_Say(const char* format, int32_t value);

// 11: the critical section (agent 0 only, nothing from a master's pass):
// a bool, or 36 with 0 off, 1 on, 5 the player's byte; otherwise unchanged.
// Written to the agent, the player's byte and the motion block's copy.
void PSCPF_BlockQueuedTransitions(Agent* agent, const SCProperty* item);
// 72: type 36 with 15, 16 (support 1, 2), 19 (swap; 0 stays), 20 (none);
// anything else logs and clears the support.
void PSCPF_FootSetSupport(Agent* agent, const SCProperty* item);
// 302: a bool (true no gravity, false the normal gravity) or 36 with 194/195.
void PSCPF_PhysicsNoGravity(Agent* agent, const SCProperty* item);
// 17: the processor's layer weight to 0 over n frames (type 17; rate 0 when
// n <= 0). 61: a float weight (capped at 1; bools, negatives and NaN
// ignored), at the layer's own rate or |w - current| / 10.
void PSCPF_BlendFrames(Agent* agent, const SCProperty* item);
void PSCPF_LayerWeight(Agent* agent, const SCProperty* item);
// 167: on, the whole state-flag word becomes 1; off, bit 0x1 clears. 213: a
// true bool sets 0x20000.
void PSCPF_SetStateFlag1(Agent* agent, const SCProperty* item);
void PSCPF_SetStateFlag20000(Agent* agent, const SCProperty* item);
// 231: type 31 the camera word; 36 value 40 the word of the stick's zone
// (23, 24, 21, 22), unchanged without one. 296: type 4 a camera request.
void PSCPF_CameraWord(Agent* agent, const SCProperty* item);
void PSCPF_CameraRequest(Agent* agent, const SCProperty* item);
// 303: true the action word becomes the override word, false clears its two
// top bits. 307: resets the player's motion with the gravity of property
// 302 in force (the normal gravity without one) and clears instance flag
// 0x10000.
void PSCPF_PhysicsOverride(Agent* agent, const SCProperty* item);
void PSCPF_ResetMotion(Agent* agent, const SCProperty* item);
// 332: type 17 n < 0 sets bit -n-1 of the clear mask, n > 0 bit n-1 of the
// set mask, 0 clears both; type 36 clears both.
void PSCPF_AgentBitMask(Agent* agent, const SCProperty* item);

// ---- Limb locks (the player's controllers and their four cached slots) ----
// A false bool does nothing in 70, 71, 74 and 75. 70: an active first
// controller handles trigger 55; 71: an active one of limb code 49 trigger
// 56; 74, 75: the one of code 64 (65) lets go.
void PSCPF_FootLockTrigger(Agent* agent, const SCProperty* item);
void PSCPF_LimbTrigger56(Agent* agent, const SCProperty* item);
void PSCPF_LimbLockProperty74(Agent* agent, const SCProperty* item);
void PSCPF_LimbLockProperty75(Agent* agent, const SCProperty* item);
// 76 (any other id logs): a false bool lets go of each locked hand
// controller and updates it.
void PSCPF_HandLockSystem(Agent* agent, const SCProperty* item);
// 77: a true bool with controllers sets limb byte 0 (1 and 2 cleared) and
// puts every controller back on its own definition; the slots are found
// again by codes 48, 49, 64, 65.
void PSCPF_LimbLockSetup(Agent* agent, const SCProperty* item);
// 78, 79: 79 with a true bool sets the limb bytes to 0, 1, 0 and
// deactivates every controller; otherwise the item's entries (one for type
// 25, a list record for other non-bool types) activate the controllers they
// index. Then the slots cache the active controllers of codes 48, 49, 64, 65.
void PSCPF_FootLockSystem78(Agent* agent, const SCProperty* item);
// An active controller lets go, empties its request and becomes inactive.
void PlayerSC_DeactivateLimbLock(qel::GenericLimbLockController* controller);

// 13 does nothing; 73 the foot-lock system (any other id logs).
void PSCPF_Nothing13(Agent* agent, const SCProperty* item);
void PSCPF_FootLockSystem(Agent* agent, const SCProperty* item);
// Targeting flags: 16 from a bool item; 15 from the value unless the item is
// a marker (43 keep, 44 inherit); 260 clears 37; 340 (agent 1) flag 3.
void PSCPF_TargetingOption16(Agent* agent, const SCProperty* item);
void PSCPF_TargetingOption15(Agent* agent, const SCProperty* item);
void PSCPF_ClearTargetingOption37(Agent* agent, const SCProperty* item);
void PSCPF_TargetingOption3(Agent* agent, const SCProperty* item);
// 319: a float (12, 13) or integer (17, 18) item as a float, else -1.0.
void PSCPF_PlayerFloat319(Agent* agent, const SCProperty* item);
// The combat options (242-249, 254, 262, 269, 271, 272, 275-280): type 43
// changes nothing, type 44 takes the link parent's value of the id.
void PSCPF_SetCombatOptions(Agent* agent, const SCProperty* item);
// 246 the targeting option word, 250 its value word; 252 state bit 0x800 by
// either agent's value of 252 in force (else the item); 259 bit 0x1000.
void PSCPF_TargetingWord(Agent* agent, const SCProperty* item);
void PSCPF_TargetingValue(Agent* agent, const SCProperty* item);
void PSCPF_TargetingFlag800(Agent* agent, const SCProperty* item);
void PSCPF_TargetingFlag1000(Agent* agent, const SCProperty* item);
// 268: the value into both targeting sub-records' limits.
void PSCPF_TargetingLimits(Agent* agent, const SCProperty* item);
// 344: the inventory's flag byte from a bool (0 for other types).
void PSCPF_InventoryByte(Agent* agent, const SCProperty* item);

// ---- The markup: snap along the support, attach headings, hang offset ----
// The item the player's markup properties work on: the support item, else
// the attach record's item, else the stored one; null when none.
MarkupItem* PlayerSC_MarkupItem(const Player* player);
// The ridden vehicle is of kind 1 and its mode word is 2.
bool PlayerSC_VehicleModeIs2(const Player* player);
// The position on segment floor(position) of `item` at the object data's
// attach distance (the first with `flag`, else the second) from the end
// horizontally nearer `point` (0.1 of the segment when the distance does not
// fit); `position` unchanged without the segment.
float PlayerSC_ClosestOnMarkup(const Instance* instance, const qel::Vector3& point, const MarkupItem* item,
                               float position, bool flag);
// Lets go of the limb locks that hold the player to its support.
void PlayerSC_ReleaseSupportLimbLocks(Player* player);
// Cleared by each snap along the support.
extern uint8_t g_playerSupportSnap;
// 106: steps 0.1 along the support (forward for type 36 value 29, else
// back), onto the pending item past either end; a short segment puts the
// player on its midpoint; the support frame follows the segment (kept for a
// vertical or zero-length one).
void PSCPF_SnapAlongSupport(Agent* agent, const SCProperty* item);
// 168, 172: type 36 values 26-37 turn the first (168) or second (172) attach
// record to the facing, the stick's heading or the movement's, or a quarter
// or half turn from them.
void PSCPF_AttachHeading(Agent* agent, const SCProperty* item);
// 247: a non-bool not below 0 is the hang offset; a true bool takes the
// object data's offset for the markup item's shape.
void PSCPF_HangOffset(Agent* agent, const SCProperty* item);

// ---- Player bytes, words, floats and flags ----
// A game-wide set of three mask words: 1-7 one bit of the first (0x40 down
// to 0x01), 8 all seven; 9-16 the same in the second; 17 all seven of the
// third; anything else clears all three.
struct GlobalMaskSet {
    uint32_t words[3] = {};
    void Add(int32_t value);
};
extern GlobalMaskSet g_globalMaskSet;
// 5, 6: foot support 1 sets (6: clears), 2 clears (6: sets) the mirror bit of
// the owner's first processor; nothing for a false bool or no support.
void PSCPF_MirrorFromSupport(Agent* agent, const SCProperty* item);
void PSCPF_MirrorFromSupportInverse(Agent* agent, const SCProperty* item);
// 7: flag byte A = the bool (1 for other types); 112: flag byte B = the bool
// (bools only); 132: flag byte B = 1 unless a false bool.
void PSCPF_SetPlayerFlagA(Agent* agent, const SCProperty* item);
void PSCPF_SetPlayerFlagB(Agent* agent, const SCProperty* item);
void PSCPF_SetPlayerFlagBOn(Agent* agent, const SCProperty* item);
// 192: a float not below 0; 333: a byte of the value.
void PSCPF_SetPlayerFloat(Agent* agent, const SCProperty* item);
void PSCPF_SetPlayerByte(Agent* agent, const SCProperty* item);
// 15, 54: bools into flag bytes; 203 the value's low 16 bits; 205 a bool's
// value; 306 the value; 337 its low byte.
void PSCPF_PlayerByte15(Agent* agent, const SCProperty* item);
void PSCPF_PlayerByte54(Agent* agent, const SCProperty* item);
void PSCPF_PlayerWord203(Agent* agent, const SCProperty* item);
void PSCPF_PlayerWord205(Agent* agent, const SCProperty* item);
void PSCPF_PlayerWord306(Agent* agent, const SCProperty* item);
void PSCPF_PlayerByte337(Agent* agent, const SCProperty* item);
// 166, 171: an integer above 0 is the state code (171 the second); 19 is also
// kept in a third field.
void PSCPF_StateCode(Agent* agent, const SCProperty* item);
// 176: facing mode 0 unless a false bool.
void PSCPF_FacingModeZero(Agent* agent, const SCProperty* item);
// 187: a true bool sets flags 0xA00, clears three edge bytes and sets the
// fourth when property 159 reads 1; false clears 0xA00 and sets the first.
void PSCPF_MarkupHold(Agent* agent, const SCProperty* item);
// 125: brings the player off its pillar by the current request's type, then
// keeps the record like a plain property.
void PSCPF_PillarDetach(Agent* agent, const SCProperty* item);
// 216: a true bool keeps only the owner's yaw.
void PSCPF_ResetOrientation(Agent* agent, const SCProperty* item);
// 224: value 190 the source float negated, 191 zero, else the source float.
void PSCPF_SignedPlayerFloat(Agent* agent, const SCProperty* item);
// 227: a bool sets or clears bit 0x40 of the state flag word.
void PSCPF_PlayerFlag40(Agent* agent, const SCProperty* item);
// 331: the value into the game-wide mask set.
void PSCPF_GlobalMask(Agent* agent, const SCProperty* item);

// ---- The processor's mirror, the stick, script units, camera, options ----
// The mirror of a processor (nothing for null), as the three-argument form.
void PlayerSC_SetProcessorMirror(AnimProcessor* processor, bool mirrored);
// Nothing when `mirrored` agrees with `wasMirrored`; otherwise the mirror
// request and the flags derived from it follow, and (unless the processor
// runs a transition's root motion) every track moves a quarter of the
// current animation on, wrapped. The two-argument form compares with the
// processor's own request.
void PlayerSC_SetProcessorMirror(AnimProcessor* processor, bool mirrored, bool wasMirrored);
// 49: a true bool with a mirror pending gives the agent's processor the
// pending mirror and clears the pending byte.
void PSCPF_ResyncMirror(Agent* agent, const SCProperty* item);
// 161: a true bool keeps the stick's angle A (wrapped) as the held heading
// and its magnitude as the move speed.
void PSCPF_StoreStickHeading(Agent* agent, const SCProperty* item);
// 234: type 33, not negative and new for this agent: the script units hear
// the value; it is remembered either way.
void PSCPF_ScriptUnit(Agent* agent, const SCProperty* item);
// 295: type 6, unless a player has state flag 0x10 or the current camera is
// of mode 5: a command to the player's camera manager.
void PSCPF_CameraCommand(Agent* agent, const SCProperty* item);
// 225: unless a marker item, a non-zero first byte sets game option 44 to
// the owner's health.
void PSCPF_HealthOption(Agent* agent, const SCProperty* item);
// 190: a float not below 0 becomes the game-wide float A; 191 the same into
// the camera code's float (SetGlobalFloat).
extern float g_scGlobalFloatA;
void PSCPF_GlobalFloatA(Agent* agent, const SCProperty* item);
void PSCPF_GlobalFloatB(Agent* agent, const SCProperty* item);
// 334: the player rate: the float, or the object data's for a bool.
void PSCPF_SetPlayerRate(Agent* agent, const SCProperty* item);
// 294: a false bool blends the player back to its base animation over 3
// frames.
void PSCPF_BaseAnimationOnFalse(Agent* agent, const SCProperty* item);

// ---- Rows that hand the item on (sc_properties_services.cpp) ----
// "A true value" is a true bool or any other item whose value is not 0.
// 12: blend parameter 0 of the agent's processor from its last heading
// delta (0.5 straight on, 0 and 1 a half turn either way).
void PSCPF_HeadingBlend(Agent* agent, const SCProperty* item);
// 81: the integer, when not negative, is the owner's row.
void PSCPF_SelectRow(Agent* agent, const SCProperty* item);
// 93: a true value places the player on its support at the support
// position; 94 on the first jump target's item at its position.
void PSCPF_SnapToSupport(Agent* agent, const SCProperty* item);
void PSCPF_MarkupAttachNotify(Agent* agent, const SCProperty* item);
// 96: a true bool clears the attach record's target; 97 (an enabled attach
// item) leaves the support and attaches to the attach item again; 100 a
// true value attaches again and lines the root up below the attach point.
void PSCPF_ClearAttach(Agent* agent, const SCProperty* item);
void PSCPF_ReattachToMarkup(Agent* agent, const SCProperty* item);
void PSCPF_AlignForStateAnim(Agent* agent, const SCProperty* item);
// 116: bools only; the jump state goes and the attach record takes kind 44
// (true also clears the jump targets' timers and the markup phase; false
// turns the record to the owner's facing).
void PSCPF_EngageAttachMode(Agent* agent, const SCProperty* item);
// 160: a true value holds the stick's heading, a false one resets the
// facing. 196: unless a false bool, the stick's held heading becomes the
// owner's facing (nothing while its heading is locked).
void PSCPF_FacingHold(Agent* agent, const SCProperty* item);
void PSCPF_FacingToInstance(Agent* agent, const SCProperty* item);
// 162: with a ridden vehicle, processor 0's mirror from the side the player
// stands on (a false bool: the side remembered). 163: with no vehicle, the
// engagement's held instance becomes the ridden one.
void PSCPF_VehicleMirror(Agent* agent, const SCProperty* item);
void PSCPF_VehicleMount(Agent* agent, const SCProperty* item);
// 170, 173: a scoring record (type 23) with the state code (166's, 171's)
// for the first (second) jump target.
void PSCPF_AttachRecordValue(Agent* agent, const SCProperty* item);
void PlayerSC_AttachRecordUpdate(Player* player, int32_t stateCode, uint32_t value, MarkupAttachRecord* record);
// 207: bools; the player's own held item hears 174 (true, while its first
// flag is clear) or 173 (false, while set). 211: the grapple hears 387 with
// 1 or 0 the same way by its flag 0x100.
void PSCPF_HeldItemSwitch(Agent* agent, const SCProperty* item);
void PSCPF_GrappleHold(Agent* agent, const SCProperty* item);
// 214: type 36 codes 169-173 with a held item: the first jump target's
// reach limits from the held item's place in the player's frame, scaled and
// floored by the markup tuning entry of the code (172: 171's, x negated).
void PSCPF_AttachReach(Agent* agent, const SCProperty* item);
// 226: a facing tuning record (read in place) bound to the stick; the facing
// is updated, forced when the stick's mode changed.
void PSCPF_FacingMode(Agent* agent, const SCProperty* item);
// 266: a false value holds the primary target marker on, a true one lets go.
void PSCPF_TargetMarkerHold(Agent* agent, const SCProperty* item);
// 299: a bool to the camera manager's switch; 300 a camera value (type 3).
void PSCPF_CameraFlag(Agent* agent, const SCProperty* item);
void PSCPF_CameraValue(Agent* agent, const SCProperty* item);
// 301, 321: a preset record applied to the proxy (321 pushes it).
void PSCPF_PhysicsProxyPreset(Agent* agent, const SCProperty* item);
// 322: a bool switches the player's own collision prim on or off.
void PSCPF_CollisionPrimEnable(Agent* agent, const SCProperty* item);
// 303's collision: on switches the own prim on; off switches it off unless
// property 307 reads true.
void PlayerSC_OverrideCollision(Agent* agent, bool on);
// 323: type 37 one stimulus definition, 38 a list of them, each switched on
// alone in its kind; 324: type 40 the sense's slots.
void PSCPF_EnableStimuli(Agent* agent, const SCProperty* item);
void PSCPF_SenseSlots(Agent* agent, const SCProperty* item);
// 325: a true value links the engagement to the engaged object (not one
// whose first definition flag byte has 0x20); false clears the link.
void PSCPF_EngagementLink(Agent* agent, const SCProperty* item);
// 336: a configuration index (36: 203 -1, 205 0, 206 1; 17: the integer)
// selected on the owner's cloth when it differs.
void PSCPF_ComponentMode(Agent* agent, const SCProperty* item);
// 339: the integer to the inventory's request; 341 a true value draws the
// in-use list's item, false stows it.
void PSCPF_InventoryRequest(Agent* agent, const SCProperty* item);
void PSCPF_InventoryDraw(Agent* agent, const SCProperty* item);
class Inventory;
// Clears targeting flag 3, asks for list `index` and draws its item.
void InventoryRequest(Inventory* inventory, int32_t index);
