// The reaction behaviours: ReactGrenadeAttach, ReactToPlayerDeath with its
// Turn and React children, and ReactToFire.
#include <algorithm>
#include <cmath>

#include "ai/enemy_requests.h"
#include "ai/state/enemy_state_anim_turn.h"
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_behavior_react_grenade_attach.h"
#include "ai/behavior/enemy_behavior_react_to_fire.h"
#include "ai/behavior/enemy_behavior_react_to_player_death.h"
#include "ai/behavior/enemy_behavior_react_to_player_death_react.h"
#include "ai/behavior/enemy_behavior_react_to_player_death_turn.h"
#include "ai/behavior/enemy_placement.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_messages.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_records.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

namespace {

constexpr int32_t kMessageGrenadeAttached = 326;
constexpr int32_t kMessagePlayerDied = 189;
constexpr int32_t kMessageHit = 285;
constexpr int32_t kGrenadeAttachKind = 2;
// Tuning angles are in degrees, yaw angles in radians: 90 degrees becomes about 1.5708.
constexpr float kDegreesToRadians = 0.0174533f;

// Age of a stamp on the enemy clock. The clock does not begin at zero, so a stamp still at its
// default reads as old, and the windows below need no separate flag for a hit or death having
// happened.
float Since(const GameTime& t) { return EnemyGameTime().Subtract(t); }

}  // namespace

// ---- ReactGrenadeAttach ----

bool EnemyBehavior_ReactGrenadeAttach::HandleMessage(Instance* instance, Instance*, int32_t messageId,
                                                     uintptr_t data) {
    if (messageId != kMessageGrenadeAttached) return false;
    // The message names the grenade first and its attach kind last; only a
    // grenade stuck by kind 2 arms the reaction, any other is swallowed.
    const auto* attached = reinterpret_cast<const EnemyHitMessage*>(data);
    // An unusable message returns without touching armed or grenade, so a reaction armed by an
    // earlier grenade stays armed.
    if (attached == nullptr || attached->hitter == nullptr || attached->kind != kGrenadeAttachKind) return true;
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) ClearPanicRecord(block->panic);
    armed = 1;
    grenade.Set(attached->hitter);
    return true;
}

// Arming outlasts a single entry: while the handle still resolves, the behaviour can be entered
// again. Once the grenade is gone, the next check disarms it.
bool EnemyBehavior_ReactGrenadeAttach::CanEnter(Instance*) {
    if (armed != 1) return false;
    if (grenade.Get() != nullptr) return true;
    armed = 0;
    return false;
}

void EnemyBehavior_ReactGrenadeAttach::Enter(Instance* instance) {
    RequestPlainState(instance, "PanicRemoveAttachedGrenade");
}

// ---- ReactToPlayerDeath ----

float EnemyBehavior_ReactToPlayerDeath::Window() {
    // Worked out on the first call and kept. The factor must stay below 1: with a clock start of
    // 1000 the window is 900, and a stamp never set, at least 1000 old, falls outside it.
    static const float window = 0.9f * static_cast<float>(GameTime::kClockStartWhole);
    return window;
}

// Looks at the direct parent alone. The type id test stands in for a checked cast; -1 is ruled out
// because two classes without an id would compare equal and the static_cast would give the wrong
// type.
EnemyBehavior_ReactToPlayerDeath* EnemyBehavior_ReactToPlayerDeath::ParentOf(const EnemyBehavior* child) {
    EnemyBehavior* parent = child != nullptr ? child->Parent() : nullptr;
    return parent != nullptr && s_typeId != -1 && parent->GetTypeId() == s_typeId
               ? static_cast<EnemyBehavior_ReactToPlayerDeath*>(parent)
               : nullptr;
}

const EnemyPlayerDeathTuning* EnemyBehavior_ReactToPlayerDeath::Tuning(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyPlayerDeathTuning>(ENEMY_GetCurrentComponentSet(instance),
                                                         kEnemySlotPlayerDeathReaction);
}

bool EnemyBehavior_ReactToPlayerDeath::HandleMessage(Instance*, Instance*, int32_t messageId, uintptr_t data) {
    if (messageId != kMessagePlayerDied) return false;
    // The id also carries an enemy's death notice (a record, not an
    // instance): only a player instance of the pool is a player's death.
    auto* player = reinterpret_cast<Instance*>(data);
    // The slot test must come first: data may point at a record that is no instance, whose flags
    // must not be read.
    if (INSTANCE_GetSlot(player) < 0 || (player->flags & kInstanceFlagPlayer) == 0) return false;
    deadPlayer.Set(player);
    // A later death replaces the player and restarts the window, but reacted is not reset, so a
    // spent roll stays spent.
    messageTime = EnemyGameTime();
    return false;
}

int32_t EnemyBehavior_ReactToPlayerDeath::GetPriority(Instance* instance) {
    const EnemyPlayerDeathTuning* tuning = Tuning(instance);
    if (tuning == nullptr || !tuning->reactionAnim.IsSet()) return -1;
    // A message time never set lies a whole clock start back: it never counts.
    return Since(messageTime) < Window() ? -2 : -1;
}

bool EnemyBehavior_ReactToPlayerDeath::CanEnter(Instance* instance) {
    const EnemyPlayerDeathTuning* tuning = Tuning(instance);
    const Instance* player = deadPlayer.Get();
    if (tuning == nullptr || player == nullptr) return false;
    const qel::Vector3 d = player->position - instance->position;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    // Squared lengths are compared, which saves a square root. Both limits are exclusive and a
    // negative maximum means none: with 200 and 1000, a player 500 away gives 250000, between
    // 40000 and 1000000, and passes; one exactly 200 away does not.
    if (!(squared > tuning->minDistance * tuning->minDistance)) return false;
    return tuning->maxDistance < 0.0f || squared < tuning->maxDistance * tuning->maxDistance;
}

bool EnemyBehavior_ReactToPlayerDeath_Turn::CanEnter(Instance* instance) {
    const EnemyPlayerDeathTuning* tuning = EnemyBehavior_ReactToPlayerDeath::Tuning(instance);
    EnemyBehavior_ReactToPlayerDeath* parent = EnemyBehavior_ReactToPlayerDeath::ParentOf(this);
    if (tuning == nullptr || parent == nullptr || !TurnAnimSet::IsUsable(&tuning->turns)) return false;
    const Instance* player = parent->deadPlayer.Get();
    if (player == nullptr) return false;
    const qel::Vector3 to = player->position - instance->position;
    // Left and right count alike. With a least angle of 30 degrees (0.5236 radians), a player at
    // yaw -0.6 passes and one at 0.5 does not.
    return std::fabs(ENEMY_YawTo(instance, qel::Vector3(to.x, to.y, to.z, 0.0f))) >
           tuning->minTurnDegrees * kDegreesToRadians;
}

void EnemyBehavior_ReactToPlayerDeath_Turn::Enter(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyPlayerDeathTuning* tuning = EnemyBehavior_ReactToPlayerDeath::Tuning(instance);
    EnemyBehavior_ReactToPlayerDeath* parent = EnemyBehavior_ReactToPlayerDeath::ParentOf(this);
    const Instance* player = parent != nullptr ? parent->deadPlayer.Get() : nullptr;
    if (block == nullptr || tuning == nullptr || player == nullptr) return;
    const qel::Vector3 to = player->position - instance->position;
    EnemyAnimTurnSwitchData turn;
    turn.Init(nullptr, &tuning->turns, qel::Vector3(to.x, to.y, to.z, 0.0f), 0, 0, 0, nullptr);
    ENEMY_RequestAnimTurn(instance, &EnemyState_AnimTurn::s_state, turn, EnemyStateMachine::kReplace);
}

bool EnemyBehavior_ReactToPlayerDeath_React::CanEnter(Instance* instance) {
    EnemyBehavior_ReactToPlayerDeath* parent = EnemyBehavior_ReactToPlayerDeath::ParentOf(this);
    const EnemyPlayerDeathTuning* tuning = EnemyBehavior_ReactToPlayerDeath::Tuning(instance);
    if (parent == nullptr || parent->reacted != 0) return false;
    // The chance is spent before it is rolled, so calling CanEnter is not a mere question: after a
    // failed roll, later calls stop at the test above.
    parent->reacted = 1;
    const uint32_t chance = tuning != nullptr ? std::min<uint32_t>(tuning->chance, 100u) : 0u;
    // The roll runs from 0 to 100. A chance of 25 passes on 0 to 25; 100 passes on any roll.
    return chance >= qel::GlobalRandomGenerator().Next() % 101u;
}

void EnemyBehavior_ReactToPlayerDeath_React::Enter(Instance* instance) {
    EnemyBehavior_ReactToPlayerDeath* parent = EnemyBehavior_ReactToPlayerDeath::ParentOf(this);
    const EnemyPlayerDeathTuning* tuning = EnemyBehavior_ReactToPlayerDeath::Tuning(instance);
    const Instance* player = parent != nullptr ? parent->deadPlayer.Get() : nullptr;
    if (parent == nullptr || tuning == nullptr || player == nullptr) return;
    EnemyAnimationSwitchData payload = MakeAnimationRequest(&tuning->reactionAnim);
    payload.point = player->position;
    payload.turnRate = tuning->turnRate;
    // The outcome overwrites the mark CanEnter set: if the animation is refused, reacted returns
    // to 0 and the chance can be rolled again.
    parent->reacted = RequestAnimationState(instance, "Animation", payload, 0) ? 1 : 0;
}

// ---- ReactToFire ----

bool EnemyBehavior_ReactToFire::HandleMessage(Instance*, Instance*, int32_t messageId, uintptr_t data) {
    if (messageId != kMessageHit) return false;
    const auto* hit = reinterpret_cast<const DamageMessageData*>(data);
    if (hit == nullptr || hit->source == nullptr || hit->value != kFireDamageType) return false;
    lastFireHit = EnemyGameTime();
    // The position is stored, not the source, so the step away still works after the source is
    // gone. A further fire hit replaces it and restarts the ten seconds.
    fireSource = hit->source->position;
    return false;
}

int32_t EnemyBehavior_ReactToFire::GetPriority(Instance*) {
    // A fire hit never taken lies a whole clock start back.
    return Since(lastFireHit) < kWindow ? -2 : -1;
}

bool EnemyBehavior_ReactToFire::CanEnter(Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    qel::Matrix4 rotation;
    qel::Matrix4BuildRotationXYZ(rotation, instance->rotation);
    const qel::Vector3 up(rotation.m[2][0], rotation.m[2][1], rotation.m[2][2], 0.0f);
    qel::Vector3 d = instance->position - fireSource;
    // Removes the part of the offset along the enemy's up axis. With up (0, 0, 1), the fire at the
    // origin and the enemy at (100, 0, 50), along is 50, the offset becomes (100, 0, 0) and the
    // candidate is (1048.15, 0, 50).
    const float along = d.x * up.x + d.y * up.y + d.z * up.z;
    d = qel::Vector3(d.x - along * up.x, d.y - along * up.y, d.z - along * up.z, 0.0f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A fire straight above or below leaves no direction to divide by. Written as a negated
    // comparison, the test also refuses NaN.
    if (!(length > 1e-6f) || !std::isfinite(length)) return false;
    const qel::Vector3 candidate(instance->position.x + d.x / length * kStepAway,
                                 instance->position.y + d.y / length * kStepAway,
                                 instance->position.z + d.z / length * kStepAway, 0.0f);
    qel::Vector3 onArea;
    if (!SnapToNavArea(onArea, candidate, block->navLayer.layer)) return false;
    stepAwayPoint = candidate;
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    // The probe takes the same point and movement definition that Enter requests, so what is
    // tested is what is walked. Change one and the other must follow.
    return UpdatePathProbe(instance, tuning != nullptr ? tuning->fireMoveDef.Get() : nullptr, stepAwayPoint);
}

void EnemyBehavior_ReactToFire::Enter(Instance* instance) {
    const EnemyBehaviorMoveTuning* tuning = FindBehaviorMoveTuning(instance);
    RequestMove(instance, stepAwayPoint, tuning != nullptr ? tuning->fireMoveDef.Get() : nullptr);
}

// Both points are world positions kept across evaluations, so a world shift has to move them
// together.
void EnemyBehavior_ReactToFire::Relocate(const qel::Vector3& offset) {
    fireSource = fireSource + offset;
    stepAwayPoint = stepAwayPoint + offset;
}
