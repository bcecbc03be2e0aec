// Activities both agents share: the choice of the state's animation from an
// object (activity 20), the watch on the equipment key, and the routines
// activity functions call (aim orientation, side matching, inventory entries
// by object).
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "data/objects/object_tracker.h"
#include "game/traversal/edge_probe.h"
#include "game/gear/item_anim_lists.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/keyed_animations.h"
#include "objects/uber/uber_object.h"
#include "game/player/player_accessors.h"

namespace {

constexpr int32_t kPropertyAnimationSource = 14;
constexpr int32_t kMessageEquipmentKeyChanged = 158;
// A target flagged so is aimed at along the stick or the current facing.
constexpr uint32_t kAimTargetByStick = 0x80000;

}  // namespace

namespace {

// The orientation about the vertical axis that faces `direction` (a yaw of 0
// faces -y).
qel::Quat FacingOrientation(const qel::Vector3& direction) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, qel::Vector3(0.0f, 0.0f, 1.0f), qel::Vector3ToYaw(direction));
    return q;
}

}  // namespace

namespace {
constexpr int32_t kQueryHeldItem = 382;
constexpr int16_t kFamilyCarryable = 50;
// A true value of either agent picks a carried object's second list.
constexpr int32_t kPropertySecondObjectList = 357;

AnimRequestRecord RequestOf(const KeyedAnimEntry& e) { return AnimRequestRecord{e.requestType, e.requestId}; }

// Every entry with `key` plays from the source's object: a later match
// overrides an earlier one; the slot is pending once an object is set.
void FillFromKeyedList(PendingAnimation& slot, const Instance* source, const KeyedAnimSpan& list, int32_t key) {
    for (uint32_t i = 0; i < list.count; ++i) {
        if (list.entries[i].key != key) continue;
        slot.animation = RequestOf(list.entries[i]);
        slot.object = source->object;
        if (slot.object != nullptr) slot.pending = true;
    }
}

const Instance* CarriedSource(const Player* player) {
    if (const Instance* linked = player->m_linkedInstance.Get()) return linked;
    if (player->engagedObject != nullptr && INSTANCE_HasFamily(player->engagedObject, kFamilyCarryable))
        return player->engagedObject;
    return player->m_pushPull.object.Get();
}
}  // namespace

bool UberSection_FindAnimation(const UberObjectSection* section, const SCProperty* record, int32_t key,
                               PendingAnimation* slot) {
    if (section == nullptr || record == nullptr || slot == nullptr) return false;
    const KeyedAnimSpan table = UBEROBJECT_SectionKeyedAnimations(section);
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.entries[i].key != key) continue;
        slot->animation = RequestOf(table.entries[i]);
        slot->object = section->instance != nullptr ? section->instance->object : nullptr;
        if (slot->object != nullptr) slot->pending = true;
        return true;
    }
    return false;
}

void SC_SetPendingAnimationFromTable(Agent* agent) {
    const SCProperty* record = agent->GetPropertyValue(kPropertyAnimationSource);
    const Instance* source = agent->player != nullptr ? agent->player->InteractionObject() : nullptr;
    if (record == nullptr || source == nullptr) return;
    const int32_t id = static_cast<int16_t>(record->value & 0xFFFF);
    PendingAnimation& slot = agent->pendingAnimations[0];
    const KeyedAnimSpan table = OBJECT_InstanceKeyedAnimations(source, 0);
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.entries[i].key != id) continue;
        slot.animation = RequestOf(table.entries[i]);
        slot.value = static_cast<int32_t>((uint32_t{table.entries[i].requestType} << 16) | table.entries[i].requestId);
        slot.object = source->object;
        if (slot.object != nullptr) slot.pending = true;
    }
}

void PSCAF_SelectObjectAnimation(Agent* agent) {
    const SCProperty* record = agent->GetPropertyValue(kPropertyAnimationSource);
    if (record == nullptr) return;
    PendingAnimation& slot = agent->pendingAnimations[0];
    const int32_t key16 = static_cast<int16_t>(record->value & 0xFFFF);
    switch (record->type) {
        // A carried object's list by the record's key: the linked instance,
        // else the engaged object when carryable, else the object pushed or
        // pulled; only a carryable source has the lists.
        case 34: {
            const Player* player = agent->player;
            if (player == nullptr) break;
            const Instance* source = CarriedSource(player);
            if (source == nullptr || !INSTANCE_HasFamily(source, kFamilyCarryable)) break;
            const bool second =
                player->GetSCPropertyBool(kPropertySecondObjectList, 0) || player->GetSCPropertyBool(kPropertySecondObjectList, 1);
            FillFromKeyedList(slot, source, OBJECT_InstanceKeyedAnimations(source, second ? 1 : 0), key16);
            break;
        }
        // The gear item's animation by the record's key: the held grapple
        // while its rope is attached, else the item in hand.
        case 21: {
            Player* player = agent->player;
            if (player == nullptr || player->m_instance == nullptr) break;
            Instance* source = nullptr;
            if (PLAYER_AttachedGrappleRope(player) != nullptr)
                source = reinterpret_cast<Instance*>(INSTANCE_Query(player->m_instance, kQueryHeldItem));
            if (source == nullptr) source = player->GetCurrentItemInstance(false);
            if (source == nullptr) break;
            const int32_t key = static_cast<int32_t>(record->value);
            const AnimRequestRecord request = ItemRecord_FindAnimRequest(player->m_inventory, source, key);
            if (request.id == kItemAnimNone) break;
            uint8_t byte = 0;
            slot.animation = request;
            slot.object = source->object;
            slot.index = ItemRecord_FindEntryByte(player->m_inventory, source, key, &byte) && byte != 0 ? 4 : -1;
            if (slot.object != nullptr) slot.pending = true;
            break;
        }
        // The engaged object's animation: an uber section's table, else the
        // engaged instance's own keyed table.
        case 19: {
            const Player* player = agent->player;
            const Instance* source = player != nullptr ? player->engagedObject : nullptr;
            if (source == nullptr) break;
            if (const UberObjectSection* section = GetUberObjectSection(source))
                UberSection_FindAnimation(section, record, key16, &slot);
            else
                FillFromKeyedList(slot, source, OBJECT_InstanceKeyedAnimations(source, 0), key16);
            break;
        }
        // The linked instance's keyed table.
        case 45: {
            const Player* player = agent->player;
            const Instance* source = player != nullptr ? player->m_linkedInstance.Get() : nullptr;
            if (source == nullptr) break;
            FillFromKeyedList(slot, source, OBJECT_InstanceKeyedAnimations(source, 0), key16);
            break;
        }
        case 50: {
            if (PendingAnimation* chosen = agent->GetPendingAnimationSlot(key16)) chosen->pending = true;
            break;
        }
        case 2:
            // A false value names no animation and leaves the slot alone.
            if (SCPROPERTY_GetBool(record)) slot.pending = true;
            break;
        default:
            slot.pending = false;
            slot.value = 0;
            slot.object = nullptr;
            break;
    }
}

void PSCAF_WatchEquipmentKey(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr || player->m_inventory == nullptr) return;
    const int32_t key = player->m_inventory->equipmentKey;
    if (key == agent->motion.equipmentKey) return;
    agent->motion.equipmentKey = key;
    if (player->m_instance != nullptr) INSTANCE_PostMessage(player->m_instance, kMessageEquipmentKeyChanged, 0);
}

qel::Quat Player_AimOrientation(qel::Quat& out, const Instance* target, const Instance* playerInstance, bool preferTarget) {
    if (playerInstance == nullptr) return out;
    const qel::Matrix4 root = SC_InstanceRootFrame(playerInstance);
    // The current facing: -(row 1 of bone 0).
    const qel::Vector3 facing(-root.m[1][0], -root.m[1][1], -root.m[1][2]);
    if (target != nullptr && (!preferTarget || (target->flags & kAimTargetByStick) == 0)) {
        qel::Vector3 d(target->position.x - root.m[3][0], target->position.y - root.m[3][1], 0.0f);
        // A target straight above or below gives no horizontal direction:
        // the current facing stands (a zero vector has no heading).
        if (qel::Vector3LengthXY(d) > 0.0f) {
            qel::Vector3Normalize(d);
            out = FacingOrientation(d);
        } else {
            out = FacingOrientation(facing);
        }
        return out;
    }
    // Along the stick while it is pushed, else the current facing.
    const Player* player = INSTANCE_GetPlayer(playerInstance);
    const MoveStickFilter* stick = player != nullptr ? player->MoveInput() : nullptr;
    if (stick != nullptr && stick->magnitude > 0.0f) {
        qel::QuatFromAxisAngle(out, qel::Vector3(0.0f, 0.0f, 1.0f), stick->wantedHeading);
        return out;
    }
    out = FacingOrientation(facing);
    return out;
}

bool Side_DirectionMatches(int32_t kind, int32_t directionClass) {
    switch (directionClass) {
        case 1: return kind == 2;
        case 2: return kind == 1;
        case 3: return kind == 4;
        case 4: return kind == 3;
        default: return false;
    }
}

namespace {

// The entry of list `slot` whose first item was made from the same object as
// `instance`, or -1.
int32_t EntryOfObject(const Inventory* inventory, int32_t slot, const Instance* instance) {
    if (inventory == nullptr || instance == nullptr || instance->object == nullptr || slot < 0 ||
        slot >= kInventoryListCount)
        return -1;
    const ItemList& list = inventory->lists[slot];
    for (int32_t i = 0; i < list.entries.Count(); ++i) {
        const Instance* item = list.entries[i].first.Get();
        if (item != nullptr && item->object != nullptr && item->object->objectId == instance->object->objectId)
            return i;
    }
    return -1;
}

}  // namespace

bool Inventory_SlotHasObject(const Inventory* inventory, int32_t slot, const Instance* instance) {
    return EntryOfObject(inventory, slot, instance) >= 0;
}

void Inventory_RemoveObject(Inventory* inventory, int32_t slot, const Instance* instance) {
    const int32_t entry = EntryOfObject(inventory, slot, instance);
    if (entry >= 0) inventory->RemoveSlot(slot, entry);
}

void HandlePair_Clear(ItemEntry* pair) {
    if (pair == nullptr) return;
    pair->first.Set(nullptr);
    pair->second.Set(nullptr);
}
