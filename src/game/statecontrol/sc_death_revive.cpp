// Falls, the dodge jump, the knock-down and the death and revival states of
// the body agent.
#include "game/statecontrol/sc_death_revive.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "camera/camera_manager.h"
#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/gear_object_data.h"
#include "data/objects/object_tracker.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_components.h"
#include "game/player/player_damage.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_post_physics.h"
#include "game/player/player_score.h"
#include "game/player/player_targeting.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "objects/small/gear_item.h"
#include "anim/limb_lock_controller.h"
#include "physics/physics_proxy.h"
#include "sound/sound_system.h"
#include "ui/ui_managers.h"
#include "game/player/player_accessors.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// Runs the body agent's dodge jump, falling damage, knock-down, death and revival, with the motion
// helpers they share. Fall height is measured from m_fallStartZ plus m_fallOffset, which the
// damage and death checks read and PSCAF_Revive sets anew. A fatal fall kills only on the machine
// that runs the player; a limbo packet carries the news, and PLAYER_ReceiveLimbo applies it to the
// mirrored player. The knock-down raises the player manager's death flag, and the revival lowers
// it once no other player is knocked down.
constexpr int32_t kPropertyCountFlag = 235;
constexpr int32_t kPropertyDodgeKind = 177;
constexpr int32_t kPropertyFallDamageDelay = 229;
constexpr int32_t kPropertyFallDamageScale = 313;
constexpr int32_t kGrappleRopeQuery = 382;
constexpr int32_t kRopeFallKind = 6;
constexpr int32_t kDodgeKindZeroY = 53;
constexpr int32_t kAnimEventKnockDown = 154;
constexpr int32_t kAnimEventRevived = 146;
constexpr int32_t kAnimEventReviveCounter = 150;
constexpr int32_t kMessageKnockDown = 269;
constexpr int32_t kKnockDownMessageValue = 10;
constexpr int32_t kMessageLinkedKnockDown = 343;
constexpr int32_t kMessageFatalHeight = 89;
constexpr int32_t kMessageRopeRevive = 262;
constexpr int32_t kHoldReleaseKnockDown = 4;
constexpr int32_t kMarkupTypeFrameHandOver = 1;
constexpr int32_t kHealthExpiryMs = 500;
// While this bit is set on a partner's instance, PSCAF_Revive takes over the partner's
// m_fallStartZ; otherwise it uses the partner's current height.
constexpr uint32_t kInstanceFlagHasFallStart = 0x10000;

// Prefers the data held by the agent and looks it up through the owner only when that is absent.
// The result may be null, so callers test it.
const PlayerObjectData* Data(const Agent* agent) {
    if (agent->objectData != nullptr) return agent->objectData;
    return agent->owner != nullptr ? PLAYER_GetObjectData(agent->owner) : nullptr;
}

// Positive below the starting height. A start of 1000 with offset 0 and a position of 400 gives
// 600; a player above the start gets a negative result.
float FallenSoFar(const Player* player, const Instance* instance) {
    return player->m_fallStartZ + player->m_fallOffset - instance->position.z;
}

// Property `id` as an int of agent 0, else agent 1; `fallback` without one.
int32_t EitherAgentInt(const Player* player, int32_t id, int32_t fallback) {
    // The found flag decides, not the value, so a property stored as 0 is used and does not fall
    // through to the second agent or the fallback.
    bool found = false;
    int32_t value = player->GetSCPropertyInt(id, 0, &found);
    if (found) return value;
    value = player->GetSCPropertyInt(id, 1, &found);
    return found ? value : fallback;
}

bool RevivePlaceUnset(const Vector4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The fatal fall of a locally run player: killed with type 8, and a local
// controller tells the partner. A replica is never killed here.
bool KillByFall(Player* player, const char* caller) {
    // The result says whether the kill was made here. A false return leaves the caller's state as
    // it was, and the death of a replica arrives through PLAYER_ReceiveLimbo.
    Instance* instance = player->m_instance;
    if (PLAYER_IsRemotelyControlled(instance)) return false;
    player->Kill(kDamageTypeFalling);
    PLAYER_SendFallLimbo(instance, caller);
    return true;
}

// What surviving a fall leaves: the death sound back, free motion reset, the
// fall-damage flag and damage type 1.
void SurviveFall(Player* player) {
    // Reverses the mute that PSCAF_KnockDown switches on; a fatal fall does not come through here,
    // so its mute stays.
    SOUND_MuteForPlayerDeath(false);
    Player_ResetMotion(player->m_instance, kFreeMotionGravity);
    player->m_flags |= kPlayerFlagFallDamaged;
    player->m_damageType = 1;
    Player_RefreshVisual(player);
}

// The kind of the rope item the player uses: the gear kind of the instance
// answering the rope query, -1 without one.
int32_t RopeKind(Instance* instance) {
    const GearObjectRecord* record = GEAR_Record(reinterpret_cast<Instance*>(INSTANCE_Query(instance, kGrappleRopeQuery)));
    return record != nullptr ? record->kind : -1;
}

}  // namespace

// ---- Motion ----

void Player_ResetMotion(Instance* instance, float gravity) {
    if (instance == nullptr) return;
    PLAYER_StartFreeMotion(instance, gravity);
    PLAYER_SetVelocityFrame(instance, true, 0);
}

// Takes over move request 0 as the gravity pull and sets the starting velocity separately.
// Whatever request 0 held before is overwritten, and an instance that is not a player is left
// alone.
void Player_Launch(Instance* instance, float gravity, float vx, float vy, float vz) {
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    if (player == nullptr) return;
    Player::MoveRequest& first = player->moveRequests[0];
    first.vector = Vector4(0.0f, 0.0f, gravity, 0.0f);
    first.kind = 1;
    first.weight = 1.0f;
    INSTANCE_SetVelocity(instance, Vector3(vx, vy, vz));
    PLAYER_SetVelocityFrame(instance, true, 0);
}

void Player_RefreshVisual(Player* player) {
    if (player != nullptr) ++player->visualRefreshes;
}

void CameraManager_RestoreGameCamera(Instance* instance) {
    CameraManager* manager = CAMERA_ManagerForPlayer(instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr);
    if (manager == nullptr) return;
    manager->ReturnToGameCamera();
}

// Uses up one step of the counter and tells the scripts after the new total is in place. The anim
// event fires once per pending mark, because the mark is cleared with it.
void ReviveCounter_Consume(ReviveCounter* counter, Player* player) {
    if (counter == nullptr) return;
    if (counter->pending != 0) {
        if (player != nullptr) player->TriggerAnimEvent(kAnimEventReviveCounter, 255, 0);
        counter->pending = 0;
    }
    // The remainder stops at zero: 5 with a step of 2 leaves 3, and 2 with a step of 2 leaves 0.
    counter->remaining = counter->remaining - counter->step > 0 ? counter->remaining - counter->step : 0;
    counter->word = 0;
    counter->done = 1;
    NotifyScriptsOfPlayerTotal();
}

void PSCAF_ComputeJumpRecord(Agent* agent, int32_t kind) {
    Player* player = agent->player;
    if (player == nullptr || agent->owner == nullptr) return;
    const Vector3 v = INSTANCE_GetStoredVelocity(agent->owner);
    // The record keeps y with its sign flipped, so whoever launches from it has to negate y again,
    // as PSCAF_E_Combat_DodgeJump does. A velocity of (10, 20, 30) is recorded as (10, -20, 30).
    player->m_jumpRecord.launch = Vector4(v.x, -v.y, v.z, 0.0f);
    player->m_jumpRecord.counter = 0.0f;
    player->m_jumpRecord.kind = static_cast<uint8_t>(kind);
}

void PLAYER_SendFallLimbo(Instance* instance, const char* caller) {
    const InstanceNetworkController* local = instance != nullptr ? instance->localController : nullptr;
    // Without a local controller there is no network id to send, so an instance that has none
    // sends nothing.
    if (local == nullptr) return;
    if (NetworkManagerPC* net = GetNetworkManager())
        net->BroadcastPacket(LimboPacket(local->networkId, kLimboTypeFalling));
    const char* name = instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?";
    QEL_DPRINTF(g_dcOnlineMP, "%s - Sent limbo packet of type DamageType_Falling to %s\n", caller, name);
}

Vector3 Player::GetWorldVelocity() {
    if (m_instance == nullptr) return Vector3(0.0f, 0.0f, 0.0f);
    // The player's own velocity may be stored in its local axes; it is turned to world axes first
    // so that the support's velocity can be added to it.
    const Vector3 v = INSTANCE_GetStoredVelocity(m_instance);
    // What the player stands on carries it along: a player on a moving
    // platform moves with it even while its own velocity is zero.
    return (velocitySpaceLocal != 0 ? ToWorldAxes(v) : v) + GetSupportVelocity(nullptr, nullptr);
}

// Expects t1, t2 and t3 in rising order; damage then climbs without jumps. With thresholds 1000,
// 2000 and 3000 and a maximum of 100, a speed of 1000 costs 0, 1500 costs 25, 2000 costs 50, 2500
// costs 75, and 3000 or more costs the full 100.
float Player::FallDamageFromSpeed(float speed, float t1, float t2, float t3, float maximumHealth) {
    // Each band is used only when it is not empty, so equal thresholds never
    // divide by zero.
    if (speed > t3) return maximumHealth;
    if (speed > t2) return t3 > t2 ? 0.5f * maximumHealth * (1.0f + (speed - t2) / (t3 - t2)) : maximumHealth;
    if (speed > t1) return t2 > t1 ? 0.5f * maximumHealth * (speed - t1) / (t2 - t1) : 0.5f * maximumHealth;
    return 0.0f;
}

// ---- The activities ----

void PSCAF_CountWhileFlag(Agent* agent) {
    // Adds one per call while the property reads true and keeps the count when it turns false;
    // PSCAF_ResetCount is what starts it over.
    if (SCActivity_Bool(agent, kPropertyCountFlag, false)) ++agent->motion.counter;
}

void PSCAF_ResetCount(Agent* agent) { agent->motion.counter = 0; }

void PSCAF_E_Combat_DodgeJump(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    // Must come first: it fills the launch vector that the switch below edits, and it restarts the
    // jump counter that PSCAF_P_Combat_DodgeJump tests.
    PSCAF_ComputeJumpRecord(agent, kJumpKindDodge);
    Vector4& launch = player->m_jumpRecord.launch;
    // Decides the sideways speed, given that the record holds y negated and Player_Launch below
    // negates it once more. For a stored y velocity of 200, the listed kinds launch with 200, kind
    // 53 launches with none, and any other kind, or no property at all, launches with -200.
    switch (EitherAgentInt(player, kPropertyDodgeKind, -1)) {
        case 26: case 29: case 30: case 33: case 49: case 52: break;
        case kDodgeKindZeroY: launch.y = 0.0f; break;
        default: launch.y = -launch.y; break;
    }
    // The reset comes before the launch, so the velocity and gravity set by Player_Launch are what
    // remains in force.
    Player_ResetMotion(instance, kFreeMotionGravity);
    Player_Launch(instance, kFreeMotionGravity, launch.x, -launch.y, launch.z);
    player->m_damageType = kDamageTypeFalling;
    player->m_damageFlags = kDamageFlagsDodge;
    const PlayerObjectData* data = Data(agent);
    if (data != nullptr && player->m_targeting != nullptr)
        for (PlayerTargeting::AimRecord& aim : player->m_targeting->aimRecords) {
            // Each dodge raises every aim record by the same amount, and the cap keeps repeated
            // dodges from pushing a value past its own maximum.
            aim.value += data->dodgeAimValue;
            if (aim.value > aim.maximum) aim.value = aim.maximum;
        }
    player->m_jumpByte = 0;
    // Held at 1 for the length of the dodge; the exit brings the item flag up to date and puts
    // this back to 0.
    player->m_itemFlagRefresh = 1;
    // Arms the once-per-dodge kill again. Left at 1, a second dodge could not kill by height.
    player->m_dodgeFatalDone = 0;
}

void PSCAF_P_Combat_DodgeJump(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    const Vector3 v = player->GetWorldVelocity();
    // World velocity is used, so the motion of a support counts too. Once the player moves
    // downwards, the dodge flags give way to the falling ones.
    if ((player->m_damageFlags & kDamageFlagFalling) == 0 && v.z < 0.0f) {
        player->m_damageFlags = kDamageFlagsDodgeFalling;
        player->m_damageType = kDamageTypeFalling;
    }
    float t1 = 0.0f, t2 = 0.0f, fatal = 0.0f;
    player->GetFallDamageThresholds(0.0f, &t1, &t2, &fatal);
    // Only a fall strictly greater than the fatal height goes on; one exactly equal to it still
    // ends here.
    if (FallenSoFar(player, instance) <= fatal) return;
    // Placed before the once-only test, so the jump state can still be cleared on updates after
    // the kill.
    if (player->m_jumpRecord.counter > 3.0f) Player_ClearJumpState(player);
    // The frames after a fatal one still lie past the height: one dodge kills
    // (and tells the partner) once.
    if (player->m_dodgeFatalDone != 0) return;
    // For a remotely run player KillByFall returns false, so the byte stays 0 and no death is
    // recorded here.
    if (KillByFall(player, "PSCAF_P_Combat_DodgeJump")) player->m_dodgeFatalDone = 1;
}

// Refreshes the item flag before the refresh request is dropped, then hands the player over to the
// support logic. A missing animation processor skips just the track step.
void PSCAF_X_Combat_DodgeJump(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    Player_UpdateItemFlag(player);
    player->m_itemFlagRefresh = 0;
    if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0)) processor->ClearTrackBit3();
    PLAYER_AttachToSupportAir(agent);
}

// Entry half of a pair with PSCAF_FallingDamageDelayed. Without a delay above the minimum the
// damage is applied at once; otherwise the applied mark stays 0 and the update does it later.
void PSCAF_FallingDamageStart(Agent* agent) {
    agent->motion.fallDamageApplied = 0;
    float delay = 0.0f;
    if (agent->ReadFloatProperty(kPropertyFallDamageDelay, &delay) && delay > kFallDamageDelayMinimum) return;
    PSCAF_M_Physics_ApplyFallingDamage(agent);
    agent->motion.fallDamageApplied = 1;
}

void PSCAF_FallingDamageDelayed(Agent* agent) {
    const float delay = SCActivity_Float(agent, kPropertyFallDamageDelay, 0.0f);
    // The mark limits the damage to one application per fall. If the entry left it at 0 for a
    // delay of 5, an update at time 4 does nothing, the first one at 5 or later applies the
    // damage, and the rest return here.
    if (agent->timeInState < delay || agent->motion.fallDamageApplied != 0) return;
    PSCAF_M_Physics_ApplyFallingDamage(agent);
    agent->motion.fallDamageApplied = 1;
}

// Works out the landing by one of two measures: swing speed for a player on a rope of kind 6,
// fallen height for everyone else. The scale property enters only the height path.
void PSCAF_M_Physics_ApplyFallingDamage(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    const float scale = SCActivity_Float(agent, kPropertyFallDamageScale, 1.0f);
    if (RopeKind(instance) == kRopeFallKind) {
        const PlayerObjectData* data = Data(agent);
        qel::HealthComponent* health = instance->health;
        if (data == nullptr || health == nullptr) return;
        const float* t = data->fallThresholds.heights;
        // The swing velocity's z is negated so that downward motion counts as positive speed;
        // swinging upwards gives a negative speed and falls below the bands. The values stored as
        // heights act as speed thresholds here.
        const float damage = Player::FallDamageFromSpeed(-player->m_localSwingVelocity.z, t[0], t[1], t[2],
                                                         static_cast<float>(health->m_maximum));
        // Damage equal to the remaining health is fatal. Health 50 against damage 50 dies, while
        // 49.5 is survived.
        if (!(static_cast<float>(health->m_health) > damage)) {
            // The result is not used: a replica also stops here, neither killed nor given the
            // after-effects of a survived fall.
            KillByFall(player, "PSCAF_M_Physics_ApplyFallingDamage");
            return;
        }
        qel::DamageInfo info;
        // The fraction is cut off, so 49.5 asks for 49 points, and anything under 1 becomes 0 and
        // is not sent as damage.
        info.amount = static_cast<int32_t>(damage);
        info.damageType = kDamageTypeFalling;
        if (info.amount > 0) health->TakeDamage(info, nullptr);
        SurviveFall(player);
        return;
    }
    float fall = FallenSoFar(player, instance);
    float offset = player->m_fallOffset;
    if (player->m_support != nullptr)
        if (const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(instance, player->m_support)) {
            float landing = 0.0f;
            // Reads a float at byte 12 of the tuning record, copied so that no typed access
            // through the byte pointer is needed. The record's layout must keep a float at that
            // place.
            std::memcpy(&landing, reinterpret_cast<const uint8_t*>(tuning) + 12, sizeof landing);
            // The landing value goes into both the fall and the offset, so that ApplyFallingDamage
            // gets the two on the same basis. With a fall of 600, an offset of 0 and a landing
            // value of -100, it receives 500 and -100.
            fall += landing;
            offset += landing;
        }
    // A true result ends the work here, without the sound, motion and flag changes of a survived
    // fall.
    if (player->ApplyFallingDamage(fall, offset, scale)) return;
    SurviveFall(player);
}

// Cuts the player loose from everything it was engaged with: targeting link, camera, linked
// instance, hold, limb locks and any ball or pushed object. Flags and the physics preset are set
// before these releases, and the anim event is raised last.
void PSCAF_KnockDown(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    player->m_flags |= kPlayerFlagKnockedDown;
    // Added to the damage flags already present, unlike the dodge code, which replaces them.
    player->m_damageFlags |= kDamageFlagsKnockDown;
    if (const PlayerObjectData* data = Data(agent))
        if (!data->knockDownPreset.IsNull()) player->ApplyPhysicsProxyPreset(data->knockDownPreset.Get(), true);
    SOUND_MuteForPlayerDeath(true);
    if (player->m_targeting != nullptr) player->m_targeting->ReleaseLinkedObject();
    CameraManager_RestoreGameCamera(instance);
    player->m_needsRefresh = 1;
    INSTANCE_PostMessage(instance, kMessageKnockDown, kKnockDownMessageValue);
    if (Instance* linked = player->m_linkedInstance.Get()) INSTANCE_PostMessage(linked, kMessageLinkedKnockDown, 0);
    if (player->m_engagement != nullptr) player->m_engagement->ReleaseHold(kHoldReleaseKnockDown);
    TrackedInstances_KillAll();
    // The count alone is not relied on: the array may be null and single slots may be empty. Locks
    // that are not active are left untouched.
    for (int32_t i = 0; i < player->m_limbLockCount; ++i)
        if (qel::GenericLimbLockController* lock = player->m_limbLocks != nullptr ? player->m_limbLocks[i] : nullptr)
            if (lock->IsActive()) lock->Release();
    if (player->m_ballRoll.object.Get() != nullptr)
        PlayerSC_BallRoll::DetachEntry(agent);
    else if (player->m_pushPull.object.Get() != nullptr)
        PlayerSC_PushPull::DetachEntry(agent);
    FadeChannel_Start(1, 100, 60, 0);
    // Stays raised until PSCAF_Revive finds no other player knocked down.
    if (PlayerManager* manager = PlayerManager::Get()) manager->SetDeathFlag(true);
    player->TriggerAnimEvent(kAnimEventKnockDown, 255, 0);
}

void PSCAF_DeathWatch(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    float t1 = 0.0f, t2 = 0.0f, fatal = 0.0f;
    player->GetFallDamageThresholds(0.0f, &t1, &t2, &fatal);
    // Doubling the fall makes this trigger past half the fatal height: with a fatal height of
    // 1000, the message goes out from just over 500, and again on each update while that holds.
    if (2.0f * FallenSoFar(player, instance) > fatal) INSTANCE_PostMessage(instance, kMessageFatalHeight, 0);
    const PlayerObjectData* data = Data(agent);
    if (data != nullptr && data->deathAnimInterval > 0) {
        // Fires on whole multiples of the interval: an interval of 30 gives the event at 0, 30, 60
        // and so on. The interval was tested to be above zero, since the remainder below divides
        // by it.
        const float frames = std::floor(agent->timeInState);
        // Keeps the conversion to an integer defined; a time that is negative, too large or not a
        // number raises no event.
        if (frames >= 0.0f && frames < 2147483648.0f &&
            static_cast<int64_t>(frames) % data->deathAnimInterval == 0)
            player->TriggerAnimEvent(data->deathAnimEvent, 255, 0);
    }
    PSCAF_DeathUpdate(player, 1);
}

void PSCAF_DeathTimeout(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    const PlayerObjectData* data = Data(agent);
    // BecomeDeadBody sets the hidden bit, which stops this from running again on later updates.
    // Without object data there is no time limit, and the body stays as it is.
    if ((instance->flags & kInstanceFlagHidden) == 0 && data != nullptr && agent->timeInState > data->deathTimeLimit)
        PSCAF_EndDeath(player);
    PSCAF_DeathUpdate(player, 1);
}

// A non-zero dying value keeps the revive marker shown and in place; 0, as passed at the end of
// PSCAF_Revive, removes it.
void PSCAF_DeathUpdate(Player* player, int32_t dying) {
    if (player == nullptr) return;
    player->ShowReviveMarker(dying != 0);
}

void PSCAF_EndDeath(Player* player) {
    if (player == nullptr) return;
    player->BecomeDeadBody();
}

void PSCAF_ReviveStart(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    player->m_flags |= kPlayerFlagReviving;
    if (PlayerManager::Get() != nullptr && GetHudMenuScreen() != nullptr)
        ScriptHUDMenu_NotifyRevive(PlayerManager::IndexOf(player) != 0 ? 1 : 0);
}

// Takes over the support and every attach value in one go, because they describe one place on one
// markup item and would disagree if mixed. Afterwards both players point at the same support item.
void Player_TakeMarkupFrame(Player* player, const Player* from) {
    if (player == nullptr || from == nullptr) return;
    player->m_support = from->m_support;
    player->supportPosition = from->supportPosition;
    player->supportOffset = from->supportOffset;
    player->attachPoint = from->attachPoint;
    player->segmentDirection = from->segmentDirection;
    player->attachDirection = from->attachDirection;
    player->attachSegment = from->attachSegment;
    player->attachSegmentPoint = from->attachSegmentPoint;
    player->attachNormal = from->attachNormal;
    player->attachSide = from->attachSide;
    player->supportNormal = from->supportNormal;
    player->supportSide = from->supportSide;
    player->supportHeadingDifference = from->supportHeadingDifference;
    player->markupFrameHeading = from->markupFrameHeading;
    // The frame's local point is the partner's velocity, its world point
    // that vector turned by the taker's rotation.
    const Vector3 v = from->m_instance != nullptr ? INSTANCE_GetStoredVelocity(from->m_instance) : Vector3();
    player->attachOffset = Vector4(v.x, v.y, v.z, 0.0f);
    const Vector3 world = player->ToWorldAxes(v);
    player->attachVector = Vector4(world.x, world.y, world.z, 0.0f);
}

// Brings the player back beside a living partner, at its stored revive point, or, when nobody else
// is alive, at the respawn intro. The branches only choose a place, health and velocity; the
// shared steps after them move the instance, restart the fall and take the marker away.
void PSCAF_Revive(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    // 1. The revival bytes, the parent, the health timer and the rope.
    for (uint8_t& b : player->m_reviveBytes) b = 0;
    // Undoes the attachment made in BecomeDeadBody. It has to precede the placement below, or the
    // body would still be tied to the partner it followed.
    INSTANCE_Detach(&instance->attachment);
    qel::HealthComponent* health = instance->health;
    if (health != nullptr) health->SetExpiryAfter(kHealthExpiryMs);
    if (auto* rope = reinterpret_cast<Instance*>(INSTANCE_Query(instance, kGrappleRopeQuery)))
        INSTANCE_PostMessage(rope, kMessageRopeRevive, 0);
    // 2. The other players alive, and this one back on their point lists.
    Player* alive = nullptr;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == player) continue;
        // The first living player in order becomes the partner for place and health. All others
        // still take the instance back onto their point lists, including those not alive.
        if ((other->m_flags & kPlayerFlagsNotAlive) == 0 && alive == nullptr) alive = other;
        if (other->m_pointLists != nullptr) other->m_pointLists->AddInstance(instance);
    }
    // 3. The revive position, and the fall start 15.8025 above it.
    Vector3 position(player->m_revivePosition.x, player->m_revivePosition.y, player->m_revivePosition.z);
    const bool positionUnset = RevivePlaceUnset(player->m_revivePosition);
    // The instance is placed the same distance above the position further down, so the fall begins
    // at zero. A z of 100 gives a start and a height of 115.8025.
    float fallStart = position.z + kReviveHeightOffset;
    bool rotate = false;
    Vector3 rotation;
    const PlayerObjectData* data = Data(agent);
    const float reviveFraction = data != nullptr ? data->reviveHealthFraction : 0.0f;
    const bool inPlace = (player->m_flags & kPlayerFlagReviveInPlace) != 0;
    if (alive != nullptr) {
        // 4. Beside the partner.
        Instance* partner = alive->m_instance;
        // The partner's place is used when no revive point was stored or when an in-place revival
        // was requested. A partner that is hidden or out does not qualify, and the stored position
        // stands.
        if ((positionUnset || inPlace) && (alive->m_flags & Player::kFlagsHiddenOrOut) == 0 && partner != nullptr) {
            position = partner->position;
            rotation = partner->rotation;
            rotate = true;
            // Here the fall start is the partner's own, without the height offset. Beside a
            // partner standing at 100 the revived player starts at 115.8025, so its fall reads
            // -15.8025 at first.
            fallStart = (partner->flags & kInstanceFlagHasFallStart) != 0 ? alive->m_fallStartZ : partner->position.z;
        }
        const qel::HealthComponent* partnerHealth = partner != nullptr ? partner->health : nullptr;
        const float h = partnerHealth != nullptr ? partnerHealth->GetHealthFraction() : 0.0f;
        const NetworkManagerPC* net = GetNetworkManager();
        const bool session = net != nullptr && net->IsInOnlineSession();
        // In an online session only the machine with the local controller writes the health;
        // offline it is written regardless.
        if (health != nullptr && (!session || instance->localController != nullptr)) {
            // An in-place revival takes the better of the configured share and the partner's. With
            // a maximum of 200, a configured 0.25 and a partner at 0.5, it gives 100 points; any
            // other revival gives 50.
            const float fraction = inPlace ? std::fmax(reviveFraction, h) : reviveFraction;
            health->m_health = static_cast<int32_t>(static_cast<float>(health->m_maximum) * fraction);
        }
        ReviveCounter_Consume(&player->m_reviveCounter, player);
        // 4.4: a partner on a type-1 item hands over its markup frame (in
        // player order), any other its velocity.
        if (!inPlace && positionUnset)
            for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
                const Player* other = PlayerManager::GetPlayer(i);
                // The loop does not stop at the first match, so with several living partners a
                // later one overwrites the velocity or frame set by an earlier one.
                if (other == nullptr || other == player || (other->m_flags & kPlayerFlagsNotAlive) != 0) continue;
                Instance* otherInstance = other->m_instance;
                if (otherInstance == nullptr) continue;
                if (other->m_support != nullptr && MarkupItem::GetMarkupType(other->m_support) == kMarkupTypeFrameHandOver)
                    Player_TakeMarkupFrame(player, other);
                else
                    INSTANCE_SetVelocity(instance, INSTANCE_GetStoredVelocity(otherInstance));
            }
    } else {
        // 5. Alone: healed, at the stored intro when it still lives.
        if (health != nullptr && health->m_health < 1) {
            health->m_health = health->m_maximum;
            ReviveCounter_Consume(&player->m_reviveCounter, player);
        }
        // An id of 0 means that no intro was stored, which skips the lookup and also the message
        // about a lost one.
        const Instance* intro =
            player->m_respawnIntroID != 0 ? INSTANCE_FindByIntroUniqueID(player->m_respawnIntroID) : nullptr;
        if (intro != nullptr) {
            // A living intro takes precedence even over a stored revive point, and the fall start
            // is recomputed from its height.
            position = intro->position;
            fallStart = position.z + kReviveHeightOffset;
        } else {
            // An intro that is gone leaves the revive point (or, unset, where
            // the player is) rather than a dead instance's place.
            if (player->m_respawnIntroID != 0)
                QEL_DPRINTF(g_dcStateControl, "PSCAF_Revive: respawn intro %u is gone; staying at the revive point\n",
                            static_cast<unsigned>(player->m_respawnIntroID));
            if (positionUnset) {
                position = instance->position;
                fallStart = position.z + kReviveHeightOffset;
            }
        }
        for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
            Player* other = PlayerManager::GetPlayer(i);
            if (other == nullptr || other == player) continue;
            // Nobody else is alive in this branch, so the others' revive points are dropped as
            // well and a refresh is requested for each.
            other->m_revivePosition = Vector4();
            other->m_needsRefresh = 1;
        }
    }
    // 6. Into place.
    instance->position = Vector3(position.x, position.y, position.z + kReviveHeightOffset);
    // The rotation is taken over only when the partner's place was used; otherwise the player
    // keeps the way it faced.
    if (rotate) instance->rotation = rotation;
    player->m_fallStartZ = fallStart;
    player->m_fallOffset = 0.0f;
    // 7. The proxy follows.
    if (PhysicsProxy* proxy = instance->physicsProxy) {
        // Runs after the instance position is final, with the proxy moved first and its body
        // synchronised to it afterwards.
        proxy->SetPosition(instance->position);
        proxy->SyncBody();
    }
    // 8. Done.
    player->m_revivePosition = Vector4();
    PSCAF_DeathUpdate(player, 0);
    player->TriggerAnimEvent(kAnimEventRevived, 255, 0);
    // The manager's death flag says a player is down: it goes with the last
    // one back.
    bool otherDown = false;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* other = PlayerManager::GetPlayer(i);
        // Looks at the others only; this player's own knocked-down flag does not hold the death
        // flag up.
        if (other != nullptr && other != player && (other->m_flags & kPlayerFlagKnockedDown) != 0) otherDown = true;
    }
    if (PlayerManager* manager = PlayerManager::Get(); manager != nullptr && !otherDown) manager->SetDeathFlag(false);
}

void PLAYER_ReceiveLimbo(Instance* instance, uint8_t type) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "LimboPacket: network instance is not a player\n");
        return;
    }
    // The packet's type is passed straight on as the damage type. Kill is called directly because
    // KillByFall would refuse a remotely run player, and no limbo packet is sent in answer.
    player->Kill(type);
    // Fire and poison show their own death on the mirrored player.
    if (type == LimboPacket::kTypeFire) player->TriggerAnimEvent(144, 255, 0);
    if (type == LimboPacket::kTypePoison) player->TriggerAnimEvent(145, 255, 0);
}

// Recomputes the flag from the item in use. With no inventory, no list in use or no current entry
// it returns false and leaves m_itemFlag as it was; a current entry whose item is gone sets it to
// 0.
bool Player_UpdateItemFlag(Player* player) {
    if (player == nullptr || player->m_inventory == nullptr) return false;
    const Inventory* inventory = player->m_inventory;
    const int32_t slot = inventory->inUseList;
    if (slot < 0 || slot >= kInventoryListCount) return false;
    const ItemList& list = inventory->lists[slot];
    // The lower bound is tested first and the count is cast to signed, so a negative current index
    // is rejected and not taken for a large one.
    if (list.current < 0 || list.current >= static_cast<int32_t>(list.entries.Count())) return false;
    Instance* item = list.entries[list.current].first.Get();
    const ItemUseData* use = item != nullptr ? ITEM_GetUseData(item) : nullptr;
    const bool flagged = use != nullptr && (use->flags & ItemUseData::kFlagItemFlag) != 0;
    player->m_itemFlag = flagged ? 1 : 0;
    return flagged;
}

