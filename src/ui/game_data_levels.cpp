/*
 * Answers script calls about levels, game modes, difficulty, tutorial, player flags and item
 * counts. A level set has two arrays: `levels`, read by level-progression index, and `order`,
 * whose entries are such indices, so a lookup goes from position to index and from there to a name
 * or menu key. Questions about the level being played start instead from the map block of the
 * current stream unit. The GameData_ functions hold the range checks and the host and client
 * rules, while the small natives after them unpack arguments and write results. Rows ties those
 * natives to fixed row numbers, and UI_AddGameDataLevelRows hands them to the class together with
 * the settings packet's sources.
 */
#include "ui/game_data_levels.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "camera/camera_view.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/archive_mount.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/gear/gear_data.h"
#include "game/player/inventory.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "game/progress/difficulty.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "net/session_packets.h"
#include "objects/small/gear_item.h"
#include "ui/ui_native_types.h"

namespace {

constexpr int32_t kPlayerFlagBits = 20;
// The lowest 20 bits set, 0xFFFFF, which are bits 0 to 19. The bits above them in an inventory's
// word are outside what the flag functions here can change.
constexpr uint32_t kAllPlayerFlags = (1u << kPlayerFlagBits) - 1;
constexpr int32_t kGearList3 = 3;

// Written only by RequestObject; it stays 0 until a script first requests an object by name.
int32_t s_requestedObjectId = 0;

// A mode number doubles as the slot number of its level set. A mode outside the slots gives null,
// which the functions below take as "no set" and answer with -1, 0, null or an empty text.
const LevelSetRecord* ModeSet(int32_t mode) {
    return mode >= 0 && mode < kLevelSetSlots ? LevelSet_Get(mode) : nullptr;
}
const LevelSetRecord* CurrentSet() { return ModeSet(ContentPack_GetCurrent()); }

// The value found is an index into the set's `levels`, and it is not compared with `count` here.
// LevelNameIn makes that check itself, so a -1 from here can be passed straight on to it.
int32_t OrderEntry(const LevelSetRecord* set, int32_t position) {
    if (set == nullptr || position < 0 || position >= set->orderCount || set->order.IsNull()) return -1;
    return set->order.Get()[position];
}

// The object's text name is preferred and its object name is the fallback. The result is never
// null, which lets GameData_FindProgressionByName hand it to strcmp without a test.
const char* LevelNameIn(const LevelSetRecord* set, int32_t index) {
    if (set == nullptr || index < 0 || index >= set->count || set->levels.IsNull()) return "";
    const int32_t id = set->levels.Get()[index].objectId;
    const char* name = OBJLIST_GetTextName(id);
    if (name == nullptr) name = OBJLIST_GetObjectName(id);
    return name != nullptr ? name : "";
}

// A machine in a session that does not host it takes the host's settings.
bool IsClient() { return IsOnlineGameActive() && !IsNetworkHost(); }

// Looked up again on each call, so the answer follows gGT.currentUnitId when the player moves to
// another unit. Null means there is no such unit or it has no level record, and callers must test
// for it.
const LevelMapInfo* CurrentMap() {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    if (unit == nullptr || unit->level == nullptr) return nullptr;
    return LevelRecord_Map(unit->level, unit->levelSize);
}

// The count word of an item's per-family data: what a gear item has left.
int32_t ItemCount(const Instance* item) {
    // The null test comes before GEAR_Get, so an empty inventory slot counts as 0, as does an item
    // without gear data.
    const GearData* gear = item != nullptr ? GEAR_Get(item) : nullptr;
    return gear != nullptr ? gear->count : 0;
}

// Player numbers reach this from scripts, so the range is checked before GetPlayer. Null covers a
// bad number, a missing player and a player without an inventory alike.
Inventory* InventoryOf(int32_t player) {
    if (player < 0 || player >= PlayerManager::kMaxPlayers) return nullptr;
    const Player* p = PlayerManager::GetPlayer(player);
    return p != nullptr ? p->m_inventory : nullptr;
}

}  // namespace

const char* GameData_LevelName(int32_t index) { return LevelNameIn(CurrentSet(), index); }

int32_t GameData_FindProgressionByName(const char* name) {
    if (name == nullptr) return -1;
    // The search runs over the order and returns a position, not a level index. With an order of
    // 4, 2, 7, the name of level 2 gives 1. If two entries share a name, the earlier one wins.
    const LevelSetRecord* set = CurrentSet();
    for (int32_t i = 0; set != nullptr && i < set->orderCount; ++i)
        if (std::strcmp(LevelNameIn(set, OrderEntry(set, i)), name) == 0) return i;
    return -1;
}

int32_t GameData_FindProgressionById(int32_t index) {
    const LevelSetRecord* set = CurrentSet();
    // The set is tested in the loop condition, so a mode without a level set skips the loop and
    // falls through to -1.
    for (int32_t i = 0; set != nullptr && i < set->orderCount; ++i)
        if (OrderEntry(set, i) == index) return i;
    return -1;
}

int32_t GameData_ProgressionCount() {
    const LevelSetRecord* set = CurrentSet();
    return set != nullptr ? set->orderCount : 0;
}

int32_t GameData_LevelProgression(int32_t mode, int32_t position) {
    // A negative mode is a request for the current one, not an error, so it must be sorted out
    // before ModeSet, which would turn it into null.
    return OrderEntry(mode < 0 ? CurrentSet() : ModeSet(mode), position);
}

int32_t GameData_CurrentLevelProgression() {
    // The index comes from the level's own map block, not from the current mode's set, so it may
    // lie outside that set. Code that uses it to read `levels` has to check it first, as
    // GameData_CurrentLevelMenuKey does.
    const LevelMapInfo* map = CurrentMap();
    return map != nullptr ? map->progressionIndex : -1;
}

const char* GameData_CurrentLevelMenuKey() {
    const LevelSetRecord* set = CurrentSet();
    const int32_t index = GameData_CurrentLevelProgression();
    if (set == nullptr || index < 0 || index >= set->count || set->levels.IsNull()) return nullptr;
    const qel::Ref32<const char> key = set->levels.Get()[index].menuKey;
    // An empty key is turned into null, so the menu search has a single "no key" case to handle.
    return key.IsNull() || key.Get()[0] == '\0' ? nullptr : key.Get();
}

bool GameData_IsLevelFlagClear() {
    const LevelMapInfo* map = CurrentMap();
    // Without a map block the answer is false, the same as for a level whose flag is set; the
    // caller can't tell the two apart.
    return map != nullptr && map->mapDisabled == 0;
}

qel::Vector4 GameData_PlayerMapPosition() {
    const LevelMapInfo* map = CurrentMap();
    const Instance* target = CAMERA_GetPlayerTargetInstance(PlayerManager::GetPlayer(0));
    if (map == nullptr || target == nullptr) return qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    // The offset is added in world units before scaling, so it must not be given in map units.
    // With x = 100, an offset of 20 and a scale of 0.01, u is 1.2.
    const float u = (target->position.x + map->offset[0]) * map->scale[0];
    // The sign is flipped because the map's second axis runs against world y: a growing y lowers v
    // when the scale is positive.
    const float v = -(target->position.y + map->offset[1]) * map->scale[1];
    // q v q^-1 with q = (0, 0, sin(pi/8), cos(pi/8)): a turn of pi/4 about z.
    const float c = std::cos(static_cast<float>(M_PI) / 4.0f);
    const float s = std::sin(static_cast<float>(M_PI) / 4.0f);
    // Sine and cosine of pi/4 are equal, about 0.707, so c and s can be factored out of the sum
    // and the difference. With u = 2 and v = 0 the result is about (1.41, 1.41); with u = v = 1 it
    // is (0, 1.41).
    return qel::Vector4((u - v) * c, (u + v) * s, 0.0f, 0.0f);
}

int32_t GameData_GetDifficulty() { return GetGameDifficulty(); }

void GameData_SetDifficulty(int32_t value) {
    // Tested before the roles are told apart, so on such a level neither the client's override nor
    // the stored difficulty changes and no packet goes out.
    if (GameData_IsDifficultyFixedByLevel()) return;
    DifficultySettings& settings = GAME_GetDifficultySettings();
    // The client returns before Send and leaves progressMode alone, so its choice stays on its own
    // machine.
    if (IsClient()) {
        settings.modeOverride = value;
        return;
    }
    // The packet's difficulty source, set in UI_AddGameDataLevelRows, reads progressMode, so the
    // new value has to be stored before Send.
    settings.progressMode = value;
    SettingsPacket::Send();
}

bool GameData_SetDifficultyByIndex(int32_t n) {
    const std::vector<int32_t>& modes = GameData_GetModeList();
    // The sign is tested before the cast, as a negative n would become a huge size_t. True only
    // means that n named an entry: on a level that fixes the difficulty the call still returns
    // true and changes nothing.
    if (n < 0 || static_cast<size_t>(n) >= modes.size()) return false;
    GameData_SetDifficulty(modes[static_cast<size_t>(n)]);
    return true;
}

const char* GameData_DifficultyName(int32_t n) {
    // Texts come from a list of their own, parallel to the mode list used by
    // GameData_SetDifficultyByIndex, so entry n must mean the same difficulty in both. The check
    // uses this list's size.
    const std::vector<int32_t>& ids = GameData_GetModeTextIds();
    if (n < 0 || static_cast<size_t>(n) >= ids.size()) return "";
    const char* text = ShellLocalText(ids[static_cast<size_t>(n)]);
    return text != nullptr ? text : "";
}

void GameData_SetTutorial(bool on) {
    // The line below picks the field by role and assigns through the conditional, so a client
    // writes its override and leaves the stored setting as it was. No packet is sent from here.
    DifficultySettings& settings = GAME_GetDifficultySettings();
    (IsClient() ? settings.tutorialOverride : settings.tutorial) = on ? 1 : 0;
}

bool GameData_GetTutorial() {
    const DifficultySettings& settings = GAME_GetDifficultySettings();
    // Must choose the field by the same role test as GameData_SetTutorial, or a machine would not
    // read back what it has just set.
    return (IsClient() ? settings.tutorialOverride : settings.tutorial) != 0;
}

void GameData_SetPlayerFlagBit(int32_t bit, bool on) {
    // A mask of 0 stands for "no valid bit" and ends the call below. The range test comes before
    // the shift, since shifting by 32 or more is undefined. Bit 3 gives mask 8, and -1 gives all
    // twenty bits.
    uint32_t mask = 0;
    if (bit == -1) mask = kAllPlayerFlags;
    else if (bit >= 0 && bit < kPlayerFlagBits) mask = 1u << bit;
    if (mask == 0) return;
    // The loop stops at the session's player count or at kMaxPlayers, whichever is lower, and
    // passes over players who have no inventory yet.
    const int32_t players = PlayerManager::GetSessionPlayerCount();
    for (int32_t i = 0; i < players && i < PlayerManager::kMaxPlayers; ++i)
        if (Inventory* inventory = InventoryOf(i)) inventory->flagBits = on ? (inventory->flagBits | mask) : (inventory->flagBits & ~mask);
}

bool GameData_IsPlayerFlagBitSet(int32_t bit) {
    if (bit < 0 || bit >= kPlayerFlagBits) return false;
    const uint32_t mask = 1u << bit;
    // With fewer than two players only the first one's flags count, so a flag left on another slot
    // has no effect.
    if (PlayerManager::GetSessionPlayerCount() < 2) {
        const Inventory* first = InventoryOf(0);
        return first != nullptr && (first->flagBits & mask) != 0;
    }
    // From two players up, one player with the bit is enough. This looks at each slot instead of
    // stopping at the session count; empty slots give null and are skipped.
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (const Inventory* inventory = InventoryOf(i); inventory != nullptr && (inventory->flagBits & mask) != 0)
            return true;
    return false;
}

int32_t GameData_GameModeAvailability(int32_t mode) {
    // Modes come from scripts: only the file system's content-pack slots
    // can hold a layer.
    return mode >= 0 && mode < kLevelSetSlots ? ContentPack_GetState(mode) : 0;
}

int32_t GameData_SetGameMode(int32_t mode) {
    // When the mode is not available, its availability is returned and the current selection
    // stays. For mode -1 that is 0.
    const int32_t availability = GameData_GameModeAvailability(mode);
    if (availability != kContentPackAvailable) return availability;
    NET_SelectContentPack(mode);
    return mode;
}

int32_t GameData_RequestedObjectId() { return s_requestedObjectId; }

namespace ui_game_data_levels {

using namespace qel;

// Called without arguments, this leaves the result slot unwritten, and so do the other natives
// here that test argc before writing a result.
void ProgressionByName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, GameData_FindProgressionByName(ArgStr(argc, args, 0)));
}
void ProgressionById(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, GameData_FindProgressionById(ArgI(argc, args, 0)));
}
void SetLocalPlayers(int32_t count) {
    // Without a player manager the count is dropped, not kept for later.
    if (PlayerManager* players = PlayerManager::Get()) players->SetLocalPlayerCount(count);
}
void RequestObject(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const char* name = ArgStr(argc, args, 0);
    if (name == nullptr) return;
    // The id is remembered before the request goes out. A call without a name has already
    // returned, so it keeps the id of the previous request.
    s_requestedObjectId = OBJLIST_FindObjectId(name);
    // An unknown name ends the game there: the scripts name only objects
    // of the list.
    STREAM_RequestObjectByName(name);
}
void ValueAtLimit(ScriptObject*, int32_t argc, const uint32_t*, Ref32<void> result) {
    // The value and its limit belong to the player's state record, which
    // keeps neither yet: no player is at the limit.
    if (argc > 0) ResultB(result, false);
}
const char* LevelName() { return gGT.levelName; }
void LevelNameLower(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    // Lowers the global buffer itself, so later GetLevelName calls return the lower-case name too.
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : gGT.levelName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ResultStr(result, gGT.levelName);
}
int32_t CurrentProgression() { return GameData_CurrentLevelProgression(); }
int32_t ProgressionCount() { return GameData_ProgressionCount(); }
int32_t EntryCount() { return ContentPack_GetEntryCount(); }
int32_t FirstProgression() { return GameData_LevelProgression(-1, 0); }
void Progression(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, GameData_LevelProgression(-1, ArgI(argc, args, 0)));
}
void ProgressionOfMode(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Both arguments are required. A negative first argument selects the current mode, as in
    // GameData_LevelProgression.
    if (argc > 1) ResultI(result, GameData_LevelProgression(ArgI(argc, args, 0), ArgI(argc, args, 1)));
}
bool WaitFlag() { return GameFlow::WaitForInput(); }
void SetWaitFlag(bool on) { GameFlow::SetWaitForInput(on); }
void ItemCount(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 1) return;
    const Inventory* inventory = InventoryOf(ArgI(argc, args, 0));
    // The leading :: picks the helper at the top of the file, which this native of the same name
    // would otherwise hide. A player without an inventory gives 0.
    ResultI(result, inventory != nullptr ? ::ItemCount(inventory->GetItemInstance(kGearList3)) : 0);
}
void ItemTotal(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 1) return;
    const Inventory* inventory = InventoryOf(ArgI(argc, args, 0));
    if (inventory == nullptr) {
        ResultI(result, 0);
        return;
    }
    const Instance* current = inventory->GetItemInstance(Inventory::kWeaponList);
    const Instance* second = inventory->GetItemInstance(Inventory::kWeaponList, 1);
    // Adds what is left in the current weapon and in the second one. Counts of 30 and 12 give 42.
    int32_t total = ::ItemCount(current);
    // Both lookups can return the same instance, and comparing them keeps it from being counted
    // twice: one item with 30 left gives 30, not 60.
    if (second != nullptr && second != current) total += ::ItemCount(second);
    ResultI(result, total);
}
void Nothing(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}
// The script passes a number: anything above 0 turns the tutorial on, while 0 and negative values
// turn it off.
void SetTutorial(float value) { GameData_SetTutorial(value > 0.0f); }
bool GetTutorial() { return GameData_GetTutorial(); }
void MapPosition(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    const Vector4 v = GameData_PlayerMapPosition();
    // Copied into a plain array so that x, y, z and w go out as four consecutive words, 16 bytes
    // in all; z and w are 0.
    const float words[4] = {v.x, v.y, v.z, v.w};
    ResultWords(result, words, sizeof words);
}
bool LevelFlagClear() { return GameData_IsLevelFlagClear(); }
int32_t Difficulty() { return GameData_GetDifficulty(); }
int32_t GlobalFlags() { return static_cast<int32_t>(GameData_GlobalFlags()); }
void DifficultyName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultStr(result, GameData_DifficultyName(ArgI(argc, args, 0)));
}
// Drops the success value, so a script gets no sign that its index was outside the list.
void SetDifficultyIndex(int32_t n) { GameData_SetDifficultyByIndex(n); }
void SetFlagBit(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 1) GameData_SetPlayerFlagBit(ArgI(argc, args, 0), ArgB(argc, args, 1));
}
void FlagBitSet(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultB(result, GameData_IsPlayerFlagBitSet(ArgI(argc, args, 0)));
}
void ModeAvailability(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, GameData_GameModeAvailability(ArgI(argc, args, 0)));
}
void SetMode(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, GameData_SetGameMode(ArgI(argc, args, 0)));
}
int32_t Mode() { return ContentPack_GetCurrent(); }

const NativeRowList& Rows() {
    // A static local, so the table is built once, at the first call, and later calls return the
    // same list.
    static const NativeRowList rows = [] {
        ImmediateNative table[192] = {};
        // Writes without a range check, so a row number must stay below the table's 192. The
        // number is what a script call is matched by; moving a native to another row changes what
        // existing scripts call. Rows not set here stay null.
        auto put = [&](int32_t row, ImmediateNative native) { table[row] = native; };
        put(49, ProgressionByName);  // GetRequestedLevelProgressionIndexByName
        put(50, ProgressionById);  // GetLevelProgressionIndexById
        put(51, UiSetInt<SetLocalPlayers>);  // SetLocalPlayerCount
        put(53, RequestObject);  // RequestObjectByName
        put(56, ValueAtLimit);  // IsPlayerValueAtLimit
        put(57, UiGetText<LevelName>);  // GetLevelName
        put(58, LevelNameLower);  // GetLevelNameLower
        put(59, UiGetInt<CurrentProgression>);  // GetCurrentLevelProgression
        put(60, UiGetInt<ProgressionCount>);  // GetLevelProgressionCount
        put(61, UiGetInt<EntryCount>);  // GetContentPackEntryCount
        put(62, UiGetInt<FirstProgression>);  // GetFirstLevelProgression
        put(63, Progression);  // GetLevelProgression
        put(66, UiGetBool<WaitFlag>);  // GetWaitForInputFlag
        put(67, UiSetBool<SetWaitFlag>);  // SetWaitForInputFlag
        put(73, ItemCount);  // GetPlayerItemCount
        put(74, ItemTotal);  // GetPlayerItemTotal
        // They look the first player up and let it go.
        put(75, Nothing);  // GetPlayerStub
        put(76, Nothing);  // GetPlayerStub2
        put(99, UiSetFloat<SetTutorial>);  // SetTutorial
        put(100, UiGetBool<GetTutorial>);  // GetTutorial
        put(159, MapPosition);  // GetPlayerMapPosition
        put(160, UiGetBool<LevelFlagClear>);  // IsLevelFlagClear
        put(163, UiGetInt<Difficulty>);  // GetGameDifficulty
        put(164, UiGetInt<GlobalFlags>);  // GetGlobalGameDataFlags
        put(165, DifficultyName);  // GetDifficultyName
        put(166, UiSetInt<SetDifficultyIndex>);  // SetDifficultyByIndex
        put(170, SetFlagBit);  // SetPlayerFlagBit
        put(171, FlagBitSet);  // IsPlayerFlagBitSet
        put(182, ModeAvailability);  // GetGameModeAvailability
        put(183, SetMode);  // SetGameMode
        put(184, UiGetInt<Mode>);  // GetGameMode
        put(185, ProgressionOfMode);  // GetLevelProgressionOfMode
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_game_data_levels

void UI_AddGameDataLevelRows() {
    // The sources read the settings when they are called, so they see later changes. Both return
    // the stored values and not a client's overrides.
    SettingsPacket::s_source.difficulty = [] { return GAME_GetDifficultySettings().progressMode; };
    SettingsPacket::s_source.tutorial = [] { return static_cast<uint32_t>(GAME_GetDifficultySettings().tutorial); };
    qel::AddNativeRows("NtUIGameData", &ui_game_data_levels::Rows);
}
