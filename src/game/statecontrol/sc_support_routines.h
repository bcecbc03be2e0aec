// Small routines of the player's state control that no function table names:
// property reads, the move-direction sector asked from outside a condition,
// the registry defaults of properties 8 and 27, the lean-angle blend, the
// downhill direction, clearance rays, the vector rejection of the rope
// conditions, the choice of the grapple contact record by property 215, the
// markup timer test, two expression natives and the inventory switching
// helpers. Each answers false, 0 or leaves its outputs alone when what it
// needs is absent. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class Agent;
class AnimProcessor;
class Body;
class ExprEvaluator;
class Inventory;
class Player;
struct GrappleRope;
struct Instance;
struct LinkEntry;
struct MoveSequenceHistory;
struct PlayerMarkupTimer;
struct SCProperty;

// ---- properties ----
// False when the entry holds no value; otherwise its integer reading goes to
// `out` and the result is true.
bool PlayerSC_ReadPropertyInt(const LinkEntry* entry, int32_t* out);
// Whether the held heading lies in the move-direction sector of comparison
// `sectorCode` (26 forward, 27 back, 28 left, 29 right ...), measured as a
// condition of the agent would be, without touching any condition's cache.
bool PlayerSC_MoveDirSector(Agent* agent, int32_t sectorCode);
// The same for one combo step, on the move stick's angle B.
bool PlayerSC_ComboStepDirection(const MoveSequenceHistory* matcher, Agent* agent, int32_t directionCode);

// The registry default of id 8: a true bool sets bit 3 of the current track
// of the agent's processor, anything else clears it; the value is stored.
void SCPropFunction_TrackBit3(Agent* agent, const SCProperty* item);
// The registry default of id 27: an integer v > 0 asks the current animation
// to last v hundredths: rate = duration / (v x 100), applied only within
// 0.5..2.0. The motion block's duration word takes v (a false bool: 0).
void SCPropFunction_AnimDuration(Agent* agent, const SCProperty* item);

// ---- blends ----
// Blend parameter 0 of the owner's first processor from the motion block's
// lean angle (degrees): -1 at 70 rising to 0 at 90, then the ramps 90-110
// (0 to 1), 250-270 (1 to 0) and 270-290 (0 to -1); 0 outside them.
void PlayerSC_AngleBandBlend(Agent* agent);
// Inside low..high: blend parameter 0 = the linear ramp from `from` (at low)
// to `to` (at high), true. A band of no width writes `to`. Outside: false.
bool PlayerSC_BandRamp(float to, AnimProcessor* processor, float a, float low, float high, float from);

// ---- geometry ----
// The direction the ground falls away in: the stored support normal on a
// support item flagged 0x800000; else, from the ground normal, the facing
// when the slope is under 1 degree and the horizontal downhill direction
// (unit) otherwise. Written to `out` and returned.
qel::Vector3 PlayerSC_DownhillDirection(qel::Vector3& out, const Agent* agent);
// A clearance ray between two points of the instance's frame.
struct PlayerClearanceProbe {
    qel::Vector3 from;
    qel::Vector3 to;
};
inline constexpr uint32_t kPlayerClearanceRayFlags = 0x2C19E7;
// The record's points turned by `matrix`, one ray between them ignoring the
// instance: true when it hits nothing.
bool PlayerSC_ClearanceProbe(Instance* instance, const qel::Matrix4& matrix, const PlayerClearanceProbe& probe);
// Three clearance rays in a row from the object data's clearance extents
// (half width, reach ahead, height): across the front at the height, then
// up the right side and the left side (the alternative takes the left side
// before the right). Each is cast only while the previous was clear; true
// when all three are. False without object data.
bool PlayerSC_ThreeProbeClearance(Instance* instance, const qel::Matrix4& matrix);
bool PlayerSC_ThreeProbeClearanceAlt(Instance* instance, const qel::Matrix4& matrix);
// The part of `a` perpendicular to `b` (a itself when b is zero; zero when
// they are parallel or a is zero). Written to `out` and returned.
qel::Vector3& PlayerSC_VectorRejection(const qel::Vector3& a, qel::Vector3& out, const qel::Vector3& b);
// The angle of the rope from `anchor` to `end`: with a zero plane normal the
// angle from straight down, or (rope kind 6) the swing measured in the
// vertical plane of `anchorFacing`; with a plane normal, the angle from down
// of the rope's projection into the plane perpendicular to it. 0 when a
// vector it needs is degenerate.
float PlayerSC_RopeSwingAngleBetween(const qel::Vector3& anchor, const qel::Vector3& end,
                                     const qel::Vector3& planeNormal, int32_t ropeKind, float anchorFacing);
// The body the rope holds on to (its anchor body), else its user body; null
// without a rope or either body.
Body* PlayerSC_RopeBody(const GrappleRope* rope);
// The rope's swing angle (radians, as PlayerSC_RopeSwingAngleBetween with
// the rope's anchor kind and its anchor's facing) from the point it hangs
// from (the anchor body while the rope has both bodies, else the anchor
// instance, else the player's position) to the player's end (the user body,
// else the player's position). `player` is whose end it is; null means the
// rope's user. 0 without a rope or a point to measure from, and for a kind-6
// rope without a plane normal whose anchor instance is gone.
float PlayerSC_RopeSwingAngle(const GrappleRope* rope, const qel::Vector3& planeNormal,
                              const Instance* player = nullptr);
// Property 215 of either agent (agent 0 first) as the grapple contact record
// it names: 2, 3 or 4; 1 for anything else (the default record).
int32_t PlayerSC_Property215Choice(const Instance* instance);
// The record property 215 chooses among the four, each only when its found
// flag is set; otherwise the default one.
template <class Record>
const Record* PlayerSC_TuningBlockByProperty215(const Instance* instance, const Record& standard, const Record& alt,
                                                const Record& belowWall, const Record& aux) {
    switch (PlayerSC_Property215Choice(instance)) {
        case 2: return alt.found ? &alt : &standard;
        case 3: return belowWall.found ? &belowWall : &standard;
        case 4: return aux.found ? &aux : &standard;
        default: return &standard;
    }
}
// The timer's item exists and is enabled and fewer than `limit` frames
// (game time x 0.03) have passed since its stamp.
bool PlayerSC_MarkupTimerRunning(const PlayerMarkupTimer* timer, float limit);

// ---- expression natives of the player's animation programs ----
// Pops the sector (2 left, 3 back, 4 right, anything else forward) and
// pushes PlayerSC_MoveDirSector of agent 0 for it.
void PlayerSC_ExprMoveDirSector(ExprEvaluator& evaluator);

// ---- inventory ----
// Makes `list` the list in use: nothing when it already is; lists 0, 1, 16
// and 17 stow the item in use and take the list directly; 3 and 12 select
// at once; any other list stows first, then selects.
void PlayerSC_InventorySwitch(Inventory* inventory, int32_t list);
// Selects the current item of `list` (255: the selected list) for use: the
// previous list is left, targeting flag 3 cleared, the list becomes the one
// in use, the HUD counters follow and the item hears message 421. Nothing
// for a list outside 0..17 (also after 255 is resolved), without a current
// item, for an item that does not answer query 314, or for one whose query
// 87 answers 0 unless the unlimited-use debug flag is set.
void PlayerSC_InventorySelect(Inventory* inventory, int32_t list);
inline constexpr int32_t kPlayerMessageItemSelected = 421;
// The four values of weapon slot `slot` (0-3) of the current weapon's
// record: the first, the larger of the object data's minimum and the second,
// the third and the fourth. False (out untouched) without a weapon record or
// for another slot.
bool PlayerSC_WeaponSlotValues(float out[4], const Player* player, int32_t slot);
// Stores the game-wide float the camera code reads.
void PlayerSC_SetGlobalFloat(float value);
