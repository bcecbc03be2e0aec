// Rows of the multiplayer data value that read and change a player's state:
// its selection and pool, score and multiplier, targeting, gear slots,
// carrying, the rope, script flags and abilities. Each does nothing (and
// writes its default result) without the player; an absent reference leaves
// the result unwritten.
#include <cmath>
#include <cstring>
#include <new>

#include "core/memory/arena.h"
#include "core/containers/scratch.h"
#include "core/tracker/game_tracker.h"
#include "ai/game_time.h"
#include "data/stream/level_record.h"
#include "data/objects/object_tracker.h"
#include "data/objects/player_banks.h"
#include "data/stream/stream_state.h"
#include "game/combat/health_component.h"
#include "game/progress/difficulty.h"
#include "game/gear/gear_data.h"
#include "game/player/inventory_packets.h"
#include "game/player/item_record.h"
#include "game/progress/multiplayer_data_items.h"
#include "game/progress/multiplayer_data_players.h"
#include "game/player/player_manager.h"
#include "game/player/player_ref_script.h"
#include "game/player/player_screen_point.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "instance/values/instance_values.h"
#include "instance/values/world_value_types.h"
#include "script/native_args.h"
#include "script/script_exec.h"
#include "ui/ui_managers.h"

namespace qel {
namespace mpdata {

namespace {

// Lets scripts read and change a player's condition: selection, score, targeting, gear, carrying
// and abilities. A native finds its player with PlayerArg and then works in one of three ways: it
// touches the player's own fields, inventory, targeting or score; it queries an instance for an
// answer; or it posts a message and leaves the work to the receiver. Small helpers shared by the
// natives turn argument words into instances, slot items, counters and ability bits, with null or
// -1 for nothing found. MULTIPLAYERDATA_AddPlayerStateNatives ties the natives to their rows and
// has to run before a script can reach them through the list.
constexpr int32_t kWeaponList = 1;
constexpr int32_t kMessageEnable = 12;
constexpr int32_t kMessageGearPing = 327;
constexpr int32_t kMessageDrop = 343;
constexpr int32_t kMessageGive = 380;
constexpr int32_t kMessageGearUse = 412;
constexpr int32_t kMessageActionA = 484;
constexpr int32_t kMessageActionB = 485;
constexpr int32_t kQueryAbout = 250;
constexpr int32_t kQueryGearReady = 316;
constexpr int32_t kQueryRopeHeld = 372;
constexpr int32_t kQueryAttachment = 382;
constexpr int32_t kQueryAttachmentRecord = 389;
constexpr int16_t kFamilyGiveable = 50;
constexpr int32_t kTargetFreeBit = 32;
constexpr int32_t kTargetLockBit = 22;
// Read by two natives: IsStateFlag36 reports it, and IsGear4Behind answers false while it is set.
constexpr int32_t kGear4WaitBit = 36;
constexpr int32_t kStampedGearSlot = 4;
constexpr uint32_t kPercentDivisorOffset = 244;

// Keeps two cases apart. With present false the argument is absent, and natives with a result
// return without writing it. With present true and a null return, the reference is there but its
// id finds no instance, and the native still writes an answer.
Instance* RefInstance(int32_t argc, const uint32_t* args, int32_t i, bool* present) {
    const auto* ref = ArgRef<NtInstanceRef>(argc, args, i);
    *present = ref != nullptr;
    return ref != nullptr ? INSTANCE_FindByIntroUniqueID(ref->introUniqueID) : nullptr;
}

// The first item instance of a list's selected entry; null for a list
// outside 0-17.
Instance* ListItem(const Player* p, int32_t list) {
    // Accepts a null player, so callers can pass the outcome of PlayerArg straight in.
    return p != nullptr ? p->m_inventory->GetItemInstance(list) : nullptr;
}

// The inventory counter an item's object names (0-56), or -1.
int32_t ItemCounter(const Instance* item) {
    // The range check guards the index into the inventory's counter arrays. Counter 56 passes,
    // while 57 and negative words become -1.
    const int32_t c = ItemObjectWord(item, item_object::kCounter, -1);
    return c >= 0 && c < Inventory::kCounters ? c : -1;
}

// --- character and selection --------------------------------------------------------

void HasExtraCharacter(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const int32_t count = static_cast<int32_t>(PlayerBank_Get(kPlayerBankCharacters).count);
    const PlayerProgressData* progress = PLAYER_GetSlotProgressData(ArgI(argc, args, 0));
    bool any = false;
    // Bits 0 and 1 are not looked at, so fewer than three characters in the bank gives false at
    // once. With five characters, bits 2, 3 and 4 are tested, and the loop stops at the first one
    // set. The argument is a slot, and the answer comes from that slot's progress data without
    // needing a player.
    if (count >= 3 && progress != nullptr)
        for (int32_t bit = 2; bit < count && !any; ++bit) any = progress->TestUnlock(bit);
    ResultB(result, any);
}

void GetPlayerScreenPoint(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    float point[4];
    PLAYER_GetScreenPoint(PlayerArg(argc, args), point);
    ResultWords(result, point, sizeof point);
}

void IsPlayerTargetFree(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // True while the flag is clear. A missing player also gives false, so false alone does not
    // prove that the flag is set.
    ResultB(result, p != nullptr && !p->m_targeting->TestFlag(kTargetFreeBit));
}

void GetSelectedItemName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const ItemRecord* record = ITEM_GetRecord(ListItem(PlayerArg(argc, args), kWeaponList));
    ResultStr(result, record != nullptr && record->name != nullptr ? record->name : "");
}

void GetSelectedItemKind(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // Handled apart from the item test below because the answers differ: no player gives 0, while
    // a player with no selected weapon gives -1.
    if (p == nullptr) {
        ResultI(result, 0);
        return;
    }
    const Instance* item = ListItem(p, kWeaponList);
    ResultI(result, item != nullptr ? ItemObjectWord(item, item_object::kKind, -1) : -1);
}

void SelectWeapon(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* p = PlayerArg(argc, args)) Inventory::SetCurrentWeaponFromSlot(p, ArgI(argc, args, 1));
}

// kList is the inventory list whose selected item is read: 0 for row 22 and 1 for row 24.
template <int kList>
void GetItemValue(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultI(result, ItemObjectWord(ListItem(PlayerArg(argc, args), kList), item_object::kValue, 0));
}

template <int kList>
void GetItemCount(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // A missing player has to end as counter -1: ListItem returns null and ItemCounter falls back.
    // The read of p below relies on this, as it tests only c.
    const int32_t c = ItemCounter(ListItem(p, kList));
    ResultI(result, c >= 0 ? p->m_inventory->counterValue[c] : 0);
}

void GetPoolFraction(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    ResultF(result, PlayerRef_GetPoolFraction(PlayerArg(argc, args)));
}

void GetCurrentItemFraction(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    float fraction = 0.0f;
    if (p != nullptr) {
        // Takes the item of the list in use now, not of a fixed list as in GetItemCount.
        const int32_t c = ItemCounter(ListItem(p, p->m_inventory->inUseList));
        const int32_t pool = p->m_inventory->counterMax[0];
        // The counter is measured against the maximum of counter 0, whichever counter the item
        // names: 30 with a maximum of 120 gives 0.25. A zero maximum leaves the fraction at 0 and
        // avoids the division.
        if (c >= 0 && pool != 0)
            fraction = static_cast<float>(p->m_inventory->counterValue[c]) / static_cast<float>(pool);
    }
    ResultF(result, fraction);
}

void AddPool(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    PlayerRef_AddPool(PlayerArg(argc, args), ArgI(argc, args, 1));
}

void EmptyPool(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    if (p == nullptr) return;
    // Written before the recount, so that RecountPoolUnits works from the emptied pool.
    p->m_inventory->counterValue[0] = 0;
    p->m_inventory->RecountPoolUnits();
}

// The item in gear slot 4 keeps a game time in its player record; true once
// the game clock has passed it (whole units first, then the fraction).
void IsGear4Behind(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    bool behind = false;
    if (p != nullptr && !p->m_targeting->TestFlag(kGear4WaitBit)) {
        // The cast takes for granted that the family data of an item in slot 4 is a GearData
        // record; nothing here checks the item's type.
        const auto* record = static_cast<const GearData*>(INSTANCE_GetFamilyData(ListItem(p, kStampedGearSlot)));
        if (record != nullptr) {
            behind = record->stamp.Less(GetCurrentGameTime());
        }
    }
    ResultB(result, behind);
}

void IsStateFlag36(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // While this is true for a player, IsGear4Behind is false for the same player, whatever the
    // stamp says.
    ResultB(result, p != nullptr && p->m_targeting->TestFlag(kGear4WaitBit));
}

// The value is picked at compile time and the script's arguments are ignored. Without a current
// variant the answer is 0.
template <bool kValueB>
void GetDifficultyValue(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    const DifficultyVariant* v = GAME_GetCurrentDifficultyVariant();
    ResultF(result, v == nullptr ? 0.0f : (kValueB ? v->valueB : v->valueA));
}

// --- score -----------------------------------------------------------------------

void GetScore(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    ResultI(result, p != nullptr ? static_cast<int32_t>(p->m_score.score) : 0);
}

void GetMultiplier(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    ResultI(result, p != nullptr ? static_cast<int32_t>(p->m_score.multiplier) : 0);
}

void GetMultiplierProgress(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // Scaled to a percentage before it becomes a whole number: a progress of 0.25 gives 25.
    ResultI(result, p != nullptr ? ScriptFloatToInt(p->m_score.multiplierProgress * 100.0f) : 0);
}

void AddMultiplierProgress(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    if (p != nullptr) PLAYER_AddMultiplierProgress(p, ArgF(argc, args, 1));
}

void GetMultiplierMeter(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    if (p == nullptr) {
        ResultI(result, 0);
        return;
    }
    // multiplier - 1 as an unsigned number: a multiplier of 0 wraps.
    const float steps = static_cast<float>(static_cast<uint32_t>(p->m_score.multiplier - 1u));
    // Two multiplier steps fill the meter. Multiplier 1 with no progress gives 0, multiplier 2
    // with progress 0.5 gives (1 + 0.5) * 0.5 * 100 = 75, and multiplier 3 with no progress gives
    // 100.
    ResultI(result, ScriptFloatToInt((steps + p->m_score.multiplierProgress) * 0.5f * 100.0f));
}

void GetScoreFlag(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    ResultI(result, p != nullptr ? p->m_score.flagByte : 0);
}

void GetScoreRewardCount(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    ResultI(result, p != nullptr ? p->m_score.rewardCount : 0);
}

// --- targets, the rope and carrying ---------------------------------------------------

// The terrain group's flag record is the one of the group the player's
// instance was last found standing on.
void IsOnTerrainGroup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* group = ArgRef<NtTerrainGroup>(argc, args, 1);
    if (group == nullptr) return;
    const Player* p = PlayerArg(argc, args);
    // The group is resolved only when the player has an instance. A non-null flags therefore
    // proves that p and its instance exist, which the next line relies on.
    const LevelTerrainCollision* flags = p != nullptr && p->m_instance != nullptr ? NtTerrainGroup_Resolve(group) : nullptr;
    const auto* standing = flags != nullptr ? static_cast<const LevelTerrainGroup*>(p->m_instance->standOnGroup) : nullptr;
    // Compares addresses: the player must stand on the group that owns this very record, not on
    // one with equal contents.
    ResultB(result, standing != nullptr && standing->collision.Get() == flags);
}

void IsTargetMarkup(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* markup = ArgRef<NtMarkup>(argc, args, 1);
    if (markup == nullptr) return;
    // The test takes a registered temporary and destroys it itself.
    alignas(NtMarkup) unsigned char storage[sizeof(NtMarkup)];
    // Built by placement new in raw storage so that no destructor runs at the end of the scope;
    // with an ordinary local, the copy would be destroyed a second time.
    auto* copy = new (storage) NtMarkup{};
    copy->id = markup->id;
    copy->owner = markup->owner;
    NtMarkup_GetRegistry().Append(copy);
    // Called even when there is no player, because this call also ends the life of the registered
    // copy. A return between Append and here would leave the registry pointing at dead stack
    // memory.
    ResultB(result, IsPlayerTargetMarkup(ArgI(argc, args, 0), copy));
}

void IsGrappledTo(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const auto* ref = ArgRef<NtInstanceRef>(argc, args, 1);
    if (ref == nullptr) return;
    const Player* p = PlayerArg(argc, args);
    bool grappled = false;
    if (p != nullptr && p->m_instance != nullptr) {
        auto* held = reinterpret_cast<Instance*>(INSTANCE_Query(p->m_instance, kQueryRopeHeld));
        // The instance's own answer comes first; the player's ropeTarget is used only when the
        // query gives nothing.
        if (held == nullptr) held = p->ropeTarget.Get();
        // An id of 0 matches nothing here, so an empty reference is not taken for a held instance
        // whose id is also 0.
        grappled = held != nullptr && ref->introUniqueID != 0 && held->introUniqueID == ref->introUniqueID;
        const Instance* linked = p->m_linkedInstance.Get();
        // The linked instance is a second way to match. It is compared as a pointer after the id
        // is looked up, and the null test on linked stops a failed lookup from counting as a
        // match.
        if (!grappled && linked != nullptr) grappled = linked == INSTANCE_FindByIntroUniqueID(ref->introUniqueID);
    }
    ResultB(result, grappled);
}

void IsCarrying(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    bool present = false;
    const Instance* other = RefInstance(argc, args, 1, &present);
    if (!present) return;
    const Player* p = PlayerArg(argc, args);
    const Instance* held = p != nullptr ? p->held.Get() : nullptr;
    // Compares objects, not instances, so holding another instance of the same object also counts.
    // The carry index must be negative too. Testing held first also protects the read of p, since
    // held is null without a player.
    ResultB(result, held != nullptr && other != nullptr && held->object != nullptr && held->object == other->object &&
                        p->carryIndex < 0);
}

void GetPlayerFloatPercent(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // The divisor comes from the object of the player's instance, and 0 stands for none. A
    // percentFloat of 50 with a divisor of 200 gives 25.
    const int32_t divisor = p != nullptr ? ItemObjectHalf(p->m_instance, kPercentDivisorOffset, 0) : 0;
    ResultI(result, divisor != 0 ? ScriptFloatToInt(p->percentFloat * 100.0f / static_cast<float>(divisor)) : 0);
}

void QueryPlayerAbout(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    bool present = false;
    Instance* other = RefInstance(argc, args, 1, &present);
    if (!present) return;
    const Player* p = PlayerArg(argc, args);
    // When the reference finds no instance the query is still sent, with 0 as its data.
    const uintptr_t answer = p != nullptr && p->m_instance != nullptr
                                 ? INSTANCE_QueryWithData(p->m_instance, kQueryAbout, reinterpret_cast<uintptr_t>(other))
                                 : 0;
    // Only the low 32 bits of the pointer-sized answer reach the script.
    ResultI(result, static_cast<int32_t>(static_cast<uint32_t>(answer)));
}

void GetRootSpeed(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    const Instance* instance = p != nullptr ? p->m_instance : nullptr;
    const float frame = gGT.frameTime;
    // Both bone matrix sets are needed, since the speed is the difference between them. A zero
    // frame time is turned away because it is the divisor below.
    if (instance == nullptr || instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr ||
        !(frame != 0.0f)) {
        ResultI(result, 0);
        return;
    }
    // Row 3 of a matrix holds the position. Only its first two components are compared, so
    // movement along the third does not count.
    const float dx = instance->boneMatrices[0].m[3][0] - instance->prevBoneMatrices[0].m[3][0];
    const float dy = instance->boneMatrices[0].m[3][1] - instance->prevBoneMatrices[0].m[3][1];
    // Distance times 10 over the frame time: dx 3 and dy 4 with a frame time of 2 give 5 * 5 = 25.
    ResultI(result, ScriptFloatToInt(std::sqrt(dx * dx + dy * dy) * (10.0f / frame)));
}

template <int kByte>
void SetPlayerFlag(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Stored as exactly 0 or 1. kByte picks the flag: row 48 writes byte 0 and row 49 byte 1.
    if (Player* p = PlayerArg(argc, args)) p->scriptFlags[kByte] = ArgB(argc, args, 1) ? 1 : 0;
}

// --- gear slots ----------------------------------------------------------------------

// The gear slot item of player args[0] and the slot reference args[i]; false
// when the reference is absent.
bool GearItem(int32_t argc, const uint32_t* args, int32_t i, Instance** item) {
    int32_t slot = 0;
    if (!GearSlotArg(argc, args, i, &slot)) return false;
    *item = ListItem(PlayerArg(argc, args), slot);   // slots above 17 name no item
    // True means only that the reference was there. The item can still be null, for an empty slot
    // or a missing player, so callers test both.
    return true;
}

void PingGearSlot(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Instance* item = nullptr;
    if (!GearItem(argc, args, 1, &item) || item == nullptr) return;
    // The script's third argument picks the message: a use with data 1, or a plain ping with data
    // 0.
    if (ArgB(argc, args, 2))
        INSTANCE_PostMessage(item, kMessageGearUse, 1);
    else
        INSTANCE_PostMessage(item, kMessageGearPing, 0);
}

void IsGearSlotReady(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    Instance* item = nullptr;
    if (!GearItem(argc, args, 1, &item)) return;
    // An empty slot is written as false, whereas an absent reference returned above without
    // writing.
    ResultB(result, item != nullptr && INSTANCE_Query(item, kQueryGearReady) != 0);
}

void SetGearSlotActive(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t slot = 0;
    Player* p = PlayerArg(argc, args);
    // The slot is used here directly as a list number, so it is bounded first. It was read from an
    // unsigned byte and cannot be negative.
    if (p == nullptr || !GearSlotArg(argc, args, 1, &slot) || slot >= kInventoryListCount) return;
    // The flag works in reverse: active clears it and inactive sets it, here with option 0.
    if (ArgB(argc, args, 2))
        p->m_inventory->ClearListInstancesFlag200(slot);
    else
        p->m_inventory->SetListInstancesFlag200(slot, 0);
}

void SetAllGearActive(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    if (p == nullptr) return;
    const bool active = ArgB(argc, args, 1);
    // The option has an effect only when gear is switched off; the clearing call takes none.
    const int32_t option = ArgB(argc, args, 2) ? 1 : 0;
    for (int32_t list = 0; list < kInventoryListCount; ++list) {
        if (active)
            p->m_inventory->ClearListInstancesFlag200(list);
        else
            p->m_inventory->SetListInstancesFlag200(list, option);
    }
}

// One body serves both directions: row 55 sets the lock bit and row 56 clears it, and each of them
// counts up refreshRequests.
template <bool kLock>
void LockPlayerTarget(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    if (p == nullptr) return;
    p->m_targeting->SetFlag(kTargetLockBit, kLock);
    ++p->m_targeting->refreshRequests;
    // Only unlocking asks the HUD for a refresh. When locking, the pointer is null and the screen
    // is not fetched at all; when unlocking, there may be no screen.
    if (HudMenuScreen* hud = kLock ? nullptr : GetHudMenuScreen()) hud->RequestRefresh();
}

// Row 50 sits between the script flag and gear rows with no operation of its
// own: bound so that a call is no unbound-native fault, it does nothing and
// leaves its result unwritten.
void RowWithoutOperation(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

// The 32-bit value at byte 2 of the record the referenced value's second word
// names, when that record lies in the arena.
bool ActionWord(int32_t argc, const uint32_t* args, int32_t* out) {
    const auto* value = ArgRef<uint32_t>(argc, args, 1);
    if (value == nullptr) return false;
    const uint32_t record = value[1];
    // Six bytes are needed: two skipped and four read. In an arena of 1000 bytes, offset 994
    // passes and 995 fails. The test against the whole size comes before the subtraction, which is
    // unsigned and would otherwise wrap to a huge number.
    if (record == 0 || record > ArenaSize() || ArenaSize() - record < 6) return false;
    // Copied bytewise because two bytes into the record need not be an aligned address for a
    // 32-bit read.
    std::memcpy(out, static_cast<const uint8_t*>(ArenaPointer(record)) + 2, 4);
    return true;
}

template <int kMessage>
void SetPlayerAction(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    int32_t action = 0;
    if (p == nullptr || !ActionWord(argc, args, &action)) return;
    // Stored before the message is posted, because the message carries 0 and the action travels
    // only in this field. It is stored even when the player has no instance to notify.
    p->pendingAction = action;
    if (p->m_instance != nullptr) INSTANCE_PostMessage(p->m_instance, kMessage, 0);
}

void IsCarriedObject(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    bool present = false;
    const Instance* other = RefInstance(argc, args, 1, &present);
    if (!present) return;
    const Player* p = PlayerArg(argc, args);
    const Instance* carried = p != nullptr ? p->carried.Get() : nullptr;
    // Looks at carried and compares object ids, whereas IsCarrying looks at held, compares object
    // pointers and also tests the carry index.
    ResultB(result, carried != nullptr && other != nullptr && carried->object != nullptr && other->object != nullptr &&
                        carried->object->objectId == other->object->objectId);
}

void GiveToPlayer(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    bool present = false;
    Instance* other = RefInstance(argc, args, 1, &present);
    Player* p = PlayerArg(argc, args);
    // There is no result to leave unwritten, so present is not consulted: an absent reference and
    // an unknown id both end here. Instances outside the giveable family are ignored.
    if (p == nullptr || other == nullptr || !INSTANCE_HasFamily(other, kFamilyGiveable)) return;
    // The drop is posted before the give, so what the player carries now is told to let go first.
    if (Instance* carried = p->carried.Get()) INSTANCE_PostMessage(carried, kMessageDrop, 0);
    // The give message goes to the object, not to the player; this block carries the player's
    // instance to it. The block comes from the scratch ring and is not freed here.
    ScratchMessageData* data = ScratchRing_AllocMessageData(0.0f, 0.0f, 0, p->m_instance, 7);
    INSTANCE_PostMessage(other, kMessageGive, reinterpret_cast<uintptr_t>(data));
}

void DropCarried(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const Player* p = PlayerArg(argc, args);
    if (Instance* carried = p != nullptr ? p->carried.Get() : nullptr) INSTANCE_PostMessage(carried, kMessageDrop, 0);
}

void IsAttachedTo(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    bool present = false;
    const Instance* other = RefInstance(argc, args, 1, &present);
    if (!present) return;
    const Player* p = PlayerArg(argc, args);
    bool attached = false;
    if (p != nullptr && p->m_instance != nullptr && other != nullptr) {
        // Takes two queries: the player's instance names a holder, and the holder names the
        // instance to compare. A null answer at either step gives false. The match is by object,
        // so another instance of the same object also counts.
        auto* holder = reinterpret_cast<Instance*>(INSTANCE_Query(p->m_instance, kQueryAttachment));
        const auto* record =
            holder != nullptr ? reinterpret_cast<const Instance*>(INSTANCE_Query(holder, kQueryAttachmentRecord)) : nullptr;
        attached = record != nullptr && record->object != nullptr && record->object == other->object;
    }
    ResultB(result, attached);
}

void SetWorldFlag(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The odd one out: the flag is argument 0, no player is involved, and the value goes to byte 1
    // of the stream state as 0 or 1.
    uint8_t* bytes = STREAM_GetStateBytes();
    const uint8_t flag = ArgB(argc, args, 0) ? 1 : 0;
    if (bytes[1] != flag) bytes[1] = flag;
}

void PingGearSlot6(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // The slot is fixed at 6, and the item gets the same message that PingGearSlot sends when its
    // third argument is false.
    if (Instance* item = ListItem(PlayerArg(argc, args), 6)) INSTANCE_PostMessage(item, kMessageGearPing, 0);
}

void SetPlayerEnabled(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const Player* p = PlayerArg(argc, args);
    // The message data is inverted: enabling sends 0 and disabling sends 1.
    if (p != nullptr && p->m_instance != nullptr)
        INSTANCE_PostMessage(p->m_instance, kMessageEnable, ArgB(argc, args, 1) ? 0 : 1);
}

// Ability n is bit n - 1: n outside 1-32 names no bit and changes nothing
// (0 keeps its own meaning where the row gives one).
bool AbilityBit(int32_t n, uint32_t* bit) {
    // Keeps the shift within 0 to 31, as a shift outside that range is undefined. Ability 1 gives
    // 0x1 and ability 32 gives 0x80000000; on false, bit is left as it was.
    if (n < 1 || n > 32) return false;
    *bit = 1u << (n - 1);
    return true;
}

void SetAbilityMask(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    const int32_t n = ArgI(argc, args, 1);
    uint32_t bit = 0;
    if (p == nullptr) return;
    // Replaces the whole mask: with abilities 2 and 3 set, n = 1 leaves only ability 1. Zero
    // clears the mask, and 33 leaves it unchanged.
    if (n == 0)
        p->abilityMask = 0;
    else if (AbilityBit(n, &bit))
        p->abilityMask = bit;
}

void AddAbility(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    uint32_t bit = 0;
    // Zero has no special meaning here: it names no bit, so the mask stays as it is.
    if (p != nullptr && AbilityBit(ArgI(argc, args, 1), &bit)) p->abilityMask |= bit;
}

void RemoveAbility(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    Player* p = PlayerArg(argc, args);
    const int32_t n = ArgI(argc, args, 1);
    uint32_t bit = 0;
    if (p == nullptr) return;
    // Zero removes every ability at once. Otherwise a single bit goes: a mask of 0b101 with n = 3
    // becomes 0b001.
    if (n == 0)
        p->abilityMask = 0;
    else if (AbilityBit(n, &bit))
        p->abilityMask &= ~bit;
}

void SetPlayerFloat(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // Writes tuningFloat, which is not the field that GetPlayerFloatPercent reads.
    if (Player* p = PlayerArg(argc, args)) p->tuningFloat = ArgF(argc, args, 1);
}

void EquipArtifact(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // As with weapons and relics, the equip goes through a change packet and not straight into the
    // inventory.
    if (Player* p = PlayerArg(argc, args)) InvArtifactChangePacket_SendEquip(p, ArgI(argc, args, 1), ArgI(argc, args, 2));
}

// The rows under the names the native table gives them.
constexpr ImmediateNative GetItemValueList0 = GetItemValue<0>;
constexpr ImmediateNative GetItemCountList0 = GetItemCount<0>;
constexpr ImmediateNative GetItemValueList1 = GetItemValue<1>;
constexpr ImmediateNative GetItemCountList1 = GetItemCount<1>;
constexpr ImmediateNative GetDifficultyValueB = GetDifficultyValue<true>;
constexpr ImmediateNative GetDifficultyValueA = GetDifficultyValue<false>;
constexpr ImmediateNative SetPlayerFlagA = SetPlayerFlag<0>;
constexpr ImmediateNative SetPlayerFlagB = SetPlayerFlag<1>;
constexpr ImmediateNative UnlockPlayerTarget = LockPlayerTarget<false>;
constexpr ImmediateNative SetPlayerActionA = SetPlayerAction<kMessageActionA>;
constexpr ImmediateNative SetPlayerActionB = SetPlayerAction<kMessageActionB>;

template <class F>
void Add(MultiPlayerDataRows& r, uint32_t row, F f) {
    r.emplace_back(row, RegisterNativeFunction(f));
}

}  // namespace

// Appends to the caller's list and leaves earlier entries in place. The row numbers jump from 11
// to 17 and from 69 to 75, so a row has to be read from its entry and not from its position.
void MULTIPLAYERDATA_AddPlayerStateNatives(MultiPlayerDataRows& r) {
    Add(r, 11, HasExtraCharacter);
    Add(r, 17, GetPlayerScreenPoint);
    Add(r, 18, IsPlayerTargetFree);
    Add(r, 19, GetSelectedItemName);
    Add(r, 20, GetSelectedItemKind);
    Add(r, 21, SelectWeapon);
    Add(r, 22, GetItemValueList0);
    Add(r, 23, GetItemCountList0);
    Add(r, 24, GetItemValueList1);
    Add(r, 25, GetItemCountList1);
    Add(r, 26, GetPoolFraction);
    Add(r, 27, GetCurrentItemFraction);
    Add(r, 28, AddPool);
    Add(r, 29, EmptyPool);
    Add(r, 30, IsGear4Behind);
    Add(r, 31, IsStateFlag36);
    // The pair runs B first: row 32 reads valueB and row 33 reads valueA.
    Add(r, 32, GetDifficultyValueB);
    Add(r, 33, GetDifficultyValueA);
    Add(r, 34, GetScore);
    Add(r, 35, GetMultiplier);
    Add(r, 36, GetMultiplierProgress);
    Add(r, 37, AddMultiplierProgress);
    Add(r, 38, GetMultiplierMeter);
    Add(r, 39, GetScoreFlag);
    Add(r, 40, GetScoreRewardCount);
    Add(r, 41, IsOnTerrainGroup);
    Add(r, 42, IsTargetMarkup);
    Add(r, 43, IsGrappledTo);
    Add(r, 44, IsCarrying);
    Add(r, 45, GetPlayerFloatPercent);
    Add(r, 46, QueryPlayerAbout);
    Add(r, 47, GetRootSpeed);
    Add(r, 48, SetPlayerFlagA);
    Add(r, 49, SetPlayerFlagB);
    Add(r, 50, RowWithoutOperation);
    Add(r, 51, PingGearSlot);
    Add(r, 52, IsGearSlotReady);
    Add(r, 53, SetGearSlotActive);
    Add(r, 54, SetAllGearActive);
    Add(r, 55, LockPlayerTarget<true>);
    Add(r, 56, UnlockPlayerTarget);
    Add(r, 57, SetPlayerActionA);
    Add(r, 58, SetPlayerActionB);
    Add(r, 59, IsCarriedObject);
    Add(r, 60, GiveToPlayer);
    Add(r, 61, DropCarried);
    Add(r, 62, IsAttachedTo);
    Add(r, 63, SetWorldFlag);
    Add(r, 64, PingGearSlot6);
    Add(r, 65, SetPlayerEnabled);
    Add(r, 66, SetAbilityMask);
    Add(r, 67, AddAbility);
    Add(r, 68, RemoveAbility);
    Add(r, 69, SetPlayerFloat);
    Add(r, 75, EquipArtifact);
}

}  // namespace mpdata
}  // namespace qel
