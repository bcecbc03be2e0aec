// The player's conditions on its own state and its partners: the agent's
// state bytes and triggers, cheat mode, the velocity, whether the game wants
// the player to die, the partner's revive code, the gameplay latch, and the
// status conditions over gear, targeting and permissions.
#include <cmath>

#include "core/math/vector.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"

namespace {

constexpr uint32_t kFlagCheatMode = 0x10;
constexpr uint32_t kFlagsOutOfPlay = 0x8 | 0x40 | 0x200;
constexpr float kStandingSpeed = 3.1605f;   // one centimetre per frame unit
constexpr int16_t kSourceRevive = 2450;
constexpr int32_t kGameplayLink = 260;
constexpr int32_t kGameplayProperty = 236;
constexpr int32_t kQueryEngagementProperties = 85;

qel::Vector3 OwnerVelocity(const Agent* agent) {
    const Instance* owner = agent->owner;
    if (owner == nullptr) return qel::Vector3(0.0f, 0.0f, 0.0f);
    const float* v = &owner->motion[kInstanceMotionVelocity];
    return qel::Vector3(v[0], v[1], v[2]);
}

bool HealthAbove0(const Instance* instance) {
    return instance != nullptr && instance->health != nullptr && instance->health->m_health > 0;
}

}  // namespace

// Every other player that has an instance is ready for the paired move, or
// has a partner.
bool PSCCF_OtherPlayersReady(Agent* agent, ConditionScratch*, const SCCondition* item) {
    bool v = true;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == agent->player || other->m_instance == nullptr) continue;
        if (other->partner.Get() == nullptr && other->partnerReady == 0) v = false;
    }
    return SCCond_YesNoCase(item, v, "--- PSCCF_OnGround unhandled condition (%d) ---\n");
}

bool PSCCF_AgentFlagA(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const bool on = agent->motion.stateByteA != 0;
    const int32_t c = SCCond_GetComparison(item);
    const bool r = c == 1 ? on : (c == 0 ? !on : false);
    return r != SCCond_IsNegated(item);
}

bool PSCCF_AgentFlagB(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const bool on = agent->motion.stateByteB != 0;
    const bool r = SCCond_GetComparison(item) == 0 ? !on : on;
    return r != SCCond_IsNegated(item);
}

bool PSCCF_IsInCheatMode(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        const bool now = agent->player != nullptr && (agent->player->m_flags & kFlagCheatMode) != 0;
        SCCond_Store(agent, scratch, ((scratch->value & 1) << 1) | (now ? 1 : 0));
    }
    return SCCond_StatusCase(item, scratch->value, "--- PSCCF_IsInCheatMode unhandled condition (%d) ---\n");
}

bool PSCCF_VelocityDownward(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const qel::Vector3 v = OwnerVelocity(agent);
    const bool down = !qel::Vector3IsZero(v) && v.z < 0.0f;
    return SCCond_YesNoCase(item, down, "--- PSCCF_VelocityDownward unhandled condition (%d) ---\n");
}

// True once per setting of the trigger: reading it uses it up.
bool PSCCF_ConsumeTrigger(Agent* agent, ConditionScratch*, const SCCondition*) {
    const bool set = agent->motion.triggerByte != 0;
    agent->motion.triggerByte = 0;
    agent->motion.triggerCompanion = 0;
    return set;
}

bool PSCCF_MoveInputPresent(Agent* agent, ConditionScratch* scratch, const SCCondition*) {
    return SCCond_Measured(agent, scratch, [](Agent* a) {
               if (a->player == nullptr) return 0;
               const qel::Vector4& m = a->player->moveVector;
               return qel::Vector3IsZero(qel::Vector3(m.x, m.y, m.z)) ? 0 : 1;
           }) != 0;
}

bool PSCCF_Standing(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const qel::Vector3 v = OwnerVelocity(agent);
    const bool standing = std::sqrt(qel::Vector3LengthSquared(v)) < kStandingSpeed;
    return standing != SCCond_IsNegated(item);
}

// No other player is still in play with health left: the last one standing
// (and a single player always) should die when its own state says so.
bool PSCCF_ShouldDie(Agent* agent, ConditionScratch*, const SCCondition* item) {
    bool v = true;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == agent->player) continue;
        if (HealthAbove0(other->m_instance) && (other->m_flags & kFlagsOutOfPlay) == 0) v = false;
    }
    const int32_t c = SCCond_GetComparison(item);
    // An unhandled comparison is logged and keeps the value measured.
    if (c != 0 && c != 1) SCCond_Unhandled("PSCCF_ShouldDie", c);
    return (c == 0 ? !v : v) != SCCond_IsNegated(item);
}

bool PSCCF_PartnerReviveCode(Agent* agent, ConditionScratch*, const SCCondition* item) {
    bool found = false;
    int32_t code = 0;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* other = PlayerManager::GetPlayer(i);
        if (other == nullptr || other == agent->player) continue;
        code = other->reviveMessageCode;
        found = true;
    }
    const bool v = found && item->marker == kSourceRevive && item->comparison == code;
    return v != SCCond_IsNegated(item);
}

// A latch over property 236 kept in the scratch as {agent, stamp, w}: w is
// m while the value held at the previous evaluation, -m when it came on at
// this one, 0 while off; the latch l says it was already on before.
bool PSCCF_GameplayBool(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t m = SCCondition_GetId(item) == kGameplayLink ? kGameplayProperty : 0;
    const bool v = SCPROPERTY_GetBool(agent->GetPropertyValue(m));
    int32_t w = scratch->value;
    bool l = false;
    const bool mine = scratch->agent == agent;
    if (mine && scratch->stamp == agent->stamp) {
        l = w == m;
        if (v) w = l ? m : -m;
    } else if (mine && scratch->stamp == agent->stamp - 1 && (w == m || w == -m)) {
        l = true;
        if (v) w = m;
    } else if (mine && scratch->stamp == agent->stamp - 1 && w == 0) {
        l = false;
        if (v) w = -m;
    } else if (mine && scratch->stamp == agent->stamp - 1) {
        l = v;
        w = v ? m : 0;
    } else {
        l = !v;
        w = v ? -m : 0;
    }
    SCCond_Store(agent, scratch, w);
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        case 0: r = !v; break;
        case 1: r = v; break;
        case 2: r = l && !v; break;
        case 3: r = v && !l; break;
        default: return SCCond_YesNoCase(item, false, "--- PSCCF_GameplayBool unhandled condition (%d) ---\n");
    }
    return r != SCCond_IsNegated(item);
}

// ---- status conditions over the shared tests ----

bool PSCCF_StatusProperty342(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_Property342);
}
bool PSCCF_WallJumpCollide(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_LedgeTestFound);
}
bool PSCCF_MoveControllerBusy(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_RecordFlag);
}
bool PSCCF_StatusTargetingFlag22(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_TargetingTest);
}
bool PSCCF_StatusTargetingFlag32(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item,
                                       [](Agent* a, const SCCondition*) { return TargetingTestFlag32(a); });
}
bool PSCCF_StatusInUseList7or12(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_InUseList7or12);
}
bool PSCCF_StatusCountdownD(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_CountdownDZero);
}
bool PSCCF_StatusAimTargetCloser(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PSCCF_AimTargetCloser);
}
bool PSCCF_StatusEngagedObject(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PSCCF_EngagedObjectTest);
}

namespace {
// An aim distance: instance query 87 answers with a pointer to the float
// (0: the instance gives none).
bool AimDistance(Instance* instance, float* out) {
    if (instance == nullptr) return false;
    const auto* d = reinterpret_cast<const float*>(INSTANCE_Query(instance, kQueryAimDistance));
    if (d == nullptr || !(*d == *d)) return false;
    *out = *d;
    return true;
}
}  // namespace

// The weapon in hand against the instance the player aims at, while a gear
// slot 0-17 is active; false when either gives no distance.
bool PSCCF_AimTargetCloser(Agent* agent, const SCCondition*) {
    const Player* player = agent->player;
    const Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    if (inventory == nullptr || inventory->inUseList < 0 || inventory->inUseList > 17) return false;
    float weapon = 0.0f, aimed = 0.0f;
    return AimDistance(player->GetCurrentWeaponInstance(false), &weapon) &&
           AimDistance(player->aimedAtInstance.Get(), &aimed) && weapon < aimed;
}
// With a gear slot active, the gear's instance (the item in hand) against
// the instance the engagement has chosen (its interest).
bool PSCCF_EngagedObjectTest(Agent* agent, const SCCondition*) {
    const Player* player = agent->player;
    const Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    if (inventory == nullptr || inventory->inUseList < 0) return false;
    Instance* chosen = player->m_engagement != nullptr ? player->m_engagement->InterestedObject() : nullptr;
    return PlayerSC_EngagementTest(inventory->activeItem.Get(), chosen, 0);
}

bool PlayerSC_EngagementTest(Instance* gear, Instance* chosen, int32_t mode) {
    if (gear == nullptr || chosen == nullptr || gear == chosen || mode != 0) return false;
    return INSTANCE_Query(chosen, kQueryEngagementProperties) != 0;
}
