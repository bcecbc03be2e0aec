/*
 * Answers yes-or-no questions about the markup items a player record holds. The conditions resolve
 * the player from the instance and answer false when there is none, then compare item types or
 * pass on to MARKUP_FacingAlongSegment, which measures the player's facing against the targeted
 * segment.
 */
#include "game/statecontrol/markup_conditions.h"

#include <cmath>
#include <cstring>

#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "instance/record/player_tuning.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

namespace {

constexpr float kDegreesToRadians = 0.01745329238474369f;
constexpr float kShortFacing = 9.999999747378752e-05f;

Player* PlayerOf(Instance* instance) { return instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr; }

bool HasType(const MarkupItem* item, int32_t type) {
    return item != nullptr && MarkupItem::GetMarkupType(item) == type;
}

}  // namespace

bool MarkupCond_AttachedIsType12(Instance* player) {
    const Player* p = PlayerOf(player);
    return p != nullptr && HasType(p->m_attachRecord.item, 12);
}

bool MarkupCond_AttachedIsType22(Instance* player) {
    const Player* p = PlayerOf(player);
    // The flag alone is enough, even with no item attached.
    return p != nullptr && ((p->m_flags & Player::kFlagBalanceMarkup) != 0 || HasType(p->m_attachRecord.item, 22));
}

bool MarkupCond_TargetIsType13(Instance* player) {
    const Player* p = PlayerOf(player);
    return p != nullptr && (HasType(p->storedMarkup, 13) || HasType(p->targetMarkup, 13));
}

bool MarkupCond_FacingAlongTarget(Instance* player) {
    const Player* p = PlayerOf(player);
    return p != nullptr && p->targetMarkup != nullptr && MARKUP_IsHorizontalEnough(p->targetMarkup) &&
           MARKUP_FacingAlongSegment(player);
}

bool MARKUP_FacingAlongSegment(Instance* instance, float* dot) {
    const Player* p = PlayerOf(instance);
    const MarkupItem* target = p != nullptr ? p->targetMarkup : nullptr;
    if (target == nullptr || instance->boneMatrices == nullptr) return false;
    // The facing is the negated second row of the first bone matrix, with its height dropped.
    const float* row = instance->boneMatrices[0].m[1];
    qel::Vector3 facing(-row[0], -row[1], 0.0f);
    if (qel::Vector3LengthSquared(facing) <= kShortFacing) {
        if (dot != nullptr) *dot = 1.0f;
        return true;
    }
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(target, 0, a, b)) return false;
    qel::Vector3 along(b.x - a.x, b.y - a.y, 0.0f);
    if (qel::Vector3LengthSquared(along) == 0.0f) return false;
    const uint8_t* at = ItemObjectBytes(instance, kPlayerDataFacingTolerance, 4);
    if (at == nullptr) return false;
    float tolerance;
    std::memcpy(&tolerance, at, sizeof tolerance);
    // Both vectors have passed their length tests by now, so neither normalization divides by
    // zero.
    qel::Vector3Normalize(facing);
    qel::Vector3Normalize(along);
    const float d = qel::Vector3Dot(facing, along);
    if (dot != nullptr) *dot = d;
    // The absolute value accepts both directions. With a tolerance of 30 degrees the limit is
    // about 0.866, so a dot of -0.9 passes and 0.5 fails.
    return std::fabs(d) >= std::cos(tolerance * kDegreesToRadians);
}
