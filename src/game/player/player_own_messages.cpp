// The player's own message handler: the first handler every message to the
// player instance meets, before the state control and the default handling.
#include <cstdint>

#include "ai/enemy_senses.h"
#include "anim/anim_component.h"
#include "core/tracker/game_tracker.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_events.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/packets.h"
#include "objects/small/weapon_fire.h"
#include "sound/sound_owner.h"

namespace {

constexpr int32_t kMsgHideAll = 8;
constexpr int32_t kMsgPutAway = 13;
constexpr int32_t kMsgAlert = 42;
constexpr int32_t kMsgHideList = 86;
constexpr int32_t kMsgShowAll = 130;
constexpr int32_t kMsgShowList = 131;
constexpr int32_t kMsgGrappleFirst = 259;
constexpr int32_t kMsgGrappleChecked = 270;
constexpr int32_t kMsgLinked = 274;
constexpr int32_t kMsgIgnored = 285;
constexpr int32_t kMsgChargeTarget = 312;
constexpr int32_t kMsgUseHeld = 412;
constexpr int32_t kMsgContactSound = 431;
constexpr int32_t kMsgGrabReport = 489;
constexpr int32_t kMsgReaction = 531;
constexpr int32_t kMsgRepeatUse = 0x2000049;

constexpr int32_t kSenseEventAlert = 280;
constexpr int32_t kQueryGrapple = 382;
constexpr int32_t kQueryGrappleRecord = 383;
constexpr int32_t kQueryTargetable = 30;
constexpr int32_t kQueryKind = 1;
constexpr uintptr_t kGrabbableKind = 512;
constexpr int32_t kListNeverHidden = 5;
constexpr int32_t kListPutAway = 7;
constexpr uint32_t kFlagRepresents = 0x80000;
constexpr uint32_t kFlagsNotTargetable = 0x2200000;
constexpr uint32_t kOptionNoRepeatUse = 0x800;
constexpr int32_t kTargetingChargeTargets = 10;
constexpr int32_t kTargetingReaction = 38;
constexpr uint32_t kListFlagNoChargeTarget = 0x4;

// Message 312's data.
struct ChargeTargetRequest {
    Instance* instance;
};
// Message 431's data: the contact's id and where it sounds.
struct ContactSoundMessage {
    uint32_t id;
    // Keeps `position` at byte 16, where the sender's layout has it; the message data is read
    // through a plain cast.
    uint8_t reserved4[12];
    float position[4];
};
// Message 489's data and the grab record it points at.
struct GrabRecord {
    qel::InstanceHandle handle;
    int32_t word;
    int32_t value;
};
struct GrabReport {
    int32_t word;
    const GrabRecord* record;
};

void SetHidden(Instance* i, bool hide) {
    if (i == nullptr) return;
    if (hide)
        i->flags |= kInstanceFlagHidden;
    else
        i->flags &= ~kInstanceFlagHidden;
}

// The selected entry of one list hidden or shown.
void HideListEntry(Inventory* inventory, int32_t list, bool hide) {
    if (inventory == nullptr || list < 0 || list >= kInventoryListCount) return;
    // The two lookups differ only in their last argument, and both results get the same flag.
    // SetHidden skips a null, so a list with one entry or none is fine.
    SetHidden(inventory->GetItemInstance(list, -1, false), hide);
    SetHidden(inventory->GetItemInstance(list, -1, true), hide);
}

// Every list's selected entry but list 5's, except an item whose record
// names a list with an aimed (kind 3) item selected.
void HideAllEntries(Inventory* inventory, bool hide) {
    if (inventory == nullptr) return;
    for (int32_t list = 0; list < kInventoryListCount; ++list) {
        if (list == kListNeverHidden) continue;
        Instance* item = inventory->GetItemInstance(list, -1, false);
        const ItemRecord* record = item != nullptr ? ITEM_GetRecord(item) : nullptr;
        // The item found by the first lookup decides for the whole list: a skipped list keeps the
        // hidden flags it has, on a show as well as on a hide.
        if (record != nullptr && record->list >= 0 && inventory->SelectedItemIsType3(record->list)) continue;
        HideListEntry(inventory, list, hide);
    }
}

// Turns a killed instance into null, so callers need a single test for both missing and dead.
Instance* Live(Instance* i) { return i != nullptr && (i->flags & kInstanceFlagKilled) == 0 ? i : nullptr; }

}  // namespace

const PlayerEvent* Player::PreHandleEvent(const PlayerEvent* event) { return HandleMessage(event); }

// The return value steers what follows: null ends the message here, while returning it lets the
// later handlers see it too. What `data` holds depends on the id: a list index, a yes or no, or a
// pointer to one of the structs above.
const PlayerEvent* Player::HandleMessage(const PlayerEvent* message) {
    if (message == nullptr) return nullptr;
    const intptr_t d = message->data;
    Inventory* inventory = m_inventory;
    Instance* self = m_instance;
    // Asked before the switch, so the query runs for every message that reaches a player with an
    // instance, whether or not its case uses the grapple.
    auto* grapple = self != nullptr ? reinterpret_cast<Instance*>(INSTANCE_Query(self, kQueryGrapple)) : nullptr;
    switch (message->id) {
    case kMsgHideAll:
    case kMsgShowAll: HideAllEntries(inventory, message->id == kMsgHideAll); return nullptr;
    case kMsgHideList:
    case kMsgShowList: HideListEntry(inventory, static_cast<int32_t>(d), message->id == kMsgHideList); return nullptr;
    case kMsgPutAway:
        // Puts the item away only while that one list is in use. The message goes on in either
        // case.
        if (inventory != nullptr && inventory->inUseList == kListPutAway) inventory->PutAwayCurrent();
        return message;
    case kMsgAlert:
        if (self != nullptr) ENEMY_BroadcastSenseEvent(kSenseEventAlert, self, reinterpret_cast<uintptr_t>(self));
        return nullptr;
    case 259:
    case 262:
    case 264:
    case 265:
    case 266:
    case 269:
    case 271:
        // The grapple gets the message with its id and data unchanged, and the player's later
        // handlers still get it as well.
        if (grapple != nullptr) INSTANCE_PostMessage(grapple, message->id, static_cast<uintptr_t>(d));
        return message;
    case kMsgGrappleChecked: {
        const auto* record = grapple != nullptr ? reinterpret_cast<const uint32_t*>(INSTANCE_Query(grapple, kQueryGrappleRecord)) : nullptr;
        // Bit 0 of the record's first word must be set. Without it, or without a grapple, the
        // message stops here and neither the grapple nor the later handlers receive it.
        if (record == nullptr || (record[0] & 1u) == 0) return nullptr;
        INSTANCE_PostMessage(grapple, message->id, static_cast<uintptr_t>(d));
        return message;
    }
    case kMsgLinked: m_linkedInstance.Set(reinterpret_cast<Instance*>(d)); return message;
    case kMsgIgnored: return nullptr;
    case kMsgChargeTarget: {
        const auto* request = reinterpret_cast<const ChargeTargetRequest*>(d);
        PlayerTargeting* targeting = m_targeting;
        // A request for a killed instance is dropped like an empty one. All the refusals in this
        // case come before SetChosen, so a refused request leaves both the chosen node and the
        // countdown as they were.
        Instance* wanted = request != nullptr ? Live(request->instance) : nullptr;
        if (wanted == nullptr || targeting == nullptr || m_pointLists == nullptr) return nullptr;
        if (wanted == targeting->GetTarget() || !targeting->TestFlag(kTargetingChargeTargets)) return nullptr;
        PlayerPointList* list = &m_pointLists->lists[0];
        if ((list->flags & kListFlagNoChargeTarget) != 0) return nullptr;
        // An instance with this flag stands for its owner, so it is the owner that is looked up in
        // the point list.
        if ((wanted->flags & kFlagRepresents) != 0) {
            wanted = wanted->owner;
            if (wanted == nullptr) return nullptr;
        }
        PlayerPointNode* node = list->FindNode(wanted, true);
        // The node's handle is resolved and tested again, because the entry found in the list may
        // refer to an instance that is gone or killed.
        Instance* target = node != nullptr ? Live(node->point.handle.Get()) : nullptr;
        if (target == nullptr || (target->flags & kFlagsNotTargetable) != 0 || INSTANCE_Query(target, kQueryTargetable) == 0)
            return nullptr;
        list->SetChosen(this, node);
        targetChangeCountdown = -1.0f;
        return nullptr;
    }
    case kMsgUseHeld:
        if (inventory != nullptr) inventory->UseHeldItem(d != 0);
        return nullptr;
    case kMsgContactSound: {
        if (d == 0) return nullptr;
        // A discharge's deflection report is a hit record {weapon, the way
        // the shot was turned}, never read as a contact sound's own record:
        // its id is the weapon's and it sounds where the player stands.
        uint32_t id = 0;
        qel::Vector3 at;
        // The lookup takes the bare address and must come before the cast below: the two records
        // are laid out differently, and nothing in the data itself tells them apart.
        if (const HitLogRecord* deflection = HITLOG_Find(reinterpret_cast<const void*>(d))) {
            if (self == nullptr) return nullptr;
            // A deflection without a weapon instance uses id 0, so several of these in a row count
            // as the same contact.
            id = deflection->instance != nullptr ? deflection->instance->introUniqueID : 0;
            at = self->position;
        } else {
            const auto* contact = reinterpret_cast<const ContactSoundMessage*>(d);
            id = contact->id;
            at = qel::Vector3(contact->position[0], contact->position[1], contact->position[2]);
        }
        const PlayerObjectData* data = PLAYER_GetObjectData(self);
        // Only a repeat of the latest id is silent: ids 5, 5, 7, 5 pass at the first, third and
        // fourth. The id is stored after these tests, so a player without a contact sound does not
        // record it.
        if (data == nullptr || data->contactSound == 0 || id == lastContactSound) return nullptr;
        lastContactSound = id;
        SoundHandle handle;
        SOUND_NewSoundOwner(handle, data->contactSound);
        if (qel::SoundOwner* owner = handle.Get()) {
            owner->SetVolume(0.0f);
            qel::SoundOwner::SetPosition(owner, at);
            owner->SetHeld(false);
        }
        return nullptr;
    }
    case kMsgGrabReport: {
        const auto* report = reinterpret_cast<const GrabReport*>(d);
        if (report == nullptr || report->record == nullptr || m_targeting == nullptr) return nullptr;
        // A grab counts only while the primary charge is running and when the report's own word is
        // 0.
        if ((m_targeting->primaryCharge.flags & PlayerChargeAction::kCharging) == 0 || report->word != 0) return nullptr;
        Instance* grabbed = Live(report->record->handle.Get());
        if (grabbed == nullptr || INSTANCE_Query(grabbed, kQueryKind) != kGrabbableKind) return nullptr;
        const PlayerObjectData* data = PLAYER_GetObjectData(self);
        // Restarts the countdown on each accepted report; without object data it is 0. Handle,
        // flag and value are replaced with it, so they describe the same grab.
        m_grabCountdown = data != nullptr ? static_cast<float>(data->grabCountdown) : 0.0f;
        m_grabHandle.Set(grabbed);
        // Clears bit 0 alone and keeps the other grab flags.
        m_grabFlags &= ~1u;
        // Takes the record's `value`; the record's own `word` is not read here.
        m_grabWord = report->record->value;
        return nullptr;
    }
    case kMsgReaction: {
        const PlayerObjectData* data = PLAYER_GetObjectData(self);
        // An id of 0xFFFF means the player has no reaction animation, and then the targeting flag
        // below is not set either.
        if (data == nullptr || data->reactionAnimation.id == 0xFFFF) return nullptr;
        const InstanceNetworkController* c = self != nullptr ? INSTANCE_GetNetController(self) : nullptr;
        // The animation is requested only where this player is locally controlled, but the
        // targeting flag is set on every machine that handles the message.
        if (c != nullptr && (c->flags & InstanceNetworkController::kStateLocallyControlled) != 0 && self->anim != nullptr)
            if (AnimProcessor* p = self->anim->GetProcessor(0)) p->PlayAnimRequest(&data->reactionAnimation, nullptr, false);
        if (m_targeting != nullptr) m_targeting->SetFlag(kTargetingReaction);
        return nullptr;
    }
    case kMsgRepeatUse:
        // The option bit turns repeated use off, yet the message is used up in both cases and does
        // not reach the later handlers.
        if ((gGT.stateFlags & kOptionNoRepeatUse) == 0 && inventory != nullptr) inventory->RepeatHeldItemUse();
        return nullptr;
    // An id without a case above goes on unchanged to the later handlers.
    default: return message;
    }
}
