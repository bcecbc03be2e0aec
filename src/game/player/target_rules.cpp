#include "game/player/target_rules.h"

#include <cmath>

#include "core/math/vector.h"
#include "game/player/player_targeting.h"

namespace {

constexpr float kRuleDegreesToRadians = 3.14159265358979f / 180.0f;

// The angle between two directions; 0 when either has no length (a point at
// the aim origin has no direction, so no angle counts against it).
float AngleBetween(const qel::Vector3& a, const qel::Vector3& b) {
    const float la = std::sqrt(qel::Vector3LengthSquared(a)), lb = std::sqrt(qel::Vector3LengthSquared(b));
    if (!(la > 0.0f) || !(lb > 0.0f)) return 0.0f;
    float c = qel::Vector3Dot(a, b) / (la * lb);
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return std::acos(c);
}

struct Measure {
    bool known = false;      // the kind is measured here
    bool angle = false;      // compared with the limit in degrees
    bool squared = false;    // compared with the limit squared
    float value = 0.0f;
};

Measure MeasureRule(const PlayerPointList& list, Player* player, const PlayerPointNode* candidate,
                    const PointRule& rule) {
    Measure m;
    Instance* target = candidate != nullptr ? candidate->point.handle.Get() : nullptr;
    if (target == nullptr) return m;
    qel::Vector3 aim;
    if (!GetTargetAimPoint(player, aim, target, candidate->point.value)) return m;
    const qel::Vector3 d = qel::Vector3DiffXYZ(aim, list.work.origin);
    qel::Vector3 axis;
    qel::Vector3RotateAboutZ(axis, qel::Vector3(rule.axis[0], rule.axis[1], rule.axis[2]), list.work.heading);
    const qel::Vector3 up(0.0f, 0.0f, 1.0f);
    m.known = true;
    switch (rule.kind) {
    case 1: m.squared = true; m.value = qel::Vector3LengthSquared(d); break;
    case 2: m.squared = true; m.value = d.x * d.x + d.y * d.y; break;
    case 3: m.value = std::fabs(d.z); break;
    case 4: m.angle = true; m.value = AngleBetween(axis, d); break;
    case 5:
        m.angle = true;
        m.value = AngleBetween(qel::Vector3(axis.x, axis.y, 0.0f), qel::Vector3(d.x, d.y, 0.0f));
        break;
    case 6: m.angle = true; m.value = std::fabs(AngleBetween(d, up) - AngleBetween(axis, up)); break;
    default: m.known = false; break;
    }
    return m;
}

}  // namespace

bool TARGET_PassesRules(const PlayerPointList& list, const PointRule* rules, uint32_t count, Player* player,
                        const PlayerPointNode* candidate, uint32_t) {
    for (uint32_t i = 0; rules != nullptr && i < count; ++i) {
        const PointRule& rule = rules[i];
        if (rule.kind < 1 || rule.kind > 19 || rule.kind == 9) return false;
        const Measure m = MeasureRule(list, player, candidate, rule);
        if (!m.known) {
            // Kinds 1-6 that cannot be measured (no target) fail.
            if (rule.kind <= 6) return false;
            continue;
        }
        float limit = rule.limit;
        if (m.angle) limit *= kRuleDegreesToRadians;
        if (m.squared) limit *= limit;
        if (rule.compare != 0 ? m.value > limit : m.value < limit) return false;
    }
    return true;
}

const PlayerPointNode* TARGET_PreferredOf(const PlayerPointList& list, Player* player, const PlayerPointNode* a,
                                          const PlayerPointNode* b, const PointRule* rule) {
    if (rule == nullptr || rule->kind < 1 || rule->kind > 6) return a;
    const Measure ma = MeasureRule(list, player, a, *rule), mb = MeasureRule(list, player, b, *rule);
    if (!ma.known || !mb.known) return a;
    const bool larger = (rule->compare & 0xFF) != 0;
    if (larger) return mb.value > ma.value ? b : a;
    return mb.value < ma.value ? b : a;
}

int32_t TARGET_FirstPassing(Player* player, const PlayerPointList& list, const PointRule* rules, uint32_t ruleCount,
                            const PlayerPointNode* const* candidates, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (TARGET_PassesRules(list, rules, ruleCount, player, candidates[i], 0)) return i;
    return count;
}
