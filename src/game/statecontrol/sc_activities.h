// The activities of the player's agents that their tables name and the rest
// of the state code calls: idle variations, the beam alignment, the state
// animation chosen from an object, ground steering, locomotion, turning, the
// blends the states feed, the speed on foot, and the agents' tables. Main
// thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "game/player/player_heading.h"
#include "game/player/player_frame_steps.h"
#include "game/player/state_control.h"
struct MarkupItem;

// Idle variations of a standing player (agent 0's activity 4, per frame).
struct PlayerIdleEntry;
void IDLE_Update(Player* player);
bool IDLE_CanPlay(Player* player, const PlayerIdleEntry* entry);
void IDLE_Play(Player* player, const PlayerIdleEntry* entry);
// The generator idle choices draw from (tests seed it).
namespace qel { struct RandomGenerator; }
qel::RandomGenerator* IDLE_Random();
void PSCAF_IdleVariations(Agent* agent);
// The player steps onto a balance beam (agent 0's activity 9, after enter):
// while attached to a markup item, the beam record takes the segment under
// the player and the yaw along it (turned by pi, side 2, when the player
// faces against the segment; side 1 otherwise); a changed yaw draws the sway
// again from the object data's balance tuning and restarts its phase.
inline constexpr int32_t kBeamSideAlong = 1;
inline constexpr int32_t kBeamSideAgainst = 2;
inline constexpr int32_t kBeamStillState = 192;   // the state code in which the beam does not sway
void BEAM_AlignToSegment(AgentMotion::Beam& beam, Agent* agent);
void PSCAF_BeamAlign(Agent* agent);   // 9 Start: the agent's own beam record
// Activity 20 of both agents. Enter (and enter-shared): the state's
// animation-override slot from property 14 (type 50: slot n pending; 2 true:
// slot 0 pending; an object source: its keyed animation; any other type: slot
// 0 cleared). Per frame: a changed equipment key is stored and message 158
// goes to the player instance.
void PSCAF_SelectObjectAnimation(Agent* agent);
void PSCAF_WatchEquipmentKey(Agent* agent);
// The first entry of the section's keyed animation table with `key` plays
// from the section instance's object in `slot` (pending when that object is
// set); false, and the slot untouched, without a table or an entry.
// Property 14's 16-bit id looked up in the keyed table of the object the
// player interacts with (its engaged object): every match plays that entry
// from the object in slot 0 (value: the entry's request), pending when the
// object is set; nothing without a property, an object or a match.
void SC_SetPendingAnimationFromTable(Agent* agent);
bool UberSection_FindAnimation(const UberObjectSection* section, const SCProperty* record, int32_t key,
                               PendingAnimation* slot);
// The orientation that aims the player instance at `target`: toward it
// (horizontally) unless preferTarget is set and the target is flagged 0x80000,
// then along the stick while it is pushed (its wanted heading) or the current
// facing. A target straight above keeps the current facing. Also stored in
// `out`.
qel::Quat Player_AimOrientation(qel::Quat& out, const Instance* target, const Instance* playerInstance,
                                bool preferTarget);
// Whether list `slot` (0-17) holds an item made from `instance`'s object, and
// the removal of that entry (its items leave play, the entry stays empty).
class Inventory;
bool Inventory_SlotHasObject(const Inventory* inventory, int32_t slot, const Instance* instance);
void Inventory_RemoveObject(Inventory* inventory, int32_t slot, const Instance* instance);
// Both handles of an inventory entry cleared.
struct ItemEntry;
void HandlePair_Clear(ItemEntry* pair);
// Whether a controller kind (1-4) matches a direction class (1-4): classes 1,
// 2, 3 match kinds 2, 1, 4; class 4 matches kind 3.
bool Side_DirectionMatches(int32_t kind, int32_t directionClass);

// ---- Ground steering (agent 0's activities 92-111) ----
// The turn timer a turn in place sets to kSCTurnTimerStarted (the steering
// direction the animation graph reads: player_heading.h).
extern float g_scTurnTimer;
inline constexpr float kSCTurnTimerStarted = 1.0e13f;
// Movement modes the steering picks (the movement step gives them meaning).
inline constexpr int32_t kMoveModeStand = 0;
inline constexpr int32_t kMoveModeSteer = 1;
inline constexpr int32_t kMoveModeTurnToPoint = 9;
inline constexpr int32_t kMoveModeTurnInPlace = 10;
// The movement mode with its side effects: the keep-animation byte cleared
// (all a call with the current mode does), the steering bone's controller
// released or faded when leaving, the velocity words the new mode starts from.
void SetPlayerMoveMode(Player* player, int32_t mode);
// Property 197 (else the object data's ground speed), limited by a cap 193
// between 0 and it; capOnly: property 193 alone (0 when absent).
float PSCAF_GetMaxSpeed(Agent* agent, bool capOnly);
// Whether the state animation is kept: in transition without property 194.
bool PSCAF_ResolveKeepAnimation(Agent* agent);
// Whether the player's first processor is blending into its animation.
bool PSCAF_InTransition(Agent* agent);
// The per-frame steering toward `heading`: the keep-animation rule, the speed
// blend of property 206, the smoothed direction published in the player's
// frame.
void PSCAF_SteerToward(Agent* agent, float heading);
// A turn in place toward `targetHeading` by what the current animation does
// not turn itself: mode 10 with the turn speed as the target speed.
void PSCAF_BeginTurn(Agent* agent, float targetHeading, bool addBlendTime, bool addRemainingTime, bool useStickPoint);
// The surface normal the player stands on (the fourth lane 0).
qel::Vector4& Player_GetSupportNormal(qel::Vector4& out, Agent* agent);
// The direction the player moves along (the fourth lane as stored): on a
// segment support, up without its part along the stored support normal;
// else the stored movement vector; (0, 0, 1) without a player and while the
// support timer has run 3300 ms or more since the last ground contact.
qel::Vector4& PLAYER_GetMoveDirection(qel::Vector4& out, const Agent* agent);
// The activity functions of the ground rows.
void PSCAF_SteerToMovementInput(Agent* agent);
void PSCAF_StartMove1(Agent* agent);
void PSCAF_StartMove2(Agent* agent);
void PSCAF_StartMove13(Agent* agent);
void PSCAF_SteerToStickPoint(Agent* agent);
void PSCAF_StartMove4(Agent* agent);
void PSCAF_TurnToEdge(Agent* agent);
void PSCAF_StartMove8(Agent* agent);
void PSCAF_TurnToInput(Agent* agent);
void PSCAF_SteerToInput(Agent* agent);
void PSCAF_TurnAround(Agent* agent);
void PSCAF_TrackStickPoint(Agent* agent);
void PSCAF_ClearVelocityX(Agent* agent);
void PSCAF_SetVelocityX(Agent* agent);

// ---- Locomotion activities of agent 0 ----
// 0 when b <= a; else where the height from `from` to `to` lies between a and
// b, limited to 0..1.
float HeightFraction(float a, float b, const qel::Vector3& from, const qel::Vector3& to);
// dst = src - obj (four lanes).
void Vector4Sub(const qel::Vector4& obj, const qel::Vector4& src, qel::Vector4& dst);
// A point of a path: `time` along `direction` from the second of the base's
// two vectors.
void TrajectoryPoint(qel::Vector3& out, const qel::Vector3 (&base)[2], float time, const qel::Vector3& direction);
// Blend parameter 0 of the owner's processor 0 back to 0.
void ClearBlendParameter0(Agent* agent);
// Entry i of an array of `count` entries of `size` bytes, null outside it.
const void* ArrayItemOrNull(const void* array, int32_t count, int32_t size, int32_t i);
// The player's float property 47 (45) on a running agent 0 when not 0, else
// the object data's fallback.
float PLAYER_GetTuningOrProperty47(const Player* player);
float PLAYER_GetTuningOrProperty45(const Player* player);
void PSCAF_StoreStartPosition(Agent* agent);     // 5 Start
void PSCAF_ClearBodyBlends(Agent* agent);        // 5, 8, 9 Exit
void PSCAF_FallBlend(Agent* agent);              // 8 Start, Process
void PSCAF_RateFromBlend(Agent* agent);          // 14 Start, Process
void PSCAF_ClearUpperBlends(Agent* agent);       // 18 Start, Exit
void PSCAF_TurnBlend(Agent* agent);              // 21 Process
void PSCAF_TurnBlendExit(Agent* agent);          // 21 Exit
void PSCAF_TorsoTwist(Agent* agent);             // 22 Process
void PSCAF_KeepAnimation(Agent* agent);          // 27 Entry
void PSCAF_UprightOnExit(Agent* agent);          // 34 Exit
void PSCAF_StoreAlignmentTarget(Agent* agent);   // 31 Entry
void PSCAF_LimitAnimRate(Agent* agent);          // 35 Start
void PSCAF_ReachPastAnimation(Agent* agent);     // 83 Start
void PSCAF_ReleaseMarkup(Agent* agent);          // 49 StartContinued, Exit
// With both a jump target and a current markup item: blend parameter 0 of
// processor 0 from the markup frame's point to the jump target's point
// (MarkUpAttach_ComputeBlendValue of properties 31, 32, 30), then off the
// current item (Player_ReleaseMarkup) and onto the jump target with no
// offset (25 Entry, EntryContinued).
void PSCAF_E_Markup_BlendToJumpTarget(Agent* agent);
// The player lined up on the current markup frame: the frame rebuilt from
// `item` at the player's place on it, then the agent's processor aims the
// root at the frame's point over the current animation. On the first frame
// the aim is always set; later frames aim again only when the point moved
// (an item carried by its owner). Nothing unless `item` is the player's
// current markup item.
void MarkupFrame_Align(Agent* agent, const MarkupItem* item, bool firstFrame);
void PSCAF_A_MarkupFrame_Align(Agent* agent);   // 30 Start (first frame)
void PSCAF_P_MarkupFrame_Align(Agent* agent);   // 30 Process
// The pull onto the support point (the current markup item's point at the
// player's place on it): over the current animation the root moves toward
// it by at most the object data's `supportPullAcross` along the ground and
// `supportPullUp` up or down (0: none that way). Nothing without a support
// or a processor (32 Start).
void PLAYER_PullToSupportPoint(Agent* agent);
void PSCAF_A_Support_Pull(Agent* agent);        // 32 Start
void PSCAF_SidewaysStick(Agent* agent);         // 11 Process
// 59: the jump-target search of the records whose code (properties 128 and
// 129, value type 36) the slot serves: Entry and EntryContinued 60, 61, 62,
// 65; Start 63, 64, 66; StartContinued 70, 63; Exit 62, 64, 69; Process 67
// and 60, and 68 and 61 while the record has no target. The entry and start
// slots first run the fall-start bookkeeping when bool property 186 holds.
// A find is shared with a paired partner.
void PSCAF_E_Markup_JumpTargetSearch(Agent* agent);   // 59 Entry, EntryContinued
void PSCAF_A_Markup_JumpTargetSearch(Agent* agent);   // 59 Start
void PSCAF_B_Markup_JumpTargetSearch(Agent* agent);   // 59 StartContinued
void PSCAF_X_Markup_JumpTargetSearch(Agent* agent);   // 59 Exit
void PSCAF_P_Markup_JumpTargetSearch(Agent* agent);   // 59 Process
// 60 Process: the first record's search with descriptor 62.
void PSCAF_P_Markup_JumpSearch62(Agent* agent);
// 79 Start: the fall starts at the instance's height, offset by the attach
// record's height offset while the player is attached.
void PSCAF_RecordFallStart(Agent* agent);
// 2 Start: the state's frame count and the first jump-target record's
// launch vector start from zero.
void PSCAF_A_Jump_Reset(Agent* agent);
// 55 Start: blend parameter 0 of processor 0 is 0 with a jump target, else 1.
void PSCAF_A_Jump_TargetBlend(Agent* agent);
// 78 Entry: the second jump-target record (and its descriptor id) becomes
// the first.
void PSCAF_E_Jump_TakeQueued(Agent* agent);
void PSCAF_AlignToTarget(Agent* agent);         // 24 Start, StartContinued
// 62 Process: on a segment that is not short (here or, while the player may
// go on, where it goes next), or on a longer markup the player may not go on
// along, the hand locks of kind 7 let go.
void PSCAF_ShortSegmentLimbLocks(Agent* agent);
// 74: the landing takes the instance's network replication off its usual
// course and gives it back on the way out. Start: a remote-driven player
// stops applying what it receives (replication state 1), a locally
// controlled one stops sending and may send its next jump. Exit: the root
// alignment stops, the landing and airborne words clear, the velocity is
// kept as the last one, and the replication resumes (a remote one waits for
// the partner's next update).
void PSCAF_LandingStart(Agent* agent);          // 74 Start
void PSCAF_LandingExit(Agent* agent);           // 74 Exit
// The landing's achievement (3): once per player, when the trigger the
// player stands in (query 382, its linked instance by query 383) links this
// player while it moves; told to the partner's machine and given to every
// player here.
void PLAYER_LandingAchievement(Player* player);
inline constexpr int32_t kQueryAchievementTrigger = 382;
inline constexpr int32_t kQueryTriggerLinked = 383;
inline constexpr int32_t kLandingAchievement = 3;
// 48 Start: room ahead starts the next track that far along x. 55 Start:
// the jump state and the jump's counters cleared, then the target blend.
// 68 Exit: the instance turns to the agent's goal heading (kept as the
// player's wanted heading); 68 Process: the agent's timer runs, a jump of
// descriptor 18 restarts the alignment frames at 1, and the in-air
// animation steps.
void PSCAF_A_Markup_RoomAheadAlign(Agent* agent);
void PSCAF_A_Jump_EndAndBlend(Agent* agent);
void PSCAF_X_Land_GoalHeading(Agent* agent);
void PSCAF_P_Land_InAir(Agent* agent);
// 29 Start and StartContinued: the processor lines the root up with the
// point enum property 87 names (142 the jump's landing point, 143 its
// attach point less the attach offset, 144 the nearest point of the rope's
// line, 145 the markup frame's point, 146 the landing point or else the
// rope's end; 144 and 146 not on a remotely driven instance) over the
// alignment frames (else the current animation), turning too with bool
// property 88. False (nothing done) without such a point.
bool PSCAF_JumpAlignTarget(const Agent* agent, qel::Vector3& out);
void PSCAF_JumpRootAlign(Agent* agent);
// 52, the button prompt: Entry (and EntryContinued) ask for it when the
// attach markup's owner has flag bit 0; Start shows it at the markup frame
// (StartContinued only while asked); Exit removes it; Process brings blend
// parameter 0 in over the object data's frames (at once for 0) while the
// support qualifies (flag 0x1000000 or horizontal enough) and the prompt
// is shown.
void PSCAF_E_Prompt_Request(Agent* agent);
void PSCAF_A_Prompt_Show(Agent* agent);
void PSCAF_B_Prompt_Show(Agent* agent);
void PSCAF_X_Prompt_Remove(Agent* agent);
void PSCAF_P_Prompt_Blend(Agent* agent);
void PSCAF_RecoveryStart(Agent* agent);         // 76 Start
void PSCAF_ResetContacts(Agent* agent);         // 86 Exit
void PSCAF_RecoveryUpdate(Agent* agent);        // 76 Process
// Blend parameters 0 and 1 of processor 0 smoothed toward the aim stick's
// horizontal axis (negated when mirrored; rate property 42) and its vertical
// axis (rate property 51).
void AimBlend_Update(Agent* agent);
// The feet's rate rule of the speed and climb activities: a target of up to
// kFootRateMultiplierLimit is a multiple of the animation's own speed, one
// above it a speed, matched by a rate held within half and twice the
// animation's own.
inline constexpr float kFootRateMultiplierLimit = 2.0f;
inline float FootRate_Limit(float rate) { return rate < 0.5f ? 0.5f : (rate > 2.0f ? 2.0f : rate); }
// The climb's rate by property 152 (22-25: the height's place between break
// points 153-158 picks between output pairs 144-151; any other mode 1). The
// upper climb modes (23-25) mark the agent's run time as they go (markTime),
// so the time since the mark is how long the climb has been below them.
float PSCAF_ClimbRate(Agent* agent);
// The feet's rate from the climb rate (64) or the ammunition table's entry 4
// (65), scaled by property 26, then the stride update.
void PSCAF_ClimbPlaybackRate(Agent* agent);   // 64 Process
void PSCAF_AmmoPlaybackRate(Agent* agent);    // 65 Process
// The player's first processor takes 1/x (1 for x below 1) as its rate
// limit when its limiter is active and holds or the new limit is larger.
void Player_SetAnimRateLimit(Player* player, float x);

// ---- Turning on the spot and at a support (agent 0's ids 101-109) ----
// The instance's heading, and the move input's wanted heading (the
// instance's without a move input).
float SC_InstanceHeading(const Agent* agent);
float SC_InputHeading(const Agent* agent);
// The turn's start heading, the facing mode, the duration, the turn word
// cleared, and whether it runs in place (transitioning without property 194).
void PLAYER_BeginTurn(Agent* agent, int32_t mode);
// Bit 0x4 when low1 <= value <= high1, else 0x8 when low2 <= value <= high2.
void PLAYER_ClassifyRange(uint32_t& flags, float value, float high1, float low1, float low2, float high2);
float PLAYER_HeadingLeft(Agent* agent, AttachHeading& block);
float PLAYER_HeadingBehind(Agent* agent, AttachHeading& block);
// The pace of the state's turn (1/4096 turn per frame: property 197, else
// the object's 16-bit turn rate at 656; a positive 193 overrides; 0 when
// not a usable number), the per-frame turn toward a heading, and a turn
// started toward one.
float PLAYER_GetTurnDuration(Agent* agent);
void PLAYER_StartTurn(Agent* agent, float heading, bool addBlendTime, bool addRemainingTime, bool useStickPoint);
void PSCAF_P_Turn_InPlace(Agent* agent);         // 101 Process
void PSCAF_A_Turn_AttachHeading(Agent* agent);   // 102 Start
void PSCAF_X_Turn_AttachHeading(Agent* agent);   // 102 Exit
void PSCAF_A_Turn_ToMove(Agent* agent);          // 103 Start
void PSCAF_P_Turn_ToMove(Agent* agent);          // 103 Process
void PSCAF_A_Turn_Pivot(Agent* agent);           // 104 Start
void PSCAF_P_Turn_Pivot(Agent* agent);           // 104 Process
void PSCAF_A_Turn_Around(Agent* agent);          // 105 Start, Process
void PSCAF_A_Turn_Stop(Agent* agent);            // 107 Start
void PSCAF_P_Turn_Stop(Agent* agent);            // 107 Process
void PSCAF_A_Turn_Mode16(Agent* agent);          // 108 Start
void PSCAF_A_Turn_Mode17(Agent* agent);          // 109 Start
// The support's own headings (codes 54, 56, 57) and the settle of code 56:
// the heading is the support's attach heading (kept as the block's target)
// and the settle leaves the side as it is, until the support turns have
// their own forms. The stop-turn step holds the heading it has.
float PSCAF_Support_Heading(Agent* agent, AttachHeading& block, int32_t code);
void PSCAF_Support_Settle(Agent* agent);
void PSCAF_P_Turn_StopStep(Agent* agent);

// ---- The animation blends the states feed ----
// Current moved toward target by property `propertyId` (default 0.2) per
// frame unit, landing on it when within one step.
float SC_ApproachByPropertyRate(Agent* agent, float current, int32_t propertyId, float target);
// Two axes as one: their sum when they pull apart, else the larger (b on a tie).
float SC_CombineAxes(float a, float b);
// Where the horizontal distance lies between lo and hi (0..1; 0 without a band).
float SC_HorizontalDistanceBlend(const qel::Vector3& from, const qel::Vector3& to, float lo, float hi);
// The distance blend of a jump from a markup point to an attach point over
// properties 31 (a), 32 (b) and 30 (c): with c positive, the horizontal
// distance less a over b - c (-1..1; 0 unless b > c); else where the
// horizontal distance lies between a and b (SC_HorizontalDistanceBlend).
float MarkUpAttach_ComputeBlendValue(const qel::Vector3& markupPoint, const qel::Vector3& attachPoint, float a,
                                     float b, float c);
// The derived mirror bits: 0x10 copies 0x20, 0x400 says whether 0x200 differs.
uint32_t AnimFlags_UpdateMirror(uint32_t flags);
// How far depth lies between lo and hi (0..1); a band of no width is all or
// nothing.
float SC_WaterDepthFraction(float depth, float lo, float hi);
void SWIM_Steer(Agent* agent);
void PSCAF_P_Ground_SlopeBlend(Agent* agent);        // 5 Process
void PSCAF_P_Engage_HeightBlend(Agent* agent);       // 10 Process
void PSCAF_P_Water_DepthBlend(Agent* agent);         // 12 Process
void PSCAF_E_Jump_TargetHeightBlend(Agent* agent);   // 14 Entry, EntryShared
void PSCAF_A_Swim_ResetBlend(Agent* agent);          // 15 Start
void PSCAF_X_Swim_ClearPitch(Agent* agent);          // 15 Exit
void PSCAF_P_Swim_Steer(Agent* agent);               // 15 Process
void PSCAF_A_Swim_ResetBlends(Agent* agent);         // 16 Start
void PSCAF_P_Swim_StickBlend(Agent* agent);          // 16 Process
void PSCAF_E_Jump_DistanceBlend(Agent* agent);       // 17 Entry, EntryShared
void PSCAF_P_Anim_SaveBlend(Agent* agent);           // 18 Process
void PSCAF_P_Water_MirrorSync(Agent* agent);         // agent 1: 19 Process, Entry

// ---- The speed on foot (agent 0's activity 66) ----
// The output speed f..g at the stick's place past the low break point a:
// t = max(c - a, 0) / (b - a) (not limited above), or d when useFixed; a band
// of no width gives t = 1 past a, else 0.
float SpeedFromStick(float a, float b, float c, float d, bool useFixed, float f, float g);
// Types 12, 13 and 42 (a float or a tuning value); the rate form adds 17.
bool SCPROPERTY_IsFloatLike(const SCProperty* item);
bool IsAnimRateProperty(const SCProperty* item);
// The current animation's duration x 0.01 over the item's value (at least
// 0.001): the rate that plays it in that many frames.
float AnimRateFromProperty(Agent* agent, const SCProperty* item);
// Property 180 (either agent) ramps the agent's move speed and brings the
// instance's speed along its facing up to it; nothing in a paused frame.
void Move_RampAdjust(Instance* instance, Agent* agent);
// The speed on slopes: a band by the angle of the move direction, the stick
// past break point 153 turning it to mode 25 or 22 with a side push, the
// blends, and the change of speed along the move direction limited by the
// rates, handed to movement request 2 as an acceleration.
void Move_SlopeSpeed(Agent* agent);
struct WaterVolumeData;
// The lift of the volume's waves at a point: 0 on still water.
float WaterWaveLift(const WaterVolumeData* data, const qel::Vector3& point);
// The rotation of a matrix whose axes may be a left-handed set (its first
// row then counts negated).
void OrientMatrixUpright(qel::Quat& out, const qel::Matrix4& matrix);
void PSCAF_P_Move_Speed(Agent* agent);

// The player's agent tables (conditions, properties, activities) of slot 0 and
// slot 1.
const SCConditionRow* PLAYER_GetConditionTable(int32_t slot);
const SCPropertyRow* PLAYER_GetPropertyTable(int32_t slot);
const SCActivityRow* PLAYER_GetActivityTable(int32_t slot);
// The playback rate of the agent's processor: float property 26, at least
// 0.001, or 1 without it (72, agents 0 and 1).
void PSCAF_Anim_RateFromProperty(Agent* agent);
// The agent's push vector along the instance's forward axis (82 after-enter).
void Move_SetPushBack(Agent* agent);
void PSCAF_A_Move_SetPushBack(Agent* agent);
// The agent's move value back to 0 (28 exit).
void PSCAF_X_Move_ClearValue(Agent* agent);
// As PSCAF_BeginTurn without the stick point, adding the current
// animation's whole duration (not what is left of it) when asked: the rope's
// turn toward its swing plane.
void PSCAF_BeginTurnWholeDuration(Agent* agent, float targetHeading, bool addWholeDuration);
