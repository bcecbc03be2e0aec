/*
 * Places the evade spot on the line from attacker to enemy, prolonged past the enemy and turned in
 * the horizontal plane.
 */
#include "ai/behavior/enemy_evade_spot.h"

#include <cmath>

#include "instance/record/instance.h"

bool ENEMY_FindEvadeSpot(const Instance* enemy, const Instance* attacker, float angle, int32_t variant, int32_t size,
                         int32_t, int32_t, qel::Vector3& spot) {
    if (enemy == nullptr || attacker == nullptr || size < 1) return false;
    const float dx = enemy->position.x - attacker->position.x;
    const float dy = enemy->position.y - attacker->position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Without a horizontal offset there is no direction to normalise; the negated test also
    // rejects NaN.
    if (!(length > 0.0f)) return false;
    const float turn = variant == 0 ? angle : -angle;
    const float c = std::cos(turn), s = std::sin(turn);
    const float ax = dx / length, ay = dy / length;
    // Height stays the enemy's. With the attacker at (0, 0), the enemy at (3, 4), angle 0 and size
    // 10, the spot is (9, 12).
    spot = enemy->position;
    spot.x += (ax * c - ay * s) * static_cast<float>(size);
    spot.y += (ax * s + ay * c) * static_cast<float>(size);
    return true;
}
