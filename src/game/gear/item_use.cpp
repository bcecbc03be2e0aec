// The player's item-use routine: aims the selected item of the current list,
// tells the target and the item, reloads an item that could not be used and
// plays the targeting record's animation event.
#include <cstring>

#include "core/math/matrix.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"

namespace {

constexpr int32_t kAimedRecordKind = 3;
constexpr int32_t kAimedObjectKind = 4;
constexpr int32_t kTargetHeldBit = 8;     // the targeting record's target counts
constexpr int32_t kHitAnywayBit = 11;     // an aimed use hits without a target
constexpr int32_t kLeaningBit = 21;
constexpr uint32_t kFlagAnimEvent = 0x40;
constexpr uint32_t kFlagSpent = 0x80;
constexpr uint32_t kStateSpent = 0x200;
constexpr uint32_t kUseFromMarker = 0x1;

void AimAt(ItemUseRecord& use, const qel::Vector3& point, float w) {
    use.aim[0] = point.x;
    use.aim[1] = point.y;
    use.aim[2] = point.z;
    use.aim[3] = w;
}

// An aimed item (record kind 3, object kind 4): the aim block's offset from
// the item and the player's pending aim float, which the use takes.
void AimFromBlock(Player* player, Instance* item, ItemUseRecord& use) {
    // Stays zero when the item has no such bytes, so the aim is then the item's own position.
    float block[4] = {};
    if (const uint8_t* p = ItemObjectBytes(item, item_object::kAimBlock, sizeof block)) std::memcpy(block, p, sizeof block);
    const qel::Vector3 point(item->position.x + block[0], item->position.y + block[1], item->position.z + block[2]);
    AimAt(use, point, player->pendingAim);
    player->pendingAim = 0.0f;
}

// From the item's tuning marker, pushed forward along the marker's facing.
void AimFromMarker(Instance* item, const ItemUseData& data, ItemUseRecord& use) {
    qel::Matrix4 m;
    INSTANCE_GetMarkerMatrixByFirstId(item, data.marker, m, false);
    // Row 3 is the marker's place and row 1 its facing. With a facing of (0, 1, 0) and a distance
    // of 100, the aim lies 100 further along y.
    const qel::Vector3 point(m.m[3][0] + m.m[1][0] * data.distance, m.m[3][1] + m.m[1][1] * data.distance,
                             m.m[3][2] + m.m[1][2] * data.distance);
    AimAt(use, point, 0.0f);
}

}  // namespace

// Fills one use record in one of three ways, by the targeting's target, by the point list's chosen
// target or by a marker on the item, then posts it to the item. A list index out of range or an
// item without a record ends the call before anything is sent.
void PLAYER_UseSelectedItem(Player* player, bool second) {
    if (player == nullptr) return;
    Inventory& inventory = *player->m_inventory;
    const int32_t list = inventory.inUseList;
    if (list < 0 || list >= kInventoryListCount) return;
    Instance* item = inventory.GetItemInstance(list, -1, second);
    ItemRecord* record = ITEM_GetRecord(item);
    if (record == nullptr) return;
    const ItemUseData* data = ITEM_GetUseData(item);
    PlayerTargeting& targeting = *player->m_targeting;

    ItemUseRecord use;
    Instance* target = nullptr;
    bool tellTarget = true;
    if (record->kind == kAimedRecordKind && ItemObjectWord(item, item_object::kAimKind, 0) == kAimedObjectKind) {
        // The engaged target counts only while its bit is set. With neither a target nor the
        // hit-anyway bit the use still goes out, but as a miss.
        target = targeting.TestFlag(kTargetHeldBit) ? targeting.engagedTarget.Get() : nullptr;
        if (!targeting.TestFlag(kHitAnywayBit) && target == nullptr) use.hit = 0;
        AimFromBlock(player, item, use);
    } else if (data == nullptr || (data->flags & kUseFromMarker) == 0) {
        const qel::InstanceHandle* pick = player->m_pointLists != nullptr ? player->m_pointLists->ChosenTarget(list) : nullptr;
        target = pick != nullptr ? pick->Get() : nullptr;
        // Without a chosen target the player's free aim point is used.
        AimAt(use, target != nullptr ? target->position : player->aimPoint, 0.0f);
    } else {
        AimFromMarker(item, *data, use);
        // This way picks no target, so the record goes out with a null target and the id -1.
        tellTarget = false;
    }
    if (tellTarget && target != nullptr && (target->flags & kInstanceFlagMini) == 0)
        INSTANCE_PostMessage(target, kItemMessageTargeted, 0);

    use.item.Set(item);
    use.player.Set(player->m_instance);
    use.leaning = targeting.TestFlag(kLeaningBit) && targeting.primaryCharge.lean < 0 ? 1 : 0;
    if (data != nullptr) {
        // The use takes the charge built up so far before the item's own value replaces it; the
        // other order would lose it.
        use.charge = targeting.primaryCharge.value;
        targeting.primaryCharge.value = data->charge;
    }
    use.targetId = target != nullptr ? static_cast<int32_t>(target->introUniqueID) : -1;
    use.target = target;

    // Asked before the message, since handling the use may change the answer. The message is sent
    // either way.
    const bool usable = inventory.CanUseItem(item);
    INSTANCE_PostMessage(item, kItemMessageUse, reinterpret_cast<uintptr_t>(&use));
    if (!usable) {
        inventory.ReloadItem(item);
        // The player hears that the item is ready only when the reload really made it usable.
        if (inventory.CanUseItem(item))
            INSTANCE_PostMessage(player->m_instance, kItemMessageReady, reinterpret_cast<uintptr_t>(item));
    }

    if ((targeting.primaryCharge.flags & kFlagAnimEvent) != 0) {
        // Read before ResetState, which may clear the flags it comes from. The spent state is set
        // after the reset for the same reason, and on both charges.
        const bool spent = (targeting.primaryCharge.flags & kFlagSpent) != 0;
        player->TriggerAnimEvent(spent ? 55 : 56, 255, 0);
        if (spent) {
            targeting.primaryCharge.ResetState();
            targeting.primaryCharge.flags |= kStateSpent;
            targeting.secondaryCharge.flags |= kStateSpent;
        }
    }
}
