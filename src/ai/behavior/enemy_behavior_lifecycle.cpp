// The lifecycle behaviours: Spawn, Death, Stunned, Puppet and Despawn.
#include <cmath>
#include <cstring>

#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_death.h"
#include "ai/behavior/enemy_behavior_despawn.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_puppet.h"
#include "ai/behavior/enemy_behavior_spawn.h"
#include "ai/behavior/enemy_behavior_stunned.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_regenerate.h"
#include "core/containers/scratch.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "game/player/player_point_lists.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

// Bits of the block's flag words these behaviours touch.
// Bit 0 holds the enemy for outside control: the puppet request.
constexpr int32_t kFlagPuppetRequest = kEnemyFlagDisabled;
// Local alias of the shared invulnerable bit. The spawn's Exit clears it, so the enemy can be hurt
// from then on.
constexpr int32_t kFlagHoldFire = kEnemyFlagInvulnerable;
constexpr int32_t kFlagSpawning = kEnemyFlagSpawning;
// The same bit as the shared drown-death flag: messages 205 and 206 switch it and the spawn's Exit
// clears it.
constexpr int32_t kFlagSecond2 = kEnemyFlagDrownDeath;
constexpr uint32_t kInstanceFlagDespawned = 0x200;
// Four whole units of the clock: the announce deadline after the start.
constexpr uint32_t kSpawnDeadlineUnits = 4;
constexpr int32_t kDespawnAnimationUnits = 666666;

bool Named(const EnemyState* state, const char* name) {
    // A null state or a state without a name matches nothing, so callers may pass an empty pending
    // slot straight in.
    return state != nullptr && state->name != nullptr && std::strcmp(state->name, name) == 0;
}

bool IsDeathState(const EnemyState* state) {
    // Matched by exact name: a death state that is renamed or added must be listed here too, or
    // Death would claim the enemy again while it is already dying.
    for (const char* name : {"Death", "LandDeath", "DeferredInstantDie", "DrownDeath", "Fade"})
        if (Named(state, name)) return true;
    return false;
}

// The jump, corner and fall states a death waits for.
bool IsTraversalOrFall(const EnemyState* state) {
    // Also matched by exact name. A traversal state left out of this list could be cut off by a
    // death in the middle of the move.
    for (const char* name : {"JumpAlign", "JumpStart", "JumpLoop", "JumpLand", "JumpOverJump", "CornerAlign",
                             "CornerJumpStart", "CornerJump", "CornerJumpLand", "CornerWalkStart", "CornerWalk",
                             "CornerWalkEnd", "Fall", "FallDead"})
        if (Named(state, name)) return true;
    return false;
}

bool PuppetSwitch(const EnemyDataBlock& block) {
    // Either switch is enough: the global one holds all enemies, the block's flag only this one.
    return (gGT.stateFlags & kStateFlagEnemiesPuppeted) != 0 || block.flags.Test(kFlagPuppetRequest);
}

void Announce(Instance* instance, const EnemySpawnComponent* spawn) {
    // The placement option and the component flag each ask for the message on their own. Update
    // makes the same test for its deadline, so a spawn that outlasts the deadline posts message 7
    // there and again on Exit.
    if ((ENEMY_PlacementOptions(instance) & kPlacementAnnounceSpawnEnd) != 0 ||
        (spawn != nullptr && (spawn->flags & kEnemySpawnAnnounceEnd) != 0))
        INSTANCE_PostMessage(instance, 7, 0);
}

}  // namespace

// ---- Spawn ----

int32_t EnemyBehavior_Spawn::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemySpawnComponent* spawn = GetSpawnComponent(instance);
    // Exit sets the spawn kind to -1, so the behaviour does not claim the enemy a second time
    // unless a new spawn sets it to 1.
    return block != nullptr && spawn != nullptr && spawn->spawnAnim.IsSet() && block->spawnData.spawnKind == 1
               ? -2
               : -1;
}

void EnemyBehavior_Spawn::Enter(Instance* instance) {
    deadline = EnemyGameTime();
    // With the clock at 10.5 the deadline becomes 14.5, and the first Update after that announces
    // the spawn even if the animation is still playing.
    deadline.Add(kSpawnDeadlineUnits);
    if (const EnemySpawnComponent* spawn = GetSpawnComponent(instance))
        RequestAnimationState(instance, "Animation", MakeAnimationRequest(&spawn->spawnAnim), 0);
}

void EnemyBehavior_Spawn::Update(Instance* instance) {
    const EnemySpawnComponent* spawn = GetSpawnComponent(instance);
    const bool announce = (ENEMY_PlacementOptions(instance) & kPlacementAnnounceSpawnEnd) != 0 ||
                          (spawn != nullptr && (spawn->flags & kEnemySpawnAnnounceEnd) != 0);
    if (!announce || !(deadline < EnemyGameTime())) return;
    INSTANCE_PostMessage(instance, 7, 0);
    // The largest time the clock can hold: no later time exceeds it, so Update posts its message
    // once per Enter.
    deadline = GameTime{GameTime::kFractionMask, GameTime::kMaxWhole};
}

void EnemyBehavior_Spawn::Activate(Instance* instance, EnemyBehavior*, bool) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->flags.Set(kFlagSpawning);
    // Arms the death check in Exit, which disarms it again, so the check runs once per activation.
    announcePending = 1;
}

bool EnemyBehavior_Spawn::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return true;
    // The spawning flag has to go before the death check below, which is meant to see an enemy
    // that is no longer spawning.
    block->flags.Clear(kFlagSpawning);
    if (announcePending != 0) {
        announcePending = 0;
        // Damage taken while the spawn played may kill now.
        ENEMY_ProcessDeath(instance, qel::Vector3(0.0f, -1.0f, 0.0f), 0, block->lastHit.damageType, 0, 0, 0,
                           block->lastHit.attacker.Get());
    }
    // From here on the cleanup runs however the spawn ended, by finishing or by being interrupted,
    // since none of the exit arguments is looked at.
    block->spawnData.spawnKind = -1;
    block->grounding.Reset();
    // Ground tests apply again from now on; the spawn may have placed the enemy where they were
    // switched off.
    block->grounding.flags &= ~EnemyGrounding::kFlagNoGroundTest;
    block->flags.Clear(kFlagSecond2);
    block->flags.Clear(kFlagHoldFire);
    Announce(instance, GetSpawnComponent(instance));
    return true;
}

bool EnemyBehavior_Spawn::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // Message 205 clears the flag and 206 sets it. Both return false, so the messages are not
    // claimed.
    if (messageId == 205) block->flags.Clear(kFlagSecond2);
    if (messageId == 206) block->flags.Set(kFlagSecond2);
    return false;
}

// ---- Death ----

int32_t EnemyBehavior_Death::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return -1;
    const bool dying = (instance->flags & kInstanceFlagDying) != 0;
    // Either sign of death is enough: health that has run out, or the dying flag on an enemy that
    // still has some.
    if (!ENEMY_HasNoHealth(instance) && !dying) return -1;
    const EnemyStateMachine& machine = block->stateMachine;
    const EnemyState* current = machine.current[0];
    // The pending slot only counts with a priority above -1; otherwise its pointer may be left
    // over from an earlier request.
    const EnemyState* pending = machine.pendingPriority[0] > -1 ? machine.pending[0] : nullptr;
    // A death or regeneration that is running or about to start must not be requested over again,
    // as that would restart it.
    for (const EnemyState* state : {current, pending})
        if (ENEMY_IsRegenerateState(state) || IsDeathState(state)) return -1;
    // The death waits for these moves to end. An enemy whose health runs out in JumpLoop gets -1
    // there and in JumpLand, and -2 once it stands in a state outside the list.
    if (Named(current, "PanicDive") || IsTraversalOrFall(current)) return -1;
    // A jump or fall that is requested but not yet started holds the death back in the same way.
    if (IsAirborneState(pending)) return -1;
    return -2;
}

void EnemyBehavior_Death::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Towards the first valid target, else straight ahead.
    qel::Vector3 direction;
    bool found = false;
    // The order is the preference: the current target first, then the previous one, then a merely
    // noticed one.
    const EnemyTarget* targets[] = {&block->targeting.current, &block->targeting.previous, &block->targeting.noticed};
    for (int32_t i = 0; i < 3 && !found; ++i) {
        if (targets[i]->IsValid()) {
            const qel::Vector3 at = targets[i]->GetPosition();
            // Not normalised: its length is the distance to the target, and the height difference
            // is part of it. The w component is set to 0.
            direction = qel::Vector3(at.x - instance->position.x, at.y - instance->position.y,
                                     at.z - instance->position.z, 0.0f);
            found = true;
        }
    }
    if (!found) qel::Vector3FromHeading(direction, instance->rotation.z);
    // The flag argument is true only when the dying flag is not set yet. The last attacker is
    // passed along even when the direction came from another target.
    ENEMY_Kill(instance, &direction, 0, 0, 0, 0, (instance->flags & kInstanceFlagDying) == 0,
               block->lastHit.attacker.Get());
}

// ---- Stunned ----

int32_t EnemyBehavior_Stunned::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // The claim lapses by itself once the clock reaches the stored time; no message is needed to
    // end the stun.
    return block != nullptr && block->stunUntil.IsAfterNow() ? -2 : -1;
}

void EnemyBehavior_Stunned::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The payload holds fixed values, not the time left: how long the stun lasts is decided by
    // stunUntil in GetPriority.
    const EnemyStunnedSwitchData payload{0, 150.0f};
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Stunned", &request,
                                           EnemyStateMachine::kReplace);
}

// ---- Puppet ----

void EnemyBehavior_Puppet::Init(Instance*) {
    mode = 0;
    // The default until a message brings its own priority; it is only read while a move order is
    // set.
    puppetPriority = -2;
}

int32_t EnemyBehavior_Puppet::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const bool held = block != nullptr && PuppetSwitch(*block);
    // Without a move order, being held gives 1000 and anything else -1. With an order of priority
    // 5 the answer is 1005 while held and 5 otherwise, so the hold adds 1000 on top of the
    // message's priority.
    if (mode <= 0) return held ? 1000 : -1;
    return held ? puppetPriority + 1000 : puppetPriority;
}

bool EnemyBehavior_Puppet::CanEnter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // Entry needs the switch whatever number GetPriority returned, so a move order alone does not
    // let the behaviour in.
    return block != nullptr && PuppetSwitch(*block);
}

void EnemyBehavior_Puppet::Enter(Instance* instance) {
    // Mode 1 is the move order HandleMessage stores; any other mode just stands the enemy in the
    // Puppet state.
    if (mode == 1)
        RequestMove(instance, goalPoint, moveDef);
    else
        RequestPlainState(instance, "Puppet");
}

bool EnemyBehavior_Puppet::Exit(Instance*, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    // An order is good for one run. The stored priority may stay, because GetPriority ignores it
    // while the mode is 0.
    mode = 0;
    return true;
}

bool EnemyBehavior_Puppet::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t data) {
    if (messageId != 109 && messageId != 133) return false;
    const EnemyPuppetComponent* puppet = GetPuppetComponent(instance);
    // Nothing is stored when the component or the data is missing, so an earlier order stays
    // intact.
    if (puppet == nullptr || data == 0) return false;
    // The message's words 0 and 1 and its priority (word 3).
    int32_t message[4];
    // Copies 16 bytes, so the sender must supply four whole words. Word 2 is read but not kept.
    std::memcpy(message, reinterpret_cast<const void*>(data), sizeof message);
    words[0] = message[0];
    words[1] = message[1];
    puppetPriority = message[3];
    // Message 133 selects the run definition and 109 the walk.
    moveDef = messageId == 133 ? puppet->runMoveDef.Get() : puppet->walkMoveDef.Get();
    mode = 1;
    return true;
}

void EnemyBehavior_Puppet::Relocate(const qel::Vector3& offset) {
    // Only the coordinates shift; w is carried over unchanged.
    goalPoint = qel::Vector3(goalPoint.x + offset.x, goalPoint.y + offset.y, goalPoint.z + offset.z, goalPoint.w);
}

// ---- Despawn ----

int32_t EnemyBehavior_Despawn::GetPriority(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemySpawnComponent* spawn = GetSpawnComponent(instance);
    if (block == nullptr || spawn == nullptr || block->despawn.flag == 0 || !spawn->despawnAnim.IsSet()) return -1;
    const qel::Vector3& at = block->despawn.destination;
    const float dx = instance->position.x - at.x, dy = instance->position.y - at.y, dz = instance->position.z - at.z;
    // The limits are exclusive and written so that a value that is not a number is refused as
    // well. A limit of 0 turns the despawn off entirely.
    if (!(std::fabs(dz) < spawn->despawnMaxVertical)) return -1;
    // Distance on the ground plane only, since height has its own limit: offsets of 60 and 80 make
    // 100, which a limit of 100 refuses.
    if (!(std::sqrt(dx * dx + dy * dy) < spawn->despawnMaxHorizontal)) return -1;
    // The destination's forward axis in the enemy's frame: its heading.
    const qel::Vector3 forward = qel::QuatRotated(block->despawn.orientation, qel::Vector3(0.0f, -1.0f, 0.0f));
    // Wrapping keeps the difference small across the half turn: 170 degrees against -170 gives
    // 340, which becomes -20 and passes a limit of 30 degrees (0.5236 radians).
    const float heading = qel::AngleWrapPi(qel::Vector3ToYaw(forward) - instance->rotation.z);
    return std::fabs(heading) < spawn->despawnMaxFacingDegrees * 0.0174533f ? -2 : -1;
}

void EnemyBehavior_Despawn::Enter(Instance* instance) {
    if (const EnemySpawnComponent* spawn = GetSpawnComponent(instance))
        RequestAnimationState(instance, "Animation", MakeAnimationRequest(&spawn->despawnAnim, kDespawnAnimationUnits),
                              0);
}

bool EnemyBehavior_Despawn::Exit(Instance* instance, EnemyBehavior*, bool, bool, EnemyBehavior*, bool) {
    // The request is dropped on any exit, so an interrupted despawn is not kept for later.
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->despawn.Clear();
    return true;
}

bool EnemyBehavior_Despawn::HandleMessage(Instance* instance, Instance*, int32_t messageId, uintptr_t) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // These messages concern other animations too, so they only count while this behaviour is the
    // active leaf.
    if (block == nullptr || block->behaviorContext.activeLeaf != this) return false;
    if (messageId != 21 && messageId != 24 && messageId != 141) return false;
    const EnemySpawnComponent* spawn = GetSpawnComponent(instance);
    // The driver keeps kind and id as 16-bit values, so the component's are narrowed the same way
    // before comparing. This makes sure it is the despawn animation that ended.
    const EnemyAnimDriver::Request& playing = block->animDriver.processors[0].current;
    if (spawn == nullptr || playing.kind != static_cast<int16_t>(spawn->despawnAnim.kind) ||
        playing.animation != static_cast<int16_t>(spawn->despawnAnim.id))
        return true;   // another animation's end
    // Marked before the instance is taken out of the player lists and killed, so code run by those
    // steps can already tell a despawn from a death.
    instance->flags |= kInstanceFlagDespawned;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        // A player without point lists has nothing to remove; the others must not keep pointing at
        // an instance that is about to go.
        if (player != nullptr && player->m_pointLists != nullptr) player->m_pointLists->RemoveInstance(instance);
    }
    block->despawn.Clear();
    if (Instance* requester = block->despawn.requester.Get()) {
        // The spawner reads the value after this frame's messages: the copy
        // lives in the scratch ring, not on this stack.
        auto* copy = static_cast<uint32_t*>(qel::ScratchRing_Alloc(sizeof(uint32_t)));
        // If the ring has no room, only the message to the requester is dropped and the despawn
        // still completes.
        if (copy != nullptr) {
            *copy = spawn->despawnValue;
            INSTANCE_PostMessage(requester, 254, reinterpret_cast<uintptr_t>(copy));
        }
    }
    if (Instance* companion = block->despawn.companion.Get()) INSTANCE_Kill(companion);
    // The enemy's own kill comes last, because the steps above still read its data block and spawn
    // component.
    INSTANCE_Kill(instance);
    return true;
}
