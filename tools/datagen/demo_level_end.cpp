/*
 * Builds two value types of native rows and a script class whose state 0 entry calls them. The
 * assembly text reaches a value by its data offset and a function by its row number, so member
 * offsets, row order and those numbers must change together. Control passes through two polling
 * loops, then straight on through reward, commit, post and print.
 */
#include "datagen/demo_level_end.h"

#include "datagen/demo_scripts.h"
#include "script/script_image.h"

namespace datagen {

std::vector<ScriptTypeBuilder> DemoLevelEndTypes(uint32_t coreId, uint32_t multiPlayerDataId, uint32_t playerRefId,
                                                 std::string* why) {
    const uint32_t B = qel::kKindBool, S = qel::kKindString;
    // uisavemenu: its 21 rows, 8 CommitResults (bool).
    ScriptTypeBuilder saveMenu(kDemoSaveMenuValueId, 32, 640);
    saveMenu.Name("uisavemenu").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(4);
    // Row 8 is called with one value pushed, so it alone takes a parameter; rows 0 to 7 must exist
    // to keep it at that index.
    for (uint32_t row = 0; row < 21; ++row) saveMenu.Function(row == 8 ? NativeRow({B}) : NativeRow({}));
    // leaderboards: rows 0-8, 0 PostLevelResults.
    ScriptTypeBuilder boards(kDemoLeaderboardsValueId, 2, 641);
    boards.Name("leaderboards").PackagePath("game/script/game/game").ValueType().States({0}).DataSize(4);
    for (uint32_t row = 0; row <= 8; ++row) boards.Function(NativeRow({}));

    ScriptTypeBuilder levelEnd(kDemoLevelEndScriptId, 3, 642);
    levelEnd.Name("demolevelend").PackagePath("demo/script/demo/demo").Base(coreId).States({0}).DataSize(20);
    levelEnd.Dependency(coreId).Dependency(multiPlayerDataId).Dependency(playerRefId);
    levelEnd.Dependency(kDemoSaveMenuValueId).Dependency(kDemoLeaderboardsValueId);
    // Each native value is entered twice at one offset, as member and native member; lda.s 4, 8
    // and 12 below rely on these offsets.
    levelEnd.Member(ScriptMember{ScriptSpec::Native(multiPlayerDataId), 4, {}});
    levelEnd.NativeMember(multiPlayerDataId, 4);
    levelEnd.Member(ScriptMember{ScriptSpec::Native(kDemoSaveMenuValueId), 8, ScriptInitial::Record({ScriptInitial::Word(0)})});
    levelEnd.NativeMember(kDemoSaveMenuValueId, 8);
    levelEnd.Member(ScriptMember{ScriptSpec::Native(kDemoLeaderboardsValueId), 12, ScriptInitial::Record({ScriptInitial::Word(0)})});
    levelEnd.NativeMember(kDemoLeaderboardsValueId, 12);
    levelEnd.Member(ScriptMember{ScriptSpec::Kind(S), 16, ScriptInitial::Text("demo: level results posted")});

    const std::string mpN = "@" + std::to_string(multiPlayerDataId);
    ScriptFunctionSpec entry;
    entry.kind = qel::kFunctionLatentTop;
    entry.locals = {ScriptMember{ScriptSpec::Object(playerRefId), 20, {}}};
    // Frame: the int result at 16, player 0's script object at 20. Player 0
    // holds no inventory (-1 artifacts) until its character is introduced.
    // It looks again every quarter second: a wait, not a frame's yield, so
    // the level played alone keeps one yield per frame.
    const std::string poll = "push 0x3E800000\nwait\n";
    // The opening jump skips the wait, so the first count is taken at once. The first loop ends on
    // a count of exactly 2: with 1, jf goes back to later. The second tests the other way round:
    // jf leaves once the result is not -1. For the reward, local 20 is pushed twice, as argument
    // and as the object called.
    const std::string code =
        "jmp @two\nlater:\n" + poll +
        "two:\nlda.f 16\nlda.s 4\ncallm entry:0" + mpN + "\nldf.w 16\npushi 2\neq.i\njf @later\n"
        "inlevel:\nlda.f 16\npushi 0\nlda.s 4\ncallm entry:74" + mpN + "\n"
        "ldf.w 16\npushi -1\neq.i\njf @ready\n" + poll + "jmp @inlevel\nready:\n"
        "lda.f 20\npushi 0\nlda.s 4\ncallm entry:1" + mpN + "\n"
        "pushi " + std::to_string(kDemoLevelEndReward) + "\nldf.r 20\nldf.r 20\ncallo entry:13@" +
        std::to_string(playerRefId) + "\n"
        "pushi 1\nlda.s 8\ncallm entry:8@" + std::to_string(kDemoSaveMenuValueId) + "\n"
        "lda.s 12\ncallm entry:0@" + std::to_string(kDemoLeaderboardsValueId) + "\n"
        "lds.w 16\npushi 0\ncall entry:7@" + std::to_string(coreId) + "\nret";
    // A failed assembly drops all three builders, not just the class.
    if (!ScriptRow(&entry, code, 32, 6, why)) return {};
    levelEnd.StateEntry(0, levelEnd.Function(entry));

    std::vector<ScriptTypeBuilder> types;
    types.push_back(std::move(saveMenu));
    types.push_back(std::move(boards));
    types.push_back(std::move(levelEnd));
    return types;
}

}  // namespace datagen
