#include "game/player/target_rules.h"

#include <cmath>

#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/player/item_record.h"
#include "game/player/player_accessors.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "input/mouse_cursor.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "render/layer/view_queries.h"
#include "camera/camera_view.h"

namespace {

constexpr float kRuleDegreesToRadians = 3.14159265358979f / 180.0f;
constexpr float kRuleRadiansToDegrees = 180.0f / 3.14159265358979f;
constexpr float kFrameMilliseconds = 33.3333f;   // one frame of 1/30 second
constexpr int32_t kQueryFlagged = 353;        // 1: the candidate is flagged for kind 8
constexpr int32_t kQueryRankValue = 354;      // kind 10's ordering value
constexpr int32_t kQueryMarked = 396;         // non-zero: the candidate counts for kind 14
constexpr int32_t kQueryApparentSize = 404;   // the radius that widens kind 17's limit
constexpr int32_t kQueryHeldObject = 382;     // the player's held object: kind 15's grapple
constexpr int32_t kQueryWeaponRangeMode = 58; // kind 11: 1 measures the range, 2 passes
// Stick magnitudes (squared) below this count as no push.
constexpr float kStickDeadZoneSquared = 0.04f;
// Kind 7 with a limit at or below this tests the view box instead.
constexpr float kViewBoxLimit = 0.001f;
constexpr float kViewBoxDepth = 16.0f, kViewBoxAcross = 256.0f, kViewBoxUp = 224.0f;
// Beyond this size-to-distance ratio the candidate fills the view: any angle.
constexpr float kWideningRatioCap = 8.0f;

// The angle between two directions; 0 when either has no length (a point at
// the aim origin has no direction, so no angle counts against it).
float AngleBetween(const qel::Vector3& a, const qel::Vector3& b) {
    const float la = std::sqrt(qel::Vector3LengthSquared(a)), lb = std::sqrt(qel::Vector3LengthSquared(b));
    if (!(la > 0.0f) || !(lb > 0.0f)) return 0.0f;
    float c = qel::Vector3Dot(a, b) / (la * lb);
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return std::acos(c);
}

// The angle between two screen directions; 0 when either has no length.
float ScreenAngle(float ax, float ay, float bx, float by) {
    return AngleBetween(qel::Vector3(ax, ay, 0.0f), qel::Vector3(bx, by, 0.0f));
}

enum class Scale { Plain, Angle, Squared };

struct Measure {
    bool known = false;   // the kind is measured here
    Scale scale = Scale::Plain;
    float value = 0.0f;
    float widen = 0.0f;   // kind 17: degrees added to the limit
};

Instance* InstanceOfNode(const PlayerPointNode* node) { return node != nullptr ? node->point.handle.Get() : nullptr; }

bool IsPlayerInstance(const Instance* instance) {
    return instance != nullptr && ((instance->flags & kInstanceFlagPlayer) != 0 || INSTANCE_GetPlayer(instance) != nullptr);
}

float SpeedOf(const Instance* instance) {
    const float* v = instance->motion + kInstanceMotionVelocity;
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Kind 16: the screen angle between the aim stick and the direction from
// point list 0's chosen point to the candidate, which must lie on the same
// instance. The chosen node stands for list 0's pick: picking here would
// update and re-sort the lists from inside their own sort. False when the
// candidate is on another instance or the stick is not pushed.
bool MeasureAlongPick(Player* player, const PlayerPointNode* candidate, float& angle) {
    angle = 0.0f;
    constexpr float kPushedSquared = 0.25f;   // beyond 0.5
    const PlayerPointNode* pick = player != nullptr && player->m_pointLists != nullptr
                                      ? player->m_pointLists->lists[0].chosen
                                      : nullptr;
    Instance* on = InstanceOfNode(pick);
    if (on == nullptr || InstanceOfNode(candidate) != on) return false;
    const float sx = player->GetAimAxisX(), sy = player->GetAimAxisY();
    if (!(sx * sx + sy * sy > kPushedSquared)) return false;
    qel::Vector3 from, to;
    if (!GetTargetAimPoint(player, from, on, pick->point.value) ||
        !GetTargetAimPoint(player, to, on, candidate->point.value))
        return false;
    const ViewScreenPoint f = ProjectWorldPointToScreen(player->m_instance, from);
    const ViewScreenPoint t = ProjectWorldPointToScreen(player->m_instance, to);
    angle = ScreenAngle(sx, sy, t.x - f.x, t.y - f.y);
    return true;
}

// Kind 17: the screen angle between the aim direction and the candidate seen
// from the aim origin, and the candidate's apparent half-size in degrees.
void MeasureScreenAngle(Measure& m, const PlayerPointList& list, Player* player, Instance* target,
                        const qel::Vector3& aim) {
    const Instance* viewer = player != nullptr ? player->m_instance : nullptr;
    qel::Vector3 dir;
    PLAYER_GetScreenAimDirection(player, dir);
    const ViewScreenPoint o = ProjectWorldPointToScreen(viewer, list.work.origin);
    const ViewScreenPoint c = ProjectWorldPointToScreen(viewer, aim);
    m.scale = Scale::Angle;
    m.value = ScreenAngle(dir.x, dir.y, c.x - o.x, c.y - o.y);
    const float size = static_cast<float>(static_cast<int32_t>(INSTANCE_Query(target, kQueryApparentSize)));
    const float distance = std::sqrt(qel::Vector3LengthSquared(qel::Vector3DiffXYZ(aim, list.work.origin)));
    if (size > 0.0f) {
        const float ratio = distance > 0.0f ? size / distance : kWideningRatioCap + 1.0f;
        m.widen = ratio > kWideningRatioCap ? 180.0f : std::atan(ratio) * kRuleRadiansToDegrees;
    }
}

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
    case 1: m.scale = Scale::Squared; m.value = qel::Vector3LengthSquared(d); break;
    case 2: m.scale = Scale::Squared; m.value = d.x * d.x + d.y * d.y; break;
    case 3: m.value = std::fabs(d.z); break;
    case 4: m.scale = Scale::Angle; m.value = AngleBetween(axis, d); break;
    case 5:
        m.scale = Scale::Angle;
        m.value = AngleBetween(qel::Vector3(axis.x, axis.y, 0.0f), qel::Vector3(d.x, d.y, 0.0f));
        break;
    case 6:
        // A point at the aim origin has no elevation to differ by.
        m.scale = Scale::Angle;
        m.value = qel::Vector3LengthSquared(d) > 0.0f ? std::fabs(AngleBetween(d, up) - AngleBetween(axis, up)) : 0.0f;
        break;
    case 7: {
        const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
        const qel::Vector3 forward(camera.m[1][0], camera.m[1][1], camera.m[1][2]);
        const qel::Vector3 from(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
        m.scale = Scale::Angle;
        m.value = AngleBetween(forward, qel::Vector3DiffXYZ(aim, from));
        break;
    }
    case 8: m.value = INSTANCE_Query(target, kQueryFlagged) == 1 ? 1.0f : 0.0f; break;
    case 10: m.value = static_cast<float>(static_cast<int32_t>(INSTANCE_Query(target, kQueryRankValue))); break;
    case 14: m.value = INSTANCE_Query(target, kQueryMarked) != 0 ? 1.0f : 0.0f; break;
    case 16: {
        float angle = 0.0f;
        MeasureAlongPick(player, candidate, angle);
        m.scale = Scale::Angle;
        m.value = angle;
        break;
    }
    case 17: MeasureScreenAngle(m, list, player, target, aim); break;
    default: m.known = false; break;
    }
    return m;
}

// Kind 7 with a near-zero limit: in front of the player's view and inside
// the box around its centre.
bool InViewBox(Player* player, const PlayerPointNode* candidate) {
    Instance* target = candidate != nullptr ? candidate->point.handle.Get() : nullptr;
    qel::Vector3 aim;
    if (target == nullptr || !GetTargetAimPoint(player, aim, target, candidate->point.value)) return false;
    const qel::Matrix4* view = GetPlayerViewMatrix(player);
    if (view == nullptr) return false;
    qel::Vector3 local;
    qel::Matrix4TransformPoint(local, *view, aim);
    return local.z > kViewBoxDepth && std::fabs(local.x) <= kViewBoxAcross && std::fabs(local.y) <= kViewBoxUp;
}

// The current weapon's use data (its range), null without one.
const ItemUseData* WeaponUseOf(Player* player) {
    Instance* weapon = player != nullptr ? player->GetCurrentWeaponInstance(false) : nullptr;
    return weapon != nullptr ? reinterpret_cast<const ItemUseData*>(INSTANCE_Query(weapon, kItemQueryUseData))
                             : nullptr;
}

// Kinds 11 and 12: the candidate's squared distance within the weapon's
// range (kind 11 against the range value itself, as the weapons give it).
bool InWeaponRange(const PlayerPointList& list, Player* player, const PlayerPointNode* candidate, int16_t kind) {
    Instance* weapon = player != nullptr ? player->GetCurrentWeaponInstance(false) : nullptr;
    if (weapon == nullptr) return false;
    if (kind == 11) {
        const uintptr_t mode = INSTANCE_Query(weapon, kQueryWeaponRangeMode);
        if (mode == 2) return true;
        if (mode != 1) return false;
    }
    const ItemUseData* use = WeaponUseOf(player);
    Instance* target = candidate != nullptr ? candidate->point.handle.Get() : nullptr;
    qel::Vector3 aim;
    if (use == nullptr || target == nullptr || !GetTargetAimPoint(player, aim, target, candidate->point.value))
        return false;
    const float d2 = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(aim, list.work.origin));
    const float range = kind == 11 ? use->farRange : use->farRange * use->farRange;
    return d2 <= range;
}

// Kind 15: the candidate lies within the rope's length (the tuning float in
// force for it) of the grapple the player holds (its answer to query 382);
// without a held grapple or an aim point it fails.
bool WithinGrappleReach(Player* player, const PlayerPointNode* candidate) {
    Instance* self = player != nullptr ? player->m_instance : nullptr;
    Instance* target = candidate != nullptr ? candidate->point.handle.Get() : nullptr;
    if (self == nullptr || target == nullptr) return false;
    const auto* grapple = reinterpret_cast<const Instance*>(INSTANCE_Query(self, kQueryHeldObject));
    qel::Vector3 aim;
    if (grapple == nullptr || !GetTargetAimPoint(player, aim, target, candidate->point.value)) return false;
    const float length = ResolveTuningFloatOverride(self, target);
    const float d2 = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(aim, grapple->position));
    return length >= 0.0f && d2 <= length * length;
}

Instance* CurrentTargetOf(Player* player) {
    return player != nullptr && player->m_targeting != nullptr ? player->m_targeting->GetTarget() : nullptr;
}

Instance* InstanceOf(const PlayerPointNode* node) { return node != nullptr ? node->point.handle.Get() : nullptr; }

}  // namespace

bool TARGET_PassesRules(const PlayerPointList& list, const PointRule* rules, uint32_t count, Player* player,
                        const PlayerPointNode* candidate, uint32_t) {
    for (uint32_t i = 0; rules != nullptr && i < count; ++i) {
        const PointRule& rule = rules[i];
        if (rule.kind < 1 || rule.kind > 19 || rule.kind == 9) return false;
        if (rule.kind == 7 && !(rule.limit > kViewBoxLimit)) {
            if (!InViewBox(player, candidate)) return false;
            continue;
        }
        if (rule.kind == 8 || rule.kind == 14) {
            const Measure m = MeasureRule(list, player, candidate, rule);
            if (!m.known || m.value == 0.0f) return false;
            continue;
        }
        if (rule.kind == 11 || rule.kind == 12) {
            if (!InWeaponRange(list, player, candidate, rule.kind)) return false;
            continue;
        }
        if (rule.kind == 13) {
            // Only the current target, and only while it is younger than
            // the limit (in frames of the current frame time).
            const Instance* current = CurrentTargetOf(player);
            if (current == nullptr || InstanceOf(candidate) != current) return false;
            const float age = static_cast<float>(player->m_targeting->CurrentTargetAgeMs());
            if (!(age < rule.limit * kFrameMilliseconds * gGT.frameTime)) return false;
            continue;
        }
        if (rule.kind == 16) {
            float angle = 0.0f;
            if (!MeasureAlongPick(player, candidate, angle) || angle > rule.limit * kRuleDegreesToRadians) return false;
            continue;
        }
        if (rule.kind == 15) {
            if (!WithinGrappleReach(player, candidate)) return false;
            continue;
        }
        if (rule.kind == 18) {
            if (!IsPlayerInstance(InstanceOf(candidate))) return false;
            continue;
        }
        if (rule.kind == 10 || rule.kind == 19) continue;   // ordering only
        const Measure m = MeasureRule(list, player, candidate, rule);
        if (!m.known) {
            // Measured kinds that cannot be measured (no target) fail.
            if (rule.kind <= 7 || rule.kind == 17) return false;
            continue;
        }
        float limit = rule.limit + m.widen;
        if (m.scale == Scale::Angle) limit *= kRuleDegreesToRadians;
        if (m.scale == Scale::Squared) limit *= limit;
        if (rule.compare != 0 ? m.value > limit : m.value < limit) return false;
    }
    return true;
}

const PlayerPointNode* TARGET_PreferredOf(const PlayerPointList& list, Player* player, const PlayerPointNode* a,
                                          const PlayerPointNode* b, const PointRule* rule) {
    if (rule == nullptr || rule->kind < 1 || rule->kind > 19 || rule->kind == 9) return a;
    switch (rule->kind) {
    case 13: {
        const Instance* current = CurrentTargetOf(player);
        return current != nullptr && InstanceOf(b) == current && InstanceOf(a) != current ? b : a;
    }
    case 18: return !IsPlayerInstance(InstanceOf(a)) && IsPlayerInstance(InstanceOf(b)) ? b : a;
    case 19: {
        const Instance *ia = InstanceOf(a), *ib = InstanceOf(b);
        if (ia == nullptr || ib == nullptr) return ia != nullptr ? a : (ib != nullptr ? b : a);
        return SpeedOf(ia) > SpeedOf(ib) ? a : b;
    }
    default: break;
    }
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

void PLAYER_GetScreenAimDirection(Player* player, qel::Vector3& out) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f);
    if (player == nullptr) return;
    const Instance* viewer = player->m_instance;
    const qel::Vector3 origin = player->m_targeting != nullptr ? player->m_targeting->GetAimOrigin()
                                                               : (viewer != nullptr ? viewer->position : qel::Vector3());
    float x = 0.0f, y = 0.0f;
    bool mouse = false;
    if (player == PlayerManager::GetPlayer(0)) PLAYER_AimStickLength(player, &mouse);
    if (mouse) {
        const MouseCursorState& cursor = GetMouseCursorState();
        const float aspect = GetAspectCorrection();
        const ViewScreenPoint o = ProjectWorldPointToScreen(viewer, origin);
        // The cursor is kept centred already (-1..1 across and down).
        x = cursor.x / (aspect > 0.0f ? aspect : 1.0f) - o.x;
        y = cursor.y - o.y;
    } else {
        x = player->GetAimAxisX();
        y = player->GetAimAxisY();
        if (x * x + y * y < kStickDeadZoneSquared) {
            x = player->GetMoveAxisX();
            y = player->GetMoveAxisY();
        }
    }
    if (!(x * x + y * y >= kStickDeadZoneSquared) && viewer != nullptr) {
        const qel::Vector3 forward = PLAYER_ModelAxis(viewer, 1);
        const ViewScreenPoint o = ProjectWorldPointToScreen(viewer, origin);
        const ViewScreenPoint b = ProjectWorldPointToScreen(viewer, qel::Vector3DiffXYZ(origin, forward));
        x = b.x - o.x;
        y = b.y - o.y;
    }
    const float length = std::sqrt(x * x + y * y);
    if (length > 0.0f && std::isfinite(length)) out = qel::Vector3(x / length, y / length, 0.0f);
}
