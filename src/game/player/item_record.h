// What the script and player code read of an item instance: its item record
// (the answer to query 51), its use data (query 55) and the words of its
// object data. Least form: the item families fill these in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/containers/scratch.h"
#include "game/player/player_support.h"
#include "instance/record/instance_handle.h"

class Player;

inline constexpr int32_t kItemQueryRecord = 51;    // answers an ItemRecord*
inline constexpr int32_t kItemQueryUseData = 55;   // answers an ItemUseData*, or 0

struct ItemRecord {
    const char* name = "";   // the record's name text
    int32_t kind = 0;        // 3: an aimed item
    uint8_t level = 0;       // the item's level (0 .. the object's maximum)
    int32_t list = -1;       // the inventory list the item is filed into; -1 none
    uint8_t amount = 0;      // what message 380 tells the owner when it is filed
    uint8_t companionAmount = 0;   // the same for a weapon's companion; 0 none
    uint8_t hideWithList = 0;      // 0: a flagged hide of its list skips it
    // The item's native object: its count (the HUD's number; negative shows
    // as 999) and the amount it offers its weapon.
    int16_t count = 0;
    int32_t available = 0;
    // The animations the item plays when drawn and holstered, and those its
    // companion plays (message 388 names them).
    uint8_t drawAnim = 0;
    uint8_t holsterAnim = 0;
    uint8_t companionDrawAnim = 0;
    uint8_t companionHolsterAnim = 0;
    // The item's per-character animation lists: bytes of its object data in
    // the ItemCharacterTable layout (item_anim_lists.h); null for none. The
    // size bounds every read.
    const uint8_t* characterTable = nullptr;
    uint32_t characterTableSize = 0;
};

struct ItemUseData {
    uint32_t flags = 0;       // bit 0: fired from the item's tuning marker, no target
    float distance = 0.0f;    // how far ahead of the marker
    float charge = 0.0f;      // what the targeting record's charge entry takes
    int32_t marker = 0;       // the tuning marker's key
    // A weapon's levels: its upgrade rows (the chosen row's result names the
    // inventory counter it reads), the most it offers and its range.
    AmmoRequirementTable upgrades;
    int32_t cap = 0;
    float nearRange = 0.0f;
    float farRange = 0.0f;
    float aimHeight = 0.0f;   // a weapon's: how far above the player's root aiming starts
    static constexpr uint32_t kFlagCompanion = 0x40;    // a second instance goes in the off hand
    static constexpr uint32_t kFlagFixedLevel = 0x100;  // the counters never set its amount
    static constexpr uint32_t kFlagItemFlag = 0x4;      // drawn, it sets the player's item-flag byte
    static constexpr uint32_t kFlagTargetEvent = 0x400; // aimed past its range, the owner's weapon-target event fires
    // The aim records' start value and maximum while the weapon is aimed.
    float aimInitial = 0.0f;
    float aimMaximum = 0.0f;
    // The weapon's charge counter with its capacity, the fill percentage at
    // which it counts as full and its flag word (bit 0: it may count as
    // full); the rounds loaded and the clip they fill.
    int32_t counter = 0;
    int32_t capacity = 0;
    int32_t threshold = 0;
    uint32_t counterFlags = 0;
    uint32_t loadedCount = 0;
    uint32_t clipSize = 0;
    // A firing weapon's rate value (a shot's length in hundredths of the
    // firing animation; 0: the animation keeps its speed) and its spread.
    float fireRate = 0.0f;
    float spread = 0.0f;
    // Set by the weapon while a shot is under way (its source is not told
    // again), and the shots the fire routine took.
    uint8_t firing = 0;
    int32_t shots = 0;
    // The weapon kind word (0: not a weapon; 2 aims at the targeting's aim
    // point).
    int32_t weaponKind = 0;
    // A weapon's four slots of four values the state control copies out.
    float slots[4][4] = {};
};

// What an instance answers to query 50: two lists of the ids it accepts
// (the player's combat conditions read the second while the player's flags
// 0x70 are set). Lives with the instance that answers.
inline constexpr int32_t kInstanceQueryIdLists = 50;
struct InstanceIdLists {
    int32_t count[2] = {};
    const int32_t* ids[2] = {};
};

// What an item is told when it is used (message 412, data: a pointer to it).
struct ItemUseRecord {
    qel::InstanceHandle item;
    qel::InstanceHandle player;
    uint8_t hit = 1;          // cleared when an aimed use has nothing to hit
    uint8_t leaning = 0;      // state bit 21 with the state record's sign negative
    float aim[4] = {};        // the aim point (x, y, z) and its fourth word
    float charge = 0.0f;
    float scale = 1.0f;
    int32_t targetId = -1;    // the target's intro unique id
    Instance* target = nullptr;
};

inline constexpr int32_t kItemMessageTargeted = 281;   // to the target of a use
inline constexpr int32_t kItemMessageReady = 377;      // to the player: the reloaded item can be used
inline constexpr int32_t kItemMessageUse = 412;        // to the item, with an ItemUseRecord
inline constexpr int32_t kItemMessageAnimRequest = 388; // to an item, with an ItemAnimRequestData

// What message 388 hands an item: play `anim` in (flags[2] = 1, a draw) or
// out (0, a holster) for `owner`. Built in the scratch ring, so it lives
// only while the message is handled. It is the scratch message record its
// receivers read (the gear family takes `anim` as the holder's segment), so
// the two layouts are kept one.
struct ItemAnimRequestData {
    int32_t flags[3];
    int32_t anim;
    Instance* owner;
};
static_assert(sizeof(ItemAnimRequestData) == sizeof(qel::ScratchMessageData) &&
              offsetof(ItemAnimRequestData, flags) + 2 * sizeof(int32_t) == offsetof(qel::ScratchMessageData, c) &&
              offsetof(ItemAnimRequestData, anim) == offsetof(qel::ScratchMessageData, d) &&
              offsetof(ItemAnimRequestData, owner) == offsetof(qel::ScratchMessageData, pointer));
// Posts message 388 {0, 0, in, owner, anim} to the item; nothing for null.
void ITEM_PostAnimRequest(Instance* item, bool in, Instance* owner, uint8_t anim);

// Bytes of an item's object data (Instance::objectData).
namespace item_object {
constexpr uint32_t kKind = 20;       // i32: the entry kind (the object's sixth word)
constexpr uint32_t kMaxLevel = 24;   // u16
constexpr uint32_t kCounter = 28;    // i32: the inventory counter its tuning entry names
constexpr uint32_t kTextId = 32;     // i32: the menu name's text id, 0 for the object's name
constexpr uint32_t kValue = 36;      // i32
constexpr uint32_t kAimKind = 40;    // i32: 4 aims with the aim block
constexpr uint32_t kAimBlock = 44;   // four floats: offset x, y, z from the item, and a spare
constexpr uint32_t kMenuTextId = 60; // i32: the menu code's text of the item, 0 for none
constexpr uint32_t kCountLimit = 64; // i16: a counted item is taken while its list's count is below it
constexpr uint32_t kAlwaysAccept = 66; // u8: family 50: the inventory always takes it
constexpr uint32_t kNotifyValue = 68;  // i32: what message 115 tells a family-35 item given with notice
}  // namespace item_object

// `size` bytes at `offset` of the instance's object data when they lie inside
// its object's loaded section; null otherwise (no object data, or a short one).
const uint8_t* ItemObjectBytes(const Instance* item, uint32_t offset, uint32_t size);
// The i32 / u16 at `offset`; `fallback` when it is not there.
int32_t ItemObjectWord(const Instance* item, uint32_t offset, int32_t fallback = 0);
int32_t ItemObjectHalf(const Instance* item, uint32_t offset, int32_t fallback = 0);

// The item record and use data the item answers; null without.
ItemRecord* ITEM_GetRecord(Instance* item);
ItemUseData* ITEM_GetUseData(Instance* item);

// The player's item-use routine: fires the selected entry of the inventory's
// current list (its first instance, or the second when asked). Nothing
// without a player, a current list, an item or its item record.
void PLAYER_UseSelectedItem(Player* player, bool second);
