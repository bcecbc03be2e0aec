// Multiplayer data rows 127-161 and 166: ammunition, level progress and
// unlock bits, player messages, the item-name list, the global player block
// and the meter.
#include <cstring>

#include "camera/camera_control.h"
#include "camera/camera_manager.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_tracker.h"
#include "game/combat/health_component.h"
#include "game/player/global_player_block.h"
#include "game/player/item_record.h"
#include "game/progress/multiplayer_data_items.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_values.h"
#include "script/script_text.h"

namespace qel {

namespace {

using mpdata::PlayerArg;

constexpr int32_t kMessageNotify = 135;
// Bit 1 of meter.bits, value 2. IsMeterAbove answers false while it is clear.
constexpr uint32_t kMeterActive = 1u << 1;
// Bit 4, value 16. TakeMeterReady tests it and is the one place here that clears it.
constexpr uint32_t kMeterReady = 1u << 4;

// Player object data words the block and the meter read.
constexpr uint32_t kBlockWordsA = 48;          // native 154: seven words
// These are byte offsets. The seven words from 48 end at 76 where this run starts, and its own
// seven end at 104, the meter limit word. Lengthening either run would read into the next field.
constexpr uint32_t kBlockWordsB = 76;          // native 155: seven words
constexpr uint32_t kMeterLimitWord = 104;      // of the meter owner's data
constexpr uint32_t kMeterPercent = 112;        // float, of the linked instance's data
constexpr uint32_t kMeterScale = 16;           // float, same data
constexpr uint32_t kMeterThreshold = 1364;     // float, of the meter owner's data

// An instance whose data lacks the four bytes gives 0.0. Callers that must tell this from a stored
// 0.0 pass `found`; the others accept 0.0 as the default.
float DataFloat(const Instance* instance, uint32_t offset, bool* found = nullptr) {
    const uint8_t* p = ItemObjectBytes(instance, offset, 4);
    if (found) *found = p != nullptr;
    float f = 0.0f;
    if (p) std::memcpy(&f, p, 4);
    return f;
}

// Null can mean no argument, an id of 0 or an id that matches nothing. `present` singles out the
// first case, where the native should do nothing at all.
Instance* InstanceArg(int32_t argc, const uint32_t* args, int32_t i, bool* present) {
    const auto* ref = ArgRef<NtInstanceRef>(argc, args, i);
    *present = ref != nullptr;
    return ref != nullptr && ref->introUniqueID != 0 ? INSTANCE_FindByIntroUniqueID(ref->introUniqueID) : nullptr;
}

// ---- Ammunition (127-130); the handle is the ammunition type ----

void GetTotalAmmo(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // -1 is the answer without a player, so it stands apart from an ammunition count of 0.
    ResultI(result, p != nullptr ? p->m_ammo.GetTotalAmmo(ArgI(argc, args, 1)) : -1);
}

void GetLoadedAmmo(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    ResultI(result, p != nullptr ? p->m_ammo.GetLoadedAmmo(ArgI(argc, args, 1)) : -1);
}

void GetAmmoSum(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    if (p == nullptr) {
        ResultI(result, -1);
        return;
    }
    const int32_t type = ArgI(argc, args, 1);
    const PlayerAmmoTypeRow* entry = p->m_ammo.FindEntry(type);
    // Adds the type's bonusMax to its entry value; a type without a row adds 0. An entry value of
    // 30 with a bonusMax of 12 gives 42.
    ResultI(result, p->m_ammo.GetEntryValue(type) + (entry != nullptr ? entry->bonusMax : 0));
}

void GetAmmoWord3(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // A missing player and a missing type row both end as a null entry and read 0, whereas the
    // three ammunition rows above give -1 without a player.
    const PlayerAmmoTypeRow* entry = p != nullptr ? p->m_ammo.FindEntry(ArgI(argc, args, 1)) : nullptr;
    ResultI(result, entry != nullptr ? entry->bonusMin : 0);
}

// ---- Progress and unlock bits (131-137) ----

void TestProgressionCell(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerProgression* progression = PlayerProgression::Get(ArgI(argc, args, 0));
    // Argument 0 picks the progression, arguments 1 and 2 the cell in it. An index without a
    // progression reads as an unset cell.
    ResultB(result, progression != nullptr && progression->TestCell(ArgI(argc, args, 1), ArgI(argc, args, 2)));
}

// Uses the session's count, not the players held. Both solo flag natives depend on it, so they
// agree on when the flag applies.
bool OnePlayer() { return PlayerManager::GetSessionPlayerCount() == 1; }

void SetSoloFlag(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // With any other number of players the call is dropped and the stored flag stays as it was.
    // Only slot 0's record is ever written.
    if (!OnePlayer()) return;
    if (PlayerProgressData* progress = PLAYER_GetSlotProgressData(0)) progress->SoloFlag() = ArgB(argc, args, 0) ? 1 : 0;
}

void GetSoloFlag(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    PlayerProgressData* progress = OnePlayer() ? PLAYER_GetSlotProgressData(0) : nullptr;
    // The flag reads true when it does not apply: with a session count other than one, or with no
    // record. After storing false, a second player joining makes this return true, and the stored
    // false shows again once one player is left.
    ResultB(result, progress == nullptr || progress->SoloFlag() != 0);
}

// The cost of unlock entry `bit` against what the slot collected: single-play
// counts with fewer than two players, else co-op counts. A slot without a
// progress record or a bit outside the unlock set gives false and writes
// nothing.
bool UnlockEntryFor(int32_t slot, int32_t bit) {
    PlayerProgressData* progress = PLAYER_GetSlotProgressData(slot);
    if (progress == nullptr || bit < 0 || bit >= PlayerProgressData::kUnlockBits) return false;
    const LevelSetEntry* entry = ContentPack_GetSetEntry(bit);
    // A bit inside the unlock set but without an entry costs 0, so any slot with a record and a
    // non-negative total can unlock it.
    const int64_t cost = entry != nullptr ? entry->cost : 0;
    const bool solo = PlayerManager::GetSessionPlayerCount() < 2;
    // Both the total and the cost are 64-bit, which leaves room for the sum over all level
    // records.
    int64_t have = 0;
    for (const PlayerProgressData::LevelRecord& record : progress->levelRecords)
        have += solo ? record.soloCount : record.coopCount;
    // An already set bit also gives false, so true means "unlocked by this call". With a cost of
    // 50, records of 20 and 25 total 45 and fail; 30 and 25 total 55 and set the bit. Nothing is
    // deducted, so the same total counts toward other entries too.
    if (have < cost || progress->TestUnlock(bit)) return false;
    progress->SetUnlock(bit);
    return true;
}

void UnlockEntry(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // The result reports a new unlock, not the current state; a script that asks twice gets true
    // and then false. IsEntryUnlocked answers whether the bit is set.
    ResultB(result, UnlockEntryFor(ArgI(argc, args, 0), ArgI(argc, args, 1)));
}

void IsEntryUnlocked(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const PlayerProgressData* progress = PLAYER_GetSlotProgressData(ArgI(argc, args, 0));
    ResultB(result, progress != nullptr && progress->TestUnlock(ArgI(argc, args, 1)));
}

// Out of range the texts are empty rather than the text of id 0.
void GetEntryName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const LevelSetEntry* entry = ContentPack_GetSetEntry(ArgI(argc, args, 0));
    ResultStr(result, entry != nullptr ? ScriptText(entry->nameTextId) : "");
}

void GetEntryDescription(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const LevelSetEntry* entry = ContentPack_GetSetEntry(ArgI(argc, args, 0));
    ResultStr(result, entry != nullptr ? ScriptText(entry->descriptionTextId) : "");
}

// ---- The linked instance and player messages (138-149) ----

// Message 135 carries the player's instance.
void Notify(Instance* to, const Player* player) {
    // The payload is the instance pointer carried as an integer, so a receiver has to cast it back
    // to use it.
    INSTANCE_PostMessage(to, kMessageNotify, reinterpret_cast<uintptr_t>(player->m_instance));
}

void NotifyWithPlayer(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    bool present = false;
    Instance* target = InstanceArg(argc, args, 1, &present);
    const Player* p = PlayerArg(argc, args);
    // Both the reference argument and the player are required before anything is sent. Then the
    // target and the player's own instance get the same message with the same payload, target
    // first.
    if (!present || p == nullptr) return;
    Notify(target, p);
    Notify(p->m_instance, p);
}

void NotifyLinked(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Sends to the linked instance alone; unlike NotifyWithPlayer, the player's own instance gets
    // no copy.
    if (const Player* p = PlayerArg(argc, args)) Notify(p->m_linkedInstance.Get(), p);
}

void IsLinkedTo(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* ref = ArgRef<NtInstanceRef>(argc, args, 1);
    if (ref == nullptr) return;
    const Player* p = PlayerArg(argc, args);
    const Instance* linked = p != nullptr ? p->m_linkedInstance.Get() : nullptr;
    // The link is compared by unique id, not by pointer. An id of 0 means no instance and is ruled
    // out first, so it cannot match a linked instance whose own id is 0.
    ResultB(result, linked != nullptr && ref->introUniqueID != 0 && linked->introUniqueID == ref->introUniqueID);
}

void SetRagdoll(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    // The instance must already have a ragdoll for either direction; without one, both the start
    // and the end request are dropped.
    if (p == nullptr || p->m_instance == nullptr || p->m_instance->ragdoll == nullptr) return;
    if (ArgB(argc, args, 1))
        p->StartRagdoll();
    else
        p->EndRagdoll();
}

void SetInputFlush(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The two values act on different things: true flushes the controllers, false resets the
    // player camera control. Passing false does not undo an earlier flush.
    if (ArgB(argc, args, 0))
        InputFlushControllers();
    else
        ResetPlayerCameraControl(nullptr);
}

void SetPlayersTimerStopped(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // True passes -1 and false passes 0 to the health component's expiry. The one value is worked
    // out before the loop, so every player reached gets the same setting.
    const int32_t after = ArgB(argc, args, 0) ? -1 : 0;
    for (int32_t i = 0; i < PlayerManager::GetSessionPlayerCount(); ++i) {
        const Player* p = PlayerManager::GetPlayer(i);
        // Any link in the chain from player to instance to health may be missing, and such a
        // player is passed over while the rest are still set.
        if (p != nullptr && p->m_instance != nullptr && p->m_instance->health != nullptr)
            p->m_instance->health->SetExpiryAfter(after);
    }
}

void SetPlayerByteFlag(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The byte is stored inverted: a true argument writes 0 and a false one writes 1. Code reading
    // byteFlag has to allow for this.
    if (Player* p = PlayerArg(argc, args)) p->byteFlag = ArgB(argc, args, 1) ? 0 : 1;
}

// The message number is a template argument, so four rows share this body and differ only in what
// they post. The payload is 0.
template <int32_t Message>
void PlayerMessage(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (const Player* p = PlayerArg(argc, args)) INSTANCE_PostMessage(p->m_instance, Message, 0);
}

void StoreStartHeight(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    if (p == nullptr || p->m_instance == nullptr) return;
    // Only the first stored height is set, from the instance's z, and the accompanying word is
    // cleared with it so that the two start out together.
    p->storedHeights[0] = p->m_instance->position.z;
    p->storedHeightWord = 0;
}

// ---- The item-name list (150-152) ----

Instance* ListItem(int32_t argc, const uint32_t* args) {
    const Player* p = PlayerArg(argc, args);
    // Argument 0 is the player and argument 1 the position in that player's item-name list. Null
    // comes back without a player, and callers also allow for a null item.
    return p != nullptr ? p->m_inventory->GetItemNameInstance(ArgI(argc, args, 1)) : nullptr;
}

void GetListItemName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Instance* item = ListItem(argc, args);
    const char* text = "";
    if (item != nullptr) {
        // The text id in the item's data comes first, the object's own name is used only when that
        // id is 0, and the empty string is left when there is neither.
        const int32_t id = ItemObjectWord(item, item_object::kTextId, 0);
        if (id != 0)
            text = ScriptText(id);
        else if (item->object != nullptr && item->object->name != nullptr)
            text = item->object->name;
    }
    ResultStr(result, text);
}

void GetListItemText(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Instance* item = ListItem(argc, args);
    const int32_t id = item != nullptr ? ItemObjectWord(item, item_object::kMenuTextId, 0) : 0;
    // There is no fall back to the object's name here: an id of 0 gives an empty text.
    ResultStr(result, id != 0 ? ScriptText(id) : "");
}

void GetListItemValue(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // -1 is kept for a missing player. For a held player the default is 0, so an item without the
    // value word does not read as an error.
    if (PlayerArg(argc, args) == nullptr) {
        ResultI(result, -1);
        return;
    }
    ResultI(result, ItemObjectWord(ListItem(argc, args), item_object::kValue, 0));
}

// ---- The global player block (154-157) ----

void LoadBlock(int32_t argc, const uint32_t* args, uint32_t from, int32_t into) {
    const Player* p = PlayerArg(argc, args);
    GlobalPlayerBlock* block = PLAYER_GlobalBlock();
    // Both the player and the block are needed; lacking either, the block keeps its previous
    // contents instead of being zeroed.
    if (p == nullptr || block == nullptr) return;
    for (int32_t k = 0; k < GlobalPlayerBlock::kPairs; ++k) {
        // Reads consecutive four-byte words: from 48, pair 0 reads offset 48, pair 3 reads 60 and
        // pair 6 reads 72. A word the data does not have counts as 0.
        const uint32_t word = static_cast<uint32_t>(ItemObjectWord(p->m_instance, from + 4u * static_cast<uint32_t>(k), 0));
        // The data's word is the pair's value as it is stored.
        float value = 0.0f;
        // The bits are copied, not converted. The word 0x3F800000 becomes 1.0; a numeric cast
        // would give 1065353216.0.
        std::memcpy(&value, &word, sizeof value);
        // Each load fills one side of the pairs and zeroes the other, so two loads do not add up.
        // Running row 154 and then row 155 leaves only the values of row 155.
        block->first[k] = into == 0 ? value : 0.0f;
        block->second[k] = into == 1 ? value : 0.0f;
    }
}

void LoadBlockFromPlayer(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The words from 48 go into the second members; row 155 puts the words from 76 into the first.
    LoadBlock(argc, args, kBlockWordsA, 1);
}

void LoadBlockFromPlayerB(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    LoadBlock(argc, args, kBlockWordsB, 0);
}

void ResetPlayerBlock(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    if (GlobalPlayerBlock* block = PLAYER_GlobalBlock()) block->Reset();
}

void SetPlayerBlockFlag(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (GlobalPlayerBlock* block = PLAYER_GlobalBlock()) block->flag = ArgB(argc, args, 0) ? 1 : 0;
}

// ---- The meter (158-161) ----

void SyncPlayerMeter(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    if (p == nullptr) return;
    const Instance* owner = p->meter.owner.Get();
    // Presence is tested before the read because a word of 0 would not show whether it was stored
    // or missing. An owner without the word leaves the old limit in place.
    if (ItemObjectBytes(owner, kMeterLimitWord, 4) != nullptr) p->meter.limit = ItemObjectWord(owner, kMeterLimitWord);
}

void IsMeterAbove(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    const Instance* linked = p != nullptr ? p->m_linkedInstance.Get() : nullptr;
    bool above = false;
    if (linked != nullptr && (p->meter.bits & kMeterActive) != 0) {
        bool hasPercent = false, hasScale = false;
        const float percent = DataFloat(linked, kMeterPercent, &hasPercent);
        const float scale = DataFloat(linked, kMeterScale, &hasScale);
        // The mark is a percentage of the scale: 25 percent of 200 is 50, so a value of 50 gives
        // false and 51 gives true. Both numbers must be found, otherwise a missing one would count
        // as 0 and any positive value would pass.
        above = hasPercent && hasScale && p->meter.value > percent / 100.0f * scale;
    }
    ResultB(result, above);
}

void TakeMeterReady(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Player* p = PlayerArg(argc, args);
    if (p == nullptr) {
        ResultB(result, false);
        return;
    }
    // Without an owner, or without the word in its data, the threshold is 0.0, so any positive
    // meter value passes.
    const float threshold = DataFloat(p->meter.owner.Get(), kMeterThreshold);
    // False is returned only while the ready bit is set and the value has not passed the
    // threshold. With a threshold of 10, a value of 8 gives false and keeps the bit, while 12
    // clears it and gives true. Once the bit is clear, later calls give true whatever the value.
    if ((p->meter.bits & kMeterReady) != 0 && !(p->meter.value > threshold)) {
        ResultB(result, false);
        return;
    }
    p->meter.bits &= ~kMeterReady;
    ResultB(result, true);
}

void GetMeterFloat(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // Negative values are reported as 0. A value that is not a number also reads as 0, since its
    // comparison fails.
    ResultF(result, p != nullptr && p->meter.value > 0.0f ? p->meter.value : 0.0f);
}

void ResetGameCamera(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {
    CameraManager* cameras = CAMERA_GetPlayerCameraManager(0);
    // The comparison is by address: motion is reset only while the manager's own game camera is
    // the current one. With another camera active the call does nothing.
    if (cameras != nullptr && cameras->GetCurrentCamera() == &cameras->Game()) cameras->Game().ResetMotion();
}

// The rows under the names the native table gives them.
constexpr ImmediateNative PlayerMessage471 = PlayerMessage<471>;
constexpr ImmediateNative PlayerMessage472 = PlayerMessage<472>;
constexpr ImmediateNative PlayerMessage473 = PlayerMessage<473>;
constexpr ImmediateNative PlayerMessage478 = PlayerMessage<478>;

// The same helper exists for the player rows; the unnamed namespace keeps the two definitions
// apart.
template <class F>
void Add(MultiPlayerDataRows& r, uint32_t row, F f) {
    r.emplace_back(row, RegisterNativeFunction(f));
}

}  // namespace

// Appends to the caller's list without clearing it. Numbers 153 and 162 to 165 are not filled
// here, so the rows must keep their explicit numbers instead of being counted up.
void mpdata::MULTIPLAYERDATA_AddProgressNatives(MultiPlayerDataRows& r) {
    Add(r, 127, GetTotalAmmo);
    Add(r, 128, GetLoadedAmmo);
    Add(r, 129, GetAmmoSum);
    Add(r, 130, GetAmmoWord3);
    Add(r, 131, TestProgressionCell);
    Add(r, 132, SetSoloFlag);
    Add(r, 133, GetSoloFlag);
    Add(r, 134, UnlockEntry);
    Add(r, 135, IsEntryUnlocked);
    Add(r, 136, GetEntryName);
    Add(r, 137, GetEntryDescription);
    Add(r, 138, NotifyWithPlayer);
    Add(r, 139, NotifyLinked);
    Add(r, 140, IsLinkedTo);
    Add(r, 141, SetRagdoll);
    Add(r, 142, SetInputFlush);
    Add(r, 143, SetPlayersTimerStopped);
    Add(r, 144, SetPlayerByteFlag);
    Add(r, 145, PlayerMessage471);
    Add(r, 146, PlayerMessage472);
    Add(r, 147, PlayerMessage473);
    Add(r, 148, PlayerMessage478);
    Add(r, 149, StoreStartHeight);
    Add(r, 150, GetListItemName);
    Add(r, 151, GetListItemText);
    Add(r, 152, GetListItemValue);
    Add(r, 154, LoadBlockFromPlayer);
    Add(r, 155, LoadBlockFromPlayerB);
    Add(r, 156, ResetPlayerBlock);
    Add(r, 157, SetPlayerBlockFlag);
    Add(r, 158, SyncPlayerMeter);
    Add(r, 159, IsMeterAbove);
    Add(r, 160, TakeMeterReady);
    Add(r, 161, GetMeterFloat);
    Add(r, 166, ResetGameCamera);
}

}  // namespace qel
