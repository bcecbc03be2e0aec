// Riding a vehicle, sending messages from a state, asking the game camera for
// requests and a few one-shots: agent 0's ids 208-214 and 217-222, both
// agents' 215, 223 and 224.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/res/dtp_data_section.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "ai/enemy_services.h"
#include "ai/enemy_senses.h"
#include "camera/camera_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/multibody_system.h"

namespace {

// Per-frame riding reads the vehicle into a view, turns that view into two animation blend
// parameters, gathers the player's stick and button state, and hands the input to a step function
// registered from outside. Until one is registered through PLAYER_SetVehicleStep, vehicles are not
// stepped from here. Leaving a ride and dismounting undo the rider's state in different amounts,
// with action locks tying the two together. The remaining callbacks are driven by state
// properties: they send messages at the start, on a timer or at the exit, request the game camera
// and start camera effects. Delivered messages add to one running total, from which a single send
// works out its own result.
constexpr int32_t kPropertyDetachOnRideEnd = 347;
constexpr int32_t kPropertyDirection = 320;
constexpr int32_t kPropertyCameraEffect = 298;
constexpr int16_t kPropertyTypeDataRef = 5;
constexpr int32_t kDirectionDown = 38;
constexpr int32_t kDirectionUp = 39;
constexpr uint32_t kDismountRayFlags = 0x2C19E7;
constexpr float kDismountRayLength = 1000.0f;
constexpr float kDismountDrop = 20.0f;
constexpr int32_t kTargetingLockA = 9;
constexpr int32_t kTargetingLockB = 10;
constexpr uint32_t kVehicleImpactPending = 0x8;
constexpr uint32_t kVehicleReverseSteering = 0x4000000;
constexpr int32_t kKindBike = 1;
constexpr float kVerticalShare = 0.06666667f;
constexpr float kSideTilt = 4.5f;
constexpr float kQuarterTurn = 1.57f;
constexpr float kBlendMax = 0.99f;
constexpr uint32_t kProcessorMirrorRequest = 0x20;
constexpr float kRideStickBack = -0.5f;
constexpr int32_t kCameraRequestGame = 5;

// Null means no step: PLAYER_StepVehicle then drops the input, and registering null switches
// stepping off again.
PlayerVehicleStep g_vehicleStep = nullptr;
// Only ever grows here. PLAYER_SendStateMessage compares it before and after a send instead of
// resetting it.
int32_t g_stateMessagesDelivered = 0;

InputActionMap* ActionMap(const Player* player) {
    InputController* c = player != nullptr ? player->GetInputController() : nullptr;
    return c != nullptr ? c->actionMap : nullptr;
}

// An absent controller, map or table reads as state 0, so the brake and award tests simply see a
// button that is up.
uint32_t ActionState(const Player* player, int32_t action) {
    const InputActionMap* map = ActionMap(player);
    if (map == nullptr || map->actions == nullptr || action < 0 || action >= kInputActionRecords) return 0;
    return map->actions[action].state;
}

// A NaN value comes out as lo, because fmax returns its other operand. The bounds must be in
// order: if hi were below lo, the result would be hi.
float Clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// A post that reached a message handler counts as a delivered state message.
void Deliver(Instance* to, int32_t id) {
    if (to == nullptr) return;
    // Only the count depends on the handler; the message is posted either way.
    if (to->messageHandler != nullptr) ++g_stateMessagesDelivered;
    INSTANCE_PostMessage(to, id, 0);
}

// Until the inventory's weapon reset is built: nothing to put back.
void PLAYER_ResetWeaponAfterRide(Player*) {}

}  // namespace

void PLAYER_SetVehicleStep(PlayerVehicleStep step) { g_vehicleStep = step; }

// Changes nothing when the player has no action map, so a lock asked for at that moment is not
// remembered.
void PLAYER_SetRideLockedActions(Player* player, bool enable) {
    if (InputActionMap* map = ActionMap(player))
        for (int32_t action : kRideLockedActions) map->SetActionEnabled(static_cast<uint32_t>(action), enable);
}

void PLAYER_SetRideAction(Player* player, bool enable) {
    if (InputActionMap* map = ActionMap(player)) map->SetActionEnabled(static_cast<uint32_t>(kRideAction), enable);
}

void PLAYER_StepVehicle(Instance* vehicle, const PlayerVehicleInput& input) {
    if (vehicle != nullptr && g_vehicleStep != nullptr) g_vehicleStep(vehicle, input);
}

// ---- the instance masks ----

void PSCAF_X_Misc_ApplyInstanceMasks(Agent* agent) {
    if (agent->owner == nullptr) return;
    // Setting comes before clearing, so a bit in both masks ends up clear: flags of 0x1 with a set
    // mask of 0x6 and a clear mask of 0x4 give 0x3.
    agent->owner->flags2 = (agent->owner->flags2 | agent->motion.setMask) & ~agent->motion.clearMask;
}

// ---- riding ----

void PLAYER_ResetMovementBlock(Player* player) {
    if (player != nullptr) player->movementBlock = Player::MovementBlock{};
}

// The vehicle reference is both the guard and the last thing cleared, so a second call returns at
// once without touching the attachment or the action locks.
void PLAYER_Dismount(Player* player) {
    if (player == nullptr || player->vehicle.Get() == nullptr) return;
    if (player->m_instance != nullptr) INSTANCE_Detach(&player->m_instance->attachment);
    PLAYER_SetRideLockedActions(player, true);
    PLAYER_SetRideAction(player, false);
    player->vehicle.Set(nullptr);
}

void PSCAF_X_Vehicle_Ride(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    // Comes before the null checks so that the riding option is switched off even when the agent
    // has no player or instance left.
    SetGameOption(kGameOptionRiding, 0.0f, true);
    if (player == nullptr || instance == nullptr) return;
    if (player->GetSCPropertyBool(kPropertyDetachOnRideEnd, 0)) INSTANCE_Detach(&instance->attachment);
    // An instance being torn down sends the vehicle no ride message. The vehicle reference itself
    // stays set here; PLAYER_Dismount is what clears it.
    if ((instance->flags & kInstanceFlagTearingDown) == 0)
        if (Instance* vehicle = player->vehicle.Get()) INSTANCE_PostMessage(vehicle, kMessageRide, 0);
    player->grappleTargetActive = 0;
    player->rideByte = 0;
    PLAYER_ResetMovementBlock(player);
    if (player->m_targeting != nullptr &&
        (player->m_targeting->TestFlag(kTargetingLockA) || player->m_targeting->TestFlag(kTargetingLockB)))
        PLAYER_ResetWeaponAfterRide(player);
    PLAYER_SetRideAction(player, false);
    // Only a rider whose health is 0 or less gets the locked actions back here. A living one gets
    // them back when dismounting, so the two exits have to be kept in step.
    if (instance->health != nullptr && instance->health->m_health <= 0) PLAYER_SetRideLockedActions(player, true);
}

void PSCAF_X_Vehicle_Dismount(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // Done before looking for a vehicle, so the actions are freed even if the reference has
    // already been cleared.
    PLAYER_SetRideLockedActions(player, true);
    Instance* instance = player->m_instance;
    if (Instance* vehicle = player->vehicle.Get(); vehicle != nullptr && instance != nullptr) {
        // Posted before PLAYER_Dismount, while the rider is still attached and the player still
        // refers to the vehicle.
        INSTANCE_PostMessage(vehicle, kMessageRide, 0);
        PLAYER_Dismount(player);
        // Drops the tilt taken over from the vehicle and keeps only the yaw, so the player stands
        // upright and faces the same way.
        instance->rotation = qel::Vector3(0.0f, 0.0f, instance->rotation.z);
        CollisionRayRecord ray;
        ray.start = instance->position;
        ray.end = qel::Vector3(instance->position.x, instance->position.y, instance->position.z - kDismountRayLength);
        // With nothing hit within the ray's 1000 units, the height stays as it was at the moment
        // of detaching.
        if (CollisionRayQuery(kDismountRayFlags, ray, instance)) instance->position.z = ray.end.z - kDismountDrop;
    }
    player->dismountWord = 0;
}

PlayerVehicleInput PLAYER_ReadRideInput(Player* player) {
    PlayerVehicleInput input;
    input.time = gGT.frameTime;
    // Without a player the input still carries the frame time, with the other fields at their
    // defaults.
    if (player == nullptr) return input;
    const float x = player->GetMoveAxisX(), y = player->GetMoveAxisY();
    input.steer = Clamp(x, -1.0f, 1.0f);
    input.throttle = Clamp(y, 0.0f, 1.0f);
    // Throttle never goes negative, so pulling back is reported separately and only past half way:
    // a stick at -0.4 gives neither throttle nor reverse, one at -0.6 gives reverse with a
    // throttle of 0.
    input.reverse = y < kRideStickBack ? 1 : 0;
    input.brake = (ActionState(player, kRideAction) & kActionDown) != 0 ? 1 : 0;
    const Instance* self = player->m_instance;
    // An instance without a health component counts as alive.
    const bool dead = self != nullptr && self->health != nullptr && self->health->m_health <= 0;
    input.brakeLock = input.stuntEnd = dead;
    return input;
}

// Returns whether the impact pose was used this frame. If there is no vehicle, or it can't be
// read, neither the blends nor the vehicle step run.
bool PLAYER_VehicleBlends(Agent* agent) {
    Player* player = agent->player;
    Instance* vehicle = player != nullptr ? player->vehicle.Get() : nullptr;
    PlayerVehicleView view;
    if (vehicle == nullptr || !PLAYER_ReadVehicle(vehicle, &view)) return false;
    AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
    float x = 0.0f, y = 0.0f;
    bool impactTaken = false;
    const bool aimed = view.mountedWeapon && player->m_targeting != nullptr &&
                       (player->m_targeting->TestFlag(kTargetingLockA) || player->m_targeting->TestFlag(kTargetingLockB));
    // A pending impact takes precedence over the state blends, and it writes the parameters even
    // while the rider aims. The strength must be above 0 as well; otherwise the normal state pose
    // is used.
    if ((view.flags & kVehicleImpactPending) != 0 && view.impactStrength > 0.0f) {
        y = 1.0f;
        // Other kinds skip the direction and strength sums and keep x = 0 and y = 1, which are
        // written as 0 and -1.
        if (view.kind == kKindBike) {
            // A range below 1 counts as 1, so the fraction is always a number.
            const float range = std::fmax(view.impactRange, 1.0f);
            // The lower bound of 1 keeps the division below from meeting a zero or negative span.
            // With a range of 100, a minimum of 20 and a strength of 20, span is 80 and y is 1 -
            // 20 / 80 = 0.75.
            const float span = Clamp(view.impactRange - view.impactMinimum, 1.0f, range);
            y = 1.0f - view.impactStrength / span;
            // Peaks at 1 for a hit a quarter turn to the side and falls to 0 straight ahead or
            // behind: an angle of 0.785 gives 0.5. The sign is lost in fabs, so the next line puts
            // it back.
            x = 1.0f - std::fabs(kQuarterTurn - std::fabs(view.impactAngle)) / kQuarterTurn;
            if (view.impactAngle < 0.0f) x = -x;
        }
        x = Clamp(x, -1.0f, 1.0f);
        // Needed for strong hits: a strength of 240 over a span of 80 gives 1 - 3 = -2, which is
        // held at -1.
        y = Clamp(y, -1.0f, 1.0f);
        impactTaken = true;
        if (processor != nullptr) {
            processor->blendParams[0] = x;
            processor->blendParams[1] = -y;
        }
    } else {
        // A maximum of 0 makes the drive 0 instead of dividing by it.
        const float drive = view.driveMax != 0.0f ? view.drive / view.driveMax : 0.0f;
        switch (view.state) {
        case 2:
            if (processor != nullptr) {
                // State 2 shows its direction through the mirror request, not the blend values,
                // which stay at 0. A drive of exactly 0 counts as the mirrored side.
                if (view.drive > 0.0f)
                    processor->flags &= ~kProcessorMirrorRequest;
                else
                    processor->flags |= kProcessorMirrorRequest;
            }
            break;
        case 4:
        case 6:
        case 9:
            if (aimed) break;
            if (view.kind != kKindBike) {
                // Maps drive from -1..1 onto 1..0: a drive of 1 gives 0, a drive of 0 gives 0.5,
                // and a drive of -1 would give 1 but is capped at 0.99.
                x = Clamp((1.0f - drive) * 0.5f, 0.0f, kBlendMax);
            } else if ((view.flags & kVehicleReverseSteering) != 0) {
                // Only x follows the drive here; y stays 0, so speed and vertical motion have no
                // part in the pose.
                x = Clamp(-drive, -1.0f, kBlendMax);
            } else {
                // A range of 0 or less counts as full speed. The sign of the speed is dropped, so
                // rolling backwards blends like rolling forwards.
                const float speed = view.range > 0.0f ? std::fmin(1.0f, std::fabs(view.speedValue) / view.range) : 1.0f;
                // Vertical motion shifts the speed share: a speed of 15 in a range of 30 gives
                // 0.5, and a vertical velocity of 3 adds 0.2, for 0.7.
                y = Clamp(speed + view.verticalVelocity * kVerticalShare, -1.0f, kBlendMax);
                // A small lean is enough to saturate: 0.1 gives 0.45, and about 0.22 already
                // reaches the limit.
                x = Clamp(view.axisXZ * kSideTilt, -1.0f, kBlendMax);
            }
            break;
        default:
            break;
        }
        // While the rider aims with a mounted weapon, the parameters are left as they are, except
        // in state 2, which still writes its zeros.
        if (processor != nullptr && !(aimed && view.state != 2)) {
            processor->blendParams[0] = x;
            processor->blendParams[1] = y;
        }
    }
    // The step comes last, so the pose above shows the vehicle as it was read before this frame's
    // step.
    PlayerVehicleInput input = PLAYER_ReadRideInput(player);
    input.impactTaken = impactTaken;
    PLAYER_StepVehicle(vehicle, input);
    return impactTaken;
}

void PSCAF_P_Vehicle_Ride(Agent* agent) { PLAYER_VehicleBlends(agent); }

// The output vector is filled in whatever the property holds, but the returned number is the raw
// one. For an invalid value the caller gets the downward vector together with that invalid number,
// so it can't assume one of the two known directions.
int32_t PLAYER_ReadDirectionProperty(qel::Vector3& out, Agent* agent) {
    const int32_t value = agent->player != nullptr ? agent->player->GetSCPropertyInt(kPropertyDirection, 2)
                                                   : SCPROPERTY_GetInt(agent->GetPropertyValue(kPropertyDirection));
    if (value == kDirectionUp) {
        out = qel::Vector3(0.0f, 0.0f, 1.0f);
        return value;
    }
    if (value != kDirectionDown)
        QEL_DPRINTF(g_dcStateControl, "ERROR: Direction enum of value %i is invalid; using default WorldSpaceDown\n",
                    value);
    out = qel::Vector3(0.0f, 0.0f, -1.0f);
    return value;
}

// ---- the award ----

void PSCAF_X_Misc_AwardOnButton(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || !player->IsInputEnabled() || (ActionState(player, kAwardAction) & kActionPressed) == 0)
        return;
    NetworkManagerPC* net = GetNetworkManager();
    const bool online = net != nullptr && net->IsInOnlineSession();
    const InstanceNetworkController* own = player->m_instance != nullptr ? INSTANCE_GetNetController(player->m_instance) : nullptr;
    // A player without a network controller is not local in this sense, so such a press gives the
    // award here without sending packets.
    const bool local = own != nullptr && (own->flags & InstanceNetworkController::kStateLocallyControlled) != 0;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other->m_instance == nullptr) continue;
        const InstanceNetworkController* c = INSTANCE_GetNetController(other->m_instance);
        // The packet depends on the recipient having a controller to take the network id from. The
        // award below is given on this machine in every case, and the loop includes the player who
        // pressed.
        if (online && local && c != nullptr)
            net->BroadcastPacket(AchievementPacket(c->networkId, kAwardAchievement));
        ACHIEVEMENT_GiveAchievement(other->m_instance, kAwardAchievement);
    }
}

// ---- state messages ----

void PLAYER_StartMessageTimer(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    bool found = false;
    const float t = player->GetSCPropertyFloat(kSCPropertyMessageTimer, 2, &found);
    // The found flag separates a missing property from a stored 0. A stored 0 is kept and makes
    // PSCAF_P_Message_Repeat send on every call.
    player->m_messageTimer = found ? t : kSCMessageTimerDefault;
}

int32_t PLAYER_SendStateMessage(Agent* agent) {
    Player* player = agent->player;
    Instance* self = agent->owner;
    if (player == nullptr || self == nullptr) return 0;
    bool found = false;
    const int32_t id = player->GetSCPropertyInt(kSCPropertyMessageId, 2, &found);
    // Without an id there is nothing to send, and 0 is returned just as for a send that reached no
    // handler.
    if (!found) return 0;
    const int32_t before = g_stateMessagesDelivered;
    const int32_t recipients = player->GetSCPropertyInt(kSCPropertyMessageRecipients, 2);
    // Goes through the players, leaving out the sender and those without an instance, and lets the
    // filter decide on the rest.
    auto others = [&](auto&& wanted) {
        for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
            Player* other = PlayerManager::GetPlayer(i);
            if (other != nullptr && other != player && other->m_instance != nullptr && wanted(other))
                Deliver(other->m_instance, id);
        }
    };
    switch (recipients) {
    case 1:
        // Doesn't pass through Deliver, so the broadcast itself adds nothing to the returned
        // count.
        ENEMY_BroadcastSenseEvent(id, self, 0);
        break;
    case 2:
        // Two conditions on the sender, a non-zero byte and being paired, come before the filter,
        // which picks the players whose byte is 0.
        if (player->m_singlePlayerData.byte != 0 && player->m_singlePlayerData.IsPaired())
            others([](const Player* other) { return other->m_singlePlayerData.byte == 0; });
        break;
    case 3:
        others([](const Player*) { return true; });
        break;
    case 4:
        // Reaches only players whose support record is owned by the sender's instance.
        others([self](const Player* other) { return other->m_support != nullptr && other->m_support->owner == self; });
        break;
    default:
        // Any other recipient value, 0 included, sends the message back to the sender.
        Deliver(self, id);
        break;
    }
    // Counts posts to instances with a handler, not posts made: if one of two recipients has none,
    // both are posted to and the result is 1.
    return g_stateMessagesDelivered - before;
}

int32_t PLAYER_StateMessagesDelivered() { return g_stateMessagesDelivered; }

void PSCAF_A_Message_Start(Agent* agent) {
    if (agent->player == nullptr) return;
    const int32_t mode = agent->player->GetSCPropertyInt(kSCPropertyMessageMode, 2);
    // Mode 0 sends right away. Mode 1 only arms the timer, so its first message comes after a full
    // period, and mode 2 does nothing until PSCAF_X_Message_Send.
    if (mode == 0)
        PLAYER_SendStateMessage(agent);
    else if (mode == 1)
        PLAYER_StartMessageTimer(agent);
}

void PSCAF_X_Message_Send(Agent* agent) {
    if (agent->player != nullptr && agent->player->GetSCPropertyInt(kSCPropertyMessageMode, 2) == 2)
        PLAYER_SendStateMessage(agent);
}

void PSCAF_P_Message_Repeat(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || player->GetSCPropertyInt(kSCPropertyMessageMode, 2) != 1) return;
    // The timer runs in seconds; the frame time counts thirtieths.
    if (player->m_messageTimer > 0.0f)
        player->m_messageTimer = std::fmax(0.0f, player->m_messageTimer - gGT.frameTime / 30.0f);
    // Also lets a timer that was already 0 on entry send at once. Time beyond zero is not carried
    // over: with 0.05 seconds left and a frame time of 3, which is 0.1 seconds, one message goes
    // out and a full period starts again.
    if (player->m_messageTimer > 0.0f) return;
    PLAYER_SendStateMessage(agent);
    PLAYER_StartMessageTimer(agent);
}

// ---- camera requests and one-shots ----

void PSCAF_X_Camera_EndRequest(Agent* agent) {
    if (agent->player != nullptr && agent->player->m_cameraManager != nullptr)
        agent->player->m_cameraManager->EndGameCameraRequest();
}

void PSCAF_A_Camera_Request(Agent* agent) {
    if (agent->player != nullptr && agent->player->m_cameraManager != nullptr)
        agent->player->m_cameraManager->RequestGameCamera(kCameraRequestGame);
}

// The data pointer is kept on the player, not copied, so the loaded bytes must stay in place for
// as long as player->cameraEffect is used.
void PLAYER_StartCameraEffect(Player* player, const void* data, uint32_t size) {
    if (player == nullptr || data == nullptr) return;
    // The duration sits far into the shake record: a shorter item is not
    // read past its end.
    if (size < kCameraShakeDurationOffset + sizeof(float)) {
        QEL_DPRINTF(g_dcStateControl, "PLAYER_StartCameraEffect: camera effect data of %u bytes is too short\n", size);
        return;
    }
    float duration = 0.0f;
    // Copied byte by byte because the record is raw data with no promise that a float at this
    // offset is aligned.
    std::memcpy(&duration, static_cast<const uint8_t*>(data) + kCameraShakeDurationOffset, sizeof(duration));
    CameraEffectSlot* slot = PlayerCamera::StartEffect(player, data, duration);
    // With no slot to hold the effect, the player's current effect and its counter stay unchanged.
    if (slot == nullptr) return;
    slot->held = 1;
    player->cameraEffect = data;
    ++player->cameraEffects;
}

namespace {
const void* CameraEffectData(const Agent* agent, uint32_t* size = nullptr) {
    const SCProperty* p = agent->player != nullptr ? agent->player->GetSCProperty(kPropertyCameraEffect, 2)
                                                   : agent->GetPropertyValue(kPropertyCameraEffect);
    // The type has to be checked first, since only a data reference holds an id that can be looked
    // up. On this return the size is not written, so callers set it beforehand.
    if (p == nullptr || p->type != kPropertyTypeDataRef) return nullptr;
    if (size != nullptr) *size = DTP_GetLoadedDataSize(p->value);
    return DTP_GetLoadedData(p->value);
}
}  // namespace

void PSCAF_A_Camera_Effect(Agent* agent) {
    uint32_t size = 0;
    if (const void* data = CameraEffectData(agent, &size)) PLAYER_StartCameraEffect(agent->player, data, size);
}

void PSCAF_X_Camera_Effect(Agent* agent) { (void)CameraEffectData(agent); }

void PSCAF_A_Anim_RefreshProcessors(Agent* agent) {
    Instance* instance = agent->owner;
    if (instance == nullptr || instance->anim == nullptr) return;
    // Points each existing processor back at the agent's instance; empty places in the list are
    // skipped.
    for (int32_t i = 0; i < instance->anim->processorCount; ++i)
        if (AnimProcessor* p = instance->anim->GetProcessor(i)) p->instance = instance;
}
