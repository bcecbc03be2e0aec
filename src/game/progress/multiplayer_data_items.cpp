// The multiplayer data rows 86-172: the last-acquired record, relics,
// weapons, gear-slot items and their levels, ammunition, level progress and
// unlock bits, player messages, the global player block and the slot mapping.
// Each native takes the player index (or slot) first and does nothing without
// a player, yielding its default; an absent reference or gear slot argument
// leaves the result unwritten.
#include <cstring>
#include <memory>

#include "core/memory/arena.h"
#include "data/objects/object_list.h"
#include "data/objects/player_banks.h"
#include "game/player/inventory_packets.h"
#include "game/player/item_record.h"
#include "game/progress/multiplayer_data_items.h"
#include "game/player/player_manager.h"
#include "game/player/player_slots.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "script/native_args.h"
#include "script/script_containers.h"
#include "script/script_text.h"

namespace qel {

namespace {

using mpdata::PlayerArg;
using mpdata::GearEntryKind;

// Answers script calls about what a player has picked up, owns and wears, and binds each native to
// a numbered row. MULTIPLAYERDATA_AddItemNatives is the way in: it appends pairs of row and
// registered function to the caller's list. On a call, a native decodes its argument words, finds
// a player or a bank entry, and writes its answer through a Result helper. No state is kept here:
// reads and simple changes go to the player's inventory, while equipping and weapon slot changes
// go through the packet senders. Natives that describe a relic or weapon take its id, not a
// player, as argument 0.
constexpr int32_t kWeaponList = 1;

// The player's instance is driven by the partner's machine.
bool RemotelyControlled(const Player* player) {
    // Answers true only inside an online session, for an instance with a net controller and no
    // local one. Offline, or for a player without an instance, it is false, so the player counts
    // as driven here.
    const NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || !net->IsInOnlineSession()) return false;
    const Instance* instance = player->m_instance;
    return instance != nullptr && instance->localController == nullptr && instance->netController != nullptr;
}

// ---- Last-acquired record (86-90) ----

void ClearLastArtifact(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* p = PlayerArg(argc, args)) {
        p->m_inventory->lastArtifact = Inventory::kNone;
        // lastKind is reset only while it still names an artifact. If it already says relic,
        // clearing the artifact must leave it alone, or GetLastAcquiredKind would lose the relic.
        // The relic and weapon natives below follow the same rule.
        if (p->m_inventory->lastKind == Inventory::kAcquiredArtifact) p->m_inventory->lastKind = Inventory::kNone;
    }
}

void ClearLastRelic(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* p = PlayerArg(argc, args)) {
        p->m_inventory->lastRelic = Inventory::kNone;
        if (p->m_inventory->lastKind == Inventory::kAcquiredRelic) p->m_inventory->lastKind = Inventory::kNone;
    }
}

void ClearLastWeapon(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* p = PlayerArg(argc, args)) {
        p->m_inventory->lastWeapon = Inventory::kNone;
        if (p->m_inventory->lastKind == Inventory::kAcquiredWeapon) p->m_inventory->lastKind = Inventory::kNone;
    }
}

void GetLastAcquiredKind(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // A player driven by the other machine is answered like an absent one, with -1, whatever its
    // inventory record holds.
    if (p == nullptr || RemotelyControlled(p)) {
        ResultI(result, -1);
        return;
    }
    // The cast sign-extends the low byte: 2 stays 2, while 0xFF comes out as -1.
    ResultI(result, static_cast<int8_t>(p->m_inventory->lastKind));
}

// Clears the kind alone; lastArtifact, lastRelic and lastWeapon keep their ids, unlike in the
// three natives above.
void ClearLastAcquiredKind(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* p = PlayerArg(argc, args)) p->m_inventory->lastKind = Inventory::kNone;
}

// ---- Relics (91-101) ----

int32_t RelicCount() { return static_cast<int32_t>(PlayerBank_Get(kPlayerBankRelics).count); }

void GiveRelic(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* p = PlayerArg(argc, args)) p->m_inventory->AddRelic(ArgI(argc, args, 1));
}

void HasRelic(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    const int32_t id = ArgI(argc, args, 1);
    // The order of the tests matters: the player is checked before its inventory is touched, and
    // the id is bounded by the relic bank before the lookup. With 10 relics in the bank, ids 0 to
    // 9 reach the inventory, while -1 and 10 give false.
    ResultB(result, p != nullptr && id >= 0 && id < RelicCount() && p->m_inventory->HasRelic(id));
}

void GetRelicCount(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // The bank's size is handed over as the bound of the count. No player gives -1, which a script
    // can tell from a player who owns none.
    ResultI(result, p != nullptr ? p->m_inventory->CountRelics(RelicCount()) : -1);
}

void EquipRelic(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The change goes through the packet sender; relicSlot, which GetEquippedRelic reads, is not
    // written here.
    if (Player* p = PlayerArg(argc, args)) InvRelicChangePacket_SendEquip(p, ArgI(argc, args, 1));
}

void GetEquippedRelic(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    ResultI(result, p != nullptr ? p->m_inventory->relicSlot.id : 0);
}

// The relic texts read only with player 0 present, as the menus that show
// them do.
const PlayerTreasureEntry* RelicForText(int32_t id) {
    return PlayerManager::GetPlayer(0) != nullptr ? PlayerBank_Relic(id) : nullptr;
}

// Text is the index into the entry's textIds, fixed at compile time; rows 96 to 98 use 0, 1 and 2.
// An unknown relic gives an empty string.
template <int Text>
void GetRelicText(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerTreasureEntry* entry = RelicForText(ArgI(argc, args, 0));
    ResultStr(result, entry != nullptr ? ScriptText(entry->textIds[Text]) : "");
}

// Unlike the texts, the word and handle natives look straight into the bank and need no player 0.
void GetRelicWord0(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerTreasureEntry* entry = PlayerBank_Relic(ArgI(argc, args, 0));
    ResultI(result, entry != nullptr ? entry->word0 : 0);
}

void GetRelicWord1(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerTreasureEntry* entry = PlayerBank_Relic(ArgI(argc, args, 0));
    ResultI(result, entry != nullptr ? entry->word1 : 0);
}

// The handle is the arena address of the entry's handle field.
void GetRelicHandle(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerTreasureEntry* entry = PlayerBank_Relic(ArgI(argc, args, 0));
    ResultI(result, entry != nullptr ? static_cast<int32_t>(ArenaOffsetOf(&entry->modifiers)) : 0);
}

// ---- Items and weapons (102-111) ----

void GiveItemByName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* name = ArgRef<Ref32<char>>(argc, args, 1);
    // An absent name reference returns before anything is written. A reference that holds a null
    // string, or a missing player, does write false.
    if (name == nullptr) return;
    Player* p = PlayerArg(argc, args);
    if (p == nullptr || name->Get() == nullptr) {
        ResultB(result, false);
        return;
    }
    const int32_t objectId = OBJLIST_FindObjectId(name->Get());
    ResultB(result, p->m_inventory->AddItemByObjectId(objectId, ArgB(argc, args, 2), ArgB(argc, args, 3), -1));
}

// A weapon already in another weapon slot moves: it is removed there first.
// A put that would do nothing (paused, unknown weapon) removes nothing
// either, so the weapon is not lost.
void PutWeapon(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t i = ArgI(argc, args, 0), slot = ArgI(argc, args, 1), weapon = ArgI(argc, args, 2);
    if (!InvWeaponChangePacket_PutApplies(i, weapon, false)) return;
    const Player* p = PlayerManager::GetPlayer(i);
    // Slots 1 to 3 are searched and each one holding the weapon is emptied before the put. Moving
    // a weapon from slot 3 to slot 1 sends a remove for 3, then a put for 1. The order matters:
    // when the target slot already holds the weapon, a remove sent last would empty it again.
    for (int32_t s = 1; s <= 3; ++s)
        if (GearEntryKind(p, kWeaponList, s) == weapon) InvWeaponChangePacket_SendRemove(i, s);
    InvWeaponChangePacket_SendPut(i, slot, weapon, false);
}

void RemoveWeapon(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    InvWeaponChangePacket_SendRemove(ArgI(argc, args, 0), ArgI(argc, args, 1));
}

// Sends the put with the forced flag set, and skips both the PutApplies test and the removal from
// other slots that PutWeapon does.
void PutWeaponForced(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    InvWeaponChangePacket_SendPut(ArgI(argc, args, 0), ArgI(argc, args, 1), ArgI(argc, args, 2), true);
}

void GiveWeapon(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* p = PlayerArg(argc, args)) p->m_inventory->AddWeapon(ArgI(argc, args, 1));
}

void HasWeapon(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    const int32_t key = ArgI(argc, args, 1);
    // Weapons are looked up by key, not by bank position, so the key is checked with a bank search
    // instead of a range test as in HasRelic.
    ResultB(result, p != nullptr && PlayerBank_FindWeapon(key) != nullptr && p->m_inventory->HasWeapon(key));
}

void GetWeaponCount(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    ResultI(result, p != nullptr ? p->m_inventory->CountWeapons() : -1);
}

void GetWeaponName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerWeaponEntry* entry = PlayerBank_FindWeapon(ArgI(argc, args, 0));
    ResultStr(result, entry != nullptr ? ScriptText(entry->textId) : "");
}

// The array argument is the script array value (its slot word); an array of
// elements other than one word is left alone.
void GetWeaponObjects(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const uint32_t slot = ArgWord(argc, args, 1);
    if (slot == 0) return;
    // The cast is checked at run time, so an object of another class yields null and is left
    // alone.
    auto* array = dynamic_cast<ScriptDynArrayImpl*>(static_cast<GCObject*>(ArenaPointer(slot)));
    if (array == nullptr || array->GetElementSize() != 4) return;
    // Emptied before the weapon is looked up, so an unknown weapon leaves an empty array and not
    // the contents of an earlier call.
    array->Clear();
    const PlayerWeaponEntry* entry = PlayerBank_FindWeapon(ArgI(argc, args, 0));
    if (entry == nullptr) return;
    for (const int32_t object : entry->objects) {
        uint8_t bytes[4];
        std::memcpy(bytes, &object, 4);
        // A failed push ends the copy; the objects pushed before it stay in the array.
        if (!array->Push(bytes)) return;
    }
}

void GetWeaponWord1(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerWeaponEntry* entry = PlayerBank_FindWeapon(ArgI(argc, args, 0));
    ResultI(result, entry != nullptr ? entry->word1 : 0);
}

void GetWeaponWord2(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerWeaponEntry* entry = PlayerBank_FindWeapon(ArgI(argc, args, 0));
    ResultI(result, entry != nullptr ? entry->word2 : 0);
}

// ---- Small ones (153, 162-165, 169-171) ----

void GetListCount(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // No player gives 0 here, the same answer as an empty list, where the relic and weapon counts
    // give -1.
    ResultI(result, p != nullptr ? p->m_inventory->itemNames.Count() : 0);
}

void NoEffect(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

void NextByte(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Adds one and keeps the low byte: 7 gives 8 and 255 wraps to 0. The sum is unsigned, so an
    // argument of -1 also gives 0 without signed overflow.
    ResultI(result, static_cast<int32_t>((ArgWord(argc, args, 0) + 1) & 0xFF));
}

void GetLocalSlot(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, PLAYER_GetLocalSlot(ArgI(argc, args, 0)));
}

void GetLocalSlotForUser(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, PLAYER_GetLocalSlotForUser(ArgI(argc, args, 0)));
}

// The rows under the names the native table gives them.
constexpr ImmediateNative GetRelicName = GetRelicText<0>;
constexpr ImmediateNative GetRelicDescription = GetRelicText<1>;
constexpr ImmediateNative GetRelicText3 = GetRelicText<2>;
// Both debug names stand for the same function, so rows 162 to 165 accept any arguments and leave
// the result unwritten.
constexpr ImmediateNative DebugPlayer = NoEffect;
constexpr ImmediateNative DebugEffect = NoEffect;

// F is deduced, so the same helper takes plain functions and the ImmediateNative constants above.
template <class F>
void Add(MultiPlayerDataRows& r, uint32_t row, F f) {
    r.emplace_back(row, RegisterNativeFunction(f));
}

}  // namespace

void MULTIPLAYERDATA_AddItemNatives(MultiPlayerDataRows& r) {
    Add(r, 86, ClearLastArtifact);
    Add(r, 87, ClearLastRelic);
    Add(r, 88, ClearLastWeapon);
    Add(r, 89, GetLastAcquiredKind);
    Add(r, 90, ClearLastAcquiredKind);
    Add(r, 91, GiveRelic);
    Add(r, 92, HasRelic);
    Add(r, 93, GetRelicCount);
    Add(r, 94, EquipRelic);
    Add(r, 95, GetEquippedRelic);
    Add(r, 96, GetRelicName);
    Add(r, 97, GetRelicDescription);
    Add(r, 98, GetRelicText3);
    Add(r, 99, GetRelicWord0);
    Add(r, 100, GetRelicWord1);
    Add(r, 101, GetRelicHandle);
    Add(r, 102, GiveItemByName);
    Add(r, 103, PutWeapon);
    Add(r, 104, RemoveWeapon);
    Add(r, 105, GiveWeapon);
    Add(r, 106, HasWeapon);
    Add(r, 107, GetWeaponCount);
    Add(r, 108, GetWeaponName);
    Add(r, 109, GetWeaponObjects);
    Add(r, 110, GetWeaponWord1);
    Add(r, 111, GetWeaponWord2);
    // These two calls append to the same list, so their rows land between 111 and 153. Each entry
    // carries its own row number.
    mpdata::MULTIPLAYERDATA_AddGearNatives(r);
    mpdata::MULTIPLAYERDATA_AddProgressNatives(r);
    Add(r, 153, GetListCount);
    Add(r, 162, DebugPlayer);
    Add(r, 163, DebugPlayer);
    Add(r, 164, DebugEffect);
    Add(r, 165, DebugEffect);
    Add(r, 169, NextByte);
    Add(r, 170, GetLocalSlot);
    Add(r, 171, GetLocalSlotForUser);
    // Row 172 takes the same arguments as row 103 but forces the put.
    Add(r, 172, PutWeaponForced);
}

}  // namespace qel
