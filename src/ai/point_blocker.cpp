/*
 * Tells whether something occupies a point, trying the nearest player first, then the enemies, or
 * ray probes when the asker has no enemy data. A true result with a null blocker means a player
 * stands there; the other two ways store the instance they found. An asker whose data has a linked
 * instance gets false once the player test has failed.
 */
#include "ai/point_blocker.h"

#include <cmath>

#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"
#include "game/player/player_manager.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "instance/record/instance.h"

namespace {
// The test volume is an upright cylinder reaching `height` both above and below the point, edges
// excluded. With radius 100 and height 50, a character at (60, 70, 49) from the point is inside
// (8500 < 10000); at z 50 it is outside.
bool StandsAt(const Instance* character, const qel::Vector3& point, float radius, float height) {
    const qel::Vector3 d = character->position - point;
    return std::fabs(d.z) < height && d.x * d.x + d.y * d.y < radius * radius;
}
// Rays straight down through the point and four points around it: the first
// geometry of another instance that one hits is the blocker.
bool ProbeForOwner(Instance** outBlocker, const qel::Vector3& point, const Instance* asker) {
    constexpr uint32_t kFlags = 0x042C11ABu;
    constexpr float kAbove = 1000.0f, kBelow = 600.0f, kAround = 300.0f;
    const qel::Vector3 offsets[5] = {qel::Vector3(), qel::Vector3(kAround, 0.0f, 0.0f), qel::Vector3(0.0f, kAround, 0.0f),
                                     qel::Vector3(-kAround, 0.0f, 0.0f), qel::Vector3(0.0f, -kAround, 0.0f)};
    for (const qel::Vector3& o : offsets) {
        const qel::Vector3 at(point.x + o.x, point.y + o.y, point.z);
        CollisionHit hit;
        // For a point at z 200 the ray runs from 1200 down to -400.
        if (!CollisionRayCast(kFlags, qel::Vector3(at.x, at.y, at.z + kAbove), qel::Vector3(at.x, at.y, at.z - kBelow),
                              hit, nullptr))
            continue;
        // A miss or an unsuitable hit only ends this ray. The point's own ray comes first, so an
        // owner found there wins over one found around it.
        if (hit.kind != CollisionHit::kGeometry || hit.geometry == nullptr) continue;
        const auto* owner = static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData());
        Instance* instance = owner != nullptr ? owner->owner : nullptr;
        // The asker does not block itself, and the ray is not carried on past it.
        if (instance == nullptr || instance == asker || instance->serial == 0) continue;
        if (outBlocker != nullptr) *outBlocker = instance;
        return true;
    }
    return false;
}

}  // namespace

bool ENEMY_FindPointBlocker(Instance** outBlocker, const qel::Vector3& point, Instance* asker, float radius,
                            float height) {
    // Cleared at once, so each return that stores nothing leaves null.
    if (outBlocker != nullptr) *outBlocker = nullptr;
    const Instance* nearest = nullptr;
    float nearestSq = INFINITY;
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        const Instance* character = player != nullptr ? player->m_instance : nullptr;
        if (character == nullptr) continue;
        const qel::Vector3 d = character->position - point;
        const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
        // Nearest in all three dimensions; on a tie the lower player index stays.
        if (sq < nearestSq) {
            nearestSq = sq;
            nearest = character;
        }
    }
    if (nearest != nullptr && StandsAt(nearest, point, radius, height)) return true;
    const EnemyDataBlock* block = ENEMY_GetData(asker);
    // The probe has its own fixed reach and does not use radius and height.
    if (block == nullptr) return ProbeForOwner(outBlocker, point, asker);
    if (block->linkedInstance.Get() != nullptr) return false;
    Instance* occupant = nullptr;
    float occupantSq = INFINITY;
    EnemyIterator it;
    for (it.Begin(); !it.AtEnd(); it.Next()) {
        Instance* enemy = it.Get();
        if (enemy == nullptr || !StandsAt(enemy, point, radius, height)) continue;
        const qel::Vector3 d = enemy->position - point;
        const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
        // Among the enemies standing at the point the closest is reported, and the first one met
        // wins a tie.
        if (sq < occupantSq) {
            occupantSq = sq;
            occupant = enemy;
        }
    }
    if (occupant == nullptr) return false;
    if (outBlocker != nullptr) *outBlocker = occupant;
    return true;
}
