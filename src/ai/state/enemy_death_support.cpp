/*
 * Turns the direction of a blow into a death animation: the angle between hit and enemy becomes
 * one of four sectors, an entry is drawn at random among the table's matches, and a facing yaw is
 * worked out for the sector that was used. The component lookup, message filter and sink time
 * stand on their own. Nothing is kept between calls here except in the global random generator.
 */
#include "ai/state/enemy_death_support.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy_components.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "instance/record/instance.h"

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

const EnemyDeathDataComponent* ENEMY_GetDeathData(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyDeathDataComponent>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotDeath);
}

bool DEATH_FilterMessage(Instance*, const EnemyMessage& message) {
    switch (message.id) {
        case 1: case 7: case 21: case 24: case 33: case 141: case 189: case 213: case 214: case 246: case 522:
            return false;
        default:
            return true;
    }
}

namespace {

// `rel` must already be wrapped to -pi..pi, since anything outside the three tested ranges falls
// through to 5. With the enemy at yaw 0 and a hit at 1.0, rel is above pi/4 (0.785), which gives
// 3.
int32_t SectorOf(float rel) {
    if (rel >= -kPi / 4 && rel <= kPi / 4) return 1;
    if (rel >= -3 * kPi / 4 && rel < -kPi / 4) return 7;
    if (rel > kPi / 4 && rel <= 3 * kPi / 4) return 3;
    return 5;
}

const EnemyDeathAnimEntry* PickInSector(const EnemyDeathAnimEntry* table, int32_t count, int32_t sector,
                                        int32_t deathKind) {
    // Entries of the exact kind win over those of kind 0. Counting first keeps the modulo from
    // being 0 and spends no random draw on an empty sector.
    for (const int32_t kind : {deathKind, 0}) {
        int32_t candidates = 0;
        for (int32_t i = 0; i < count; ++i)
            if (table[i].sector == sector && table[i].anim.IsSet() && table[i].deathKind == kind) ++candidates;
        if (candidates == 0) continue;
        int32_t n = static_cast<int32_t>(qel::GlobalRandomGenerator().Next() % static_cast<uint32_t>(candidates));
        for (int32_t i = 0; i < count; ++i) {
            if (table[i].sector != sector || !table[i].anim.IsSet() || table[i].deathKind != kind) continue;
            if (n-- == 0) return &table[i];
        }
    }
    return nullptr;
}

}  // namespace

DeathAnimChoice DEATH_ChooseAnimFrom(const EnemyDeathAnimEntry* table, int32_t count, float enemyYaw, float hitYaw,
                                     int32_t deathKind) {
    DeathAnimChoice choice;
    if (table == nullptr || count <= 0) return choice;
    const float rel = qel::AngleWrapPi(hitYaw - enemyYaw);
    int32_t sector = SectorOf(rel);
    const EnemyDeathAnimEntry* entry = PickInSector(table, count, sector, deathKind);
    if (entry == nullptr) {
        sector = (rel >= -kPi / 2 && rel <= kPi / 2) ? 1 : 5;
        entry = PickInSector(table, count, sector, deathKind);
    }
    if (entry == nullptr) {
        sector = 1;
        entry = PickInSector(table, count, sector, deathKind);
    }
    // `sector` is now the last one tried, so the yaw fits the animation found even after a
    // fallback. In sector 3 a hit at 1.0 gives 1.0 - 1.571 = -0.571, stored as 5.712.
    choice.face = true;
    float face = hitYaw;
    if (sector == 5) face = hitYaw + kPi;
    if (sector == 3) face = hitYaw - kPi / 2;
    if (sector == 7) face = hitYaw + kPi / 2;
    choice.faceYaw = qel::AngleWrapTwoPi(face);
    if (entry != nullptr) {
        choice.anim = &entry->anim;
        choice.minDelay = entry->minDelay;
        choice.maxDelay = entry->maxDelay;
    }
    return choice;
}

DeathAnimChoice DEATH_ChooseAnim(const Instance* instance, const EnemyDeathDataComponent* deathData, float hitYaw,
                                 int32_t deathKind) {
    if (instance == nullptr || deathData == nullptr) return {};
    return DEATH_ChooseAnimFrom(deathData->anims.Get(), deathData->animCount, instance->rotation.z, hitYaw, deathKind);
}

int32_t DEATH_SinkTime(int16_t minTime, int16_t maxTime, uint32_t draw) {
    // A maximum below the minimum is a range of 0: never a modulo of 0 or of a negative span.
    const int32_t span = static_cast<int32_t>(maxTime) - static_cast<int32_t>(minTime);
    if (span <= 0) return minTime;
    // The + 1 makes the maximum reachable: for 10 to 14 the span is 4, and a draw of 7 gives 7 % 5
    // = 2, so 12.
    return minTime + static_cast<int32_t>(draw % static_cast<uint32_t>(span + 1));
}
