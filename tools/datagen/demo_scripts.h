// The demo's compiled script types, written into the general bank's resource
// file: the core and game base classes' script side ("corebase" with its
// natives and events, "gamebase", "gameglobalsbase", "unit", "instance"), the
// value types "vector" and "messagechannel", and the demo classes
// "demoglobals" (the game-globals class) and "demolistener".
//
// demoglobals prints "demo: globals started", the length of MakeVector(3, 4, 0),
// sends (42, "demo channel hello") on channel "demo" to its demolistener
// (which prints what it receives), suspends once, prints "demo: after
// suspend", stores 7 in the sticky int of one "demosticky" member and has the
// other (same class, so the same sticky) print "demo: sticky 7", has its
// "demorewards" member print the reward lines ("demo: tally 2 2 1", "demo:
// empty group 1", "demo: outright 0" on a fresh profile), compares two id-0
// instance references ("demo: ref 0 equals 0"), waits until intro 2 is born,
// reports its markup member of id 7 (the start unit's box) before and after
// switching it off, whether intro 2 is known and dead, and the intro id of
// the object bound to it ("demo: bound 2"), and then loops: once
// per update it counts in a member, pushes the
// count into an array member, reads a map member and suspends.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datagen/res_writer.h"
#include "datagen/script_writer.h"

namespace datagen {

// Resource ids of the demo's script types (script sections).
constexpr uint32_t kDemoCoreBaseScriptId = 9001;
constexpr uint32_t kDemoGlobalsScriptId = 9020;
// The cinematic event value type, and the first event slot of the globals base.
constexpr uint32_t kDemoCinematicEventValueId = 12260;
constexpr uint16_t kDemoGlobalsEventSlot = 120;
// The demo globals' loop switches the enemy AI off (the game-base native
// behind message 12) at its pass kDemoEnemyAiOffPass and on again at
// kDemoEnemyAiOnPass, once the level's enemies are born and after the
// 30 frames the other enemy checks of the running game watch.
constexpr int32_t kDemoEnemyAiOffPass = 40;
constexpr int32_t kDemoEnemyAiOnPass = 43;
constexpr uint32_t kDemoListenerScriptId = 9021;
// The "instance" class (the general bank's default instance class) and the
// demo's "spinner", an instance class: its entry prints "demo: spinner
// started", then "demo: health <health> <percent>" from its health member,
// and then turns (Sine of an angle that grows by 0.1 every 0.1 s);
// its destroyed event prints "demo: spinner destroyed".
constexpr uint32_t kDemoInstanceScriptId = 9013;
constexpr uint32_t kDemoSpinnerScriptId = 9022;
constexpr uint32_t kDemoStickyScriptId = 9023;
constexpr uint32_t kDemoGameBaseScriptId = 9010;
constexpr uint32_t kDemoUnitScriptId = 9012;
// "demounit" (base "unit"), the class of every demo unit: it switches its
// unit's planner obstacle 0 off once it has suspended once and on again two
// seconds later (a unit without that obstacle changes nothing).
constexpr uint32_t kDemoUnitClassScriptId = 9027;
// Prints the demo's reward tallies, an empty group and an outright-only entry.
constexpr uint32_t kDemoRewardsScriptId = 9024;
// Event-instruction demo: "demoevent" prints "demo: birth event" and
// "demonever" prints "demo: never" when started (script objects an object's
// birth events create); "demospawned", an instance class, prints "demo:
// spawned" when started and destroys itself; "demogenerator", an instance class, prints "demo:
// generator destroyed" from its destroyed event.
constexpr uint32_t kDemoEventScriptId = 9060;
constexpr uint32_t kDemoNeverScriptId = 9061;
constexpr uint32_t kDemoSpawnedScriptId = 9062;
constexpr uint32_t kDemoGeneratorScriptId = 9063;
// "demosplinebox", the class of the spline demo intro 13: prints "demo:
// spline at x y z" from its own anchor once the intro's spline has posed it.
constexpr uint32_t kDemoSplineBoxScriptId = 9100;
// "uberobjectbase" (the native uber object class) and "demouber", the demo
// uber object's class deriving from it.
constexpr uint32_t kDemoUberBaseScriptId = 9016;
constexpr uint32_t kDemoUberScriptId = 9017;
// "demoprobe", the script of the start unit's intro 10: prints where its
// markers 5 and 999 are through their anchors, suspends once, then gives the
// occupancy value of id 1 (SetOccupancyValues).
constexpr uint32_t kDemoProbeScriptId = 9350;
// "demoscenario" (base "scenario"): the class of the demo's one scenario.
constexpr uint32_t kDemoScenarioScriptId = 9025;
// "demoscenarios" (base "scenariomanager"): held by "demoglobals".
constexpr uint32_t kDemoScenarioManagerScriptId = 9026;
// "demotrigger", a trigger volume class: binds the first spinner (intro 101)
// through an instance reference, tracks it twice, prints "demo: trigger
// enabled 1", switches itself off and prints "demo: trigger enabled 0".
constexpr uint32_t kDemoTriggerVolumeBaseScriptId = 9050;
constexpr uint32_t kDemoTriggerScriptId = 9051;

// Sensors and enemies: "enemybase" (the enemy script class of
// "game/script/game/game"), "demoenemy", the demo enemies' class, whose
// function 3 (first sight of a player) prints "demo: enemy saw player";
// "demoplayertrigger", a sphere trigger volume around the player start whose
// function 6 (a player came in) prints "demo: player inside"; "rangesensor",
// the value type of the demo unit's one-shot range sensor on the first
// spinner, whose firing (game-base function 12) prints "demo: sensor entered".
constexpr uint32_t kDemoEnemyBaseScriptId = 9550;
// enemybase's event 38, the puppet event (the general bank's puppet class is
// enemybase).
constexpr uint16_t kDemoPuppetEventIndex = 38;
constexpr uint32_t kDemoEnemyScriptId = 9551;
// "demoguardenemy", the patrolling demo enemy's class: "demoenemy"'s prints,
// and its start gives it its guard zone (GuardNode on the start unit's guard-zone
// marker, datagen/demo_enemy.h).
constexpr uint32_t kDemoGuardEnemyScriptId = 11800;
constexpr uint32_t kDemoPlayerTriggerScriptId = 9552;
constexpr uint32_t kDemoRangeSensorScriptId = 9553;

// "demoplayers", held by demoglobals: prints "demo: characters <n>", "demo:
// weapon <name of weapon 7>", "demo: object id <id of playerweaponsbank>",
// "demo: artifacts <GetArtifactCount(0)>" and "demo: next byte <NextByte(255)>"
// through a "multiplayerdata" value, then waits while there are no players and
// prints "demo: players present"; once player 0's character is in the level,
// "demo: random <n>" (the shared script generator's next number below
// 1,000,000).
constexpr uint32_t kDemoPlayersScriptId = 9030;
// "playerref" and "playercharacter" (the player class and the character
// value of "game/script/game/game") and "demoplayerstats", held by
// demoglobals: once player 0 holds an inventory it prints "demo: player
// health <native 0> <native 1>", "demo: pool max <native 28>" and "demo:
// character <name of character 1>".
constexpr uint32_t kDemoPlayerRefScriptId = 12160;
constexpr uint32_t kDemoPlayerCharacterValueId = 12161;
constexpr uint32_t kDemoPlayerStatsScriptId = 12162;

// The HUD: "uiscreen" (the UI screen class of "game/script/ui/ui") and
// "demohud", its subclass the general bank names as the HUD menu's screen
// class; its hint event (114) prints "demo: hud hint <title>" and then runs
// its timeline and string factory (demo_ui_timelines.h). "demohudprobe",
// held by demoglobals at 704, asks level 0 to show hint 0 when it starts.
constexpr uint32_t kDemoUiScreenScriptId = 9032;
constexpr uint32_t kDemoHudScriptId = 9033;
constexpr uint32_t kDemoHudProbeScriptId = 9034;

// The UI scripts' game data and popups: "uigamedata" (rows 0-191; the menu
// natives 22-24 are used) and "uipopupmgr" (rows 0-8), value types of
// "game/script/ui/ui"; "demopopup", the popup class the general bank names.
// The first menu's screen (menu0) holds one of each: its menu-enter event
// adds the popup "demo_hint", prints "demo: popup <HasPopup>", asks for menu
// 2 and flow request 9 and prints "demo: flow request <GetFlowRequest>".
constexpr uint32_t kDemoGameDataId = 9450;
// "screenshotsystem" (the UI package's screenshot class) and
// "demoonlineprobe", held by demoglobals: it prints "demo: pack
// <GetGameModeAvailability(1)>" and "demo: shots <GetCount>".
constexpr uint32_t kDemoScreenshotSystemId = 12340;
constexpr uint32_t kDemoOnlineProbeScriptId = 12341;
constexpr uint32_t kDemoPopupMgrId = 9451;
constexpr uint32_t kDemoPopupScreenId = 9452;
// The load menu and the game values: "uiloadmenu" (rows 0-14) and
// "uigamevalues" (rows 0-21), value types of "game/script/ui/ui", and
// "demoloadmenu", the load-menu class the general bank names: its open event
// prints "demo: saves <GetSaveCount>" and "demo: save <GetSaveName(32)>
// <GetSaveDate(32)>" (the autosave's record). menu0 also prints "demo: levels
// <GetLevelProgressionCount>", "demo: difficulty <GetGameDifficulty>", sets
// the music volume to 64.9 and prints "demo: music <GetMusicVolume>", prints
// "demo: time <FormatTime(3725, false)>" and opens the load menu.
constexpr uint32_t kDemoLoadMenuTypeId = 11000;
// The UI package's online screen and the demo's, bound to menus 5 and 22
// (its lobby search: datagen/demo_lobby.h).
constexpr uint32_t kDemoOnlineScreenTypeId = 11700;
constexpr uint32_t kDemoOnlineScreenId = 11701;
constexpr uint32_t kDemoGameValuesId = 11001;
constexpr uint32_t kDemoLoadMenuScreenId = 11002;
// "uibutton", the button widget's value type of "game/script/ui/ui": the
// pause menu's (menu25) "resume" entry.
constexpr uint32_t kDemoUiButtonId = 10500;

// The demo's screens, subclasses of "uiscreen": each prints "demo: screen
// <name> opened" from its open event (16), names its root <name>, shows it
// and pushes it on the focus stack; its close event (17) prints "demo: screen
// <name> closed", takes the root off the focus stack and hides it. The menus
// of ids 0, 1, 2 and 25 are bound by the menu list (DemoMenuList, with a
// second entry for id 2 that loses); the general bank names the load, pause
// and two dialog screens.
struct DemoScreen {
    uint32_t id;
    const char* name;
};
constexpr DemoScreen kDemoScreens[] = {
    {9040, "menu0"}, {9041, "menu1"}, {9042, "menu2"}, {9043, "menu25"}, {9044, "menu2b"},
    {9045, "load"},  {9046, "pause"}, {9047, "dialogconfirm"}, {9048, "dialogyesno"},
};
// The menu list bank's {menu id, screen class} pairs.
std::vector<std::pair<int32_t, int32_t>> DemoMenuList();
// The class of the demo screen of that name (0: none).
uint32_t DemoScreenId(const char* name);

// A native function row of these argument kinds (one word each) and result.
ScriptFunctionSpec NativeRow(std::vector<uint32_t> params, ScriptSpec result = ScriptSpec::Kind(0));
// A script function row assembled from `text`; false with `error` when it
// does not assemble.
bool ScriptRow(ScriptFunctionSpec* f, const std::string& text, uint16_t frame, uint16_t stack, std::string* error);

// The sections in link order, placed in their file from section index
// `firstSection` on; empty with `error` on a writer failure.
std::vector<ResSectionSpec> BuildDemoScriptSections(uint32_t firstSection, std::string* error = nullptr);

}  // namespace datagen
