// The player's property functions on its markup: the snap along the support
// item, the attach records' headings and the hang offset, with the markup
// helpers they share.
#include <cmath>

#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_properties.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"

namespace {

// Moves the player along its markup item and derives headings and offsets from that markup. A
// position on an item is one float: the whole part is the segment index and the fraction is the
// place within the segment. PSCPF_SnapAlongSupport steps this value, lets PlayerSC_ClosestOnMarkup
// settle it near one end of the segment, and then stores the support and its frame on the player.
// The heading and hang functions are separate: each reads the item's type to choose between a
// given value and one worked out from the player, the stick or the markup.
constexpr float kPi = 3.14159265f;
constexpr float kSnapStep = 0.1f;
constexpr int32_t kSnapForward = 29;
// Segments shorter than this (158.025 units) snap to their midpoint.
constexpr float kShortSegmentSquared = 24971.904f;
constexpr uint32_t kMarkupFlagSecondHang = 0x1000000;
constexpr uint32_t kMarkupModeFixed = 1;
constexpr int16_t kTypeHeadingType = 22;
constexpr int16_t kTypeMarkupTuningKind = 24;

// Without an owner the heading is 0, so callers need no check of their own.
float Facing(const Agent* agent) { return agent->owner != nullptr ? agent->owner->rotation.z : 0.0f; }

float StickHeading(const Agent* agent) {
    const Player* player = agent->player;
    return player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->moveStick.wantedHeading
                                                                   : 0.0f;
}

// Height is left out, so a steep segment's ends are compared by their ground positions only. The
// result stays squared, which is enough for comparing.
float HorizontalDistanceSquared(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Id 168 turns the first attach record, 172 the second.
MarkupAttachRecord* AttachRecordOf(Player* player, int16_t id) {
    // Every id other than 168 gets the second record, so a new id routed here needs its own case.
    return id == 168 ? &player->m_jumpTarget : &player->m_jumpTarget2;
}

}  // namespace

uint8_t g_playerSupportSnap = 0;

// The order is the priority: the current support, then the attach record's item, then the stored
// one. The result may be null.
MarkupItem* PlayerSC_MarkupItem(const Player* player) {
    if (player == nullptr) return nullptr;
    if (player->m_support != nullptr) return player->m_support;
    if (player->m_attachRecord.item != nullptr) return player->m_attachRecord.item;
    return player->storedMarkup;
}

// No limb-lock controller holds the player to a support yet, so there is
// nothing to let go.
void PlayerSC_ReleaseSupportLimbLocks(Player*) {}

bool PlayerSC_VehicleModeIs2(const Player* player) {
    PlayerVehicleView view;
    // The view is filled by the call, so the mode is read only after the call reports success.
    return PLAYER_ReadRiddenVehicle(player, &view) && view.mode == 2;
}

// Gives a point a set distance in from the nearer end of the segment. For position 2.1, an attach
// distance of 50 and a length of 200, t is 0.25: the result is 2.25 near the start and 2.75 near
// the end. A null item or a missing segment returns the position unchanged.
float PlayerSC_ClosestOnMarkup(const Instance* instance, const qel::Vector3& point, const MarkupItem* item,
                               float position, bool flag) {
    const float k = std::floor(position);
    qel::Vector3 s, e;
    if (item == nullptr || !MarkupItem::GetSegment(item, static_cast<int32_t>(k), s, e)) return position;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    const float distance = data != nullptr ? static_cast<float>(data->attachDistances[flag ? 0 : 1]) : 0.0f;
    const qel::Vector3 d(e.x - s.x, e.y - s.y, e.z - s.z);
    const float length = std::sqrt(qel::Vector3LengthSquared(d));
    float t = length > 0.0f ? distance / length : 1.0f;
    // Written as a negated test so that NaN is caught too. A distance of 50 on a length of 40
    // gives 1.25 and falls back to 0.1, as does a zero-length segment.
    if (!(t < 1.0f)) t = kSnapStep;
    if (HorizontalDistanceSquared(point, e) < HorizontalDistanceSquared(point, s)) t = 1.0f - t;
    return k + t;
}

void PSCPF_SnapAlongSupport(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    Player* player = agent->player;
    // With no support pending, the current one stands in, so running off an end wraps round the
    // same item.
    if (player->pendingSupport == nullptr) player->pendingSupport = player->m_support;
    MarkupItem* pending = player->pendingSupport;
    if (pending == nullptr) return;
    MarkupItem* chosen = player->m_support != nullptr ? player->m_support : pending;

    // Any item other than type 36 with value 29 steps backward.
    const float step = item->type == 36 && static_cast<int32_t>(item->value) == kSnapForward ? kSnapStep : -kSnapStep;
    float c = player->supportPosition + step;
    // Crossing either end moves to the pending item. With 3 segments, 2.95 forward gives 3.05 and
    // restarts at 0; 0.05 backward gives -0.05 and becomes 2.9, counted on the pending item's
    // segments.
    if (c > static_cast<float>(chosen->segmentCount)) {
        c = 0.0f;
        chosen = pending;
    } else if (c < 0.0f) {
        c = static_cast<float>(pending->segmentCount) - kSnapStep;
        chosen = pending;
    }
    const qel::Vector3 from = agent->owner != nullptr ? agent->owner->position : qel::Vector3();
    c = PlayerSC_ClosestOnMarkup(agent->owner, from, chosen, c, player->m_markupMode != kMarkupModeFixed);
    player->supportPosition = c;
    player->m_support = chosen;
    player->pendingSupport = nullptr;

    qel::Vector3 s, e;
    // The new support and position are already stored at this point. A missing segment leaves only
    // the attach point, the frame and g_playerSupportSnap as they were.
    if (!MarkupItem::GetSegment(chosen, static_cast<int32_t>(std::floor(c)), s, e)) return;
    const qel::Vector3 d(e.x - s.x, e.y - s.y, e.z - s.z);
    if (qel::Vector3LengthSquared(d) < kShortSegmentSquared) {
        player->supportPosition = c + 0.5f;
        player->attachPoint = qel::Vector4(s.x + 0.5f * d.x, s.y + 0.5f * d.y, s.z + 0.5f * d.z, 1.0f);
    } else {
        PlayerSC_ReleaseSupportLimbLocks(player);
    }

    const qel::Vector3 up(0.0f, 0.0f, 1.0f);
    qel::Vector3 n, side;
    // The cross product with up drops the slope. A segment along (200, 0, 0) gives the normal (0,
    // -1, 0) and the side (1, 0, 0), which is the segment's horizontal direction.
    qel::Vector3Cross(n, d, up);
    // A vertical or zero-length segment has no horizontal normal: the stored
    // frame stays rather than turning into NaNs.
    if (qel::Vector3CanNormalize(n)) {
        qel::Vector3Normalize(n);
        qel::Vector3Cross(side, up, n);
        qel::Vector3Normalize(side);
        player->supportNormal = qel::Vector4(n.x, n.y, n.z, 0.0f);
        player->supportSide = qel::Vector4(side.x, side.y, side.z, 0.0f);
        player->supportHeadingDifference =
            qel::Vector3ToYaw(qel::Vector3(-n.x, -n.y, -n.z)) - qel::Vector3ToYaw(side);
    }
    g_playerSupportSnap = 0;
}

// Three item types are accepted: a heading type with zero snaps, a markup tuning kind, or a type
// 36 code. Another type leaves the heading as it is.
void PSCPF_AttachHeading(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    MarkupAttachRecord* record = AttachRecordOf(agent->player, item->id);
    if (item->type == kTypeHeadingType) {
        record->heading = PlayerSC_AttachHeading(agent->player, record, static_cast<int32_t>(item->value), 0.0f, 0.0f, 0.0f);
        return;
    }
    if (item->type == kTypeMarkupTuningKind) {
        // The markup tuning entry of the kind (0: the record's own) gives the
        // heading type and its snaps; a kind without an entry changes nothing.
        const int32_t kind = item->value != 0 ? static_cast<int32_t>(item->value) : record->kind;
        const PlayerMarkupTuning* tuning = agent->player->FindMarkupTuningEntry(kind);
        if (tuning == nullptr) return;
        record->heading = PlayerSC_AttachHeading(agent->player, record, tuning->attachHeadingType,
                                                 tuning->attachHeadingSnaps[0], tuning->attachHeadingSnaps[1],
                                                 tuning->attachHeadingSnaps[2]);
        return;
    }
    // The type 36 and the value 36 in the switch below are unrelated numbers.
    if (item->type != 36) return;
    const float f = Facing(agent);
    const float h = StickHeading(agent);
    const float m = MovementHeading(agent);
    float heading;
    // Codes 26 to 29 turn from the agent's facing and 34 to 37 from its movement, by 0, a half
    // turn, and a quarter turn up or down. These sums are stored unwrapped: a facing of 3.0 with
    // code 27 gives about 6.14.
    switch (static_cast<int32_t>(item->value)) {
        case 26: heading = f; break;
        case 27: heading = f + kPi; break;
        case 28: heading = f + kPi / 2.0f; break;
        case 29: heading = f - kPi / 2.0f; break;
        case 30: heading = h; break;
        case 34: heading = m; break;
        case 35: heading = m + kPi; break;
        case 36: heading = m + kPi / 2.0f; break;
        case 37: heading = m - kPi / 2.0f; break;
        default: heading = qel::AngleWrapTwoPi(h); break;
    }
    record->heading = heading;
}

void PSCPF_HangOffset(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    Player* player = agent->player;
    if (item->type != 2) {
        const float f = SCPROPERTY_GetFloat(item);
        // A negative value or NaN fails the test and keeps the offset already set.
        if (f >= 0.0f) player->hangOffset = f;
        return;
    }
    // A false bool changes nothing; it does not reset the offset.
    if ((item->value & 0xFF) == 0) return;
    // Markup items carry no hang offset of their own: the object data's
    // offsets by the item's shape.
    const MarkupItem* markup = PlayerSC_MarkupItem(player);
    if (markup == nullptr) return;
    const PlayerObjectData* data = agent->objectData;
    float offset = 0.0f;
    // The horizontal test goes first, so the flag counts only for items that fail it. An item that
    // fits neither gets 0.
    if (MARKUP_IsHorizontalEnough(markup))
        offset = data != nullptr ? data->hangOffsets[0] : 0.0f;
    else if ((markup->flags & kMarkupFlagSecondHang) != 0)
        offset = data != nullptr ? data->hangOffsets[1] : 0.0f;
    player->hangOffset = offset;
}
