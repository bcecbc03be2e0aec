// Items given by object id: the object and everything it depends on are
// loaded first (a blocking wait on the game thread), then the item is born at
// the owner and given.
#include <string>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/shell/shell_services.h"
#include "data/objects/object_definition.h"
#include "data/objects/stream_objects.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_process.h"

namespace {

constexpr int32_t kMessageOwner = 509;
constexpr int32_t kMessageNotify = 115;
constexpr int32_t kFamilyGear = 35;

// Waits until object `id` is resident. The wait ends without it when the
// loader no longer tracks the object (its load failed), when the file system
// has nothing more to do and the object still is not there, or when the game
// loop stops.
bool WaitUntilLoaded(int32_t id) {
    IShellServices& shell = GetShellServices();
    for (;;) {
        if (INSTANCE_GetLoadedObject(id) != nullptr) return true;
        if (ObjectTracker_FindInUse(id) < 0) {
            QEL_DPRINTF(g_dcStream, "Inventory: object %d failed to load\n", id);
            return false;
        }
        if (!shell.IsRunning()) {
            QEL_DPRINTF(g_dcStream, "Inventory: game loop stopped while object %d was loading\n", id);
            return false;
        }
        const bool busy = shell.ServiceFileSystem();
        if (INSTANCE_GetLoadedObject(id) != nullptr) return true;
        if (!busy) {
            QEL_DPRINTF(g_dcStream, "Inventory: object %d never finished loading\n", id);
            return false;
        }
    }
}

// The object's dependency ids (its zero-ended list), when its definition
// passes the check.
std::vector<int32_t> Dependencies(const ObjectTrackerEntry* object) {
    std::vector<int32_t> ids;
    if (object == nullptr || object->objectData == nullptr) return ids;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    std::string why;
    if (!ObjectDefinition_Check(def, object->dataSize, &why) || def->dependencies.IsNull()) return ids;
    for (const uint16_t* id = def->dependencies.Get(); *id != 0; ++id) ids.push_back(*id);
    return ids;
}

// Depth first; `visited` keeps a cycle in the object data from recursing
// without end (each object is walked once).
bool PreloadTree(const ObjectTrackerEntry* object, std::vector<int32_t>& visited) {
    for (const int32_t id : Dependencies(object)) {
        bool seen = false;
        for (const int32_t v : visited) seen = seen || v == id;
        if (seen) continue;
        visited.push_back(id);
        ObjectTrackerEntry* entry = STREAM_GetObjectEntry(id);
        if (entry == nullptr) {
            QEL_DPRINTF(g_dcStream, "Inventory: dependency %d is not in the object list\n", id);
            return false;
        }
        if (!WaitUntilLoaded(id)) return false;
        if (!PreloadTree(INSTANCE_GetLoadedObject(id), visited)) return false;
    }
    return true;
}

}  // namespace

bool STREAM_PreloadObjectTree(const ObjectTrackerEntry* object) {
    if (object == nullptr) return false;
    std::vector<int32_t> visited{object->objectId};
    return PreloadTree(object, visited);
}

bool Inventory::AddItemByObjectId(int32_t objectId, bool notify, bool releaseOld, int32_t slot) {
    if (objectId <= 0 || objectId > 0x7FFF) return false;
    if (STREAM_RequestObjectEntry(objectId) == nullptr) {
        QEL_DPRINTF(g_dcStream, "Inventory: no object %d to give\n", objectId);
        return false;
    }
    if (!WaitUntilLoaded(objectId)) return false;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(objectId);
    if (!STREAM_PreloadObjectTree(object)) return false;
    if (owner == nullptr) return false;
    Instance* item = INSTANCE_BirthChildObject(owner, object, 0, true, 0, 0);
    if (item == nullptr) {
        QEL_DPRINTF(g_dcStream, "Inventory: object %d could not be born\n", objectId);
        return false;
    }
    INSTANCE_PostMessage(item, kMessageOwner, reinterpret_cast<uintptr_t>(owner));
    item->flags |= kInventoryHidden;
    const ItemRecord* record = ITEM_GetRecord(item);
    if (record != nullptr && record->list == kWeaponList) {
        int32_t weaponSlot = slot;
        if (slot < 0) weaponSlot = lists[kWeaponList].nextSlot = lists[kWeaponList].nextSlot + 1;
        if (GiveItem(item, releaseOld, weaponSlot) && slot < 0) AddWeapon(objectId);
        if (Player* player = OwnerPlayer()) player->RefreshHeldItemVisibility();
    } else {
        GiveItem(item, releaseOld, -1);
    }
    if (notify && INSTANCE_GetFamilyId(item) == kFamilyGear)
        INSTANCE_PostMessage(item, kMessageNotify,
                             static_cast<uintptr_t>(ItemObjectWord(item, item_object::kNotifyValue, 0)));
    return true;
}

void Inventory::InitFromSavegameForward() { InitFromSavegame(); }
