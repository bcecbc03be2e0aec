/*
 * Keeps an enemy's combat state, which lives in its data block, and answers questions about it.
 * The free functions reach that state through EnemyCombat::Of and must handle its null result for
 * an instance without a block. Construction only fills in holders and stamps; Register then joins
 * the process list and may create the slot manager, which Update drives and the destructor frees.
 * The meter reads its tuning from the current component set and compares against defaults when
 * there is none. Attack times are stored per slot or kind and read back through the stance flag,
 * never earlier than the shared next-attack time.
 */
#include "ai/enemy_combat.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "ai/enemy_channel.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "core/memory/allocator.h"
#include "data/objects/object_tracker.h"
#include "data/res/section_span.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "instance/record/instance.h"

namespace {

MeleePositionRecord* PositionRecord(Instance* enemy) {
    EnemyCombat* combat = EnemyCombat::Of(enemy);
    return combat != nullptr ? &combat->position : nullptr;
}

bool MayFight(Instance* enemy) {
    // An instance without a data block may not fight.
    const EnemyCombat* combat = EnemyCombat::Of(enemy);
    return combat != nullptr && combat->mayFight != 0;
}

// The first parameter is unused: the answer is the same for every enemy asking.
bool IsValidMeleeTarget(Instance*, Instance* target) {
    return target != nullptr && (target->flags & kInstanceFlagKilled) == 0;
}

// Looked up afresh on each call, so a change of component set changes the meter's limits and gains
// at once. Null when the current set has no meter component.
const EnemyMeterParams* MeterParams(const Instance* enemy) {
    return ENEMY_FindComponentAs<EnemyMeterParams>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotMeter);
}

}  // namespace

EnemyCombat::EnemyCombat(Instance* owner) : EnemyProcess(owner) {
    reservation.holder.Set(owner);
    slotRequest.holder.Set(owner);
    startStamp = g_enemyTime;
    holdTime = g_enemyTime;
    lastShotHeard = g_enemyTime;
}

EnemyCombat::~EnemyCombat() {
    // The manager is owned here, so it is shut down through Destroy before its memory is freed.
    if (slotManager != nullptr) {
        slotManager->Destroy();
        delete slotManager;
        slotManager = nullptr;
    }
    slotRequest.Release();
    reservation.Cancel();
}

void EnemyCombat::Register() {
    Instance* enemy = Owner();
    RegisterEnemyProcess(enemy, this, "Combat", 1);
    const auto* slots =
        ENEMY_FindComponentAs<EnemyTargetSlotComponent>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotTargetSlots);
    // The null test on slotManager lets Register run again without leaking the first manager. If
    // the allocation fails the pointer stays null and Update simply does nothing.
    if (slots != nullptr && slots->offersSlots != 0 && slotManager == nullptr) {
        slotManager = new (std::nothrow) TargetSlotManager();
        if (slotManager != nullptr) slotManager->SetOwner(enemy);
    }
    registeredHandle = qel::InstanceHandle{};
}

void EnemyCombat::Update() {
    if (slotManager != nullptr) slotManager->Update();
}

void EnemyCombat::AddGuardNode(const qel::Vector3& position, int32_t value, int32_t limit) {
    if (guardNodesLocked != 0 || guardZones.circleCount >= kGuardNodes) return;
    EnemyGuardZones::Circle& node = guardZones.circles[guardZones.circleCount++];
    node.centre = position;
    node.radius = value;
    // The outer radius never falls below the radius: value 500 with limit 300 gives 500 and 500,
    // with limit 800 it gives 500 and 800.
    node.outerRadius = value > limit ? value : limit;
}

void EnemyCombat::ClearGuardNodes() {
    // Resetting the count is enough, since later nodes overwrite the old entries from index 0.
    guardZones.circleCount = 0;
    guardNodesLocked = 0;
}

int32_t EnemyCombat::GetMeterMaximum() const {
    const EnemyMeterParams* params = MeterParams(Owner());
    return params != nullptr ? params->maximum : kDefaultMeterMaximum;
}

void EnemyCombat::AddToMeter(int32_t amount) {
    const int32_t maximum = GetMeterMaximum();
    // Summed in 64 bits so that a large amount cannot overflow before the limit is applied. With
    // the default maximum of 2000, a meter of 1900 plus 300 ends at 2000.
    const int64_t sum = static_cast<int64_t>(meter) + amount;
    meter = sum > maximum ? maximum : static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : sum);
}

void EnemyCombat::AddMeterPercent(float percent) {
    // Written as a negated comparison so that a NaN also becomes 0. With a maximum of 2000, 25
    // percent then adds 500.
    if (!(percent > 0.0f)) percent = 0.0f;
    if (percent > 100.0f) percent = 100.0f;
    AddToMeter(static_cast<int32_t>(static_cast<float>(GetMeterMaximum()) * (percent / 100.0f)));
}

void EnemyCombat::OnSenseEventType2() {
    // Without meter data nothing is gained; unlike the maximum and the threshold, the gains have
    // no default.
    if (const EnemyMeterParams* params = MeterParams(Owner())) AddToMeter(params->senseGain);
}

void EnemyCombat::OnAnimHit() {
    if (const EnemyMeterParams* params = MeterParams(Owner())) AddToMeter(params->hitGain);
}

bool EnemyCombat::IsMeterAboveThreshold() const {
    const EnemyMeterParams* params = MeterParams(Owner());
    // Reaching the threshold is enough: with the default, 1000 passes and 999 does not.
    return meter >= (params != nullptr ? params->threshold : kDefaultMeterThreshold);
}

bool GuardNodePosition(const StreamUnit* unit, int32_t markerIndex, qel::Vector3& out) {
    if (unit == nullptr || unit->level == nullptr || unit->level->markerBlock.IsNull() || markerIndex < 0) return false;
    const SectionSpan span(unit->level, unit->levelSize);
    // The marker block must lie inside the level data before its count is read, and the whole
    // marker table must do so before it is indexed. Keep this order, because each check relies on
    // the one before.
    if (!span.Holds(unit->level->markerBlock.Offset(), 1, sizeof(LevelMarkerBlock), 4)) return false;
    const LevelMarkerBlock& block = *unit->level->markerBlock;
    // The cast is sound because negative indices were refused above.
    if (static_cast<uint32_t>(markerIndex) >= block.markerCount) return false;
    if (!span.Holds(block.markers.Offset(), block.markerCount, sizeof(LevelMarker), 4)) return false;
    const LevelMarker& marker = block.markers.Get()[markerIndex];
    float offset[3];
    STREAM_GetUnitOffset(unit, offset);
    out = qel::Vector3(marker.position[0] + offset[0], marker.position[1] + offset[1], marker.position[2] + offset[2]);
    return true;
}

bool ENEMY_ScriptGuardNode(Instance* enemy, const char* unitName, int32_t markerIndex, int32_t value, int32_t limit) {
    EnemyCombat* combat = EnemyCombat::Of(enemy);
    if (combat == nullptr) return false;   // no block: torn down
    const StreamUnit* unit = unitName != nullptr ? STREAM_GetStreamUnitByName(unitName) : nullptr;
    // The marker is read from the unit's level data, so a unit that is known but not yet loaded is
    // refused as well.
    if (unit == nullptr || unit->loadState != kStreamUnitLoaded) {
        const char* name = enemy->object != nullptr && enemy->object->name != nullptr ? enemy->object->name : "?";
        char number[8];
        std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(enemy->nameNumber));
        QEL_DPRINTF(ENEMY_Channel(), "script %s%s.GuardNode(%s,...): unit is not loaded\n", name, number,
                    unitName != nullptr ? unitName : "");
        return false;
    }
    qel::Vector3 at;
    if (!GuardNodePosition(unit, markerIndex, at)) return false;
    // AddGuardNode reports nothing back, so the result is true even when the list is locked or
    // full.
    combat->AddGuardNode(at, value, limit);
    return true;
}

EnemyCombat* EnemyCombat::Of(const Instance* enemy) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    return block != nullptr ? &block->combat : nullptr;
}

// The pointer leads into the enemy's data block and must not be kept beyond the block's life.
TargetSlot* ENEMY_GetTargetSlot(const Instance* enemy) {
    EnemyCombat* combat = EnemyCombat::Of(enemy);
    return combat != nullptr ? &combat->reservation : nullptr;
}

void EnemyCombat_InstallMeleeServices() {
    EnemyMeleeServices& services = GetEnemyMeleeServices();
    services.positionRecord = &PositionRecord;
    services.mayFight = &MayFight;
    services.isValidMeleeTarget = &IsValidMeleeTarget;
}

bool EnemyGuardZones::AddCircle(const qel::Vector3& centre, int32_t radius, int32_t outerRadius) {
    // Circles and half-planes exclude each other, so one half-plane is enough to refuse a circle.
    if (halfPlaneCount > 0 || circleCount >= kCircles) return false;
    Circle& circle = circles[circleCount++];
    circle.centre = centre;
    circle.radius = radius;
    circle.outerRadius = outerRadius < radius ? radius : outerRadius;
    return true;
}

void EnemyCombat::SetAttackCooldown(int32_t slot, const GameTime& now, float first, float second) {
    if (slot < 0 || slot >= kAttackSlots) return;
    AttackCooldown& entry = cooldowns[slot];
    entry.start = now;
    entry.firstReady = now;
    entry.firstReady.Add(first);
    // A negative second time means the second stance has no time of its own: first 2 and second -1
    // make both ready at now + 2. A second time of 0 is a real value and makes that stance ready
    // at once.
    if (second < 0.0f) {
        entry.secondReady = entry.firstReady;
    } else {
        entry.secondReady = now;
        entry.secondReady.Add(second);
    }
}

void EnemyCombat::StartRecovery(bool on) { recovery = on ? kDefaultRecovery : 0; }

GameTime EnemyCombat::AttackTimingStamp(int32_t kind) const {
    // An unknown kind has no stamp, so the shared time alone decides.
    if (kind < 0 || kind >= kAttackKinds) return nextAttackTime;
    const EnemyDataBlock* block = ENEMY_GetData(Owner());
    // Table 0 also serves an enemy without a data block.
    const int32_t table = block != nullptr && block->flags.Test(kEnemyFlagSecondStance) ? 1 : 0;
    const GameTime& stamp = kindStamps[table][kind];
    return stamp > nextAttackTime ? stamp : nextAttackTime;
}

GameTime EnemyCombat_GetAttackCooldown(const Instance* instance, int32_t slot) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return GameTime{};
    const EnemyCombat& combat = block->combat;
    if (slot < 0 || slot >= EnemyCombat::kAttackSlots) return combat.nextAttackTime;
    const EnemyCombat::AttackCooldown& entry = combat.cooldowns[slot];
    const GameTime& ready = block->flags.Test(kEnemyFlagSecondStance) ? entry.secondReady : entry.firstReady;
    // Taking the later time lets one write to nextAttackTime hold back every slot: a slot ready at
    // 7 with a shared time of 10 gives 10, while one ready at 12 gives 12.
    return ready > combat.nextAttackTime ? ready : combat.nextAttackTime;
}
