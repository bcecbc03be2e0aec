// The general data bank's record: the object definition data of the object
// "generalbank" (a type-11 section whose bytes are this record instead of an
// ObjectDefinition). The demo builder writes it from this header and the game
// reads it; this is the one definition.
//
// Layout rules: little-endian, fixed width; pointer slots are Ref32 written by
// table-0 fixups of the same section. The first 512 bytes are the bank's header
// words (an object definition first); the input binding table 0 starts at byte
// 512. The reward-table word names the data item holding the unlockables
// table (script/unlockables_table.h; 0: none). A bank shorter than the
// binding table, or whose font list or binding-table references leave the
// section, is corrupt (GeneralBank_Check). The mode list and the difficulty
// tuning table (bytes 468-483) are counted arrays of 16-byte entries; each
// difficulty entry names its own counted arrays of 16-byte variants and of
// 8-byte combat-slot limits. The HUD
// menu's screen class (byte 484), the front end's (492) and the special
// screens' and dialogs' classes (268-315) are script types' resource ids (0:
// none).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"
#include "input/binding_table.h"

inline constexpr uint32_t kGeneralBankBindingOffset = 512;

// A mode-list entry (the difficulty list of the menus): the game mode it
// stands for and the localised text id of its name; the rest belongs to
// other readers.
struct GeneralBankModeEntry {
    int32_t mode;
    int32_t textId;
    uint8_t reserved8[8];
};
static_assert(sizeof(GeneralBankModeEntry) == 16);

// A variant of a difficulty entry: the player count it applies to and its
// values (the scripts read the third and fourth words).
struct DifficultyVariant {
    int32_t playerCount = 0;
    int32_t word1 = 0;
    float valueA = 0.0f;
    float valueB = 0.0f;
};
static_assert(sizeof(DifficultyVariant) == 16);

// How many melee attackers of a combat slot class a player admits at once
// under a difficulty (a negative limit: no limit), and the time units between
// two grants in the class (negative: none).
struct GeneralBankSlotLimit {
    int32_t slotClass;
    int32_t limit;
    float cooldown = 0.0f;   // 8
};
static_assert(sizeof(GeneralBankSlotLimit) == 12);
static_assert(offsetof(GeneralBankSlotLimit, cooldown) == 8);

// A difficulty tuning entry: its variants, keyed by player count, and its
// combat-slot limits.
struct GeneralBankDifficultyEntry {
    qel::Ref32<DifficultyVariant> variants;
    uint32_t variantCount;
    qel::Ref32<GeneralBankSlotLimit> slotLimits;   // 8: [slotLimitCount]
    uint32_t slotLimitCount;                       // 12
};
static_assert(sizeof(GeneralBankDifficultyEntry) == 16);
static_assert(offsetof(GeneralBankDifficultyEntry, slotLimits) == 8);

struct GeneralBankRecord {
    // The bank is an object definition: the loader runs its object-loaded steps
    // over these words like any other. Its `ownTables` (byte 28) references the
    // array of binding-table references; table 0 is the one at byte 512.
    ObjectDefinition definition;                 // 0
    uint32_t bindingTableCount;                  // 164: entries of definition.ownTables
    // 168: the text fonts, as data-table ids of the font data items.
    uint32_t fontCount;
    qel::Ref32<uint32_t> fontIds;                // 172: [fontCount]
    // 176: the viewport layout table of the render settings, in floats
    // (fractions of the screen): the one-view row {width, height, top, left};
    // the two-view row and view 1's {top, left}; the many-view row and the
    // {top, left} of views 1, 2 and 3 (20 floats in all). A shorter table
    // leaves the views it does not reach at full screen.
    uint32_t viewportLayoutCount;                // 176
    qel::Ref32<float> viewportLayout;            // 180: [viewportLayoutCount]
    // 184: the option screens' localised texts (text ids; 0: none): the
    // display mode's confirmation countdown (one "%d" takes the seconds
    // left), antialiasing off, the quality levels 1, 2, 3, 4, 6, 10 and 18
    // and one for any other level, the default stick pair and controller,
    // and the default save name (a number follows it).
    uint16_t confirmCountdownTextId;             // 184
    uint16_t antialiasingOffTextId;              // 186
    uint16_t qualityLevelTextIds[8];             // 188
    uint16_t defaultControllerTextId;            // 204
    uint16_t defaultSaveNameTextId;              // 206
    uint8_t reserved208[12];
    int32_t gameGlobalsClassId;                  // 220: script class of the game-globals object
    uint8_t reserved224[34];
    // 258: the 16-bit class entries 129 ... 133 of the bank's words, the script
    // classes that class tests compare with (resource ids; 0 = none).
    uint16_t unitClassId;                        // 258: entry 129
    uint16_t instanceClassId;                    // 260: entry 130
    uint16_t gameBaseClassId;                    // 262: entry 131
    // 264: entry 132, the class of enemy scripts that hear the puppet event
    // (the event of index puppetEventIndex in that class's event table) when
    // a puppeted enemy's animation ends; 0: no puppet scripts.
    uint16_t puppetClassId;                      // 264: entry 132
    uint16_t uiScreenClassId;                    // 266: entry 133
    // 268: the script classes of the special screens, the menus the screen
    // handles load and the two dialogs (GeneralBank_ScreenClassId).
    int32_t loadScreenClassId;                   // 268
    int32_t pauseScreenClassId;                  // 272
    int32_t infoScreenClassId;                   // 276
    int32_t objectiveScreenClassId;              // 280
    int32_t endLevelScreenClassId;               // 284
    int32_t optionsScreenClassId;                // 288
    int32_t profileMenuClassId;                  // 292
    int32_t experienceMenuClassId;               // 296
    int32_t saveMenuClassId;                     // 300
    int32_t loadMenuClassId;                     // 304
    int32_t dialogConfirmClassId;                // 308
    int32_t dialogYesNoClassId;                  // 312
    // 316-443 belong to other readers.
    uint8_t reserved316[128];
    // 444: the game camera's look-ahead in co-op: the players' largest
    // separation it builds within, the longest push (units) and the most
    // time it builds for (thirtieths of a second).
    float cameraCoopSeparationLimit;             // 444
    float cameraLookAheadLength;                 // 448
    float cameraLookAheadTimeLimit;              // 452
    // 456: data id of the cameras' response curve table (a data item of
    // camera/camera_settings.h's CameraResponseCurveTable; 0: none).
    int32_t cameraCurveTableId;
    uint8_t reserved460[4];
    int32_t rewardTableDataId;                   // 464: data id of the reward table
    // 468: the mode list and the difficulty tuning table, entry of the mode
    // list i being entry i of the table.
    uint32_t modeCount;                                      // 468
    qel::Ref32<GeneralBankModeEntry> modes;                  // 472
    uint32_t difficultyCount;                                // 476
    qel::Ref32<GeneralBankDifficultyEntry> difficulty;       // 480
    int32_t hudMenuScreenClassId;                // 484: script class of the HUD menu's screen object (0: none)
    uint32_t gameDataFlags;                      // 488: the flags word the menu scripts read
    int32_t frontEndScreenClassId;               // 492: script class of the front-end screen object
    // Two words the bank's users leave to us, in bytes nothing else reads.
    int32_t defaultUnitClassId;                  // 496: unit script class of units that name none
    uint16_t startupFunctionId;                  // 500: function id of a script screen's start-up function
    // 502: the popups' class: the function ids of its setup (the text) and
    // value (three floats) functions, and the class (0: none, no popups).
    uint16_t popupSetupFunctionId;               // 502
    uint16_t popupValueFunctionId;               // 504
    uint16_t puppetEventIndex;                   // 506: see puppetClassId
    int32_t popupScreenClassId;                  // 508
    BindingTableHeader binding;                  // 512: binding table 0
};
static_assert(sizeof(GeneralBankRecord) == kGeneralBankBindingOffset + sizeof(BindingTableHeader));
static_assert(offsetof(GeneralBankRecord, bindingTableCount) == 164);
static_assert(offsetof(GeneralBankRecord, fontCount) == 168);
static_assert(offsetof(GeneralBankRecord, fontIds) == 172);
static_assert(offsetof(GeneralBankRecord, viewportLayoutCount) == 176);
static_assert(offsetof(GeneralBankRecord, viewportLayout) == 180);
static_assert(offsetof(GeneralBankRecord, confirmCountdownTextId) == 184);
static_assert(offsetof(GeneralBankRecord, qualityLevelTextIds) == 188);
static_assert(offsetof(GeneralBankRecord, defaultSaveNameTextId) == 206);
static_assert(offsetof(GeneralBankRecord, gameGlobalsClassId) == 220);
static_assert(offsetof(GeneralBankRecord, popupSetupFunctionId) == 502);
static_assert(offsetof(GeneralBankRecord, popupScreenClassId) == 508);
static_assert(offsetof(GeneralBankRecord, unitClassId) == 2 * 129);
static_assert(offsetof(GeneralBankRecord, instanceClassId) == 2 * 130);
static_assert(offsetof(GeneralBankRecord, gameBaseClassId) == 2 * 131);
static_assert(offsetof(GeneralBankRecord, puppetClassId) == 2 * 132);
static_assert(offsetof(GeneralBankRecord, uiScreenClassId) == 2 * 133);
static_assert(offsetof(GeneralBankRecord, puppetEventIndex) == 506);
static_assert(offsetof(GeneralBankRecord, cameraCoopSeparationLimit) == 444 &&
              offsetof(GeneralBankRecord, cameraLookAheadTimeLimit) == 452);
static_assert(offsetof(GeneralBankRecord, loadScreenClassId) == 268);
static_assert(offsetof(GeneralBankRecord, dialogYesNoClassId) == 312);
static_assert(offsetof(GeneralBankRecord, cameraCurveTableId) == 456);
static_assert(offsetof(GeneralBankRecord, rewardTableDataId) == 464);
static_assert(offsetof(GeneralBankRecord, modeCount) == 468);
static_assert(offsetof(GeneralBankRecord, difficulty) == 480);
static_assert(offsetof(GeneralBankRecord, hudMenuScreenClassId) == 484);
static_assert(offsetof(GeneralBankRecord, frontEndScreenClassId) == 492);
static_assert(offsetof(GeneralBankRecord, defaultUnitClassId) == 496);
static_assert(offsetof(GeneralBankRecord, startupFunctionId) == 500);
static_assert(offsetof(GeneralBankRecord, binding) == kGeneralBankBindingOffset);

inline constexpr uint32_t kGeneralBankMinSize = sizeof(GeneralBankRecord);
// The menus' name for the bank's record.
using GeneralDataBank = GeneralBankRecord;

// The screens whose script class the bank names.
enum class GeneralBankScreen : int32_t {
    kLoad,
    kPause,
    kInfo,
    kObjectives,
    kEndLevel,
    kOptions,
    kHudMenu,
    kProfileMenu,
    kExperienceMenu,
    kSaveMenu,
    kLoadMenu,
    kDialogConfirm,
    kDialogYesNo,
};
// The class the bank names for a screen (0: none, and without a bank).
int32_t GeneralBank_ScreenClassId(const GeneralBankRecord* bank, GeneralBankScreen screen);

// Checks a fixed-up general bank of `size` bytes at `bank` (in the arena): long
// enough for the binding table at 512, the font list, the binding-table
// references with their entries and conditions, the mode list and the
// difficulty entries with their variants inside the section. False with `why`
// set ("too short for its binding table", ...).
bool GeneralBank_Check(const GeneralBankRecord* bank, uint32_t size, std::string* why);

// The viewport layout table's float offsets.
inline constexpr uint32_t kViewportLayoutOneView = 0;     // width, height, top, left
inline constexpr uint32_t kViewportLayoutTwoViews = 4;    // width, height, top, left; view 1's top, left
inline constexpr uint32_t kViewportLayoutManyViews = 10;  // width, height, top, left; views 1-3's top, left
inline constexpr uint32_t kViewportLayoutFloats = 20;

// Language 5 takes the second and third fonts when the list has more than one;
// every other language the first alone. Font data ids; -1: no font.
struct GeneralBankFonts {
    int64_t main = -1;
    int64_t secondary = -1;
};
GeneralBankFonts GeneralBank_SelectFonts(const GeneralBankRecord* bank, int32_t language);
