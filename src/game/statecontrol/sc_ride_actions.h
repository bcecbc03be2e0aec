// What the player's state control does with messages, and the activities
// that ride vehicles, send state messages, frame the movement on markup, use
// and pick up engaged objects and ask the camera for modes. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"

class Player;
struct Instance;
struct PlayerEvent;
struct PlayerImpactRecord;

// ---- Messages (PlayerStateControl::HandleMessage) ----
// The state control's part in a message's way to the player, which the
// runtime's PlayerStateControl::HandleMessage runs (SCRuntimeHooks): the
// reactions of the ids the state control knows, then both agents take the id
// as an event. The message (145 rewritten to 484) when the player's handling
// still runs; null when it is used up.
const PlayerEvent* SC_HandlePlayerMessage(PlayerStateControl* control, Player* player, const PlayerEvent* message);
inline constexpr int32_t kSCMessageEngagementValue = 145;
inline constexpr int32_t kSCMessageEngagementRewritten = 484;
inline constexpr int32_t kSCMessageImpactRecord = 148;
inline constexpr int32_t kSCMessageImpactPush = 155;
inline constexpr int32_t kSCMessageStateCallback = 169;
inline constexpr int32_t kSCMessageClearTiming = 456;
inline constexpr int32_t kSCMessageStampTiming = 458;
inline constexpr int32_t kSCMessageRefreshTiming = 459;
inline constexpr int32_t kSCMessageBlockable = 461;
inline constexpr int32_t kSCMessageGrappleReleasePressed = 0x2000030;
inline constexpr int32_t kSCMessageGrappleReleaseReleased = 0x8000030;
inline constexpr int32_t kSCMessagePromptPressed = 0x2000059;
inline constexpr int32_t kSCMessageGrappleNotice = 269;
// Property 310 keeps message 461 from the player's own handling; 312 lets
// message 155 push.
inline constexpr int32_t kSCPropertyBlock461 = 310;
inline constexpr int32_t kSCPropertyImpactPush = 312;

// Messages 148, 458 and 459 carry their record through this envelope, so
// that a record shorter than the one kept is never read past its end: the
// bytes and how many there are. A null envelope or null bytes are refused.
struct PlayerMessageRecord {
    const void* bytes = nullptr;
    uint32_t size = 0;
};

// The shove an impact gives the player: away from the impact position in
// the player's frame, at least 10 (half the speed when moving toward it),
// moving away capped at 100; the vertical speed is kept. An impact at the
// instance position does nothing.
void PLAYER_ApplyImpactPush(Player* player, const PlayerImpactRecord& impact);

// ---- Vehicles (agent 0's ids 208-212; 211 is also the linked ride) ----
// What the ride step hands the vehicle each frame: the frame time, the
// steer (-1..1), the throttle (0..1), the reverse and brake buttons, the
// clutch word, and whether the rider's blend step took the impact.
struct PlayerVehicleInput {
    float time = 0.0f;
    float steer = 0.0f;
    float throttle = 0.0f;
    uint8_t reverse = 0;
    uint8_t brake = 0;
    uint32_t clutch = 0;
    bool impactTaken = false;
    // A rider with no health left locks the bike's brakes and asks it to end
    // a stunt, so the bike comes to rest under it.
    bool brakeLock = false;
    bool stuntEnd = false;
};
// The vehicle family's step of a ridden vehicle (null: nothing steps it).
using PlayerVehicleStep = void (*)(Instance* vehicle, const PlayerVehicleInput& input);
void PLAYER_SetVehicleStep(PlayerVehicleStep step);
// One step of `vehicle` with the rider's inputs (nothing without a step).
void PLAYER_StepVehicle(Instance* vehicle, const PlayerVehicleInput& input);
// Input actions a ride switches.
inline constexpr int32_t kRideLockedActions[3] = {2, 3, 17};
inline constexpr int32_t kRideAction = 18;
inline constexpr int32_t kGameOptionRiding = 20;
inline constexpr int32_t kMessageRide = 505;
// The ride's input actions on the player's action map: 2, 3 and 17, and
// the ride action 18.
void PLAYER_SetRideLockedActions(Player* player, bool enable);
void PLAYER_SetRideAction(Player* player, bool enable);

void PSCAF_X_Misc_ApplyInstanceMasks(Agent* agent);   // 208, 209 Exit
void PSCAF_X_Vehicle_Ride(Agent* agent);              // 211 Exit
void PSCAF_P_Vehicle_Ride(Agent* agent);              // 211 Process: the blends and the vehicle's step
void PSCAF_X_Vehicle_Dismount(Agent* agent);          // 212 Exit
void PSCAF_X_Misc_AwardOnButton(Agent* agent);        // 214 Exit
// Lets go of the vehicle: detached, the locked actions back on, the ride
// action off, the vehicle forgotten. Nothing on foot.
void PLAYER_Dismount(Player* player);
// The movement block: index -1, the vector and the five words 0.
void PLAYER_ResetMovementBlock(Player* player);
// The first processor's blend parameters 0 and 1 from the ridden vehicle:
// an impact first (taken: true), else by the vehicle's state; then the
// vehicle steps. A drive maximum of 0 gives no drive blend and an impact
// range below 1 counts as 1: never a blend that is not a number.
bool PLAYER_VehicleBlends(Agent* agent);
// The steer and throttle of a ride: the move stick's x and its forward
// push; reverse and brake are the rider's reverse and brake buttons.
PlayerVehicleInput PLAYER_ReadRideInput(Player* player);
// Property 320 as a direction: 38 straight down, 39 straight up, anything
// else down with an error message. The enumerator read.
int32_t PLAYER_ReadDirectionProperty(qel::Vector3& out, Agent* agent);
inline constexpr int32_t kAwardAction = 54;      // the button the award reads
inline constexpr int32_t kAwardAchievement = 6;

// ---- State messages (both agents' id 215) ----
inline constexpr int32_t kSCPropertyMessageId = 353;
inline constexpr int32_t kSCPropertyMessageMode = 354;
inline constexpr int32_t kSCPropertyMessageRecipients = 355;
inline constexpr int32_t kSCPropertyMessageTimer = 356;
inline constexpr float kSCMessageTimerDefault = 30.0f;
void PSCAF_A_Message_Start(Agent* agent);    // 215 AfterEnter, AfterEnterShared
void PSCAF_X_Message_Send(Agent* agent);     // 215 Exit
void PSCAF_P_Message_Repeat(Agent* agent);   // 215 Process
// Message 353 to the recipients of property 355: 1 a sense event, 2 the
// other players whose pairing flag is clear (only from a flagged, paired
// player), 3 every other player, 4 the players standing on this one, else
// the player itself. Nothing without property 353. How many posts reached
// a message handler.
int32_t PLAYER_SendStateMessage(Agent* agent);
void PLAYER_StartMessageTimer(Agent* agent);
// The posts of state messages that reached a handler since the start (the
// exit line's count).
int32_t PLAYER_StateMessagesDelivered();

// ---- Camera requests and small one-shots (ids 217-224) ----
void PSCAF_X_Camera_EndRequest(Agent* agent);          // 217-222 Exit, 221 AfterEnter
void PSCAF_A_Camera_Request(Agent* agent);             // 220 AfterEnter
void PSCAF_A_Camera_Effect(Agent* agent);              // 223 AfterEnter
void PSCAF_X_Camera_Effect(Agent* agent);              // 223 Exit
void PSCAF_A_Anim_RefreshProcessors(Agent* agent);     // 224 AfterEnter
// The player's camera effect from a shake data item of `size` bytes, for
// the item's own duration, held until released; an item too short to hold
// its duration starts nothing.
void PLAYER_StartCameraEffect(Player* player, const void* data, uint32_t size);

// ---- Movement frames on markup, timers and engaged objects (agent 0) ----
struct MoveStickFilter;
// The turn-limit stack of the player's movement controller: a push beyond
// its capacity is refused; a pop never goes below zero and works out the
// heading offset again from the stick.
bool MoveFrame_PushLimit(MoveStickFilter* controller, float limitRadians);
void MoveFrame_Pop(MoveStickFilter* controller);
// The controller's frame from a forward vector (up +z) at bone 0 of the
// player instance; along the player's default frame; along the current
// markup's segment (against it on side 2).
void MoveFrame_Set(Agent* agent, const qel::Vector3& frame);
void MoveFrame_AlongPlayerFrame(Agent* agent);
void MoveFrame_AlongSegment(Agent* agent);
// The side the player walks along its markup: along (1, angle 0) or
// against (2, angle pi) within 20 degrees of the segment, across (0, angle
// +-pi/2) within 20 degrees of its normal, else unchanged.
void Markup_ChooseSide(Agent* agent);
inline constexpr float kMarkupSideAlong = 0.9396929f;
inline constexpr float kMarkupSideAcross = 0.3420200f;
inline constexpr int32_t kSCPropertyMoveFrame = 130;
inline constexpr int16_t kSCPropertyTypeCode = 36;

void PSCAF_StampTime(Agent* agent);            // 80 Start
void PSCAF_FollowMarkup(Agent* agent);         // 87 Process
void PSCAF_BeginMoveFrame(Agent* agent);       // 88 Start
void PSCAF_EndMoveFrame(Agent* agent);         // 88 Exit
void PSCAF_StartTimer(Agent* agent);           // 89 Start
void PSCAF_RunTimer(Agent* agent);             // 89 Process
void PSCAF_StoreEntryVelocity(Agent* agent);   // 176 Entry
void PSCAF_ReleaseScriptHeld(Agent* agent);    // 177 Exit
void PSCAF_NotifyEngaged(Agent* agent);        // 178 Start
void PSCAF_CollectEngaged(Agent* agent);       // 180 Exit
void PSCAF_MarkReplicaTimer(Agent* agent);     // 185 Start
void PSCAF_ApplyPartMasks(Agent* agent);       // 208 Start
void PSCAF_GearPartMasks(Agent* agent);        // 209 Start, Process
void PSCAF_GrabTarget(Agent* agent);           // 210 Start
void PSCAF_RideLinked(Agent* agent);           // 211 Start
void PSCAF_RideLinkedContinue(Agent* agent);   // 211 StartContinued
void PSCAF_RideLinkedUpdate(Agent* agent);     // the linked ride's state callback
// The linked ride's own update: once what the player rode is gone the ride
// ends (its callback off, the grapple-target byte 0, the locked actions back
// on, the ride action off, option 20 = 0); nothing while it lives.
void PSCAF_RideUpdate(Agent* agent);
void PSCAF_ClearRayHit(Agent* agent);          // 216 Exit
void PSCAF_ProbeAhead(Agent* agent);           // 216 Process
void PSCAF_CameraMode0(Agent* agent);          // 217 Start, both agents
void PSCAF_CameraMode1(Agent* agent);          // 218 Start, both agents
void PSCAF_CameraMode4(Agent* agent);          // 219 Start, both agents
// The slot scripts hold an object in, and what the exit of 177 releases.
struct ScriptHeldSlot {
    Instance* instance = nullptr;
    int32_t arguments[2] = {};
};
ScriptHeldSlot& PLAYER_ScriptHeldSlot();
// The co-op timer the use states start: game time (ms) it runs out at.
uint32_t PLAYER_CoopTimer();

// ---- Using and picking up engaged objects (agent 0) ----
void PSCAF_A_Use_Begin(Agent* agent);       // 177 AfterEnter
void PSCAF_X_Use_Collect(Agent* agent);     // 178 Exit
void PSCAF_X_Use_Deliver(Agent* agent);     // 179 Exit
void PSCAF_A_Use_Notify(Agent* agent);      // 181 AfterEnter
void PSCAF_A_Use_ItemAnim(Agent* agent);    // 182 AfterEnter
// The last engagement a use state began: {object, engagement id, kind}.
struct LastEngagement {
    Instance* object = nullptr;
    int32_t id = 0;
    int32_t kind = 0;
};
LastEngagement& PLAYER_LastEngagement();

// ---- Cues, the ledge probe, the grip and the replica mark (agent 0) ----
void PSCAF_ClearHeldList(Agent* agent);          // 167 Start, Exit: empties the cue list
void PSCAF_P_Use_ButtonCue(Agent* agent);        // 167 Process
void PSCAF_A_Use_LedgeProbe(Agent* agent);       // 175 AfterEnter
void PSCAF_P_Use_LedgeProbe(Agent* agent);       // 175 Process
void PSCAF_X_Use_LedgeProbe(Agent* agent);       // 175 Exit
void PSCAF_X_Use_RestoreGrip(Agent* agent);      // 183 Exit
void PSCAF_X_Use_RemoteReset(Agent* agent);      // 185 Exit
void PSCAF_AlignToEngagement(Agent* agent);      // 184 Start
// The engaged object's marker 1 becomes the player's alignment target.
void PSCAF_AlignToEngagementMarker(Agent* agent);
// The key a cue press queues; the script layer sets it.
uint32_t& PLAYER_CueKey();
// The object data's climb value the player's flags choose (bit 0x2 set:
// the second); 0 without object data or player.
int16_t PLAYER_GetClimbValue(const PlayerObjectData* data, const Player* player);
