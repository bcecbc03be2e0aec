/*
 * Builds the script types behind the demo's options screen and hooks that screen into the first
 * menu. DemoOptionTypes describes three native value types row by row, then a screen class whose
 * open event is assembled from script text that calls those rows by number. DemoMenu0Options gives
 * the first menu a screen manager value and returns the code that creates and opens the options
 * screen through it. The row numbers in the script text must agree with the order in which rows
 * are added, since a call names a row by its position.
 */
#include "datagen/demo_ui_options.h"

#include "script/script_image.h"

namespace datagen {

namespace {

constexpr uint32_t kOptInt = qel::kKindInt, kOptFloat = qel::kKindFloat, kOptString = qel::kKindString, kOptBool = qel::kKindBool;
constexpr const char* kOptionUiPath = "game/script/ui/ui";

// A value type of `rows` native rows; `results` the rows answering a kind,
// `params` the rows taking arguments of the kinds listed.
ScriptTypeBuilder OptionValueType(uint32_t id, uint16_t package, uint16_t number, const char* name, uint32_t rows,
                                  std::vector<std::pair<uint32_t, uint32_t>> results,
                                  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> params = {}) {
    // A function is added for each number below `rows`, listed or not, because leaving one out
    // would shift the rows after it and the callm numbers with them.
    ScriptTypeBuilder b(id, package, number);
    b.Name(name).PackagePath(kOptionUiPath).ValueType().States({0}).DataSize(4);
    for (uint32_t row = 0; row < rows; ++row) {
        ScriptFunctionSpec f;
        f.native = true;
        // Arguments start at frame offset 4 and take one 4-byte word each, and the frame ends
        // behind the last one. ApplyMode, row 12, has its int at 4 and a frame of 8; a row without
        // arguments has a frame of 4.
        uint16_t offset = 4;
        for (const auto& [r, kinds] : params) {
            if (r != row) continue;
            for (uint32_t kind : kinds) {
                f.params.push_back(ScriptMember{ScriptSpec::Kind(kind), offset, {}});
                offset += 4;
            }
        }
        f.frameSize = offset;
        // Kind 0 means no result and stays for the rows that `results` does not list.
        f.returnType = ScriptSpec::Kind(0);
        for (auto [r, kind] : results)
            if (r == row) f.returnType = ScriptSpec::Kind(kind);
        b.Function(f);
    }
    return b;
}

std::string OptionNumberText(uint32_t v) { return std::to_string(v); }

}  // namespace

std::vector<ScriptTypeBuilder> DemoOptionTypes(uint32_t coreId, uint32_t uiScreenId, uint32_t gameDataId,
                                               const char* demoPath) {
    std::vector<ScriptTypeBuilder> types;
    // stdscreenmgr: 20 rows (12 create, 14 open the options screen).
    types.push_back(OptionValueType(kDemoStdScreenMgrId, 2, 520, "stdscreenmgr", 20, {{10, kOptBool}, {11, kOptBool}, {16, kOptBool}, {18, kOptBool}}));
    // uiwindisplaymode: 6 NextAspect, 7 PrevAspect, 11 GetAspectText,
    // 12 ApplyMode(seconds), 13 UpdateConfirm, 14 GetConfirmSeconds.
    types.push_back(OptionValueType(kDemoUiDisplayModeId, 32, 520, "uiwindisplaymode", 18,
                                    {{8, kOptString}, {9, kOptString}, {10, kOptString}, {11, kOptString}, {13, kOptBool}, {14, kOptInt}, {15, kOptString}},
                                    {{12, {kOptInt}}, {16, {kOptInt}}}));
    // uiwinsave: 4 GetSaveCount, 5 GetDefaultSaveName.
    types.push_back(OptionValueType(kDemoUiWinSaveId, 32, 521, "uiwinsave", 9,
                                    {{1, kOptBool}, {2, kOptBool}, {4, kOptInt}, {5, kOptString}, {8, kOptBool}}, {{6, {kOptString}}, {7, {kOptInt}}, {8, {kOptInt}}}));

    // demooptions: texts at 4 and 8, the display mode at 12, the save
    // screen at 16 and the game data at 20 (rows 93 and 94, Set- and
    // GetAspectRatioOption).
    ScriptTypeBuilder options(kDemoOptionsScreenId, 3, 520);
    options.Name("demooptions").PackagePath(demoPath).Base(uiScreenId);
    options.Dependency(uiScreenId).Dependency(coreId).Dependency(kDemoUiDisplayModeId).Dependency(kDemoUiWinSaveId);
    // The 32 bytes end with the game data value: it starts at 20 and takes 12. The display mode
    // and the save screen before it take 4 each.
    options.Dependency(gameDataId).States({0}).DataSize(32);
    options.Member(ScriptMember{ScriptSpec::Kind(kOptString), 4, ScriptInitial::Text("demo: aspect ")});
    options.Member(ScriptMember{ScriptSpec::Kind(kOptString), 8, ScriptInitial::Text("demo: default save ")});
    // The first pair spells out its type because the loop could not deduce one from bare braces;
    // the other two entries follow it.
    for (auto [type, at] : {std::pair<uint32_t, uint16_t>{kDemoUiDisplayModeId, 12}, {kDemoUiWinSaveId, 16},
                            {gameDataId, 20}}) {
        options.Member(ScriptMember{ScriptSpec::Native(type), at, ScriptInitial::Record({ScriptInitial::Word(0)})});
        options.NativeMember(type, at);
    }
    const std::string coreN = "@" + OptionNumberText(coreId);
    const std::string modeN = "@" + OptionNumberText(kDemoUiDisplayModeId), saveN = "@" + OptionNumberText(kDemoUiWinSaveId);
    // Starts with its own newline, so it is appended straight to an operand, as in "lds.w 4".
    const std::string text = "\npush 0\npushi 0\ncall entry:3" + coreN + "\n";
    ScriptFunctionSpec opened;
    opened.locals = {ScriptMember{ScriptSpec::Kind(kOptFloat), 4, {}}, ScriptMember{ScriptSpec::Kind(kOptString), 8, {}}};
    std::string why;
    const bool assembled = AssembleFunction(
        // NextAspect three times, round the three aspects back to the one
        // the settings hold (a player's choice survives the demo's screen),
        // ApplyMode(0), then the aspect option the mode applied.
        "lda.s 12\ncallm entry:6" + modeN + "\nlda.s 12\ncallm entry:6" + modeN + "\nlda.s 12\ncallm entry:6" + modeN +
            "\n" + "pushi 0\nlda.s 12\ncallm entry:12" +
            modeN + "\n" + "lds.w 4" + text + "lda.f 4\nlda.s 20\ncallm entry:94@" + OptionNumberText(gameDataId) +
            "\nldf.w 4\nf2i\npushi 0\ncall entry:4" + coreN + "\n" +
            // GetDefaultSaveName.
            "lds.w 8" + text + "lda.f 8\nlda.s 16\ncallm entry:5" + saveN + "\nldf.w 8\npushi 0\ncall entry:7" +
            coreN + "\nret",
        &opened.code, &why);
    // An empty vector is the sign of failure: the value types built so far are dropped too, and
    // the assembler's message stays in this function.
    if (!assembled) return {};
    opened.frameSize = 32;
    opened.stackDepth = 8;
    opened.slot = 16;
    // Slot 16 is the open event, and the slot entry is the index that Function returns.
    options.Slot(16, {static_cast<int32_t>(options.Function(opened))});
    types.push_back(std::move(options));
    return types;
}

// The manager takes 4 bytes, so with `at` 200 the next free offset is 204. The returned code must
// run in a function of this same screen, because lda.s addresses the screen's own data.
std::string DemoMenu0Options(ScriptTypeBuilder& screen, uint16_t at, uint16_t* end) {
    *end = at + 4;
    screen.Dependency(kDemoStdScreenMgrId);
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoStdScreenMgrId), at, ScriptInitial::Record({ScriptInitial::Word(0)})});
    screen.NativeMember(kDemoStdScreenMgrId, at);
    // OptionsCreate (12), then Open (14).
    return "lda.s " + OptionNumberText(at) + "\ncallm entry:12@" + OptionNumberText(kDemoStdScreenMgrId) + "\nlda.s " + OptionNumberText(at) + "\ncallm entry:14@" +
           OptionNumberText(kDemoStdScreenMgrId) + "\n";
}

}  // namespace datagen
