// What the player's state control does with messages, and the activities
// that ride vehicles, send state messages, frame the movement on markup, use
// and pick up engaged objects and ask the camera for modes. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/sc_status_conditions.h"
#include "game/player/state_control.h"

class Player;
struct Instance;
struct PlayerEvent;
struct PlayerImpactRecord;

// ---- Messages (PlayerStateControl::HandleMessage) ----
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
// The player's camera effect from a data item of the given duration.
void PLAYER_StartCameraEffect(Player* player, const void* data);
