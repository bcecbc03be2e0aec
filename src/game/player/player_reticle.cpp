/*
 * Works out where a player aims and where the reticle for that point belongs on the screen. An aim
 * point comes from a target's bone, its own aim point or its position; it is projected through the
 * player's view, and a point off the screen or behind the camera is moved to the screen's edge.
 * The cone and range tests judge targets with the tuning in the player's object data. The
 * targeting methods also fire the weapon's target event and keep the time at which the current
 * target was first noted.
 */
#include "game/player/player_reticle.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"
#include "core/debug/trace.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "render/layer/view_queries.h"

namespace {

constexpr float kHalfWidth = 256.0f;
constexpr float kHalfHeight = 224.0f;
// Nearer than this along the view a point is not in front.
constexpr float kFrontDepth = 16.0f;
constexpr float kDegreesToRadians = 0.0174533f;
constexpr int32_t kQueryBonePoint = 224;
constexpr int32_t kQueryAimPoint = 347;
constexpr int32_t kQueryAimOffset = 221;

// The horizontal part of v, normalised; zero stays zero.
qel::Vector3 FlatUnit(const qel::Vector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Written as a negated comparison so that NaN is caught along with zero.
    if (!(length > 0.0f) || !std::isfinite(length)) return qel::Vector3(0.0f, 0.0f, 0.0f);
    return qel::Vector3(v.x / length, v.y / length, 0.0f);
}

bool KeyExcluded(const PlayerAimTuning& tuning, int32_t key) {
    if (tuning.exclusionCount == 0 || tuning.exclusions.IsNull()) return false;
    const PlayerAimExclusionGroup* groups = tuning.exclusions.Get();
    for (uint32_t g = 0; g < tuning.exclusionCount; ++g) {
        const PlayerAimExclusionGroup& group = groups[g];
        // A group with bit 0 set is passed over, so its keys exclude nothing.
        if ((group.flags & 1u) != 0) continue;
        // No more than 10 keys of a group are read, whatever its count says.
        const uint32_t count = group.keyCount < 10 ? group.keyCount : 10;
        for (uint32_t k = 0; k < count; ++k)
            if (group.keys[k] == key) return true;
    }
    return false;
}

// Zero counts as positive, so the result is never 0 and can safely carry an edge's side.
float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

}  // namespace

const float kTargetRangeTable[kTargetRangeCount] = {0.0f,     948.15f, 1896.3f, 3160.5f, 0.6f,   898988.5f,
                                                    316.05f,  948.15f, 2.0f,    31.605f, 94.815f, 3.402823e+38f};

// On a null target or an attached part, out is not touched. PlayerChargeAction::UpdateReticle
// relies on this to keep its starting point.
bool PLAYER_GetHandleTargetAimPoint(const Player* player, qel::Vector3& out, const qel::InstanceHandle& target,
                                    int32_t bone) {
    const Instance* instance = target.Get();
    if (instance == nullptr || (instance->flags & kInstanceFlagAttachedPart) != 0) return false;
    return GetTargetAimPoint(player, out, instance, bone);
}

// Tries three sources in order: the bone, if one is given, then the instance's aim point, then its
// position plus an optional offset. It answers a point in each case, the zero vector for a null
// instance.
qel::Vector3& GetInstanceAimPoint(qel::Vector3& out, Instance* instance, int32_t bone) {
    if (instance == nullptr) {
        out = qel::Vector3(0.0f, 0.0f, 0.0f);
        return out;
    }
    // The bone query reads the bone after the four floats it fills.
    struct {
        float point[4];
        // Must stay directly after the floats, since the query finds it by its place in the block.
        int32_t bone;
    } block = {{0.0f, 0.0f, 0.0f, 0.0f}, bone};
    const uintptr_t address = reinterpret_cast<uintptr_t>(&block);
    // A negative bone means none and goes straight to the aim point query.
    if ((bone >= 0 && INSTANCE_QueryWithData(instance, kQueryBonePoint, address) != 0) ||
        INSTANCE_QueryWithData(instance, kQueryAimPoint, address) != 0) {
        out = qel::Vector3(block.point[0], block.point[1], block.point[2]);
        return out;
    }
    out = instance->position;
    out.w = 0.0f;
    // A non-zero answer is the address of three floats, which are copied out.
    if (const uintptr_t offset = INSTANCE_Query(instance, kQueryAimOffset)) {
        float v[3];
        std::memcpy(v, reinterpret_cast<const void*>(offset), sizeof v);
        out.x += v[0];
        out.y += v[1];
        out.z += v[2];
    }
    return out;
}

float GetRangeWithTargetBonus(const qel::InstanceHandle* target, int32_t index) {
    // An index outside the table gives range 0, to which a target's bonus can still be added.
    const float range = index >= 0 && index < kTargetRangeCount ? kTargetRangeTable[index] : 0.0f;
    Instance* instance = qel::InstanceHandle::Get(target);
    if (instance == nullptr) return range;
    float record[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (INSTANCE_QueryWithData(instance, kQueryAttachRadius, reinterpret_cast<uintptr_t>(record)) == 0) return range;
    // The third float is the bonus: index 1 with a bonus of 50 gives 998.15.
    return range + record[2];
}

bool Player::IsInAimCone(const qel::Vector3& direction, int32_t key, qel::Vector3* out) const {
    // The cone is tested only while the kNoPointTargeting flag is set; with it clear the answer is
    // false.
    if (m_targeting == nullptr || !m_targeting->TestFlag(targeting_flag::kNoPointTargeting)) return false;
    const PlayerObjectData* data = m_instance != nullptr ? PLAYER_GetObjectData(m_instance) : nullptr;
    if (data == nullptr) return false;
    if (key != 0 && KeyExcluded(data->aimTuning, key)) return false;
    const qel::Vector3 a = FlatUnit(qel::Vector3(lookPoint.x - m_instance->position.x,
                                                 lookPoint.y - m_instance->position.y, 0.0f));
    // Written before the angle is tested, so the caller gets the flat look direction even when the
    // result is false, but not when an earlier check returned.
    if (out != nullptr) *out = a;
    const qel::Vector3 b = FlatUnit(direction);
    // The dot product is negated, so a direction exactly opposite to the look gives 1 and an angle
    // of 0. The direction is thus expected to run from the target towards the player. If either
    // vector is zero the angle comes out as 90 degrees.
    float h = -(a.x * b.x + a.y * b.y);
    // Rounding can push the product of two unit vectors just past 1, where acos would give NaN.
    h = h < -1.0f ? -1.0f : (h > 1.0f ? 1.0f : h);
    return data->aimTuning.coneHalfAngle * kDegreesToRadians >= std::acos(h);
}

bool Player::IsTargetInAimCone(const AimConeTarget& target, qel::Vector3* out) const {
    qel::Vector3 direction;
    if (!target.GetDirection(direction)) return false;
    return IsInAimCone(direction, target.GetKey(), out);
}

// The result is measured from the screen's centre, with the depth along the view in z. A point on
// the screen keeps its projection; another is slid along its line from the centre to the edge it
// meets.
void Player::GetReticleScreenPosition(qel::Vector3& out, bool* onScreen, bool* inFront,
                                      const qel::Vector3& world) const {
    const qel::Matrix4& view = *GetPlayerViewMatrix(this);
    // A point the projection cannot divide keeps the centre.
    qel::Vector3 projected(kHalfWidth, kHalfHeight, 0.0f);
    ProjectWorldPointToScreen(view, world, projected);
    float x = projected.x - kHalfWidth, y = projected.y - kHalfHeight;
    qel::Vector3 local;
    qel::Matrix4TransformPoint(local, view, world);
    const bool front = local.z > kFrontDepth;
    // A point behind the camera can still project inside the limits, so being in front is part of
    // the test.
    const bool on = front && std::fabs(x) <= kHalfWidth && std::fabs(y) <= kHalfHeight;
    if (!on) {
        const PlayerObjectData* data = m_instance != nullptr ? PLAYER_GetObjectData(m_instance) : nullptr;
        const float mx = data != nullptr ? data->aimTuning.reticleMargins[0] : 0.0f;
        const float my = data != nullptr ? data->aimTuning.reticleMargins[1] : 0.0f;
        const float ax = std::fabs(x), ay = std::fabs(y);
        if (ax == 0.0f && ay == 0.0f) {
            // No direction from the centre (straight behind): the bottom edge
            // once mirrored.
            x = 0.0f;
            y = front ? kHalfHeight : -kHalfHeight;
        } else if (kHalfHeight * ax < kHalfWidth * ay) {
            // The line meets the top or bottom edge first. With no margin, (100, 448) becomes (50,
            // 224); a margin of 16 shrinks x to 46.875, keeping the reticle out of the corners.
            x = Sign(x) * kHalfHeight * (ax / ay) * (kHalfWidth - mx) / kHalfWidth;
            y = Sign(y) * kHalfHeight;
        } else {
            // The line meets a side edge first, or the corner itself. (512, 100) becomes (256,
            // 50), and a margin of 28 brings y to 43.75.
            y = Sign(y) * kHalfWidth * (ay / ax) * (kHalfHeight - my) / kHalfHeight;
            x = Sign(x) * kHalfWidth;
        }
        // Projection turns a point behind the camera through the centre, so both signs are swapped
        // to show the side it is really on.
        if (!front) {
            x = -x;
            y = -y;
        }
    }
    out = qel::Vector3(x, y, local.z);
    if (onScreen != nullptr) *onScreen = on;
    if (inFront != nullptr) *inFront = front;
}

void PlayerChargeAction::UpdateReticle(const qel::Vector3* point) {
    Player* player = INSTANCE_GetPlayer(owner);
    if (player == nullptr) return;
    // Order of choice: the point given, the target's aim point, and the player's own aim point if
    // the target yields none.
    qel::Vector3 at = player->aimPoint;
    if (point != nullptr)
        at = *point;
    else
        PLAYER_GetHandleTargetAimPoint(player, at, target, targetBone);
    bool on = false, front = false;
    player->GetReticleScreenPosition(reticle, &on, &front, at);
    reticleOnScreen = on ? 1 : 0;
    reticleInFront = front ? 1 : 0;
}

void PLAYER_TraceReticle(Player* player) {
    if (!qel::TraceEnabled("reticle") || player == nullptr || player->m_targeting == nullptr) return;
    Instance* target = player->m_targeting->GetCurrentTarget(0);
    if (target == nullptr) return;
    // The point list 0 chose on the target, when the target is its choice;
    // else the target's default point.
    const PlayerPointNode* chosen = player->m_pointLists != nullptr ? player->m_pointLists->lists[0].chosen : nullptr;
    // A choice left over from another target must not lend its value to this one, hence the handle
    // comparison; -1 asks for the default.
    const int32_t value = chosen != nullptr && chosen->point.handle.Get() == target ? chosen->point.value : -1;
    qel::Vector3 point;
    if (!GetTargetAimPoint(player, point, target, value)) return;
    qel::Vector3 screen;
    bool on = false, front = false;
    player->GetReticleScreenPosition(screen, &on, &front, point);
    qel::TracePrint("reticle", "pass %u player %d target %.2f %.2f %.2f screen %.2f %.2f on %d front %d", gMainLoopPass,
                    PlayerManager::IndexOf(player), point.x, point.y, point.z, screen.x, screen.y, on ? 1 : 0,
                    front ? 1 : 0);
}

bool PlayerTargeting::TriggerWeaponTargetEvent(const Instance* target, const qel::Vector3& point) {
    if (player == nullptr || owner == nullptr) return false;
    // A null target passes: only enemies are refused.
    if (target != nullptr && (INSTANCE_GetObjectClassFlags(target) & kObjectClassEnemy) != 0) return false;
    Instance* item = player->GetCurrentItemInstance(false);
    if (item == nullptr || (item->flags & kInstanceFlagKilled) != 0) return false;
    const auto* use = reinterpret_cast<const ItemUseData*>(INSTANCE_Query(item, kItemQueryUseData));
    // The aim must reach strictly beyond the item's far range: at exactly that distance nothing
    // fires.
    if (use == nullptr || (use->flags & ItemUseData::kFlagTargetEvent) == 0 || !(use->farRange < player->aimDistance))
        return false;
    const PlayerObjectData* data = PLAYER_GetObjectData(owner);
    if (data == nullptr) return false;
    INSTANCE_TriggerAnimEvent(owner, data->aimTuning.weaponTargetEvent, 0, 0, &point);
    return true;
}

void PlayerTargeting::NoteCurrentTarget() {
    Instance* current = GetTarget();
    // The time is stamped only on a change, so repeated calls with the same target leave its age
    // running. Losing the target counts as a change too.
    if (current == notedTarget.Get()) return;
    notedTarget.Set(current);
    notedTargetTimeMs = gGT.gameplayTimeMs;
}

uint32_t PlayerTargeting::CurrentTargetAgeMs() {
    // Noted first, so a target that has just changed answers 0 instead of the age of the one
    // before. With no target, the answer is the time since that was noted.
    NoteCurrentTarget();
    return gGT.gameplayTimeMs - notedTargetTimeMs;
}

void CancelEnemyTargetSlot(Instance* instance) {
    if (instance == nullptr || (INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) == 0) return;
    EnemyDataBlock* enemy = ENEMY_GetData(instance);
    if (enemy == nullptr) return;
    enemy->combat.reservation.Cancel();
    // Set whether or not a reservation was held.
    enemy->combat.slotCancelled = 1;
}
