// The UI package's script types, the HUD, the popups, the online and load
// menu screens and the demo's screens.
#include "datagen/demo_scripts_internal.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datagen/demo_lobby.h"
#include "datagen/demo_ui_images.h"
#include "datagen/demo_ui_options.h"
#include "datagen/demo_ui_pictures.h"
#include "datagen/demo_ui_timelines.h"
#include "datagen/demo_ui_widgets.h"
#include "script/script_image.h"
#include "ui/screens/reserved_members.h"

namespace datagen {

namespace {

// The screen natives of "uiscreen" by function number: their argument words
// (widget references, vectors and handles as one word each) and results;
// none for the numbers that are events.
std::optional<ScriptFunctionSpec> DemoScreenNativeRow(uint32_t row) {
    // Rows are grouped by signature, not by number. The result doubles as a test, since an empty
    // optional tells the caller that the number is an event. Row 14 takes a string and answers a
    // bool, row 59 takes two ints and two floats and answers a bool, and row 65 matches nothing
    // and comes back empty, which leaves it as an event for demohud to fill.
    const uint32_t I = qel::kKindInt, F = qel::kKindFloat, B = qel::kKindBool, S = qel::kKindString;
    const ScriptSpec none = ScriptSpec::Kind(0);
    switch (row) {
        case 0: case 2: case 3: case 18: case 19: case 20: case 21: case 22: case 33: case 34: case 35: case 45:
        case 74: case 75: case 97: case 98: case 99: case 107: case 108: case 109:
            return NativeRow({I});
        case 1: case 4: case 76: return NativeRow({}, ScriptSpec::Kind(I));
        // Rows 16 and 17 count as natives here, so uiscreen makes no entry for slots 16 and 17.
        // The demo's screens built below fill those slots with their own opened and closed
        // functions.
        case 5: case 6: case 7: case 8: case 9: case 16: case 17: case 72: case 73: case 77: case 89: case 90:
        case 91: case 92: case 95: case 100: case 110: case 111: case 113:
            return NativeRow({});
        case 10: case 36: case 37: case 38: case 39: return NativeRow({}, ScriptSpec::Kind(F));
        case 11: return NativeRow({S}, ScriptSpec::Object(0));
        case 12: case 15: return NativeRow({}, ScriptSpec::Kind(S));
        case 13: return NativeRow({S});
        case 14: return NativeRow({S}, ScriptSpec::Kind(B));
        case 23: case 24: case 25: case 60: case 93: case 94: case 102: case 104: case 106:
            return NativeRow({}, ScriptSpec::Kind(B));
        case 43: case 44: case 96: return NativeRow({I, I});
        case 53: case 54: case 55: case 56: case 57: case 58: return NativeRow({I}, ScriptSpec::Kind(F));
        case 59: return NativeRow({I, I, F, F}, ScriptSpec::Kind(B));
        case 101: case 105: return NativeRow({B}, none);
        case 103: return NativeRow({B}, ScriptSpec::Kind(B));
        default: break;
    }
    // The eleven neighbouring rows 78 to 88 are plain int getters, so a range stands in for a case
    // list. The switch comes first: a number of this range added there would take its signature
    // from the switch.
    if (row >= 78 && row <= 88) return NativeRow({}, ScriptSpec::Kind(I));
    return std::nullopt;
}

}  // namespace

// Builds the types in dependency-minded groups and hands them back together, or nothing at all if
// one piece of script fails to assemble; the reason is then in `*error`, which must not be null.
// `globals` belongs to the caller and is changed along the way: it gains two dependencies and
// object members at offsets 704 and 800, which its layout must leave free. After a failure it may
// already hold the first of them.
std::optional<DemoUiScripts> DemoUiScriptTypes(ScriptTypeBuilder& globals, std::string* error) {
    std::string& why = *error;
    const auto fail = [] { return std::optional<DemoUiScripts>(); };
    const uint32_t I = qel::kKindInt, F = qel::kKindFloat, B = qel::kKindBool, S = qel::kKindString;
    const std::string core7 = "entry:7@" + std::to_string(kDemoCoreBaseScriptId);
    const std::string coreN = "@" + std::to_string(kDemoCoreBaseScriptId);
    const std::string levelN = "@" + std::to_string(kLevelInfoId);
    // A printed line is put together from pieces. Entries 3, 2 and 0 of the core type add a text,
    // a float or an int and leave the line open, while entries 7, 6 and 4 print a text, a float or
    // an int as its last piece. This string has no newline in front, so the instruction that
    // pushes the text must bring its own.
    const std::string printLine = "push 0\npushi 0\ncall entry:3" + coreN + "\n";
    // Prints the int that is already on the stack and leaves the line open, so a closing piece has
    // to follow.
    const std::string printTopInt = "push 0\npushi 0\ncall entry:0" + coreN + "\n";

    // The HUD. uiscreen: rows 0-140, the screen natives at their numbers and
    // the events as empty script functions on their own slots. demohud
    // prints the title its hint event (hint, title, text, value) brings.
    ScriptTypeBuilder uiScreen(kDemoUiScreenScriptId, 32, 1);
    uiScreen.Name("uiscreen").PackagePath("game/script/ui/ui").Base(kDemoCoreBaseScriptId);
    uiScreen.Dependency(kDemoCoreBaseScriptId).States({0}).DataSize(4);
    // Adds 141 functions, natives and events alike, so that a function's index equals its row
    // number. Screens call the natives by that number, as in entry:13 or entry:98, and a skipped
    // row would shift those after it.
    for (uint32_t row = 0; row <= 140; ++row) {
        ScriptFunctionSpec f;
        // A number without a native signature becomes a function that returns at once, so an event
        // slot has a body even in a screen class that does not fill it.
        if (std::optional<ScriptFunctionSpec> native = DemoScreenNativeRow(row)) {
            f = *native;
        } else if (!ScriptRow(&f, "ret", 32, 1, &why)) {
            return fail();
        }
        f.slot = static_cast<uint16_t>(row);
        uiScreen.Function(f);
        // The slot entry is a function index. The row number can serve as one because the loop
        // adds function 0 first and one more per turn; a function added to uiScreen before the
        // loop would break this. Slot 114, for instance, points at function 114 until demohud puts
        // its own function there.
        if (!f.native) uiScreen.Slot(row, {static_cast<int32_t>(row)});
    }
    ScriptTypeBuilder demoHud(kDemoHudScriptId, 3, 33);
    demoHud.Name("demohud").PackagePath(kDemoPath).Base(kDemoUiScreenScriptId);
    demoHud.Dependency(kDemoUiScreenScriptId).Dependency(kDemoCoreBaseScriptId).States({0});
    demoHud.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: hud hint ")});
    uint16_t hudEnd = 8;
    // The timeline's members begin at 8, right behind the text at 4, and hudEnd brings back where
    // they stop; the data size can therefore be set only after this call. The returned code comes
    // in two parts: `opened` runs in the hint event, `finished` in the event of slot 65.
    const DemoHudTimelineCode hudTimeline = DemoHudTimelineMembers(demoHud, 8, kUIFloatPropertyId, coreN, &hudEnd);
    demoHud.DataSize(hudEnd);
    ScriptFunctionSpec hudTimelineDone;
    hudTimelineDone.kind = qel::kFunctionLatentTop;
    if (!ScriptRow(&hudTimelineDone, hudTimeline.finished + "ret", 32, 6, &why)) return fail();
    hudTimelineDone.slot = 65;
    hudTimelineDone.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
    demoHud.Slot(65, {static_cast<int32_t>(demoHud.Function(hudTimelineDone))});
    ScriptFunctionSpec hudHint;
    // Nothing opens the HUD in play; the level's hint reaches it there, so
    // the hint also starts the timeline and builds the factory's text.
    if (!ScriptRow(&hudHint,
                   "lds.w 4\n" + printLine + "ldf.w 8\npushi 0\ncall " + core7 + "\n" + hudTimeline.opened + "ret", 32,
                   6, &why))
        return fail();
    hudHint.slot = 114;
    // The arguments lie one word apart in the frame: hint at 4, title at 8, text at 12 and value
    // at 16. That is why ldf.w 8 in the code above fetches the title, while lds.w 4 reads the
    // screen's own text and not the hint.
    hudHint.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(S), 8, {}},
                      ScriptMember{ScriptSpec::Kind(S), 12, {}}, ScriptMember{ScriptSpec::Kind(I), 16, {}}};
    demoHud.Slot(114, {static_cast<int32_t>(demoHud.Function(hudHint))});
    ScriptTypeBuilder hudProbe(kDemoHudProbeScriptId, 3, 34);
    hudProbe.Name("demohudprobe").PackagePath(kDemoPath).Base(kDemoCoreBaseScriptId).States({0}).DataSize(8);
    hudProbe.Dependency(kDemoCoreBaseScriptId).Dependency(kLevelInfoId);
    // A native value inside a script type takes two calls, Member for its place and initial record
    // and NativeMember for its type and offset. Both must name the same type and offset.
    hudProbe.Member(ScriptMember{ScriptSpec::Native(kLevelInfoId), 4, ScriptInitial::Record({ScriptInitial::Word(0)})});
    hudProbe.NativeMember(kLevelInfoId, 4);
    ScriptFunctionSpec probeStart;
    probeStart.kind = qel::kFunctionLatentTop;
    if (!ScriptRow(&probeStart, "pushi 0\nlda.s 4\ncallm entry:10" + levelN + "\nret", 32, 4, &why)) return fail();
    // The function becomes the entry code of state 0, the one state the probe has, so its work is
    // done on entering that state and no event has to be sent to it.
    hudProbe.StateEntry(0, hudProbe.Function(probeStart));
    globals.Dependency(kDemoHudProbeScriptId);
    globals.Member(ScriptMember{ScriptSpec::Object(kDemoHudProbeScriptId), 704, ScriptInitial::Type(kDemoHudProbeScriptId)});

    // The property values of the UI package: uifloatproperty,
    // uiintproperty and uiboolproperty, whose row 1 is GetValue.
    ScriptTypeBuilder floatProperty(kUIFloatPropertyId, 32, 2);
    floatProperty.Name("uifloatproperty").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(8);
    ScriptTypeBuilder intProperty(kUIIntPropertyId, 32, 3);
    intProperty.Name("uiintproperty").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(8);
    ScriptTypeBuilder boolProperty(kUIBoolPropertyId, 32, 390);
    boolProperty.Name("uiboolproperty").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(8);
    for (ScriptTypeBuilder* property : {&floatProperty, &intProperty, &boolProperty}) {
        // The three types share one set of five rows and differ in the value kind alone: row 0
        // takes an int and answers a bool, row 1 returns the value, rows 2 to 4 take one. The kind
        // is chosen by comparing addresses, so a fourth property added to the loop would be
        // treated as an int unless it gets a case here.
        const uint32_t value = property == &floatProperty ? F : property == &boolProperty ? B : I;
        property->Function(NativeRow({I}, ScriptSpec::Kind(B)));
        property->Function(NativeRow({}, ScriptSpec::Kind(value)));
        for (int row = 2; row <= 4; ++row) property->Function(NativeRow({value}));
    }
    const std::string floatPropertyN = "@" + std::to_string(kUIFloatPropertyId);
    const std::string intPropertyN = "@" + std::to_string(kUIIntPropertyId);

    // The game data and the popups (kDemoGameDataId, kDemoPopupMgrId).
    ScriptTypeBuilder gameData(kDemoGameDataId, 2, 160);
    gameData.Name("uigamedata").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(12);
    // All 192 rows are added so that the numbers used in the scripts hold; the final else gives a
    // row neither arguments nor result. Row 27, CloseAllMenus, is such a row and needs no case of
    // its own. A row that gets a new caller with arguments needs a case, because the signature
    // here has to match what the script pushes.
    for (uint32_t row = 0; row < 192; ++row) {
        if (row == 22) gameData.Function(NativeRow({I}));
        else if (row == 23 || row == 60 || row == 163) gameData.Function(NativeRow({}, ScriptSpec::Kind(I)));
        else if (row == 182) gameData.Function(NativeRow({I}, ScriptSpec::Kind(I)));
        else if (row == 158) gameData.Function(NativeRow({I, B}, ScriptSpec::Kind(S)));
        else if (row == 24) gameData.Function(NativeRow({I}, ScriptSpec::Kind(B)));
        else if (row == 39) gameData.Function(NativeRow({S, B}));
        else if (row == 93) gameData.Function(NativeRow({F}));
        else if (row == 94) gameData.Function(NativeRow({}, ScriptSpec::Kind(F)));
        else gameData.Function(NativeRow({}));
    }
    ScriptTypeBuilder popupMgr(kDemoPopupMgrId, 2, 161);
    popupMgr.Name("uipopupmgr").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(4);
    // The order of these calls gives the row numbers: 0 is AddPopup with two texts and a float, 1
    // takes nothing, 2 is HasPopup with a text and a bool answer. Rows 3 to 8 then bring the count
    // to nine.
    popupMgr.Function(NativeRow({S, S, F}));
    popupMgr.Function(NativeRow({}));
    popupMgr.Function(NativeRow({S}, ScriptSpec::Kind(B)));
    for (uint32_t row = 3; row <= 8; ++row) popupMgr.Function(NativeRow({}));
    // The button widget's value type of the UI package (no natives used).
    ScriptTypeBuilder uiButton(kDemoUiButtonId, 32, 350);
    uiButton.Name("uibutton").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(12);
    ScriptTypeBuilder popupScreen(kDemoPopupScreenId, 3, 162);
    // Has no members or functions of its own, so its events are the empty ones of uiscreen and its
    // data size stays at the base's 4.
    popupScreen.Name("demopopup").PackagePath(kDemoPath).Base(kDemoUiScreenScriptId);
    popupScreen.Dependency(kDemoUiScreenScriptId).States({0}).DataSize(4);
    const std::string gameDataN = "@" + std::to_string(kDemoGameDataId);
    // The screenshot system of the UI package (rows 0-8) and the demo's
    // online probe, held by demoglobals at 800: it prints "demo: pack
    // <GetGameModeAvailability(1)>" and "demo: shots <GetCount>".
    ScriptTypeBuilder shots = Stub(kDemoScreenshotSystemId, 2, 550, "screenshotsystem", "game/script/ui/ui",
                                   kDemoCoreBaseScriptId);
    {
        const ScriptFunctionSpec shotRows[] = {
            NativeRow({}),         NativeRow({}, ScriptSpec::Kind(B)),  NativeRow({}, ScriptSpec::Kind(B)),
            NativeRow({B}),        NativeRow({}, ScriptSpec::Kind(I)),  NativeRow({I}, ScriptSpec::Kind(I)),
            NativeRow({I, I}),     NativeRow({}),                       NativeRow({S}, ScriptSpec::Kind(B))};
        // The position in the table is the row number, so entries must not be reordered. The entry
        // at index 4, without arguments and with an int result, is the GetCount that the probe
        // below calls.
        for (const ScriptFunctionSpec& row : shotRows) shots.Function(row);
    }
    ScriptTypeBuilder onlineProbe(kDemoOnlineProbeScriptId, 3, 551);
    // The 32 bytes are the game data value at 4 with its 12 bytes, the reference to the screenshot
    // object at 16, and three texts at 20, 24 and 28.
    onlineProbe.Name("demoonlineprobe").PackagePath(kDemoPath).Base(kDemoCoreBaseScriptId).States({0}).DataSize(32);
    onlineProbe.Dependency(kDemoCoreBaseScriptId).Dependency(kDemoGameDataId).Dependency(kDemoScreenshotSystemId);
    onlineProbe.Member(ScriptMember{ScriptSpec::Native(kDemoGameDataId), 4, ScriptInitial::Record({ScriptInitial::Word(0)})});
    onlineProbe.NativeMember(kDemoGameDataId, 4);
    onlineProbe.Member(ScriptMember{ScriptSpec::Object(kDemoScreenshotSystemId), 16,
                                    ScriptInitial::Type(kDemoScreenshotSystemId)});
    onlineProbe.Member(ScriptMember{ScriptSpec::Kind(S), 20, ScriptInitial::Text("demo: pack ")});
    onlineProbe.Member(ScriptMember{ScriptSpec::Kind(S), 24, ScriptInitial::Text("demo: shots ")});
    onlineProbe.Member(ScriptMember{ScriptSpec::Kind(S), 28, ScriptInitial::Text("")});
    {
        // Frame: the int result at 16.
        const std::string lineEnd = "lds.w 28\npushi 0\ncall " + core7 + "\n";
        ScriptFunctionSpec probeEntry;
        probeEntry.kind = qel::kFunctionLatentTop;
        // The two uses of 16 are different places: lda.f 16 is the frame word that takes the int
        // result, lds.r 16 loads the object reference from the probe's data. The screenshot system
        // is an object and is called with callo on that reference, whereas the game data is a
        // value inside the probe, called with callm on its address. Both ints are printed with
        // entry 0, which leaves the line open, so lineEnd follows each.
        if (!ScriptRow(&probeEntry,
                       "lds.w 20\n" + printLine + "lda.f 16\npushi 1\nlda.s 4\ncallm entry:182" + gameDataN +
                           "\nldf.w 16\n" + printTopInt + lineEnd + "lds.w 24\n" + printLine +
                           "lda.f 16\nlds.r 16\ncallo entry:4@" + std::to_string(kDemoScreenshotSystemId) +
                           "\nldf.w 16\n" + printTopInt + lineEnd + "ret",
                       32, 6, &why))
            return fail();
        onlineProbe.StateEntry(0, onlineProbe.Function(probeEntry));
    }
    globals.Dependency(kDemoOnlineProbeScriptId);
    globals.Member(ScriptMember{ScriptSpec::Object(kDemoOnlineProbeScriptId), 800, ScriptInitial::Type(kDemoOnlineProbeScriptId)});
    const std::string popupN = "@" + std::to_string(kDemoPopupMgrId);
    // The load menu's and the game values' value types, and the load menu's
    // class (kDemoLoadMenuTypeId and after).
    ScriptTypeBuilder loadMenu(kDemoLoadMenuTypeId, 2, 400);
    loadMenu.Name("uiloadmenu").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(4);
    // Row 7 returns the number of saves, and rows 9 and 11 take a record index and return its name
    // and its date. The other rows, among them row 0 that opens the load menu, have no arguments
    // and no result.
    for (uint32_t row = 0; row < 15; ++row) {
        if (row == 7) loadMenu.Function(NativeRow({}, ScriptSpec::Kind(I)));
        else if (row == 9 || row == 11) loadMenu.Function(NativeRow({I}, ScriptSpec::Kind(S)));
        else loadMenu.Function(NativeRow({}));
    }
    ScriptTypeBuilder gameValues(kDemoGameValuesId, 2, 401);
    gameValues.Name("uigamevalues").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(4);
    // Row 5 takes the music volume as a float and row 8 returns it; the first menu's enter event
    // sets it through one and reads it back through the other.
    for (uint32_t row = 0; row < 22; ++row) {
        if (row == 5) gameValues.Function(NativeRow({F}));
        else if (row == 8) gameValues.Function(NativeRow({}, ScriptSpec::Kind(F)));
        else gameValues.Function(NativeRow({}));
    }
    const std::string loadMenuN = "@" + std::to_string(kDemoLoadMenuTypeId);
    const std::string valuesN = "@" + std::to_string(kDemoGameValuesId);
    // The online screen of the UI package (its twelve events as empty rows,
    // 0 and 8 with an int) and the demo's online screen, bound to menu 5,
    // whose lobby-joined event (1) prints "demo: online event 1".
    ScriptTypeBuilder onlineScreen(kDemoOnlineScreenTypeId, 32, 470);
    onlineScreen.Name("onlinescreen").PackagePath("game/script/ui/ui").Base(kDemoUiScreenScriptId);
    onlineScreen.Dependency(kDemoUiScreenScriptId).States({0}).DataSize(4);
    // Unlike the uiscreen loop, this one stores the index that Function returns, so the slots stay
    // right even if other functions are added to the type first. Events 0 and 8 declare an int at
    // frame offset 4, and a class that fills those slots should declare the same.
    for (uint32_t e = 0; e <= 11; ++e) {
        ScriptFunctionSpec f;
        if (!ScriptRow(&f, "ret", 32, 1, &why)) return fail();
        if (e == 0 || e == 8) f.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
        f.slot = static_cast<uint16_t>(e);
        onlineScreen.Slot(e, {static_cast<int32_t>(onlineScreen.Function(f))});
    }
    ScriptTypeBuilder demoOnline(kDemoOnlineScreenId, 3, 471);
    // Deriving from the online screen type, not from uiscreen directly, gives slot 1 the meaning
    // of the lobby-joined event. Events that this class does not fill keep the empty functions of
    // its base.
    demoOnline.Name("demoonline").PackagePath(kDemoPath).Base(kDemoOnlineScreenTypeId);
    demoOnline.Dependency(kDemoOnlineScreenTypeId).Dependency(kDemoCoreBaseScriptId).States({0}).DataSize(8);
    demoOnline.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: online event 1")});
    {
        ScriptFunctionSpec joined;
        if (!ScriptRow(&joined, "lds.w 4\npushi 0\ncall " + core7 + "\nret", 32, 4, &why)) return fail();
        joined.slot = 1;
        demoOnline.Slot(1, {static_cast<int32_t>(demoOnline.Function(joined))});
    }
    // Its lobby search: the networking value at 8 (demo_lobby.h).
    ScriptTypeBuilder networking = DemoNetworkingValueType();
    // The search's members start at 8, the first offset behind the text at 4. The call changes
    // demoOnline in place and reports a failure through the same message as the assembler, so both
    // are handled alike.
    if (!AddDemoLobbySearch(demoOnline, kDemoCoreBaseScriptId, 8, &why)) return fail();
    ScriptTypeBuilder loadMenuScreen(kDemoLoadMenuScreenId, 3, 402);
    loadMenuScreen.Name("demoloadmenu").PackagePath(kDemoPath).Base(kDemoUiScreenScriptId);
    loadMenuScreen.Dependency(kDemoUiScreenScriptId).Dependency(kDemoCoreBaseScriptId).Dependency(kDemoLoadMenuTypeId);
    // Three texts at 4, 8 and 12 and the 4-byte load menu value at 16 make 20 bytes.
    loadMenuScreen.States({0}).DataSize(20);
    loadMenuScreen.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: saves ")});
    loadMenuScreen.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text("demo: save ")});
    loadMenuScreen.Member(ScriptMember{ScriptSpec::Kind(S), 12, ScriptInitial::Text(" ")});
    loadMenuScreen.Member(
        ScriptMember{ScriptSpec::Native(kDemoLoadMenuTypeId), 16, ScriptInitial::Record({ScriptInitial::Word(0)})});
    loadMenuScreen.NativeMember(kDemoLoadMenuTypeId, 16);
    {
        // The same print as printLine but with a newline in front, so it follows an operand
        // directly, as in "lds.w 4" or "ldf.w 8".
        const std::string text = "\npush 0\npushi 0\ncall entry:3" + coreN + "\n";
        ScriptFunctionSpec opened;
        // The locals must sit where the code below writes: the save count at 4, the name at 8 and
        // the date at 12. The screen's texts have the same numbers, but those are data offsets
        // read with lds, not frame offsets read with ldf.
        opened.locals = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(S), 8, {}},
                         ScriptMember{ScriptSpec::Kind(S), 12, {}}};
        // Rows with a result get the address of a local first, then their arguments, then the
        // address of the value. Index 32 picks the autosave's record for both the name and the
        // date. The function prints two lines, "demo: saves <count>" and "demo: save <name>
        // <date>", the member at 12 standing between name and date.
        if (!ScriptRow(&opened,
                       "lds.w 4" + text + "lda.f 4\nlda.s 16\ncallm entry:7" + loadMenuN +
                           "\nldf.w 4\npushi 0\ncall entry:4" + coreN + "\n" +
                           // The autosave's record: its name and date.
                           "lda.f 8\npushi 32\nlda.s 16\ncallm entry:9" + loadMenuN + "\n" +
                           "lda.f 12\npushi 32\nlda.s 16\ncallm entry:11" + loadMenuN + "\n" +
                           "lds.w 8" + text + "ldf.w 8" + text + "lds.w 12" + text +
                           "ldf.w 12\npushi 0\ncall " + core7 + "\nret",
                       32, 8, &why))
            return fail();
        opened.slot = 16;
        loadMenuScreen.Slot(16, {static_cast<int32_t>(loadMenuScreen.Function(opened))});
    }

    // The demo's screens (kDemoScreens): texts at 4 (opened), 8 (closed) and
    // 12 (the name). The main menu's (menu2) also holds a float property at
    // 16 (0.25) and an int property at 24 (the flag set 1, 2, 4, 8, 0x100),
    // and its open event prints "demo: prop <float> <int>" (texts at 32, 36);
    // its bool property at 40 (true) under the reserved screen-flag symbol
    // sets the root's third byte when the screen starts, which the open
    // event prints as "demo: screen flag <0|1>" (text at 48).
    // The first menu's (menu0) menu-enter event (131, old id and new id)
    // prints "demo: menu enter <old> <new>" (texts at 16, 20) and asks for
    // the intro movie (its name at 52).
    const std::string uiN = "@" + std::to_string(kDemoUiScreenScriptId);
    std::vector<ScriptTypeBuilder> screens;
    // Numbers are handed out in the order of kDemoScreens, from 60 up: the first screen gets 60,
    // the second 61. Putting a new screen in the middle of that list renumbers those after it.
    uint16_t screenNumber = 60;
    for (const DemoScreen& d : kDemoScreens) {
        const bool mainMenu = std::string(d.name) == "menu2";
        const bool firstMenu = std::string(d.name) == "menu0";
        const bool pauseMenu = std::string(d.name) == "menu25";
        ScriptTypeBuilder b(d.id, 3, screenNumber++);
        b.Name(std::string("demoscreen") + d.name).PackagePath(kDemoPath).Base(kDemoUiScreenScriptId);
        b.Dependency(kDemoUiScreenScriptId).Dependency(kDemoCoreBaseScriptId).States({0});
        // An ordinary screen holds the three texts at 4, 8 and 12 and ends at 16. The pause menu
        // ends at 44, where its 12-byte game data value at 32 stops. The sizes 52 and 88 are just
        // the fixed parts of the main and the first menu; both are set again once the helper
        // functions have reported where their members end.
        b.DataSize(mainMenu ? 52 : firstMenu ? 88 : pauseMenu ? 44 : 16);
        const std::string prefix = std::string("demo: screen ") + d.name;
        b.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text(prefix + " opened")});
        b.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text(prefix + " closed")});
        b.Member(ScriptMember{ScriptSpec::Kind(S), 12, ScriptInitial::Text(d.name)});
        // Stays empty for screens other than the main menu, so the shared open event below can
        // include it without a test.
        std::string props;
        if (mainMenu) {
            b.Dependency(kUIFloatPropertyId).Dependency(kUIIntPropertyId);
            b.Member(ScriptMember{ScriptSpec::Native(kUIFloatPropertyId), 16,
                                  ScriptInitial::Record({ScriptInitial::Float(0.25f)})});
            b.NativeMember(kUIFloatPropertyId, 16);
            // The property is given more words than its 8 data bytes hold: the initial record has
            // a leading 1 and then the five flags, while the next member still starts at 32, 8
            // bytes on.
            b.Member(ScriptMember{ScriptSpec::Native(kUIIntPropertyId), 24,
                                  ScriptInitial::Record({ScriptInitial::Word(1), ScriptInitial::Word(1),
                                                         ScriptInitial::Word(2), ScriptInitial::Word(4),
                                                         ScriptInitial::Word(8), ScriptInitial::Word(0x100)})});
            b.NativeMember(kUIIntPropertyId, 24);
            b.Member(ScriptMember{ScriptSpec::Kind(S), 32, ScriptInitial::Text("demo: prop ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 36, ScriptInitial::Text(" ")});
            ScriptSpec screenFlag = ScriptSpec::Native(kUIBoolPropertyId);
            // Replaces the id in the member's spec by the reserved symbol, which is how the member
            // is told apart from an ordinary bool property. The NativeMember call for offset 40
            // still passes the type's own id.
            screenFlag.id = qel::kUIMemberScreenFlag;
            b.Dependency(kUIBoolPropertyId);
            b.Member(ScriptMember{screenFlag, 40, ScriptInitial::Record({ScriptInitial::Word(1)})});
            b.NativeMember(kUIBoolPropertyId, 40);
            b.Member(ScriptMember{ScriptSpec::Kind(S), 48, ScriptInitial::Text("demo: screen flag ")});
            uint16_t pictureEnd = 0;
            // The offsets chain through pictureEnd. The bitmap takes 52 to 63, the render image
            // then starts at 64 and the model at 72, so the data ends at 80. Passing pictureEnd
            // both as start and as output works because the start is taken by value.
            DemoMenu2Picture(b, 52, &pictureEnd);
            const std::string imageLines = DemoMenu2Images(b, pictureEnd, &pictureEnd);
            b.DataSize(pictureEnd);
            // Frame word 8 is scratch space, used in turn for the float, the int and the bool, so
            // each value must be printed before the next call overwrites it. The bool is loaded as
            // a byte with ldf.b and widened with b2i, because entry 4 prints an int. Native 106 is
            // the screen's own and is reached with a plain call, without a member address. The
            // code that acquires the picture runs last.
            props = "lds.w 32\npush 0\npushi 0\ncall entry:3" + coreN + "\n" +
                    "lda.f 8\nlda.s 16\ncallm entry:1" + floatPropertyN + "\nldf.w 8\npush 0\npushi 0\ncall entry:2" +
                    coreN + "\n" + "lds.w 36\npush 0\npushi 0\ncall entry:3" + coreN + "\n" +
                    "lda.f 8\nlda.s 24\ncallm entry:1" + intPropertyN + "\nldf.w 8\npushi 0\ncall entry:4" + coreN + "\n" +
                    "lds.w 48\npush 0\npushi 0\ncall entry:3" + coreN + "\n" + "lda.f 8\ncall entry:106" + uiN +
                    "\nldf.b 8\nb2i\npushi 0\ncall entry:4" + coreN + "\n" + imageLines;
        }
        // The pause menu's one entry, "resume": a selectable button the
        // screen's start hangs under the root and its open event focuses
        // (SetChildIndex 0), so the accept action chooses it (event 49),
        // which prints "demo: screen menu25 resume" (text at 16) and closes
        // the menus (CloseAllMenus through the game data at 32): play goes on.
        std::string focusEntry;
        if (pauseMenu) {
            // The button's whole record (0xe8 bytes: widget base, pressed
            // colour, animation blocks, style source).
            std::vector<ScriptInitial> record(58, ScriptInitial::Word(0));
            // The record is indexed in words: 0xe8 bytes make 58 entries, and byte 0x50 is entry
            // 20. Entry 23, at byte 0x5c, holds alpha, red, green and blue from the top byte down,
            // so in 0xFFFFFFCC blue is 0xCC, or 204 / 255 = 0.8.
            record[20] = ScriptInitial::Word(1);   // byte 0x50 of the widget record: selectable
            record[23] = ScriptInitial::Word(0xFFFFFFCCu);  // pressed colour (1, 1, 0.8, 1)
            b.Dependency(kDemoUiButtonId).Dependency(kDemoGameDataId);
            // The button takes 20 to 31, between the text at 16 and the game data at 32. The data
            // offsets advance by the value type's 12 bytes, not by the size of the initial record.
            b.Member(ScriptMember{ScriptSpec::Native(kDemoUiButtonId), 20, ScriptInitial::Record(record)});
            b.NativeMember(kDemoUiButtonId, 20);
            b.Member(ScriptMember{ScriptSpec::Kind(S), 16, ScriptInitial::Text(prefix + " resume")});
            b.Member(ScriptMember{ScriptSpec::Native(kDemoGameDataId), 32, ScriptInitial::Record({ScriptInitial::Word(0)})});
            b.NativeMember(kDemoGameDataId, 32);
            // Begins with a newline and ends without one, to fit between the last call of the open
            // event and the "\nret" that closes it.
            focusEntry = "\npushi 0\ncall entry:98" + uiN;
            // The text is printed before the menus are closed, so the log shows the choice first.
            // Row 27 takes no arguments and returns nothing, so the address of the game data at 32
            // is all the call needs. The event's int argument is declared at 4 but not read.
            ScriptFunctionSpec chosen;
            if (!ScriptRow(&chosen,
                           "lds.w 16\npushi 0\ncall " + core7 + "\nlda.s 32\ncallm entry:27@" +
                               std::to_string(kDemoGameDataId) + "\nret",
                           32, 4, &why))
                return fail();
            chosen.slot = 49;
            chosen.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
            b.Slot(49, {static_cast<int32_t>(b.Function(chosen))});
        }
        ScriptFunctionSpec opened;
        // One open event serves all the screens, with `props` and `focusEntry` empty where they do
        // not apply. The opened text comes first, then the main menu's lines, then native 13 with
        // the screen's name from 12, then natives 6 and 91. Focusing the pause menu's button is
        // the last step before the return.
        if (!ScriptRow(&opened,
                       "lds.w 4\npushi 0\ncall " + core7 + "\n" + props + "lds.w 12\ncall entry:13" + uiN +
                           "\ncall entry:6" + uiN + "\ncall entry:91" + uiN + focusEntry + "\nret",
                       32, 6, &why))
            return fail();
        opened.slot = 16;
        b.Slot(16, {static_cast<int32_t>(b.Function(opened))});
        ScriptFunctionSpec closed;
        if (!ScriptRow(&closed,
                       "lds.w 8\npushi 0\ncall " + core7 + "\ncall entry:95" + uiN + "\ncall entry:7" + uiN + "\nret",
                       32, 4, &why))
            return fail();
        closed.slot = 17;
        // Slot 17 is the closing counterpart of slot 16: its function prints the text at 8 and
        // then calls natives 95 and 7 of the screen.
        b.Slot(17, {static_cast<int32_t>(b.Function(closed))});
        if (firstMenu) {
            b.Member(ScriptMember{ScriptSpec::Kind(S), 16, ScriptInitial::Text("demo: menu enter ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 20, ScriptInitial::Text(" ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 24, ScriptInitial::Text("demo_hint")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 28, ScriptInitial::Text("demo: popup ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 32, ScriptInitial::Text("demo: flow request ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 52, ScriptInitial::Text("intro")});
            b.Dependency(kDemoGameDataId).Dependency(kDemoPopupMgrId);
            // The fixed part of the first menu is laid out by value size: the game data takes 36
            // to 47, the popup manager 48 to 51, the game values 80 to 83 and the load menu 84 to
            // 87. The widgets can therefore start at 88; a new fixed member has to fit below that
            // or move the 88 passed further down.
            b.Member(ScriptMember{ScriptSpec::Native(kDemoGameDataId), 36, ScriptInitial::Record({ScriptInitial::Word(0)})});
            b.NativeMember(kDemoGameDataId, 36);
            b.Member(ScriptMember{ScriptSpec::Native(kDemoPopupMgrId), 48, ScriptInitial::Record({ScriptInitial::Word(0)})});
            b.NativeMember(kDemoPopupMgrId, 48);
            b.Dependency(kDemoGameValuesId).Dependency(kDemoLoadMenuTypeId);
            b.Member(ScriptMember{ScriptSpec::Kind(S), 64, ScriptInitial::Text("demo: levels ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 68, ScriptInitial::Text("demo: difficulty ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 72, ScriptInitial::Text("demo: music ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 76, ScriptInitial::Text("demo: time ")});
            b.Member(ScriptMember{ScriptSpec::Native(kDemoGameValuesId), 80, ScriptInitial::Record({ScriptInitial::Word(0)})});
            b.NativeMember(kDemoGameValuesId, 80);
            b.Member(ScriptMember{ScriptSpec::Native(kDemoLoadMenuTypeId), 84, ScriptInitial::Record({ScriptInitial::Word(0)})});
            b.NativeMember(kDemoLoadMenuTypeId, 84);
            const std::string text = "\npush 0\npushi 0\ncall entry:3" + coreN + "\n";
            uint16_t widgetsEnd = 0;
            // Three helpers add their members one behind the other, each starting where the one
            // before stopped. If the widgets ended at 200, the pictures would take 200 to 247, the
            // screen manager 248 to 251, and the data size would be 252. The code they return
            // holds these offsets as numbers, so it belongs to this layout.
            const std::string widgetLines = DemoMenu0Widgets(b, 88, kDemoUiButtonId, coreN, &widgetsEnd);
            const std::string pictureLines = DemoMenu0Pictures(b, widgetsEnd, coreN, &widgetsEnd);
            const std::string optionLines = DemoMenu0Options(b, widgetsEnd, &widgetsEnd);
            b.DataSize(widgetsEnd);
            ScriptFunctionSpec entered;
            // The int at 12 and the float at 16 are shared: the picture code reads its results
            // from exactly these two offsets, so they cannot be moved here alone. The string at 20
            // takes the formatted time.
            entered.locals = {ScriptMember{ScriptSpec::Kind(I), 12, {}}, ScriptMember{ScriptSpec::Kind(F), 16, {}},
                              ScriptMember{ScriptSpec::Kind(S), 20, {}}};
            // Prints an int that is already on the stack and ends the line; the caller loads or
            // converts the value first.
            const std::string intLine = "pushi 0\ncall entry:4" + coreN + "\n";
            // Runs as one straight sequence, and a call with a result needs the address of a local
            // pushed first. RequestMenuState answers a bool, so it gets local 12 even though
            // nobody reads it, while SetFlowRequest returns nothing and gets none. Going from menu
            // 0 to menu 2, the first line reads "demo: menu enter 0 2". The volume is pushed as
            // raw float bits, 0x4281CCCD for 64.9. Opening the load menu and then the options
            // screen comes last, after the printing.
            if (!ScriptRow(&entered,
                           "lds.w 16" + text + "ldf.w 4\npush 0\npushi 0\ncall entry:0" + coreN + "\nlds.w 20" + text +
                               "ldf.w 8\npushi 0\ncall entry:4" + coreN + "\n" +
                               // AddPopup("demo_hint", "demo_hint", 0), then HasPopup.
                               "lds.w 24\nlds.w 24\npush 0\nlda.s 48\ncallm entry:0" + popupN + "\n" +
                               "lds.w 28" + text + "lda.f 12\nlds.w 24\nlda.s 48\ncallm entry:2" + popupN +
                               "\nldf.b 12\nb2i\npushi 0\ncall entry:4" + coreN + "\n" +
                               // RequestMenuState(2), SetFlowRequest(9), GetFlowRequest.
                               "lda.f 12\npushi 2\nlda.s 36\ncallm entry:24" + gameDataN + "\n" +
                               "pushi 9\nlda.s 36\ncallm entry:22" + gameDataN + "\n" + "lds.w 32" + text +
                               "lda.f 12\nlda.s 36\ncallm entry:23" + gameDataN +
                               "\nldf.w 12\npushi 0\ncall entry:4" + coreN + "\n" +
                               // RequestMovie("intro", false): the intro plays as the front end opens.
                               "lds.w 52\npushi 0\nlda.s 36\ncallm entry:39" + gameDataN + "\n" +
                               // GetLevelProgressionCount, GetGameDifficulty.
                               "lds.w 64" + text + "lda.f 12\nlda.s 36\ncallm entry:60" + gameDataN + "\nldf.w 12\n" +
                               intLine + "lds.w 68" + text + "lda.f 12\nlda.s 36\ncallm entry:163" + gameDataN +
                               "\nldf.w 12\n" + intLine +
                               // SetMusicVolume(64.9), then GetMusicVolume as an integer.
                               "push 0x4281CCCD\nlda.s 80\ncallm entry:5" + valuesN + "\n" + "lds.w 72" + text +
                               "lda.f 16\nlda.s 80\ncallm entry:8" + valuesN + "\nldf.w 16\nf2i\n" + intLine +
                               // FormatTime(3725, false).
                               "lds.w 76" + text + "lda.f 20\npushi 3725\npushi 0\nlda.s 36\ncallm entry:158" +
                               gameDataN + "\nldf.w 20\npushi 0\ncall " + core7 + "\n" +
                               // The text widgets' answers.
                               widgetLines + pictureLines +
                               // The load menu's screen opens.
                               "lda.s 84\ncallm entry:0" + loadMenuN + "\n" +
                               // Then the options screen.
                               optionLines + "ret",
                           32, 8, &why))
                return fail();
            entered.slot = 131;
            // The old menu id at 4 and the new one at 8 come from the event, so the locals start
            // behind them at 12.
            entered.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(I), 8, {}}};
            b.Slot(131, {static_cast<int32_t>(b.Function(entered))});
        }
        screens.push_back(std::move(b));
    }
    // The values are matched to the result's fields by position. The eighteen builders before
    // `screens` have the same type, so the compiler would not notice two of them swapped; keep
    // this order in step with the struct. The locals are moved from and must not be used after
    // this.
    return DemoUiScripts{std::move(uiScreen), std::move(demoHud), std::move(hudProbe), std::move(floatProperty),
                         std::move(intProperty), std::move(boolProperty), std::move(gameData), std::move(popupMgr),
                         std::move(uiButton), std::move(popupScreen), std::move(shots), std::move(onlineProbe),
                         std::move(loadMenu), std::move(gameValues), std::move(onlineScreen), std::move(demoOnline),
                         std::move(networking), std::move(loadMenuScreen), std::move(screens)};
}

}  // namespace datagen
