/*
 * Picks the block of tuning values that applies when an instance uses a markup item. The item's
 * markup type is tried first; without a block there, the item's flag bits are turned into a byte
 * offset, and the offset into a reference slot in the player's object data. When the kind lookup
 * finds nothing to read, it ends at one default record shared by the whole program. Results point
 * at live data, not copies, so a write through one is seen by later lookups that reach the same
 * block.
 */
#include "game/player/player_markup_tuning.h"

#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"

namespace {

// Every segment open to a jump until tuning records are bound, tested from
// one attach point: the jump's reference point itself.
PlayerMarkupTuning DefaultMarkupTuning() {
    PlayerMarkupTuning t{};
    // Value-initialisation zeroes the other fields, so the reaches are 0 and the landing rules are
    // off.
    t.lowestSegment = -1;
    t.highestSegment = -1;
    t.attachPointCount = 1;
    return t;
}
PlayerMarkupTuning g_defaultMarkupTuning = DefaultMarkupTuning();

}  // namespace

PlayerMarkupTuning* PLAYER_GetMarkupTuningByKind(const Instance* instance, const MarkupItem* item) {
    const Player* player = instance != nullptr && instance->extra != nullptr ? instance->extra->player : nullptr;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (player == nullptr || data == nullptr) return &g_defaultMarkupTuning;
    const qel::Ref32<PlayerMarkupTuning>* slot = PLAYER_MarkupKindTuningSlot(data, player->GetMarkupTuningOffsetFromKind(item));
    if (slot == nullptr || slot->IsNull()) return &g_defaultMarkupTuning;
    // The object data is the player's own loaded copy; callers may tune it.
    return const_cast<PlayerMarkupTuning*>(slot->Get());
}

const qel::Ref32<PlayerMarkupTuning>* PLAYER_MarkupKindTuningSlot(const PlayerObjectData* data, int32_t offset) {
    // A negative result marks an offset that is not a kind slot; without this test it would be
    // added to the data pointer below.
    const int32_t at = PlayerMarkupKindSlotOffset(offset);
    if (data == nullptr || at < 0) return nullptr;
    return reinterpret_cast<const qel::Ref32<PlayerMarkupTuning>*>(reinterpret_cast<const uint8_t*>(data) + at);
}

PlayerMarkupTuning* PLAYER_GetMarkupTuningByType(const Instance* instance, const MarkupItem* item) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (data == nullptr || item == nullptr) return nullptr;
    const int32_t type = MarkupItem::GetMarkupType(item);
    // The object data is the player's own loaded copy; callers may tune it.
    if (type >= 21 && type <= 23) {
        if (data->markupTypeTunings.IsNull()) return nullptr;
        // The blocks lie side by side, so the type indexes them: 21 gives the first, 23 the one
        // 296 bytes on.
        return const_cast<PlayerMarkupTuning*>(data->markupTypeTunings.Get()) + (type - 21);
    }
    if (type == 24 && !data->markupType24Tuning.IsNull())
        return const_cast<PlayerMarkupTuning*>(data->markupType24Tuning.Get());
    return nullptr;
}

PlayerMarkupTuning* PLAYER_GetMarkupTuning(const Instance* instance, const MarkupItem* item) {
    if (PlayerMarkupTuning* byType = PLAYER_GetMarkupTuningByType(instance, item)) return byType;
    return PLAYER_GetMarkupTuningByKind(instance, item);
}

int32_t Player::GetMarkupTuningOffsetFromKind(const MarkupItem* item) const {
    // The bits are tested from low to high and the first one set wins: flags 0x50000 give 1612,
    // not 1588. A null item reads as no flags and ends at 1556.
    const uint32_t f = item != nullptr ? item->flags : 0;
    if ((f & 0x10000u) != 0) return 1612;
    if ((f & 0x20000u) != 0) return 1592;
    if ((f & 0x40000u) != 0) return 1588;
    if ((f & 0x80000u) != 0) return 1584;
    if ((f & 0x100000u) != 0) return 1580;
    if ((f & 0x400000u) != 0) return 1576;
    if ((f & 0x800000u) != 0) return 1596;
    if ((f & 0x1000000u) != 0) return 1604;
    if ((f & 0x2000000u) != 0) return 1572;
    if ((f & 0x4000000u) != 0) return 1564;
    if ((f & 0x8000000u) != 0) {
        qel::Vector3 reach;
        if (item != nullptr && item->segmentCount > 0) {
            qel::Vector3 a, b;
            if (MarkupItem::GetSegment(item, 0, a, b) && IsMarkupReachable(reach, item, a)) return 1560;
        }
        // Vertical is asked before horizontal, so an item that passes both tests gets 1564, as
        // does one that passes neither.
        if (MARKUP_IsVerticalEnough(item)) return 1564;
        if (MARKUP_IsHorizontalEnough(item)) return 1572;
        return 1564;
    }
    if ((f & 0x20000000u) != 0) return 1600;
    return 1556;
}
