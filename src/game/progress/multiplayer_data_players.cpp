// Rows 0-85 of the multiplayer data value: the players, their pads and slots,
// the character bank, score, targeting, gear slots and artifacts. Every
// native takes its player by index (PlayerManager::GetPlayer) and does nothing
// but write its default result without one; an absent reference argument
// leaves the result unwritten.
#include <cfloat>
#include <cstring>

#include "data/objects/object_list.h"
#include "data/objects/player_banks.h"
#include "game/progress/multiplayer_data.h"
#include "game/progress/multiplayer_data_players.h"
#include "game/player/player_manager.h"
#include "game/player/player_slots.h"
#include "game/player/player_support.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_values.h"
#include "net/network_manager.h"
#include "script/gc_handle.h"
#include "script/native_args.h"
#include "script/script_object.h"
#include "script/script_text.h"

namespace qel {

namespace {

constexpr int32_t kMessageNotifyPlayer = 520;

// The player index is script argument 0 unless a caller names another position. The result can be
// null, so each native here tests it, or hands it to a helper that does, before reading a field.
Player* PlayerArg(int32_t argc, const uint32_t* args, int32_t i = 0) {
    return PlayerManager::GetPlayer(ArgI(argc, args, i));
}

bool OnlineSession() { return IsOnlineGameActive(); }

// A null slot means there is nowhere to put the answer and the store is skipped. A null object is
// still stored, which is how a lookup that found nothing reports back to the script.
void ResultObject(Ref32<void> result, ScriptObject* object) {
    // Handed to script data: shaded so a running mark does not miss it.
    if (GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(object);
    // The slot is untyped, so it is viewed as one holding a GCObject reference. The write goes
    // through StoreReference rather than a plain assignment because the collector has to know
    // about references placed in script memory.
    if (!result.IsNull()) StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(object));
}

// A missing player and a player without an instance both give null, so a script cannot tell the
// two apart.
ScriptObject* ScriptOf(const Player* p) {
    return p != nullptr && p->m_instance != nullptr ? p->m_instance->scriptObject : nullptr;
}

// The players held, or the session's count when the manager holds none.
int32_t PlayerCount() {
    // Counts up from index 0 and stops at the first empty index. With players at 0 and 2 the count
    // is 1, because the gap at 1 ends the loop.
    int32_t held = 0;
    while (held < PlayerManager::kMaxPlayers && PlayerManager::GetPlayer(held) != nullptr) ++held;
    // Only a held count of 0 falls back to the session's number; a single held player is enough to
    // ignore the session count.
    return held != 0 ? held : PlayerManager::GetSessionPlayerCount();
}

// The script object of the player whose instance is nearest to `point`
// (squared distance; the first of equals wins); null without one.
ScriptObject* NearestPlayerScript(const float* point) {
    // Squared distances sort in the same order as real ones, so no square root is needed. From the
    // origin, players at (3,4,0) and (0,0,6) give 25 and 36, and the first is kept.
    float best = FLT_MAX;
    ScriptObject* found = nullptr;
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        const Player* p = PlayerManager::GetPlayer(i);
        // An empty index is skipped, not taken as the end, so players behind a gap still take
        // part, unlike in PlayerCount.
        if (p == nullptr || p->m_instance == nullptr) continue;
        const float dx = p->m_instance->position.x - point[0], dy = p->m_instance->position.y - point[1],
                    dz = p->m_instance->position.z - point[2];
        const float d = dx * dx + dy * dy + dz * dz;
        // The strict comparison is what keeps the lower index on a tie; with <= the last of equals
        // would win.
        if (d < best) {
            best = d;
            // The choice is made on position alone. If the nearest instance has no script object
            // the answer is null, even when a farther player has one.
            found = p->m_instance->scriptObject;
        }
    }
    return found;
}

// --- players ------------------------------------------------------------------------

void GetPlayerCount(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultI(result, PlayerCount()); }

void GetPlayerScript(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultObject(result, ScriptOf(PlayerArg(argc, args)));
}

void GetNearestPlayerScript(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The reference points at three consecutive floats, read as x, y and z by NearestPlayerScript.
    const auto* point = ArgRef<float>(argc, args, 0);
    if (point == nullptr) return;
    ResultObject(result, NearestPlayerScript(point));
}

void GetNearestPlayerScriptTo(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* ref = ArgRef<NtInstanceRef>(argc, args, 0);
    if (ref == nullptr) return;
    const Instance* instance = INSTANCE_FindByIntroUniqueID(ref->introUniqueID);
    // An absent reference returned above without touching the result, but an id that matches no
    // instance does write one: null. The script then sees a definite "nobody" instead of whatever
    // the slot held before.
    if (instance == nullptr) {
        ResultObject(result, nullptr);
        return;
    }
    // NearestPlayerScript indexes a flat array of three floats, so the position is copied into
    // one. The instance itself is not left out of the search: if it belongs to a player, that
    // player is at distance 0 and wins.
    const float point[3] = {instance->position.x, instance->position.y, instance->position.z};
    ResultObject(result, NearestPlayerScript(point));
}

// The waiting is left to the returned sequence object; the call itself does not block. It has no
// result slot, which sets its signature apart from the other natives here.
ScriptSequence* WaitWhileNoPlayers(ScriptObject*, int32_t, const uint32_t*) {
    return new ScriptMultiPlayerIsNotLoadedSequence();
}

void NotifyAllPlayers(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (Player* p = PlayerManager::GetPlayer(i); p != nullptr && p->m_instance != nullptr)
            INSTANCE_PostMessage(p->m_instance, kMessageNotifyPlayer, 0);
}

// --- pads, users and slots ----------------------------------------------------------

void SetSlotPad(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // A pad of -1 is ignored, so this native cannot clear a slot's pad. An index without a slot
    // also changes nothing.
    const int32_t pad = ArgI(argc, args, 1);
    if (PlayerSlot* slot = PLAYER_GetSlotTable().Get(ArgI(argc, args, 0)); slot != nullptr && pad != -1) slot->pad = pad;
}

void GetSlotForPad(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, PLAYER_GetSlotForPad(ArgI(argc, args, 0)));
}

void GetPadForSlot(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, GetPlayerPadIndex(ArgI(argc, args, 0)));
}

void GetUserSlotForPad(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, PLAYER_GetUserSlotForPad(ArgI(argc, args, 0)));
}

// The user manager is asked first, and its answer is used only when it reports a local player for
// the pad. Otherwise the pad number doubles as the user index offline, while online there is no
// such match. Pad 1 without a user gives 1 offline and -1 online.
void GetUserIndex(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const int32_t pad = ArgI(argc, args, 0);
    int32_t user = -1;
    if (const UserManagerPC* users = GetUserManager(); users != nullptr && users->HasLocalPlayer(&user, pad)) {
        ResultI(result, user);
        return;
    }
    ResultI(result, OnlineSession() ? -1 : pad);
}

// --- characters ---------------------------------------------------------------------

void GetCharacterEntry(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    uint32_t word = 0;
    // Hands back the first four bytes of the bank entry as a raw word. Copying the bytes avoids
    // reading the entry through a pointer of another type, and an index without an entry leaves
    // the word at 0.
    if (const PlayerCharacterEntry* e = PlayerBank_Character(ArgI(argc, args, 0))) std::memcpy(&word, e, 4);
    ResultI(result, static_cast<int32_t>(word));
}

void GetSlotCharacter(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerSlot* slot = PLAYER_GetSlotTable().Get(ArgI(argc, args, 0));
    // A missing slot reads as 0 here, but as -1 in GetSlotCharacterId. Both read the same field,
    // so the default is the only difference between the two rows.
    ResultI(result, slot != nullptr ? slot->character : 0);
}

void GetCharacterCount(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultI(result, static_cast<int32_t>(PlayerBank_Get(kPlayerBankCharacters).count));
}

// A character is accepted only if its bank entry names this very slot; otherwise the slot keeps
// the character it had. An id that is not in the bank is refused in the same way.
void SetSlotCharacter(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const int32_t index = ArgI(argc, args, 0), character = ArgI(argc, args, 1);
    PlayerSlot* slot = PLAYER_GetSlotTable().Get(index);
    if (slot == nullptr) return;
    const PlayerCharacterEntry* last = nullptr;
    const PlayerBankView bank = PlayerBank_Get(kPlayerBankCharacters);
    for (uint32_t i = 0; i < bank.count; ++i) {
        const auto* e = static_cast<const PlayerCharacterEntry*>(bank.Entry(static_cast<int32_t>(i)));
        // There is no early exit, so the last entry with the id decides. If id 5 appears first for
        // slot 0 and later for slot 1, setting it on slot 1 works and on slot 0 does nothing.
        if (e->id == character) last = e;
    }
    if (last != nullptr && last->slot == index) slot->character = character;
}

void GetSlotCharacterId(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerSlot* slot = PLAYER_GetSlotTable().Get(ArgI(argc, args, 0));
    ResultI(result, slot != nullptr ? slot->character : -1);
}

// --- weapons, objects and artifacts -------------------------------------------------

void GetWeaponEntryKey(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    uint32_t word = 0;
    // Same raw-word copy as GetCharacterEntry, taken from the weapon bank: the entry's first four
    // bytes, or 0 without an entry.
    if (const PlayerWeaponEntry* e = PlayerBank_WeaponAt(ArgI(argc, args, 0))) std::memcpy(&word, e, 4);
    ResultI(result, static_cast<int32_t>(word));
}

void GetObjectIdByName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const char* name = ArgStr(argc, args, 0);
    // A null name is answered with 0 and never reaches the object list search.
    ResultI(result, name != nullptr ? OBJLIST_FindObjectId(name) : 0);
}

// The number of artifacts in the bank. HasArtifact uses it as the exclusive upper bound of an id,
// and GetArtifactCount passes it to the inventory as the range to count over.
int32_t ArtifactCount() { return static_cast<int32_t>(PlayerBank_Get(kPlayerBankArtifacts).count); }

void GiveArtifact(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* p = PlayerArg(argc, args)) p->m_inventory->AddArtifact(ArgI(argc, args, 1));
}

void HasArtifact(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    const int32_t id = ArgI(argc, args, 1);
    // The tests run left to right, so the inventory is asked only for a held player and an id
    // inside the bank. With 10 artifacts, ids 0 to 9 reach it, while -1 and 10 give false.
    ResultB(result, p != nullptr && id >= 0 && id < ArtifactCount() && p->m_inventory->HasArtifact(id));
}

void GetArtifactCount(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    if (p == nullptr) {
        // -1 tells a missing player apart from a player who owns no artifacts, who can count as 0.
        ResultI(result, -1);
        return;
    }
    ResultI(result, p->m_inventory->CountArtifacts(ArtifactCount()));
}

void GetEquippedArtifact(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    const int32_t slot = ArgI(argc, args, 1);
    // Just the two indices 0 and 1 are accepted; any other slot number gives 0 instead of reading
    // past them.
    ResultI(result, p != nullptr && (slot == 0 || slot == 1) ? p->m_inventory->artifactSlots[slot].id : 0);
}

// The artifact entry of the id argument while player 0 exists; null outside
// the bank.
const PlayerTreasureEntry* ArtifactArg(int32_t argc, const uint32_t* args) {
    // Player 0 serves only as a presence test and none of its data is read. The artifact texts,
    // words and handles therefore read as empty or 0 until that player exists, whichever player
    // the script cares about.
    if (PlayerManager::GetPlayer(0) == nullptr) return nullptr;
    return PlayerBank_Artifact(ArgI(argc, args, 0));
}

// One body serves three rows; kText picks which of the entry's text ids is looked up. The id
// argument is argument 0, since these rows take no player.
template <int kText>
void GetArtifactText(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerTreasureEntry* e = ArtifactArg(argc, args);
    ResultStr(result, e != nullptr ? ScriptText(e->textIds[kText]) : "");
}

template <int kWord>
void GetArtifactWord(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerTreasureEntry* e = ArtifactArg(argc, args);
    // Template argument 0 selects word0 and any other value selects word1. A stored 0 and a
    // missing entry look the same to the script.
    ResultI(result, e == nullptr ? 0 : (kWord == 0 ? e->word0 : e->word1));
}

void GetArtifactHandle(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerTreasureEntry* e = ArtifactArg(argc, args);
    // The script receives an arena offset to the entry's modifiers, not a pointer, so it fits the
    // 32-bit result. 0 is returned for no entry.
    ResultI(result, e != nullptr ? static_cast<int32_t>(ArenaOffsetOf(&e->modifiers)) : 0);
}

// The last-acquired bytes read 0 for a player played from the other machine.
template <int kWhich>
void GetLast(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // Online, an instance without a local controller marks the remote player. Offline that test is
    // skipped, and a player with no instance yet also goes on to the inventory.
    if (p == nullptr || (OnlineSession() && p->m_instance != nullptr && p->m_instance->localController == nullptr)) {
        ResultI(result, 0);
        return;
    }
    const Inventory& inventory = *p->m_inventory;
    const uint8_t byte = kWhich == 0 ? inventory.lastArtifact : kWhich == 1 ? inventory.lastRelic : inventory.lastWeapon;
    // The byte is reinterpreted as signed before widening, so a stored 255 comes back as -1 while
    // 5 stays 5. Without the cast the script would see 255.
    ResultI(result, static_cast<int8_t>(byte));
}

// The rows under the names the native table gives them.
constexpr ImmediateNative GetArtifactName = GetArtifactText<0>;
constexpr ImmediateNative GetArtifactDescription = GetArtifactText<1>;
constexpr ImmediateNative GetArtifactText3 = GetArtifactText<2>;
constexpr ImmediateNative GetArtifactWord0 = GetArtifactWord<0>;
constexpr ImmediateNative GetArtifactWord1 = GetArtifactWord<1>;
constexpr ImmediateNative GetLastArtifact = GetLast<0>;
constexpr ImmediateNative GetLastRelic = GetLast<1>;
constexpr ImmediateNative GetLastWeapon = GetLast<2>;

// F is deduced, so plain functions and the ImmediateNative constants above go through the same
// call. Each pair carries its own row number, so the order of insertion does not set the row.
template <class F>
void Add(MultiPlayerDataRows& r, uint32_t row, F f) {
    r.emplace_back(row, RegisterNativeFunction(f));
}

}  // namespace

void MULTIPLAYERDATA_AddPlayerNatives(MultiPlayerDataRows& r) {
    Add(r, 0, GetPlayerCount);
    Add(r, 1, GetPlayerScript);
    Add(r, 2, GetNearestPlayerScript);
    Add(r, 3, GetNearestPlayerScriptTo);
    // Added directly with the sequence-returning signature; this row yields a sequence object
    // where the neighbouring ones write a result.
    r.emplace_back(4, RegisterNativeFunction(WaitWhileNoPlayers));
    Add(r, 5, NotifyAllPlayers);
    Add(r, 6, SetSlotPad);
    Add(r, 7, GetSlotForPad);
    Add(r, 8, GetPadForSlot);
    Add(r, 9, GetUserSlotForPad);
    Add(r, 10, GetUserIndex);
    Add(r, 12, GetCharacterEntry);
    Add(r, 13, GetSlotCharacter);
    Add(r, 14, GetCharacterCount);
    Add(r, 15, SetSlotCharacter);
    Add(r, 16, GetSlotCharacterId);
    Add(r, 70, GetWeaponEntryKey);
    Add(r, 71, GetObjectIdByName);
    Add(r, 72, GiveArtifact);
    Add(r, 73, HasArtifact);
    Add(r, 74, GetArtifactCount);
    Add(r, 76, GetEquippedArtifact);
    Add(r, 77, GetArtifactName);
    Add(r, 78, GetArtifactDescription);
    Add(r, 79, GetArtifactText3);
    Add(r, 80, GetArtifactWord0);
    Add(r, 81, GetArtifactWord1);
    Add(r, 82, GetArtifactHandle);
    Add(r, 83, GetLastArtifact);
    Add(r, 84, GetLastRelic);
    Add(r, 85, GetLastWeapon);
    // Appends the state rows to the same list. They fall between and among the numbers above, such
    // as 11 and 75, so a row added here must not reuse one of theirs.
    mpdata::MULTIPLAYERDATA_AddPlayerStateNatives(r);
}

}  // namespace qel
