/*
 * Builds the demo's scripts as resource sections. Native classes are declared as rows of parameter
 * and result shapes, and the demo's own classes add short assembly bodies that call those rows by
 * number, so a row's position in its class is part of its meaning. BuildDemoScriptSections fills
 * the builders, gathers pointers to them in dependency order and hands the list to
 * BuildScriptFile. The demoglobals class holds other demo objects as members at fixed offsets, and
 * its entry function drives much of the run. A failed step makes the whole build return an empty
 * result.
 */
#include "datagen/demo_scripts.h"
#include "datagen/demo_scripts_internal.h"

#include "datagen/demo_level_end.h"
#include "datagen/demo_ui_images.h"
#include "datagen/demo_ui_options.h"
#include "datagen/demo_ui_pictures.h"
#include "datagen/demo_ui_timelines.h"
#include "datagen/demo_ui_widgets.h"

#include "datagen/music_writer.h"

#include <algorithm>
#include <optional>

#include "datagen/demo_enemy.h"
#include "datagen/script_writer.h"
#include "script/script_image.h"

namespace datagen {

// Describes a native function by its shape alone. Parameters take four bytes each from frame
// offset 4, so {I, F, B} lands at 4, 8 and 12 and gives a frame size of 16; with no parameters the
// size is 4. The result takes no room in this frame: script callers push an address for it before
// the arguments. A value-type argument has to be declared as one word, since the step is fixed.
ScriptFunctionSpec NativeRow(std::vector<uint32_t> params, ScriptSpec result) {
    ScriptFunctionSpec f;
    f.native = true;
    uint16_t offset = 4;
    for (uint32_t kind : params) {
        f.params.push_back(ScriptMember{ScriptSpec::Kind(kind), offset, {}});
        offset += 4;
    }
    f.frameSize = offset;
    f.returnType = result;
    return f;
}

// Assembles the text into the function's code and sets its two sizes; kind, slot, params and
// locals stay as the caller left them, so they may be set before or after. The frame size has to
// cover the highest parameter, local or result word the text touches, and the stack depth its
// deepest pile of operands. Both are given by hand, so a longer text may need larger numbers.
bool ScriptRow(ScriptFunctionSpec* f, const std::string& text, uint16_t frame, uint16_t stack, std::string* error) {
    f->frameSize = frame;
    f->stackDepth = stack;
    return AssembleFunction(text, &f->code, error);
}

// Starts a class in state 0 with 4 bytes of data and no functions yet. A base of 0 means none;
// otherwise the base is also made a dependency, because a section links to the types loaded before
// it.
ScriptTypeBuilder Stub(uint32_t id, uint16_t package, uint16_t scriptId, const char* name, const char* path,
                       uint32_t base) {
    ScriptTypeBuilder b(id, package, scriptId);
    b.Name(name).PackagePath(path).States({0}).DataSize(4);
    if (base) b.Base(base).Dependency(base);
    return b;
}

// Returns the sections, or an empty vector on failure. The builders are locals and the final list
// holds pointers to them, so assembling, ordering and writing all have to happen within this one
// call.
std::vector<ResSectionSpec> BuildDemoScriptSections(uint32_t firstSection, std::string* error) {
    std::string why;
    // Reads why at the moment of the call, so the failing helper must have written its reason by
    // then. A null error just drops the message.
    auto fail = [&]() {
        if (error) *error = "demo scripts: " + why;
        return std::vector<ResSectionSpec>{};
    };
    // Short names for the parameter kinds that the rows below are made of; in a frame each of the
    // four takes one word.
    const uint32_t I = qel::kKindInt, F = qel::kKindFloat, B = qel::kKindBool, S = qel::kKindString;

    // corebase: its natives by index, the events 25 (a channel message) and
    // 26 (a clock) as empty script functions on slots 25 and 26.
    ScriptTypeBuilder core(kDemoCoreBaseScriptId, 1, 1);
    core.Name("corebase").PackagePath(kCorePath).States({0}).DataSize(4).Dependency(kVectorId).Dependency(kChannelId);
    const ScriptSpec vector = ScriptSpec::Native(kVectorId);
    // Rows 0 to 38 are added in order, so the row number is the index that entry:<row> names in
    // the assembly. Rows 0 to 3 take an int, a bool, a float and a string to print and leave the
    // line open; rows 4 to 7 take the same four and end it. The demo's lines are built from these,
    // so inserting a row would shift what the texts below call.
    for (uint32_t row = 0; row < 39; ++row) {
        ScriptFunctionSpec f;
        switch (row) {
            case 0: f = NativeRow({I, F, B}); break;
            case 1: f = NativeRow({B, F, B}); break;
            case 2: f = NativeRow({F, F, B}); break;
            case 3: f = NativeRow({S, F, B}); break;
            case 4: f = NativeRow({I, B}); break;
            case 5: f = NativeRow({B, B}); break;
            case 6: f = NativeRow({F, B}); break;
            case 7: f = NativeRow({S, B}); break;
            case 8: f = NativeRow({I, I}, ScriptSpec::Kind(I)); break;
            case 9: case 10: f = NativeRow({F, F}, ScriptSpec::Kind(F)); break;
            case 11: case 12: f = NativeRow({F}, ScriptSpec::Kind(F)); break;
            case 13: f = NativeRow({I}, ScriptSpec::Kind(B)); break;
            case 14: f = NativeRow({S}, ScriptSpec::Kind(S)); break;
            case 15: case 16: case 17: case 18: case 19: case 33: f = NativeRow({}, ScriptSpec::Kind(B)); break;
            case 21: case 22: case 23: case 24: f = NativeRow({F, F, F}, vector); break;
            case 30: f = NativeRow({}, ScriptSpec::Object(0)); break;
            case 34: f = NativeRow({B}); break;
            case 35: f = NativeRow({S, I}, ScriptSpec::Kind(S)); break;
            case 36: f = NativeRow({S}, ScriptSpec::Kind(I)); break;
            case 38: f = NativeRow({I}, ScriptSpec::Kind(I)); break;
            case 20: case 25: case 26:
                // Rows 20, 25 and 26 are script functions and need a body, for which a lone ret is
                // enough. The parameters of 25 and 26 are set after ScriptRow, which does not
                // touch them; the last one ends at 16, well inside the frame of 32.
                if (!ScriptRow(&f, "ret", 32, 1, &why)) return fail();
                if (row == 25)
                    f.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(I), 8, {}},
                                ScriptMember{ScriptSpec::Kind(S), 12, {}}};
                if (row == 26) f.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
                break;
            default: f = NativeRow({}); break;
        }
        f.slot = static_cast<uint16_t>(row);
        core.Function(f);
    }
    // Slot n runs function n here because the loop added the rows in order. Later, demolistener
    // puts its own function on slot 25 and demoglobals puts one on slot 26 to receive these
    // events.
    core.Slot(25, {25}).Slot(26, {26});

    ScriptTypeBuilder vectorType(kVectorId, 1, 2);
    // A vector takes 16 bytes, so a frame that holds one at 16 is occupied up to 32. Row 11 is the
    // odd one out, returning a float; demoglobals calls it for the length.
    vectorType.Name("vector").PackagePath(kCorePath).ValueType().States({0}).DataSize(16);
    for (uint32_t row = 0; row < 15; ++row) {
        if (row == 11)
            vectorType.Function(NativeRow({}, ScriptSpec::Kind(F)));
        else
            vectorType.Function(NativeRow({F, F, F}));
    }
    ScriptTypeBuilder channel(kChannelId, 1, 3);
    // The 20 bytes set the spacing around channel members: placed at 4 in demolistener the next
    // member is at 24, and placed at 16 in demoglobals the next is at 36. Row 2 is the one that
    // sends an int and a text.
    channel.Name("messagechannel").PackagePath(kCorePath).ValueType().States({0}).DataSize(20);
    channel.Function(NativeRow({B}));
    channel.Function(NativeRow({F, B}));
    channel.Function(NativeRow({I, S}));
    channel.Function(NativeRow({I}, ScriptSpec::Kind(B)));

    // gamebase: its natives 0-7 (globals, time scales, reverb, byte variables).
    ScriptTypeBuilder game = Stub(kGameBaseId, 2, 1, "gamebase", kGamePath, kDemoCoreBaseScriptId);
    game.Function(NativeRow({}, ScriptSpec::Object(0)));
    game.Function(NativeRow({F}));
    game.Function(NativeRow({F}));
    game.Function(NativeRow({I, F}));
    game.Function(NativeRow({I}, ScriptSpec::Kind(I)));
    // These are rows 5 to 7. The byte lines of demoglobals use row 5 to set a value, row 6 to add
    // to it and row 4 to read it back.
    for (int i = 0; i < 3; ++i) game.Function(NativeRow({I, I}));
    // Rows 8-11 stand for natives; row 12 is the range sensors' event (on
    // slot 12): {sensor, instance, entered}. Rows 13-32 are not called by
    // the demo; row 33 switches the enemy AI.
    for (int i = 8; i < 12; ++i) game.Function(NativeRow({}));
    {
        // The event's three int words at 4, 8 and 12 fill the 16-byte frame exactly.
        ScriptFunctionSpec sensed;
        if (!ScriptRow(&sensed, "ret", 16, 1, &why)) return fail();
        sensed.slot = 12;
        sensed.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(I), 8, {}},
                         ScriptMember{ScriptSpec::Kind(I), 12, {}}};
        game.Function(sensed);
    }
    // Twenty empty shapes keep the AI switch at index 33, the number demoglobals calls with 0 and
    // later with 1, or the other way round if the pass constants are swapped.
    for (int i = 13; i < 33; ++i) game.Function(NativeRow({}));
    game.Function(NativeRow({B}));
    // Strings like this one hold the @<id> suffix of a call operand, so "entry:4" + gameN names
    // row 4 of gamebase. Building them from the id constants keeps the assembly in step when an id
    // changes.
    const std::string gameN = "@" + std::to_string(kGameBaseId);

    // clock: Start, Stop, Pause, Resume, IsRunning, the elapsed and period
    // readers (5-8), SetPeriod, Equals, RestartThread.
    ScriptTypeBuilder clock(kClockId, 1, 4);
    clock.Name("clock").PackagePath(kCorePath).ValueType().States({0}).DataSize(4);
    for (int i = 0; i < 4; ++i) clock.Function(NativeRow({}));
    // Row 4 is the bool test, rows 5 to 8 return floats and row 9 takes the new period. Row 1,
    // Stop, is the one the clock handler of demoglobals calls.
    clock.Function(NativeRow({}, ScriptSpec::Kind(B)));
    for (int i = 0; i < 4; ++i) clock.Function(NativeRow({}, ScriptSpec::Kind(F)));
    clock.Function(NativeRow({F}));
    clock.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    clock.Function(NativeRow({}));
    const std::string clockN = "@" + std::to_string(kClockId);
    ScriptTypeBuilder globalsBase = Stub(kGlobalsBaseId, 2, 2, "gameglobalsbase", kGamePath, kGameBaseId);
    // Its events: 0 (no arguments, on slot 120) and 1, a cinematic's event
    // (the event value, on slot 121).
    for (uint16_t e = 0; e < 2; ++e) {
        // Both events get the same empty body and 16-byte frame; the second also has a parameter,
        // which fits at 4.
        ScriptFunctionSpec f;
        if (!ScriptRow(&f, "ret", 16, 1, &why)) return fail();
        f.slot = static_cast<uint16_t>(kDemoGlobalsEventSlot + e);
        if (e == 1) f.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
        globalsBase.Function(f);
    }
    ScriptTypeBuilder unit = Stub(kUnitId, 2, 3, "unit", kGamePath, kGameBaseId);
    ScriptTypeBuilder instance = Stub(kInstanceId, 2, 4, "instance", kGamePath, kGameBaseId);
    // Row 4's anchor result: the anchor type comes before this one in the
    // file, as every dependency must (a section links to the types loaded
    // before it).
    instance.Dependency(kAnchorId);
    // Its event rows: 31 (destroyed) and 45 (removed) are events the instance
    // model raises; the other rows stand for the class's natives.
    for (uint32_t row = 0; row <= 64; ++row) {
        // Row 4 answers the instance's anchor, row 14 the intro unique id;
        // row 64 takes an occupancy value.
        ScriptFunctionSpec f = row == 4    ? NativeRow({}, ScriptSpec::Native(kAnchorId))
                               : row == 14 ? NativeRow({}, ScriptSpec::Kind(I))
                               : row == 64 ? NativeRow({I})
                                           : NativeRow({});
        // Slot and function index are the same number here, so a derived class can name the
        // destroyed event by its row, 31, when it installs a handler. The texts below call rows
        // 10, 14 and 64 by index.
        f.slot = static_cast<uint16_t>(row);
        instance.Function(f);
    }

    // This is a whole operand, for the print of a text that ends the line, while coreN is just the
    // suffix and needs a row in front of it.
    const std::string core7 = "entry:7@" + std::to_string(kDemoCoreBaseScriptId);
    const std::string coreN = "@" + std::to_string(kDemoCoreBaseScriptId);

    // stickyint: Set (0), Get (1, 2), IsSameSticky (3), Unbind (4).
    ScriptTypeBuilder stickyInt(kStickyIntId, 2, 5);
    // The 28 bytes are why demosticky, with this value at 4, has its first text at 32. Rows 1 and
    // 2 have the same shape, and the demo reads through row 1.
    stickyInt.Name("stickyint").PackagePath(kGamePath).ValueType().States({0}).DataSize(28);
    stickyInt.Function(NativeRow({I}));
    stickyInt.Function(NativeRow({}, ScriptSpec::Kind(I)));
    stickyInt.Function(NativeRow({}, ScriptSpec::Kind(I)));
    stickyInt.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    stickyInt.Function(NativeRow({}));
    const std::string stickyN = "@" + std::to_string(kStickyIntId);

    // levelinfo: a level's index; its natives by row (0-37).
    ScriptTypeBuilder levelInfo(kLevelInfoId, 2, 8);
    levelInfo.Name("levelinfo").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    {
        const ScriptSpec none = ScriptSpec::Kind(0), i = ScriptSpec::Kind(I), b = ScriptSpec::Kind(B),
                         s = ScriptSpec::Kind(S);
        // A pair's place in this list is its row, eight to a line, so the third line starts with
        // row 16, the part count, and row 17 beside it gives the items. Kind(0) means no result. A
        // pair added anywhere but at the end renumbers those after it and breaks calls such as
        // those to rows 25, 35 and 37.
        const std::vector<std::pair<std::vector<uint32_t>, ScriptSpec>> rows = {
            {{I}, none}, {{}, i},   {{I}, b},   {{}, b},    {{I}, s},   {{I}, s},   {{I}, s},   {{I}, s},
            {{}, s},     {{}, i},   {{I}, none}, {{}, s},   {{I}, s},   {{I}, none}, {{I}, none}, {{}, none},
            {{}, i},     {{}, i},   {{}, i},    {{I}, i},   {{I}, i},   {{I}, i},   {{}, s},    {{}, s},
            {{}, s},     {{}, i},   {{}, i},    {{}, none}, {{}, none}, {{}, none}, {{}, b},    {{}, b},
            {{}, b},     {{}, b},   {{}, none}, {{I}, b},   {{I}, none}, {{I}, none}};
        for (const auto& [params, result] : rows) levelInfo.Function(NativeRow(params, result));
    }
    const std::string levelN = "@" + std::to_string(kLevelInfoId);

    // objective: {level, kind, index, part}; its natives by row (0-10).
    ScriptTypeBuilder objective(kObjectiveId, 2, 9);
    objective.Name("objective").PackagePath(kGamePath).ValueType().States({0}).DataSize(16);
    {
        const ScriptSpec none = ScriptSpec::Kind(0), i = ScriptSpec::Kind(I), b = ScriptSpec::Kind(B),
                         s = ScriptSpec::Kind(S);
        // The place in the list is the row again. Row 10, the last, takes an int and returns a
        // text, and demoglobals uses it for the progress line.
        const std::vector<std::pair<std::vector<uint32_t>, ScriptSpec>> rows = {
            {{I}, b}, {{I}, b}, {{I}, b}, {{I}, none}, {{I}, none}, {{}, s},
            {{}, s},  {{}, i},  {{}, i},  {{}, b},     {{I}, s}};
        for (const auto& [params, result] : rows) objective.Function(NativeRow(params, result));
    }
    const std::string objectiveN = "@" + std::to_string(kObjectiveId);

    // demosticky: sticky int 1 at 4, texts at 32 and 36. Row 0 stores its
    // argument in the sticky; row 1 prints "demo: sticky <value>".
    ScriptTypeBuilder demoSticky(kDemoStickyScriptId, 3, 4);
    // Offsets are laid out by hand: 4 to 32 for the sticky, then text words at 32 and 36, which
    // end at the data size of 40. The first four bytes are left free, as in the other classes
    // built here.
    demoSticky.Name("demosticky").PackagePath(kDemoPath).Base(kGameBaseId).States({0}).DataSize(40);
    for (uint32_t dep : {kGameBaseId, kDemoCoreBaseScriptId, kStickyIntId}) demoSticky.Dependency(dep);
    demoSticky.Member(ScriptMember{ScriptSpec::Native(kStickyIntId), 4, ScriptInitial::Record({ScriptInitial::Word(1)})});
    // This registers the member above a second time by type and offset; when such a member moves,
    // both lines have to change together.
    demoSticky.NativeMember(kStickyIntId, 4);
    demoSticky.Member(ScriptMember{ScriptSpec::Kind(S), 32, ScriptInitial::Text("demo: sticky ")});
    demoSticky.Member(ScriptMember{ScriptSpec::Kind(S), 36, ScriptInitial::Text("")});
    ScriptFunctionSpec store;
    // Operands go on the stack in order: the argument from frame word 4, then the address of the
    // sticky as the object that callm works on. The frame of 8 is the first four bytes plus the
    // parameter's word.
    if (!ScriptRow(&store, "ldf.w 4\nlda.s 4\ncallm entry:0" + stickyN + "\nret", 8, 3, &why)) return fail();
    store.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
    demoSticky.Function(store);
    ScriptFunctionSpec report;
    // Where a native returns something, the address for the result is pushed first: lda.f 8, then
    // the object, then the call. The int is read back from frame word 8 and printed, and the text
    // at 36 ends the line through row 7. After a store of 7 the line reads "demo: sticky 7".
    if (!ScriptRow(&report,
                   "lds.w 32\npush 0\npushi 0\ncall entry:3" + coreN + "\n"
                   "lda.f 8\nlda.s 4\ncallm entry:1" + stickyN + "\n"
                   "ldf.w 8\npush 0\npushi 0\ncall entry:0" + coreN + "\n"
                   "lds.w 36\npushi 0\ncall " + core7 + "\nret",
                   16, 4, &why))
        return fail();
    demoSticky.Function(report);
    const std::string demoStickyN = "@" + std::to_string(kDemoStickyScriptId);

    // rewardsystem (its nine natives) and unlockable (Equals, IsUnlocked, Unlock).
    ScriptTypeBuilder rewardSystem(kRewardSystemId, 2, 6);
    rewardSystem.Name("rewardsystem").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    // The conditions do not overlap and together cover 0 to 8, so one function is added per pass
    // and the index stays equal to the row. Rows 6 and 8 are the ones demorewards calls.
    for (uint32_t row = 0; row < 9; ++row) {
        if (row <= 2) rewardSystem.Function(NativeRow({}, ScriptSpec::Kind(I)));
        if (row == 3 || row == 6) rewardSystem.Function(NativeRow({I}, ScriptSpec::Kind(B)));
        if (row == 4) rewardSystem.Function(NativeRow({I}, ScriptSpec::Kind(I)));
        if (row == 5) rewardSystem.Function(NativeRow({I, I}, ScriptSpec::Kind(B)));
        if (row >= 7) rewardSystem.Function(NativeRow({I, I}, ScriptSpec::Kind(I)));
    }
    ScriptTypeBuilder unlockable(kUnlockableId, 2, 7);
    unlockable.Name("unlockable").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    // Row 0 compares, row 1 tests and row 2 unlocks; demorewards calls row 1 on its member at 8.
    unlockable.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    unlockable.Function(NativeRow({}, ScriptSpec::Kind(B)));
    unlockable.Function(NativeRow({}));
    const std::string rewardsN = "@" + std::to_string(kRewardSystemId);
    // unlockablessystem: the eight counts (row 6 the movies); unlockablemovie:
    // unlocked, id, play, play by name and the three texts.
    ScriptTypeBuilder unlockablesSystem(kUnlockablesSystemId, 2, 84);
    unlockablesSystem.Name("unlockablessystem").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    for (uint32_t row = 0; row < 8; ++row) unlockablesSystem.Function(NativeRow({}, ScriptSpec::Kind(I)));
    ScriptTypeBuilder unlockableMovie(kUnlockableMovieId, 2, 85);
    unlockableMovie.Name("unlockablemovie").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    // Row 0 is the unlocked test that demorewards calls on both of its movies. The last three
    // rows, 4 to 6, return texts.
    unlockableMovie.Function(NativeRow({}, ScriptSpec::Kind(B)));
    unlockableMovie.Function(NativeRow({}, ScriptSpec::Kind(I)));
    unlockableMovie.Function(NativeRow({}, ScriptSpec::Kind(B)));
    unlockableMovie.Function(NativeRow({S}, ScriptSpec::Kind(B)));
    for (int text = 0; text < 3; ++text) unlockableMovie.Function(NativeRow({}, ScriptSpec::Kind(S)));
    const std::string systemN = "@" + std::to_string(kUnlockablesSystemId);
    const std::string movieN = "@" + std::to_string(kUnlockableMovieId);

    // The world references: marker (Equals, GetAnchor), anchor (GetPosition
    // ... GetAxisZ), markup (SetEnabled, IsEnabled, Equals) and instanceref
    // (Equals ... Bind; WaitUntilBirthed takes the value as its argument).
    // Value parameters are declared as words: natives get their addresses.
    ScriptTypeBuilder marker(kMarkerId, 2, 35);
    // The dependency is there because GetAnchor returns an anchor by value, and so anchor stands
    // before marker in the type list further down. The 8 bytes space the two markers of demoprobe
    // at 4 and 12.
    marker.Name("marker").PackagePath(kGamePath).ValueType().States({0}).DataSize(8).Dependency(kAnchorId);
    marker.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    marker.Function(NativeRow({}, ScriptSpec::Native(kAnchorId)));
    ScriptTypeBuilder anchor(kAnchorId, 2, 36);
    anchor.Name("anchor").PackagePath(kGamePath).ValueType().States({0}).DataSize(4).Dependency(kVectorId);
    // Row 0 gives the position. Its result is a 16-byte vector, so a caller passes the address of
    // a frame area that large, as demoprobe does with its local at 16.
    anchor.Function(NativeRow({}, vector));
    anchor.Function(NativeRow({I}, vector));
    anchor.Function(NativeRow({I}, vector));
    for (int axis = 0; axis < 3; ++axis) anchor.Function(NativeRow({}, vector));
    ScriptTypeBuilder markup(kMarkupId, 2, 37);
    markup.Name("markup").PackagePath(kGamePath).ValueType().States({0}).DataSize(8);
    // Row 0 switches the markup and row 1 reads the state back; demoglobals calls 1, 0 and 1 again
    // to show the change.
    markup.Function(NativeRow({B}));
    markup.Function(NativeRow({}, ScriptSpec::Kind(B)));
    markup.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    ScriptTypeBuilder instanceRef(kInstanceRefId, 2, 38);
    instanceRef.Name("instanceref").PackagePath(kGamePath).ValueType().States({0}).DataSize(4).Dependency(kInstanceId);
    instanceRef.Function(NativeRow({I}, ScriptSpec::Kind(B)));   // 0 Equals
    instanceRef.Function(NativeRow({}, ScriptSpec::Kind(I)));                        // 1 GetUnit
    instanceRef.Function(NativeRow({I}, ScriptSpec::Kind(B)));   // 2 InUnit
    instanceRef.Function(NativeRow({}));                                             // 3 Birth
    instanceRef.Function(NativeRow({}, ScriptSpec::Kind(B)));                        // 4 IsKnown
    instanceRef.Function(NativeRow({}, ScriptSpec::Kind(B)));                        // 5 IsDead
    instanceRef.Function(NativeRow({I}));                        // 6 WaitUntilBirthed
    // Bind returns an object of the instance class, hence the dependency on instance above. The
    // callers here keep it in a frame word declared as an object local, at 40 in demoglobals and
    // at 16 in demotrigger.
    instanceRef.Function(NativeRow({}, ScriptSpec::Object(kInstanceId)));            // 7 Bind
    const std::string markerN = "@" + std::to_string(kMarkerId);
    const std::string anchorN = "@" + std::to_string(kAnchorId);
    const std::string markupN = "@" + std::to_string(kMarkupId);
    const std::string refN = "@" + std::to_string(kInstanceRefId);
    const std::string instanceN = "@" + std::to_string(kInstanceId);

    // demorewards: a reward system at 4, unlock entry 0 at 8, texts from 12,
    // the unlockables system at 28, movies 0 and 1 at 32 and 36, texts at 40
    // and 44. Row 0 prints "demo: tally <(1, 15)> <(3, 15)> <(1, 0)>", "demo:
    // empty group <IsGroupComplete(1)>", "demo: outright <IsUnlocked>" and
    // "demo: movies <count> unlocked <movies unlocked of the two>".
    ScriptTypeBuilder demoRewards(kDemoRewardsScriptId, 3, 5);
    // Six value and text groups are packed without gaps: the last text, at 44, ends at the data
    // size of 48. A new member needs a larger size.
    demoRewards.Name("demorewards").PackagePath(kDemoPath).Base(kGameBaseId).States({0}).DataSize(48);
    for (uint32_t dep : {kGameBaseId, kDemoCoreBaseScriptId, kRewardSystemId, kUnlockableId, kUnlockablesSystemId,
                         kUnlockableMovieId})
        demoRewards.Dependency(dep);
    demoRewards.Member(ScriptMember{ScriptSpec::Native(kRewardSystemId), 4, {}});
    demoRewards.NativeMember(kRewardSystemId, 4);
    demoRewards.Member(
        ScriptMember{ScriptSpec::Native(kUnlockableId), 8, ScriptInitial::Record({ScriptInitial::Word(0)})});
    demoRewards.NativeMember(kUnlockableId, 8);
    demoRewards.Member(ScriptMember{ScriptSpec::Kind(S), 12, ScriptInitial::Text("demo: tally ")});
    demoRewards.Member(ScriptMember{ScriptSpec::Kind(S), 16, ScriptInitial::Text(" ")});
    demoRewards.Member(ScriptMember{ScriptSpec::Kind(S), 20, ScriptInitial::Text("demo: empty group ")});
    demoRewards.Member(ScriptMember{ScriptSpec::Kind(S), 24, ScriptInitial::Text("demo: outright ")});
    demoRewards.Member(ScriptMember{ScriptSpec::Native(kUnlockablesSystemId), 28, {}});
    demoRewards.NativeMember(kUnlockablesSystemId, 28);
    // The movies are declared without an initial record, so the report function stores their
    // numbers 0 and 1 itself before it asks whether they are unlocked.
    for (uint16_t at : {32, 36}) {
        demoRewards.Member(ScriptMember{ScriptSpec::Native(kUnlockableMovieId), at, {}});
        demoRewards.NativeMember(kUnlockableMovieId, at);
    }
    demoRewards.Member(ScriptMember{ScriptSpec::Kind(S), 40, ScriptInitial::Text("demo: movies ")});
    demoRewards.Member(ScriptMember{ScriptSpec::Kind(S), 44, ScriptInitial::Text(" unlocked ")});
    auto printText = [&](int at) { return "lds.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:3" + coreN + "\n"; };
    // Leaves its int in frame word 8, where printInt picks it up. The report uses that one word
    // for all its results, so a value has to be printed or loaded before the next call overwrites
    // it.
    auto tally = [&](int kind, int category) {
        return "lda.f 8\npushi " + std::to_string(kind) + "\npushi " + std::to_string(category) +
               "\nlda.s 4\ncallm entry:8" + rewardsN + "\n";
    };
    // This loads the number itself and leaves the line open; printIntLine expects the number on
    // the stack already and ends the line.
    const std::string printInt = "ldf.w 8\npush 0\npushi 0\ncall entry:0" + coreN + "\n";
    const std::string printIntLine = "pushi 0\ncall entry:4" + coreN + "\n";
    ScriptFunctionSpec rewardsReport;
    // Bool results are loaded as a byte and turned into an int before printing. In the movie part
    // both tests are converted and added, so one unlocked movie of the two gives 1; the first
    // converted value waits on the stack while word 8 is written again.
    if (!ScriptRow(&rewardsReport,
                   printText(12) + tally(1, 15) + printInt + printText(16) + tally(3, 15) + printInt + printText(16) + tally(1, 0) +
                       "ldf.w 8\n" + printIntLine +
                   printText(20) + "lda.f 8\npushi 1\nlda.s 4\ncallm entry:6" + rewardsN + "\nldf.b 8\nb2i\n" +
                       printIntLine +
                   printText(24) + "lda.f 8\nlda.s 8\ncallm entry:1@" + std::to_string(kUnlockableId) +
                       "\nldf.b 8\nb2i\n" + printIntLine +
                   // A movie value starts at -1: the script names its entry.
                   "lda.s 32\npushi 0\nst.w\nlda.s 36\npushi 1\nst.w\n" +
                   printText(40) + "lda.f 8\nlda.s 28\ncallm entry:6" + systemN + "\n" + printInt + printText(44) +
                   "lda.f 8\nlda.s 32\ncallm entry:0" + movieN + "\nldf.b 8\nb2i\n"
                   "lda.f 8\nlda.s 36\ncallm entry:0" + movieN + "\nldf.b 8\nb2i\nadd.i\n" + printIntLine + "ret",
                   16, 8, &why))
        return fail();
    demoRewards.Function(rewardsReport);

    // scenario: natives 0-8 (LoadUnits, Activate, Deactivate, Start, Finish,
    // a no-op, the three state tests) and events 9-12 as empty rows;
    // scenariomanager: event 0.
    ScriptTypeBuilder scenario = Stub(kScenarioId, 2, 10, "scenario", kGamePath, kGameBaseId);
    // Thirteen rows go in by number, so index, slot and row agree. Rows 0 to 5 have no result, 6
    // to 8 return a bool and 9 to 12 are script functions, which are also registered with Slot so
    // that a derived class can put its own in their place.
    for (uint32_t row = 0; row <= 12; ++row) {
        ScriptFunctionSpec f;
        if (row <= 5) f = NativeRow({});
        else if (row <= 8) f = NativeRow({}, ScriptSpec::Kind(B));
        else if (!ScriptRow(&f, "ret", 16, 1, &why)) return fail();
        f.slot = static_cast<uint16_t>(row);
        scenario.Function(f);
        if (row >= 9) scenario.Slot(row, {static_cast<int32_t>(row)});
    }
    ScriptTypeBuilder scenarioManager = Stub(kScenarioManagerId, 2, 11, "scenariomanager", kGamePath, kGameBaseId);
    {
        ScriptFunctionSpec f;
        if (!ScriptRow(&f, "ret", 16, 1, &why)) return fail();
        f.params = {ScriptMember{ScriptSpec::Object(0), 4, {}}};
        // Function returns the index of the row it adds, and that goes straight onto slot 0, so no
        // number has to be kept in step by hand.
        scenarioManager.Slot(0, {static_cast<int32_t>(scenarioManager.Function(f))});
    }
    const std::string scenarioN = "@" + std::to_string(kScenarioId);
    // demoscenario: loads its units and activates twice; event 9 prints
    // "demo: scenario activated" (once: the second Activate does not run).
    ScriptTypeBuilder demoScenario(kDemoScenarioScriptId, 3, 6);
    demoScenario.Name("demoscenario").PackagePath(kDemoPath).Base(kScenarioId).States({0}).DataSize(8);
    demoScenario.Dependency(kScenarioId).Dependency(kDemoCoreBaseScriptId);
    demoScenario.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: scenario activated")});
    {
        ScriptFunctionSpec start;
        // The start function is marked latent and installed as the entry of state 0; the other
        // start functions here are built the same way. Rows 0 and 1 belong to the base class and
        // are called on the object itself, so no object address is pushed before the calls.
        start.kind = qel::kFunctionLatentTop;
        if (!ScriptRow(&start,
                       "call entry:0" + scenarioN + "\ncall entry:1" + scenarioN + "\ncall entry:1" + scenarioN +
                           "\nret",
                       16, 2, &why))
            return fail();
        demoScenario.StateEntry(0, demoScenario.Function(start));
        ScriptFunctionSpec activated;
        if (!ScriptRow(&activated, "lds.w 4\npushi 0\ncall " + core7 + "\nret", 16, 4, &why)) return fail();
        // Takes over slot 9, which holds an empty function in scenario. The handler is a plain
        // function, not a latent one, and prints the text at 4.
        activated.slot = 9;
        demoScenario.Slot(9, {static_cast<int32_t>(demoScenario.Function(activated))});
    }
    ScriptTypeBuilder demoScenarios(kDemoScenarioManagerScriptId, 3, 7);
    // Adds no function of its own, so the event on slot 0 stays the empty one of scenariomanager.
    // demoglobals holds an object of this class at 280.
    demoScenarios.Name("demoscenarios").PackagePath(kDemoPath).Base(kScenarioManagerId).States({0}).DataSize(4);
    demoScenarios.Dependency(kScenarioManagerId);

    // demolistener: channel "demo" in mode 1 at 4; two texts at 24 and 28.
    // Event 25 prints "demo: listener got <value> <text>".
    ScriptTypeBuilder listener(kDemoListenerScriptId, 3, 2);
    listener.Name("demolistener").PackagePath(kDemoPath).Base(kDemoCoreBaseScriptId);
    listener.Dependency(kDemoCoreBaseScriptId).Dependency(kChannelId).States({0}).DataSize(32);
    // The first word is the mode, 1 on this listening side and 0 on the sending side in
    // demoglobals; the text is the channel's name. Both sides have to give the same name for a
    // message to arrive.
    listener.Member(ScriptMember{ScriptSpec::Native(kChannelId), 4,
                                 ScriptInitial::Record({ScriptInitial::Word(1), ScriptInitial::Text("demo")})});
    listener.NativeMember(kChannelId, 4);
    listener.Member(ScriptMember{ScriptSpec::Kind(S), 24, ScriptInitial::Text("demo: listener got ")});
    listener.Member(ScriptMember{ScriptSpec::Kind(S), 28, ScriptInitial::Text(" ")});
    ScriptFunctionSpec heard;
    // Frame word 8 is the message's value and word 12 its text, both parameters of the event.
    // demoglobals sends 42 with the text at its offset 44, so the line reads "demo: listener got
    // 42 demo channel hello".
    if (!ScriptRow(&heard,
                   "lds.w 24\npush 0\npushi 0\ncall entry:3" + coreN + "\n"
                   "ldf.w 8\npush 0\npushi 0\ncall entry:0" + coreN + "\n"
                   "lds.w 28\npush 0\npushi 0\ncall entry:3" + coreN + "\n"
                   "ldf.w 12\npushi 0\ncall " + core7 + "\nret",
                   32, 4, &why))
        return fail();
    heard.slot = 25;
    heard.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(I), 8, {}},
                    ScriptMember{ScriptSpec::Kind(S), 12, {}}};
    const uint32_t heardRow = listener.Function(heard);
    listener.Slot(25, {static_cast<int32_t>(heardRow)});

    // demoglobals: count at 4, array at 8, map at 12 ({"answer": 42}), the
    // sending channel (mode 0) at 16, the listener at 36, texts from 40.
    ScriptTypeBuilder globals(kDemoGlobalsScriptId, 3, 1);
    // The members sit at offsets chosen by hand, up to 1004, with gaps between the groups, and the
    // 1024 bytes have to stay above the last of them. Before placing a new one, check the full
    // size of its neighbours: the cinematic at 640 takes 20 bytes and runs to 660. The builder is
    // also passed to DemoUiScriptTypes further down, so look there too before using a gap.
    globals.Name("demoglobals").PackagePath(kDemoPath).Base(kGlobalsBaseId).States({0}).DataSize(1024);
    for (uint32_t dep : {kGlobalsBaseId, kDemoCoreBaseScriptId, kVectorId, kChannelId, kDemoListenerScriptId,
                         kDemoStickyScriptId, kLevelInfoId, kObjectiveId, kGameBaseId, kClockId,
                         kDemoScenarioManagerScriptId})
        globals.Dependency(dep);
    // More dependencies follow next to the members that need them. Whatever is named in one of
    // these calls has to stand before the globals in the type list.
    globals.Dependency(kDemoRewardsScriptId).Dependency(kMarkupId).Dependency(kInstanceRefId).Dependency(kInstanceId);
    globals.Member(ScriptMember{ScriptSpec::Kind(I), 4, {}});
    globals.Member(ScriptMember{ScriptSpec::Container(qel::kKindDynArray, ScriptSpec::Kind(I)), 8, {}});
    // The loop of the entry function looks this key up with the text at 52, so the two spellings
    // have to match.
    globals.Member(ScriptMember{ScriptSpec::Container(qel::kKindMap, ScriptSpec::Kind(I)), 12,
                                ScriptInitial::Keyed({{"answer", ScriptInitial::Word(42)}})});
    globals.Member(ScriptMember{ScriptSpec::Native(kChannelId), 16,
                                ScriptInitial::Record({ScriptInitial::Word(0), ScriptInitial::Text("demo")})});
    globals.NativeMember(kChannelId, 16);
    // A type as the initial value makes the listener together with the globals, so it exists
    // before the entry function sends its message.
    globals.Member(ScriptMember{ScriptSpec::Object(kDemoListenerScriptId), 36,
                                ScriptInitial::Type(kDemoListenerScriptId)});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 40, ScriptInitial::Text("demo: globals started")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 44, ScriptInitial::Text("demo channel hello")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 48, ScriptInitial::Text("demo: after suspend")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 52, ScriptInitial::Text("answer")});
    // Two objects of one class: they share their sticky.
    for (uint16_t at : {56, 60})
        globals.Member(
            ScriptMember{ScriptSpec::Object(kDemoStickyScriptId), at, ScriptInitial::Type(kDemoStickyScriptId)});
    // The rewards reporter at 64.
    globals.Member(
        ScriptMember{ScriptSpec::Object(kDemoRewardsScriptId), 64, ScriptInitial::Type(kDemoRewardsScriptId)});
    // A markup member of id 7 at 68 (this class is neither a unit nor an
    // instance, so it belongs to no one), two id-0 instance references at 76
    // and 80, one of intro 2 at 84, texts from 88.
    globals.Member(ScriptMember{ScriptSpec::Native(kMarkupId), 68, ScriptInitial::Record({ScriptInitial::Word(7)})});
    globals.NativeMember(kMarkupId, 68);
    // The references at 76 and 80 keep their default id and are compared with each other; the one
    // at 84 names intro 2 and is the one that is waited for, tested and bound.
    globals.Member(ScriptMember{ScriptSpec::Native(kInstanceRefId), 76, {}});
    globals.Member(ScriptMember{ScriptSpec::Native(kInstanceRefId), 80, {}});
    globals.Member(
        ScriptMember{ScriptSpec::Native(kInstanceRefId), 84, ScriptInitial::Record({ScriptInitial::Word(2)})});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 88, ScriptInitial::Text("demo: ref 0 equals ")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 92, ScriptInitial::Text("demo: markup 7 enabled ")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 96, ScriptInitial::Text("demo: intro 2 known ")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 100, ScriptInitial::Text(" dead ")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 104, ScriptInitial::Text("demo: bound ")});
    // Levels 0 and 1 at 200 and 204, their lines' texts from 208, a level name
    // at 228 and an empty text at 232.
    for (uint16_t at : {200, 204}) {
        globals.Member(ScriptMember{ScriptSpec::Native(kLevelInfoId), at,
                                    ScriptInitial::Record({ScriptInitial::Word(at == 200 ? 0 : 1)})});
        globals.NativeMember(kLevelInfoId, at);
    }
    // The text at 228 is filled at run time: levelLines passes its address to row 8 of levelinfo
    // as the place for the name.
    const std::pair<uint16_t, const char*> levelTexts[] = {{208, "demo: level "}, {212, "demo: parts "},
                                                           {216, " items "},      {220, "demo: flag "},
                                                           {224, "demo: next "},  {228, ""},
                                                           {232, ""}};
    for (const auto& [at, t] : levelTexts) globals.Member(ScriptMember{ScriptSpec::Kind(S), at, ScriptInitial::Text(t)});
    // Level 0's part objective at 236, its progress text at 252.
    globals.Member(ScriptMember{ScriptSpec::Native(kObjectiveId), 236,
                                ScriptInitial::Record({ScriptInitial::Word(0), ScriptInitial::Word(0),
                                                       ScriptInitial::Word(0), ScriptInitial::Word(0)})});
    globals.NativeMember(kObjectiveId, 236);
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 252, ScriptInitial::Text("")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 256, ScriptInitial::Text("demo: progress")});
    // Expects the text on the stack already and adds the other two arguments of row 3, so it has
    // to follow an lds.w. printTopInt does the same for an int with row 0.
    const std::string printLine = "push 0\npushi 0\ncall entry:3" + coreN + "\n";
    const std::string printTopInt = "push 0\npushi 0\ncall entry:0" + coreN + "\n";
    // The number prints used here leave the line open, so a line that ends in a number is closed
    // by sending the text at 232 through row 7.
    const std::string endLine = "lds.w 232\npushi 0\ncall " + core7 + "\n";
    // Works through level 0 at 200 and then asks level 1 at 204 through row 25. Two steps depend
    // on their order: row 20 writes the objective at 236 before row 10 is called on it for the
    // progress text, and frame word 48 is zeroed before row 35, whose bool result is then loaded
    // as a whole word. Without the zeroing, bytes left by the item count could show up in the
    // number.
    const std::string levelLines =
        "lda.s 228\nlda.s 200\ncallm entry:8" + levelN + "\n"
        "lds.w 208\n" + printLine + "lds.w 228\npushi 0\ncall " + core7 + "\n"
        "lds.w 212\n" + printLine + "lda.f 48\nlda.s 200\ncallm entry:16" + levelN + "\nldf.w 48\n" + printTopInt +
        "lds.w 216\n" + printLine + "lda.f 48\nlda.s 200\ncallm entry:17" + levelN + "\nldf.w 48\n" + printTopInt + endLine +
        "lda.s 236\npushi 0\nlda.s 200\ncallm entry:20" + levelN + "\n"
        "lda.s 252\npushi 0\nlda.s 236\ncallm entry:10" + objectiveN + "\n"
        "lds.w 256\n" + printLine + "lds.w 252\npushi 0\ncall " + core7 + "\n"
        "pushi 3\nlda.s 200\ncallm entry:37" + levelN + "\n"
        "lda.f 48\npushi 0\nst.w\n"
        "lda.f 48\npushi 3\nlda.s 200\ncallm entry:35" + levelN + "\n"
        "lds.w 220\n" + printLine + "ldf.w 48\n" + printTopInt + endLine +
        "lda.f 48\nlda.s 204\ncallm entry:25" + levelN + "\n"
        "lds.w 224\n" + printLine + "ldf.w 48\n" + printTopInt + endLine;
    // A running, repeating clock of period 0 at 260 and the count of its
    // firings at 264; texts at 268, 272 and 276.
    globals.Member(ScriptMember{ScriptSpec::Native(kClockId), 260,
                                ScriptInitial::Record({ScriptInitial::Word(1), ScriptInitial::Float(0.0f),
                                                       ScriptInitial::Word(1)})});
    globals.NativeMember(kClockId, 260);
    // Counted by the handler on slot 26, separately from the pass count of the entry function at
    // 4.
    globals.Member(ScriptMember{ScriptSpec::Kind(I), 264, {}});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 268, ScriptInitial::Text("demo: clock fired ")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 272, ScriptInitial::Text(" times")});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 276, ScriptInitial::Text("demo: byte ")});
    // The scenario manager at 280: made with the globals, it loads the
    // scenario database.
    globals.Member(ScriptMember{ScriptSpec::Object(kDemoScenarioManagerScriptId), 280,
                                ScriptInitial::Type(kDemoScenarioManagerScriptId)});
    // "demo: byte 4": 250 + 10 wraps.
    const std::string byteLines = "pushi 5\npushi 250\ncall entry:5" + gameN + "\n"
                                  "pushi 5\npushi 10\ncall entry:6" + gameN + "\n"
                                  "lds.w 276\n" + printLine +
                                  "lda.f 48\npushi 5\ncall entry:4" + gameN + "\nldf.w 48\n" + printTopInt + endLine;
    // The instance value types, members of demoglobals from 400 on. demoglobals
    // is no instance class, so each member reports once at its start and stays
    // unbound: a spline (400) whose style reads -1, printed with the text at 408.
    ScriptTypeBuilder splineValue(kDemoSplineValueId, 2, 80);
    splineValue.Name("spline").PackagePath(kGamePath).ValueType().States({0}).DataSize(8);
    for (uint32_t row = 0; row < 25; ++row) {
        // Three tests on the row number give the shape: row 3 returns an int and takes nothing,
        // row 20 returns a bool and takes one word, and row 4 takes three words and returns
        // nothing. A row that none of them names, such as 5, gets the empty shape.
        const bool intResult = row <= 1 || row == 3 || row == 9 || row == 11;
        const bool boolResult = row == 7 || row == 17 || row == 20 || row == 24;
        const uint32_t argCount = (row == 4 || row == 14 || row == 19)              ? 3
                                  : (row == 8 || row == 13 || row == 16 || row == 23) ? 2
                                  : (row == 2 || row == 10 || row == 12 || row == 20 || row == 21 ||
                                     row == 22 || row == 24)
                                      ? 1
                                      : 0;
        const std::vector<uint32_t> params(argCount, I);
        splineValue.Function(intResult    ? NativeRow(params, ScriptSpec::Kind(I))
                             : boolResult ? NativeRow(params, ScriptSpec::Kind(B))
                                          : NativeRow(params));
    }
    globals.Dependency(kDemoSplineValueId);
    globals.Member(ScriptMember{ScriptSpec::Native(kDemoSplineValueId), 400, {}});
    globals.NativeMember(kDemoSplineValueId, 400);
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 408, ScriptInitial::Text("demo: spline style ")});
    // health: the spinners' member at 16 reads their crate's component.
    ScriptTypeBuilder healthValue(kDemoHealthValueId, 2, 81);
    healthValue.Name("health").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    healthValue.Function(NativeRow({I}, ScriptSpec::Kind(B)));   // 0 NativeRef_Equals
    healthValue.Function(NativeRow({I}));                        // 1 Damage
    healthValue.Function(NativeRow({I, I}));                     // 2 DamageWithType
    healthValue.Function(NativeRow({I}));                        // 3 Heal
    healthValue.Function(NativeRow({I}));                        // 4 HealPercent
    healthValue.Function(NativeRow({}));                         // 5 Kill
    healthValue.Function(NativeRow({}, ScriptSpec::Kind(B)));    // 6 GetStateBit26
    healthValue.Function(NativeRow({}, ScriptSpec::Kind(B)));    // 7 GetStateBit30
    healthValue.Function(NativeRow({}, ScriptSpec::Kind(I)));    // 8 GetHealth
    healthValue.Function(NativeRow({}, ScriptSpec::Kind(F)));    // 9 GetHealthPercent
    const std::string healthN = "@" + std::to_string(kDemoHealthValueId);
    // Row 3 answers the style in frame word 44. The references part uses the same word for the
    // instance's id, but it has printed that before these lines run.
    const std::string instanceValueLines = "lds.w 408\n" + printLine + "lda.f 44\nlda.s 400\ncallm entry:3@" +
                                           std::to_string(kDemoSplineValueId) + "\nldf.w 44\n" + printTopInt +
                                           endLine;
    // effect (natives 0-6) and globaleffect (natives 0-17). demoglobals holds
    // an effect at 452 (not an instance script: its start reports once), a
    // global effect at 468, a text at 472 and an int result at 476; it sets
    // the flash interval to (0, 10) and prints "demo: flash max <max>".
    constexpr uint32_t kEffectId = 9082;
    // These ids are local to this function, and the call operands are built from them. A new one
    // has to differ from the ids of the other types in the list.
    constexpr uint32_t kGlobalEffectId = 9083;
    ScriptTypeBuilder effectType(kEffectId, 2, 82);
    effectType.Name("effect").PackagePath(kGamePath).ValueType().States({0}).DataSize(16);
    // One bool row, five empty rows and another bool row give the indices 0 to 6.
    effectType.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    for (int row = 1; row <= 5; ++row) effectType.Function(NativeRow({}));
    effectType.Function(NativeRow({}, ScriptSpec::Kind(B)));
    ScriptTypeBuilder globalEffectType(kGlobalEffectId, 2, 83);
    globalEffectType.Name("globaleffect").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    {
        const ScriptSpec none = ScriptSpec::Kind(0), i = ScriptSpec::Kind(I);
        // Eighteen rows, six to a line. Row 12, the first on the third line, takes the two flash
        // values, and row 14 returns the maximum.
        const std::vector<std::pair<std::vector<uint32_t>, ScriptSpec>> rows = {
            {{I}, none},    {{I, I}, none}, {{I}, none},    {{I, I}, none}, {{I, I}, none}, {{I}, none},
            {{I}, none},    {{}, none},     {{F}, none},    {{B}, none},    {{I, I}, none}, {{F}, none},
            {{I, I}, none}, {{}, i},        {{}, i},        {{F, F, F, F, F}, none}, {{B}, none}, {{B}, none}};
        for (const auto& [params, result] : rows) globalEffectType.Function(NativeRow(params, result));
    }
    globals.Dependency(kEffectId).Dependency(kGlobalEffectId);
    // The inner record is a field of the outer one. Its four words fill the 16 bytes from 452 to
    // 468, where the global effect starts.
    globals.Member(ScriptMember{ScriptSpec::Native(kEffectId), 452,
                                ScriptInitial::Record({ScriptInitial::Record(
                                    {ScriptInitial::Word(0), ScriptInitial::Word(0), ScriptInitial::Word(0),
                                     ScriptInitial::Word(48)})})});
    globals.NativeMember(kEffectId, 452);
    globals.Member(ScriptMember{ScriptSpec::Native(kGlobalEffectId), 468, {}});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 472, ScriptInitial::Text("demo: flash max ")});
    globals.Member(ScriptMember{ScriptSpec::Kind(I), 476, {}});
    const std::string globalEffectN = "@" + std::to_string(kGlobalEffectId);
    // The result goes to a member, 476, and not to a frame word, so it is loaded back with lds.
    // With the interval set to (0, 10) the maximum is 10.
    const std::string effectLines = "pushi 0\npushi 10\nlda.s 468\ncallm entry:12" + globalEffectN + "\n"
                                    "lda.s 476\nlda.s 468\ncallm entry:14" + globalEffectN + "\n"
                                    "lds.w 472\n" + printLine + "lds.w 476\n" + printTopInt + endLine;

    // music (natives 0-3: IsSame, Load, Play, Stop): demoglobals holds the
    // demo music in slot 0 at 600 and, on the 120th turn of its loop (once
    // the start marker's tone has had its two passes), plays it with no
    // fades and prints "demo: music playing" (the text at 608).
    constexpr uint32_t kMusicValueId = 9086;
    ScriptTypeBuilder musicType(kMusicValueId, 2, 86);
    musicType.Name("music").PackagePath(kGamePath).ValueType().States({0}).DataSize(8);
    musicType.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    musicType.Function(NativeRow({F}));
    musicType.Function(NativeRow({F, F}));
    musicType.Function(NativeRow({F}));
    globals.Dependency(kMusicValueId);
    // The name and the slot number, one word each, fill the 8 bytes of the value, so the text can
    // follow directly at 608.
    globals.Member(ScriptMember{ScriptSpec::Native(kMusicValueId), 600,
                                ScriptInitial::Record({ScriptInitial::Text(kDemoMusicName), ScriptInitial::Word(0)})});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 608, ScriptInitial::Text("demo: music playing")});
    // The two zeros pushed first are the float arguments of row 2, the fades. The print follows
    // the call at once and does not look at whether music is heard.
    const std::string musicLines = "push 0\npush 0\nlda.s 600\ncallm entry:2@" + std::to_string(kMusicValueId) +
                                   "\nlds.w 608\npushi 0\ncall " + core7 + "\n";

    // cinematic (natives 0-10): demoglobals holds cinematic 0 of the demo
    // unit (1) at 640 and, on the 20th turn of its loop, plays it, loading
    // it first (its bool result into the frame's word 36).
    constexpr uint32_t kCinematicValueId = 9950;
    ScriptTypeBuilder cinematicType(kCinematicValueId, 2, 295);
    cinematicType.Name("cinematic").PackagePath(kGamePath).ValueType().States({0}).DataSize(20);
    // Rows 0 to 4 and row 7 return a bool, so a caller has to push an address for it even when it
    // has no use for the answer.
    cinematicType.Function(NativeRow({}, ScriptSpec::Kind(B)));    // 0 Load
    cinematicType.Function(NativeRow({B}, ScriptSpec::Kind(B)));   // 1 Play
    cinematicType.Function(NativeRow({}, ScriptSpec::Kind(B)));    // 2 IsLoaded
    cinematicType.Function(NativeRow({}, ScriptSpec::Kind(B)));    // 3 IsPlaying
    cinematicType.Function(NativeRow({I}, ScriptSpec::Kind(B)));   // 4 Equals
    cinematicType.Function(NativeRow({}));                         // 5 Skip
    cinematicType.Function(NativeRow({}));                         // 6 KeepEndPositions
    cinematicType.Function(NativeRow({}, ScriptSpec::Kind(B)));    // 7 always false
    globals.Dependency(kCinematicValueId);
    globals.Member(ScriptMember{ScriptSpec::Native(kCinematicValueId), 640,
                                ScriptInitial::Record({ScriptInitial::Word(1), ScriptInitial::Word(0)})});
    // cinematicevent (native 0 IsEvent): the globals' event 1 (its value in
    // the frame at 4, IsEvent's result at 28) prints its line when the
    // cinematic's event is 7.
    ScriptTypeBuilder cinematicEventType(kDemoCinematicEventValueId, 2, 526);
    cinematicEventType.Name("cinematicevent").PackagePath(kGamePath).ValueType().States({0}).DataSize(20);
    cinematicEventType.Function(NativeRow({I}, ScriptSpec::Kind(B)));  // 0 IsEvent
    globals.Dependency(kDemoCinematicEventValueId);
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 720, ScriptInitial::Text("demo: cine event 7")});
    // The event arrives by value and takes 20 bytes, from 4 to 24, so the result goes to 28 and
    // the frame is 32. A false answer jumps over the print, so events other than 7 end without a
    // line.
    ScriptFunctionSpec cineEvent;
    if (!ScriptRow(&cineEvent,
                   "lda.f 28\npushi 7\nlda.f 4\ncallm entry:0@" + std::to_string(kDemoCinematicEventValueId) + "\n"
                   "ldf.b 28\njf @other\nlds.w 720\npushi 0\ncall " + core7 + "\nother:\nret",
                   32, 4, &why))
        return fail();
    cineEvent.params = {ScriptMember{ScriptSpec::Native(kDemoCinematicEventValueId), 4, {}}};
    // Slot 121 is the place of the empty event 1 in globalsbase, and this handler takes it over
    // for demoglobals.
    globals.Slot(kDemoGlobalsEventSlot + 1, {static_cast<int32_t>(globals.Function(cineEvent))});
    // The argument 1 asks for the cinematic to be loaded first. The bool lands in frame word 36,
    // which boolLine uses too, but those lines have been printed before the loop starts.
    const std::string cinematicLines =
        "lda.f 36\npushi 1\nlda.s 640\ncallm entry:1@" + std::to_string(kCinematicValueId) + "\n";

    // Frame: a vector local at 16, Length's result at 32, a bool or int
    // result at 36, the bound object at 40, an int result at 44, the level
    // natives' results at 48.
    ScriptFunctionSpec entry;
    // Latent, because the function yields and also waits on a child call.
    entry.kind = qel::kFunctionLatentTop;
    // The vector and the bound object are declared with their types. The plain result words 32,
    // 36, 44 and 48 are used without a declaration, so nothing here warns when two uses of one
    // word overlap.
    entry.locals = {ScriptMember{ScriptSpec::Native(kVectorId), 16, {}},
                    ScriptMember{ScriptSpec::Object(kInstanceId), 40, {}}};
    // Loads the text itself, unlike printLine, and leaves the line open.
    auto print = [&](int at) { return "lds.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:3" + coreN + "\n"; };
    // Takes the bool from frame word 36 as a byte, converts it to an int and ends the line, so it
    // has to come right after a call that wrote its result there.
    const std::string boolLine = "ldf.b 36\nb2i\npushi 0\ncall entry:4" + coreN + "\n";
    // Used both before and after the call that passes 0 to the markup's row 0, so that two printed
    // lines show the state on either side of the switch.
    const std::string markupEnabled = print(92) + "lda.f 36\nlda.s 68\ncallm entry:1" + markupN + "\n" + boolLine;
    // The wait on the reference at 84 comes before the known, dead and bound lines, so these
    // describe the instance past its birth. That wait is started with child.n and gets the value
    // as its argument, where the others use callm on it. Bind then puts the object in word 40, and
    // callo asks that object for its intro id, which is answered in word 44.
    const std::string references =
        print(88) + "lda.f 36\nlda.s 80\nlda.s 76\ncallm entry:0" + refN + "\n" + boolLine +
        "lda.s 84\nchild.n entry:6" + refN + "\n" +
        markupEnabled + "pushi 0\nlda.s 68\ncallm entry:0" + markupN + "\n" + markupEnabled +
        print(96) + "lda.f 36\nlda.s 84\ncallm entry:4" + refN + "\nldf.b 36\nb2i\npush 0\npushi 0\ncall entry:0" + coreN + "\n" +
        print(100) + "lda.f 36\nlda.s 84\ncallm entry:5" + refN + "\n" + boolLine +
        "lda.f 40\nlda.s 84\ncallm entry:7" + refN + "\n" +
        print(104) + "lda.f 44\nldf.r 40\ncallo entry:14" + instanceN + "\nldf.w 44\npushi 0\ncall entry:4" + coreN + "\n";
    // The pushed words are the float bits of 3.0, 4.0 and 0, so the printed length is 5. The
    // sticky test stores 7 through the object at 56 and reports through the one at 60, which shows
    // the shared value. In the loop the count goes up first, so the first pass is number 1, and
    // each equality test runs its calls on one pass number. The yield before the jump hands
    // control back between passes; without it the loop would not let go.
    const std::string text =
        "lds.w 40\npushi 0\ncall " + core7 + "\n"
        "lda.f 16\npush 0x40400000\npush 0x40800000\npush 0\ncall entry:21" + coreN + "\n"
        "lda.f 32\nlda.f 16\ncallm entry:11@" + std::to_string(kVectorId) + "\n"
        "ldf.w 32\npushi 0\ncall entry:6" + coreN + "\n"
        "pushi 42\nlds.w 44\nlda.s 16\ncallm entry:2@" + std::to_string(kChannelId) + "\n"
        "yield\n"
        "lds.w 48\npushi 0\ncall " + core7 + "\n"
        "pushi 7\nlds.r 56\ncallo entry:0" + demoStickyN + "\n"
        "lds.r 60\ncallo entry:1" + demoStickyN + "\n"
        "lds.r 64\ncallo entry:0@" + std::to_string(kDemoRewardsScriptId) + "\n" + references + levelLines + byteLines +
        instanceValueLines + effectLines +
        "loop:\n"
        "lda.s 4\nlds.w 4\npushi 1\nadd.i\nst.w\n"
        "lds.w 4\npushi " + std::to_string(kDemoEnemyAiOffPass) + "\neq.i\njf @aioff\npushi 0\ncall entry:33" + gameN + "\naioff:\n"
        "lds.w 4\npushi " + std::to_string(kDemoEnemyAiOnPass) + "\neq.i\njf @aion\npushi 1\ncall entry:33" + gameN + "\naion:\n"
        "lds.w 4\npushi 120\neq.i\njf @nomusic\n" + musicLines + "nomusic:\n"
        "lds.w 4\npushi 20\neq.i\njf @nocine\n" + cinematicLines + "nocine:\n"
        "lds.w 4\nlds.r 8\ncallm array:Push\n"
        "lds.r 12\nlds.w 52\nmap.w\npop\n"
        "yield\njmp @loop\n";
    // The highest word in use is 48, so the frame of 64 has room left. A result placed at 64 or
    // above would need a larger frame.
    if (!ScriptRow(&entry, text, 64, 8, &why)) return fail();
    globals.StateEntry(0, globals.Function(entry));
    // Event 26: the clock fired; the tenth time it says so and stops it.
    ScriptFunctionSpec fired;
    // Counts first and then compares with 10 for equality, so firings 1 to 9 jump to done without
    // a line and the tenth prints "demo: clock fired 10 times". Row 1 then stops the clock, which
    // would otherwise go on repeating.
    if (!ScriptRow(&fired,
                   "lda.s 264\nlds.w 264\npushi 1\nadd.i\nst.w\n"
                   "lds.w 264\npushi 10\neq.i\njf @done\n"
                   "lds.w 268\n" + printLine + "lds.w 264\n" + printTopInt + "lds.w 272\npushi 0\ncall " + core7 + "\n"
                   "lda.s 260\ncallm entry:1" + clockN + "\n"
                   "done:\nret",
                   16, 4, &why))
        return fail();
    // The clock comes in as a value in frame word 4, but the stop is called on the member at 260,
    // since that is the one that runs.
    fired.params = {ScriptMember{ScriptSpec::Native(kClockId), 4, {}}};
    globals.Slot(26, {static_cast<int32_t>(globals.Function(fired))});

    // spinner: texts at 4 and 8, the angle at 12, its health at 16; Sine's
    // result in the frame at 16.
    ScriptTypeBuilder spinner(kDemoSpinnerScriptId, 3, 3);
    spinner.Name("spinner").PackagePath(kDemoPath).Base(kInstanceId).States({0}).DataSize(28);
    spinner.Dependency(kInstanceId).Dependency(kDemoCoreBaseScriptId).Dependency(kDemoHealthValueId);
    spinner.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: spinner started")});
    spinner.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text("demo: spinner destroyed")});
    spinner.Member(ScriptMember{ScriptSpec::Kind(F), 12, {}});
    // Its health at 16, printed at start with the texts at 20 and 24 through
    // the frame's words 20 and 24: "demo: health <GetHealth> <GetHealthPercent>".
    spinner.Member(ScriptMember{ScriptSpec::Native(kDemoHealthValueId), 16, {}});
    spinner.NativeMember(kDemoHealthValueId, 16);
    spinner.Member(ScriptMember{ScriptSpec::Kind(S), 20, ScriptInitial::Text("demo: health ")});
    spinner.Member(ScriptMember{ScriptSpec::Kind(S), 24, ScriptInitial::Text(" ")});
    // The numbers 20 and 24 mean two things here: lds reads the texts from the object, while lda.f
    // and ldf use words of the frame. The percentage is a float, so it goes through row 6, which
    // also ends the line.
    const std::string healthLine = "lds.w 20\npush 0\npushi 0\ncall entry:3" + coreN + "\n"
                                   "lda.f 20\nlda.s 16\ncallm entry:8" + healthN + "\n"
                                   "ldf.w 20\npush 0\npushi 0\ncall entry:0" + coreN + "\n"
                                   "lds.w 24\npush 0\npushi 0\ncall entry:3" + coreN + "\n"
                                   "lda.f 24\nlda.s 16\ncallm entry:9" + healthN + "\n"
                                   "ldf.w 24\npushi 0\ncall entry:6" + coreN + "\n";
    ScriptFunctionSpec spin;
    spin.kind = qel::kFunctionLatentTop;
    // These are the bits of the float 0.1, written out because push takes a raw word. The same
    // value is added to the angle and waited between turns, so the angle gains about 1 in ten
    // turns.
    const std::string tenth = "0x3DCCCCCD";
    // The loop has no exit, so the text ends on its jump and has no ret. The wait inside it is
    // what hands control back.
    if (!ScriptRow(&spin,
                   "lds.w 4\npushi 0\ncall " + core7 + "\n" + healthLine +
                   "loop:\n"
                   "lda.f 16\nlds.w 12\ncall entry:12" + coreN + "\n"
                   "lda.s 12\nlds.w 12\npush " + tenth + "\nadd.f\nst.w\n"
                   "push " + tenth + "\nwait\njmp @loop\n",
                   32, 8, &why))
        return fail();
    spinner.StateEntry(0, spinner.Function(spin));
    ScriptFunctionSpec destroyed;
    if (!ScriptRow(&destroyed, "lds.w 8\npushi 0\ncall " + core7 + "\nret", 32, 4, &why)) return fail();
    // Unlike spin, this handler keeps the default kind and is reached through the slot inherited
    // from instance, not through a state entry.
    destroyed.slot = static_cast<uint16_t>(qel::kInstanceEventDestroyed);
    spinner.Slot(qel::kInstanceEventDestroyed, {static_cast<int32_t>(spinner.Function(destroyed))});

    // Classes that print one text (at 4) when they start, or from their
    // destroyed event.
    // `then` runs after the print (code on self).
    auto printer = [&](uint32_t id, uint16_t scriptNumber, const char* name, uint32_t base, const char* text,
                       bool onDestroyed, const std::string& then = "") -> std::optional<ScriptTypeBuilder> {
        // Two kinds of class come out of this: with onDestroyed the print sits on the destroyed
        // slot, otherwise it is the latent entry of state 0. In the first case the base has to own
        // that slot, as instance does for demogenerator.
        ScriptTypeBuilder b(id, 3, scriptNumber);
        b.Name(name).PackagePath(kDemoPath).Base(base).States({0}).DataSize(8);
        b.Dependency(base);
        // The print needs corebase; the test keeps it from being listed twice when it is the base
        // as well.
        if (base != kDemoCoreBaseScriptId) b.Dependency(kDemoCoreBaseScriptId);
        b.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text(text)});
        ScriptFunctionSpec print;
        if (!onDestroyed) print.kind = qel::kFunctionLatentTop;
        // The extra code goes between the print and ret, so it has to end with a newline if it is
        // not empty. When the text does not assemble, the caller gets nullopt and the reason is in
        // why.
        if (!ScriptRow(&print, "lds.w 4\npushi 0\ncall " + core7 + "\n" + then + "ret", 32, 4, &why)) return std::nullopt;
        if (onDestroyed) {
            print.slot = static_cast<uint16_t>(qel::kInstanceEventDestroyed);
            b.Slot(qel::kInstanceEventDestroyed, {static_cast<int32_t>(b.Function(print))});
        } else {
            b.StateEntry(0, b.Function(print));
        }
        return b;
    };
    auto event = printer(kDemoEventScriptId, 20, "demoevent", kDemoCoreBaseScriptId, "demo: birth event", false);
    auto never = printer(kDemoNeverScriptId, 21, "demonever", kDemoCoreBaseScriptId, "demo: never", false);
    // A spawned object says so and destroys itself (Destroy, 10).
    auto spawned = printer(kDemoSpawnedScriptId, 22, "demospawned", kInstanceId, "demo: spawned", false,
                           "call entry:10@" + std::to_string(kInstanceId) + "\n");
    auto generator =
        printer(kDemoGeneratorScriptId, 23, "demogenerator", kInstanceId, "demo: generator destroyed", true);
    // From here on the four optionals hold a value, which the type list relies on when it takes
    // their addresses.
    if (!event || !never || !spawned || !generator) return fail();


    // demoprobe: markers 5 at 4 and 999 at 12, texts from 20. Its entry prints
    // "demo: marker <id> at x y z" for each through GetAnchor and GetPosition
    // (an anchor local at 4, a vector local at 16).
    ScriptTypeBuilder probe(kDemoProbeScriptId, 3, 35);
    // The markers take 8 bytes each, from 4 and from 12, the three texts end at 32, and the
    // occupancy value fills the last 8 bytes up to 40.
    probe.Name("demoprobe").PackagePath(kDemoPath).Base(kInstanceId).States({0}).DataSize(40);
    for (uint32_t dep : {kInstanceId, kDemoCoreBaseScriptId, kMarkerId, kAnchorId, kVectorId}) probe.Dependency(dep);
    probe.Member(ScriptMember{ScriptSpec::Native(kMarkerId), 4, ScriptInitial::Record({ScriptInitial::Word(5)})});
    probe.Member(ScriptMember{ScriptSpec::Native(kMarkerId), 12, ScriptInitial::Record({ScriptInitial::Word(999)})});
    probe.Member(ScriptMember{ScriptSpec::Kind(S), 20, ScriptInitial::Text("demo: marker 5 at ")});
    probe.Member(ScriptMember{ScriptSpec::Kind(S), 24, ScriptInitial::Text(" ")});
    probe.Member(ScriptMember{ScriptSpec::Kind(S), 28, ScriptInitial::Text("demo: marker 999 at ")});
    // Builds the line for one marker: its anchor goes to frame word 4, and the position of that
    // anchor to the vector at 16, whose x, y and z are then the words 16, 20 and 24. The first two
    // use the float print that keeps the line open, the last one the print that ends it.
    auto where = [&](int markerAt, int textAt) {
        auto text = [&](int at) { return "lds.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:3" + coreN + "\n"; };
        auto coordinate = [&](int at) { return "ldf.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:2" + coreN + "\n"; };
        // The 24 has two meanings in this text: text(24) loads the separator from the object, and
        // ldf.w 24 loads z from the frame.
        return text(textAt) + "lda.f 4\nlda.s " + std::to_string(markerAt) + "\ncallm entry:1" + markerN + "\n" +
               "lda.f 16\nlda.f 4\ncallm entry:0" + anchorN + "\n" + coordinate(16) + text(24) + coordinate(20) +
               text(24) + "ldf.w 24\npushi 0\ncall entry:6" + coreN + "\n";
    };
    ScriptFunctionSpec look;
    look.kind = qel::kFunctionLatentTop;
    look.locals = {ScriptMember{ScriptSpec::Native(kAnchorId), 4, {}},
                   ScriptMember{ScriptSpec::Native(kVectorId), 16, {}}};
    // Both markers share the locals at 4 and 16, so the first line has to be printed before the
    // second marker is read. After one yield, the address of the value at 32 goes to row 64 of
    // instance.
    if (!ScriptRow(&look,
                   where(4, 20) + where(12, 28) + "yield\nlda.s 32\ncall entry:64" + instanceN + "\nret", 48, 8, &why))
        return fail();
    probe.StateEntry(0, probe.Function(look));


    // demoprobe's occupancy value at 32: its id is the second word (1).
    probe.Member(ScriptMember{ScriptSpec::Kind(I), 32, {}});
    probe.Member(ScriptMember{ScriptSpec::Kind(I), 36, ScriptInitial::Word(1)});

    // triggervolumebase: natives 0-5 (tracking takes an instance object as a
    // word), events 6-23. demotrigger: the instance reference of intro 101 at
    // 4, its text at 8; the bound object in the frame at 16, a bool result at 20.
    ScriptTypeBuilder volumeBase = Stub(kDemoTriggerVolumeBaseScriptId, 2, 50, "triggervolumebase", kGamePath, kInstanceId);
    for (uint32_t row = 0; row < 24; ++row) {
        // Rows 0, 1, 2 and 4 take a word, rows 3 and 5 return a bool, and rows 6 to 23 have an
        // empty shape. The object for row 0 is declared as a word, which matches demotrigger
        // pushing it with ldf.w.
        ScriptFunctionSpec f = row <= 2 || row == 4 ? NativeRow({I})
                               : row == 3 || row == 5 ? NativeRow({}, ScriptSpec::Kind(B))
                                                      : NativeRow({});
        f.slot = static_cast<uint16_t>(row);
        volumeBase.Function(f);
    }
    const std::string volumeN = "@" + std::to_string(kDemoTriggerVolumeBaseScriptId);
    ScriptTypeBuilder trigger(kDemoTriggerScriptId, 3, 51);
    trigger.Name("demotrigger").PackagePath(kDemoPath).Base(kDemoTriggerVolumeBaseScriptId).States({0}).DataSize(12);
    for (uint32_t dep : {kDemoTriggerVolumeBaseScriptId, kDemoCoreBaseScriptId, kInstanceRefId, kInstanceId})
        trigger.Dependency(dep);
    trigger.Member(ScriptMember{ScriptSpec::Native(kInstanceRefId), 4, ScriptInitial::Record({ScriptInitial::Word(101)})});
    trigger.NativeMember(kInstanceRefId, 4);
    trigger.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text("demo: trigger enabled ")});
    // Row 3 belongs to the base class and is called on the object itself, so after the result
    // address no object address is pushed.
    const std::string enabledLine = "lds.w 8\npush 0\npushi 0\ncall entry:3" + coreN + "\n" + "lda.f 20\ncall entry:3" +
                                    volumeN + "\nldf.b 20\nb2i\npushi 0\ncall entry:4" + coreN + "\n";
    ScriptFunctionSpec watch;
    watch.kind = qel::kFunctionLatentTop;
    watch.locals = {ScriptMember{ScriptSpec::Object(kInstanceId), 16, {}}};
    // The order matters: the wait for birth comes before Bind fetches the instance, and row 0
    // needs the bound object from word 16. Row 0 gets the same instance twice. The enabled line is
    // printed on both sides of the call that passes 0 to row 2, so the two lines show the state
    // before and after it.
    if (!ScriptRow(&watch,
                   "lda.s 4\nchild.n entry:6" + refN + "\n" + "lda.f 16\nlda.s 4\ncallm entry:7" + refN + "\n" +
                       "ldf.w 16\ncall entry:0" + volumeN + "\n" + "ldf.w 16\ncall entry:0" + volumeN + "\n" +
                       enabledLine + "pushi 0\ncall entry:2" + volumeN + "\n" + enabledLine + "ret",
                   32, 6, &why))
        return fail();
    trigger.StateEntry(0, trigger.Function(watch));

    // enemybase: natives 5, 6, 12-16, 18, 19, 21-37 and the events 0-4, 7-11,
    // 17, 20 and 38 as empty script functions on their own slots. demoenemy
    // prints "demo: enemy saw player" (its text at 4) from event 3, "demo:
    // patrol lap" (at 8) from event 7 (the patrol came round to its first
    // waypoint) and "demo: waypoint reached" (at 12) from event 10.
    ScriptTypeBuilder enemyBase = Stub(kDemoEnemyBaseScriptId, 2, 220, "enemybase", kGamePath, kInstanceId);
    for (uint32_t row = 0; row <= 37; ++row) {
        ScriptFunctionSpec f;
        const ScriptSpec b = ScriptSpec::Kind(B);
        // The first group are events and get an empty body; the others are natives with the shapes
        // of their arguments. Row 31 takes a text and three ints, the order in which
        // demoguardenemy pushes its guard zone. Rows without a case, such as 6, 28 and 32, take
        // nothing.
        switch (row) {
            case 0: case 1: case 2: case 3: case 4: case 7: case 8: case 9: case 10: case 11: case 17: case 20:
                if (!ScriptRow(&f, "ret", 16, 1, &why)) return fail();
                f.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
                f.slot = static_cast<uint16_t>(row);
                break;
            case 5: f = NativeRow({I, I}); break;
            case 12: case 13: case 14: case 23: f = NativeRow({I}, b); break;
            case 15: case 16: case 22: f = NativeRow({B}); break;
            case 18: case 19: case 25: case 27: case 37: f = NativeRow({I}); break;
            case 21: f = NativeRow({}, ScriptSpec::Kind(I)); break;
            case 24: f = NativeRow({I, F}); break;
            case 26: f = NativeRow({}, b); break;
            case 29: f = NativeRow({I, I}); break;
            case 30: f = NativeRow({S, I, I}); break;
            case 31: f = NativeRow({S, I, I, I}); break;
            default: f = NativeRow({}); break;
        }
        // Rows go in by number, so at equals row. Natives are called by index, and just the events
        // are registered on a slot.
        const uint32_t at = enemyBase.Function(f);
        if (!f.native) enemyBase.Slot(row, {static_cast<int32_t>(at)});
    }
    // Event 38, an empty script function on its own slot: the puppet event
    // the general bank names (enemybase is the demo's puppet class).
    {
        // The loop above has added rows 0 to 37, so this function also gets index 38.
        ScriptFunctionSpec puppet;
        if (!ScriptRow(&puppet, "ret", 16, 1, &why)) return fail();
        puppet.slot = kDemoPuppetEventIndex;
        enemyBase.Slot(kDemoPuppetEventIndex, {static_cast<int32_t>(enemyBase.Function(puppet))});
    }
    // The demo enemies' three texts and the functions that print them.
    auto demoEnemyClass = [&](ScriptTypeBuilder& b) {
        // Sets up what the two enemy classes share; the caller gives the name and the data size.
        // The texts fill 4 to 16, so the size has to be at least 16, and a class with more members
        // starts them there, as demoguardenemy does. When it returns false, the reason is in why.
        b.PackagePath(kDemoPath).Base(kDemoEnemyBaseScriptId).States({0});
        b.Dependency(kDemoEnemyBaseScriptId).Dependency(kDemoCoreBaseScriptId);
        b.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: enemy saw player")});
        b.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text("demo: patrol lap")});
        b.Member(ScriptMember{ScriptSpec::Kind(S), 12, ScriptInitial::Text("demo: waypoint reached")});
        // This handler and the two after it load one text each and print it. Their slots 7, 10 and
        // 3 are event rows of enemybase, whose empty functions they take the place of, so the
        // numbers have to follow that class.
        ScriptFunctionSpec lap;
        if (!ScriptRow(&lap, "lds.w 8\npushi 0\ncall " + core7 + "\nret", 16, 4, &why)) return false;
        lap.slot = 7;
        lap.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
        b.Slot(7, {static_cast<int32_t>(b.Function(lap))});
        ScriptFunctionSpec reached;
        if (!ScriptRow(&reached, "lds.w 12\npushi 0\ncall " + core7 + "\nret", 16, 4, &why)) return false;
        reached.slot = 10;
        reached.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(I), 8, {}},
                          ScriptMember{ScriptSpec::Kind(I), 12, {}}};
        b.Slot(10, {static_cast<int32_t>(b.Function(reached))});
        ScriptFunctionSpec saw;
        if (!ScriptRow(&saw, "lds.w 4\npushi 0\ncall " + core7 + "\nret", 16, 4, &why)) return false;
        saw.slot = 3;
        saw.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
        b.Slot(3, {static_cast<int32_t>(b.Function(saw))});
        return true;
    };
    ScriptTypeBuilder demoEnemy(kDemoEnemyScriptId, 3, 220);
    demoEnemy.Name("demoenemy").DataSize(16);
    if (!demoEnemyClass(demoEnemy)) return fail();
    // demoguardenemy: demoenemy's texts and prints, and at its start
    // GuardNode(the start unit, its guard-zone marker, the zone's radius, its
    // outer radius).
    ScriptTypeBuilder guardEnemy(kDemoGuardEnemyScriptId, 3, 480);
    guardEnemy.Name("demoguardenemy").DataSize(20);
    if (!demoEnemyClass(guardEnemy)) return fail();
    // Starts where the shared texts end and brings the class to its 20 bytes.
    guardEnemy.Member(ScriptMember{ScriptSpec::Kind(S), 16, ScriptInitial::Text(kDemoStartUnitName)});
    {
        ScriptFunctionSpec guard;
        guard.kind = qel::kFunctionLatentTop;
        // Pushes the arguments in the order of row 31's shape: text, marker index, radius, outer
        // radius. Two neighbouring ints swapped here would still assemble, since the row declares
        // all three alike.
        const std::string call = "lds.w 16\npushi " + std::to_string(kDemoGuardZoneMarkerIndex) + "\npushi " +
                                 std::to_string(kDemoGuardZoneRadius) + "\npushi " +
                                 std::to_string(kDemoGuardZoneOuterRadius) + "\ncall entry:31@" +
                                 std::to_string(kDemoEnemyBaseScriptId) + "\nret";
        if (!ScriptRow(&guard, call, 16, 6, &why)) return fail();
        guardEnemy.StateEntry(0, guardEnemy.Function(guard));
    }
    // demoplayertrigger: function 6 (a player came in) prints "demo: player
    // inside" (its text at 4).
    ScriptTypeBuilder playerTrigger(kDemoPlayerTriggerScriptId, 3, 221);
    playerTrigger.Name("demoplayertrigger").PackagePath(kDemoPath).Base(kDemoTriggerVolumeBaseScriptId);
    playerTrigger.States({0}).DataSize(8).Dependency(kDemoTriggerVolumeBaseScriptId).Dependency(kDemoCoreBaseScriptId);
    playerTrigger.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: player inside")});
    {
        // The class has no state entry, so this handler on the inherited slot 6 is the whole of
        // what it adds.
        ScriptFunctionSpec inside;
        if (!ScriptRow(&inside, "lds.w 4\npushi 0\ncall " + core7 + "\nret", 16, 4, &why)) return fail();
        inside.slot = 6;
        inside.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
        playerTrigger.Slot(6, {static_cast<int32_t>(playerTrigger.Function(inside))});
    }
    // rangesensor: SetEnabled, IsEnabled, Attach (an anchor, by address),
    // IsSame, Init and the no-op row 5.
    ScriptTypeBuilder rangeSensor(kDemoRangeSensorScriptId, 2, 221);
    rangeSensor.Name("rangesensor").PackagePath(kGamePath).ValueType().States({0}).DataSize(8);
    rangeSensor.Function(NativeRow({B}));
    rangeSensor.Function(NativeRow({}, ScriptSpec::Kind(B)));
    // Attach takes an anchor but declares a word, since natives get the address of a value
    // argument.
    rangeSensor.Function(NativeRow({I}));
    rangeSensor.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    rangeSensor.Function(NativeRow({B}));
    rangeSensor.Function(NativeRow({F, B}));

    // multiplayerdata: the value type's 173 native rows (result and argument
    // shapes of the rows the demo calls). demoplayers, held by demoglobals at
    // 700, prints the character count, the name of weapon 7, the object id of
    // the weapon bank, the artifact count of a player that does not exist and
    // the byte after 255, then waits until a player exists and says so; once
    // player 0's character is in the level it draws "demo: random <n>" from
    // the shared script generator: characters are introduced after the
    // ready wait, so a session's two machines draw it after the host's seed.
    ScriptTypeBuilder mpData(kMultiPlayerDataId, 2, 31);
    mpData.Name("multiplayerdata").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    // The 173 rows keep the indices of the value type, so the called rows have to stay at their
    // numbers. Row 71 turns a name into an id, row 74 answers a player's artifact count and row
    // 108 a weapon's name; row 4, the wait for a player, takes no arguments.
    for (uint32_t row = 0; row <= 172; ++row) {
        ScriptFunctionSpec f = row == 1                 ? NativeRow({I}, ScriptSpec::Object(0))
                               : row == 0 || row == 14  ? NativeRow({}, ScriptSpec::Kind(I))
                               : row == 71              ? NativeRow({S}, ScriptSpec::Kind(I))
                               : row == 74 || row == 169 ? NativeRow({I}, ScriptSpec::Kind(I))
                               : row == 108             ? NativeRow({I}, ScriptSpec::Kind(S))
                                                        : NativeRow({});
        mpData.Function(f);
    }
    const std::string mpN = "@" + std::to_string(kMultiPlayerDataId);
    ScriptTypeBuilder demoPlayers(kDemoPlayersScriptId, 3, 30);
    demoPlayers.Name("demoplayers").PackagePath(kDemoPath).Base(kDemoCoreBaseScriptId).States({0}).DataSize(48);
    demoPlayers.Dependency(kDemoCoreBaseScriptId).Dependency(kMultiPlayerDataId);
    demoPlayers.Member(ScriptMember{ScriptSpec::Native(kMultiPlayerDataId), 4, {}});
    demoPlayers.NativeMember(kMultiPlayerDataId, 4);
    // Not every text is a label: the one at 16 is the name passed to the object id lookup, and the
    // one at 32 receives the weapon's name at run time.
    const std::pair<uint16_t, const char*> playerTexts[] = {{8, "demo: characters "}, {12, "demo: object id "},
                                                            {16, "playerweaponsbank"},  {20, "demo: artifacts "},
                                                            {24, "demo: players present"}, {28, ""},
                                                            {32, ""}, {36, "demo: weapon "},
                                                            {40, "demo: next byte "}, {44, "demo: random "}};
    for (const auto& [at, t] : playerTexts)
        demoPlayers.Member(ScriptMember{ScriptSpec::Kind(S), at, ScriptInitial::Text(t)});
    // Frame: the int result at 16.
    const std::string playersEnd = "lds.w 28\npushi 0\ncall " + core7 + "\n";
    // Pushes the address of frame word 16 before the call text, so the text passed in starts with
    // its arguments and must not push a result address of its own. The line is closed by
    // playersEnd.
    auto intLine = [&](int text, const std::string& call) {
        return "lds.w " + std::to_string(text) + "\n" + printLine + "lda.f 16\n" + call + "ldf.w 16\n" + printTopInt +
               playersEnd;
    };
    // The weapon's name goes into the text at 32.
    const std::string weaponLine = "lda.s 32\npushi 7\nlda.s 4\ncallm entry:108" + mpN + "\n" + "lds.w 36\n" +
                                   printLine + "lds.w 32\npushi 0\ncall " + core7 + "\n";
    ScriptFunctionSpec playersEntry;
    playersEntry.kind = qel::kFunctionLatentTop;
    // The first lines need no player. child.n then waits for one, and the inlevel loop asks row 74
    // again, yielding while the answer is -1 and jumping to drawn once it is something else. The
    // random draw has to stay behind this loop: drawn before the host's seed, the number could
    // differ between the two machines.
    if (!ScriptRow(&playersEntry,
                   intLine(8, "lda.s 4\ncallm entry:14" + mpN + "\n") + weaponLine +
                       intLine(12, "lds.w 16\nlda.s 4\ncallm entry:71" + mpN + "\n") +
                       intLine(20, "pushi 0\nlda.s 4\ncallm entry:74" + mpN + "\n") +
                       intLine(40, "pushi 255\nlda.s 4\ncallm entry:169" + mpN + "\n") +
                       "lda.s 4\nchild.n entry:4" + mpN + "\n"
                       "lds.w 24\npushi 0\ncall " + core7 + "\n"
                       // Player 0 holds no inventory (-1 artifacts) until its
                       // character is introduced in the level.
                       "inlevel:\nlda.f 16\npushi 0\nlda.s 4\ncallm entry:74" + mpN + "\n"
                       "ldf.w 16\npushi -1\neq.i\njf @drawn\nyield\njmp @inlevel\ndrawn:\n" +
                       intLine(44, "pushi 0\npushi 1000000\ncall entry:8" + coreN + "\n") + "ret",
                   32, 6, &why))
        return fail();
    demoPlayers.StateEntry(0, demoPlayers.Function(playersEntry));
    globals.Dependency(kDemoPlayersScriptId);
    globals.Member(ScriptMember{ScriptSpec::Object(kDemoPlayersScriptId), 700, ScriptInitial::Type(kDemoPlayersScriptId)});

    // playerref: the player class's 41 rows (0, 1 and 28 answer ints);
    // playercharacter: the character value's 11 rows (8 answers the name).
    // demoplayerstats, held by demoglobals at 1000, waits until player 0
    // holds an inventory, takes its script object through the multiplayer
    // data (row 1) and prints "demo: player health <0> <1>", "demo: pool max
    // <28>" and "demo: character <name of character 1>".
    ScriptTypeBuilder playerRef = Stub(kDemoPlayerRefScriptId, 2, 516, "playerref", kGamePath, kInstanceId);
    playerRef.Dependency(kDemoCoreBaseScriptId);
    // The demo calls rows 0, 1 and 28 on a player's object, and these return ints. Slot and index
    // follow the row, as in instance.
    for (uint32_t row = 0; row <= 40; ++row) {
        // Row 13 (AddReward) takes the points and the reward's place.
        ScriptFunctionSpec f = row == 0 || row == 1 || row == 28 ? NativeRow({}, ScriptSpec::Kind(I))
                               : row == 13                       ? NativeRow({I, I})
                                                                 : NativeRow({});
        f.slot = static_cast<uint16_t>(row);
        playerRef.Function(f);
    }
    ScriptTypeBuilder character(kDemoPlayerCharacterValueId, 2, 517);
    character.Name("playercharacter").PackagePath(kGamePath).ValueType().States({0}).DataSize(8);
    for (uint32_t row = 0; row <= 10; ++row)
        character.Function(row == 8 ? NativeRow({}, ScriptSpec::Kind(S)) : NativeRow({}));
    const std::string playerRefN = "@" + std::to_string(kDemoPlayerRefScriptId);
    ScriptTypeBuilder playerStats(kDemoPlayerStatsScriptId, 3, 516);
    playerStats.Name("demoplayerstats").PackagePath(kDemoPath).Base(kDemoCoreBaseScriptId).States({0}).DataSize(48);
    playerStats.Dependency(kDemoCoreBaseScriptId).Dependency(kMultiPlayerDataId).Dependency(kDemoPlayerRefScriptId);
    playerStats.Dependency(kDemoPlayerCharacterValueId);
    playerStats.Member(ScriptMember{ScriptSpec::Native(kMultiPlayerDataId), 4, {}});
    playerStats.NativeMember(kMultiPlayerDataId, 4);
    // The character's number goes in the first word of an 8-byte value, so the member ends at 16,
    // where the texts begin.
    playerStats.Member(ScriptMember{ScriptSpec::Native(kDemoPlayerCharacterValueId), 8,
                                    ScriptInitial::Record({ScriptInitial::Word(1)})});
    playerStats.NativeMember(kDemoPlayerCharacterValueId, 8);
    const std::pair<uint16_t, const char*> statsTexts[] = {{16, "demo: player health "}, {20, " "}, {24, ""},
                                                           {28, "demo: pool max "}, {32, "demo: character "},
                                                           {36, ""}};
    for (const auto& [at, t] : statsTexts)
        playerStats.Member(ScriptMember{ScriptSpec::Kind(S), at, ScriptInitial::Text(t)});
    {
        // Frame: the int result at 16, player 0's script object at 20.
        auto playerInt = [&](uint32_t row) {
            // callo takes the object from frame word 20, so this text works just after row 1 of
            // multiplayerdata has put a player there. The line stays open, and lineEnd closes it.
            return "lda.f 16\nldf.r 20\ncallo entry:" + std::to_string(row) + playerRefN + "\nldf.w 16\n" + printTopInt;
        };
        const std::string lineEnd = "lds.w 24\npushi 0\ncall " + core7 + "\n";
        ScriptFunctionSpec statsEntry;
        statsEntry.kind = qel::kFunctionLatentTop;
        statsEntry.locals = {ScriptMember{ScriptSpec::Object(kDemoPlayerRefScriptId), 20, {}}};
        // Row 74 answers -1 while player 0 holds no inventory, so the first loop yields until that
        // changes. The player's object is fetched after the loop, when there is a character to
        // answer for it. The name of character 1 is written to the member at 36 and printed from
        // there.
        if (!ScriptRow(&statsEntry,
                       "wait:\nlda.f 16\npushi 0\nlda.s 4\ncallm entry:74" + mpN + "\n"
                       "ldf.w 16\npushi -1\neq.i\njf @ready\nyield\njmp @wait\nready:\n"
                       "lda.f 20\npushi 0\nlda.s 4\ncallm entry:1" + mpN + "\n"
                       "lds.w 16\n" + printLine + playerInt(0) + "lds.w 20\n" + printLine + playerInt(1) + lineEnd +
                       "lds.w 28\n" + printLine + playerInt(28) + lineEnd +
                       "lda.s 36\nlda.s 8\ncallm entry:8@" + std::to_string(kDemoPlayerCharacterValueId) + "\n"
                       "lds.w 32\n" + printLine + "lds.w 36\npushi 0\ncall " + core7 + "\nret",
                       32, 6, &why))
            return fail();
        playerStats.StateEntry(0, playerStats.Function(statsEntry));
    }
    globals.Dependency(kDemoPlayerStatsScriptId);
    globals.Member(
        ScriptMember{ScriptSpec::Object(kDemoPlayerStatsScriptId), 1000, ScriptInitial::Type(kDemoPlayerStatsScriptId)});
    // The co-op level end, held at 1004 (demo_level_end.h).
    const std::vector<ScriptTypeBuilder> levelEndTypes =
        DemoLevelEndTypes(kDemoCoreBaseScriptId, kMultiPlayerDataId, kDemoPlayerRefScriptId, &why);
    // An empty list is the sign of failure, and the reason has been left in why, whose address
    // went into the call.
    if (levelEndTypes.empty()) return fail();
    globals.Dependency(kDemoLevelEndScriptId);
    globals.Member(ScriptMember{ScriptSpec::Object(kDemoLevelEndScriptId), 1004, ScriptInitial::Type(kDemoLevelEndScriptId)});

    // Gets the globals builder too, so it has to run before BuildScriptFile reads that builder.
    // The result stays in this scope because the list below points into it; the same goes for
    // unitScripts.
    const std::optional<DemoUiScripts> uiScripts = DemoUiScriptTypes(globals, &why);
    if (!uiScripts) return fail();
    const std::optional<DemoUnitScripts> unitScripts = DemoUnitScriptTypes(&why);
    if (!unitScripts) return fail();

    // The order is the order in the file, and a class has to follow the types it depends on:
    // vector and channel come before corebase, anchor before instance, and the globals after the
    // objects they hold. The list keeps addresses, so no builder may move or go away before
    // BuildScriptFile has run.
    std::vector<const ScriptTypeBuilder*> types = {
        &vectorType, &channel, &core, &clock, &game, &globalsBase, &unit, &unitScripts->plannerObstacle, &unitScripts->cameraSpline, &unitScripts->focusPoint, &anchor, &instance,
        &stickyInt, &rewardSystem, &unlockable, &unlockablesSystem, &unlockableMovie, &uiScripts->floatProperty, &uiScripts->intProperty,
        &uiScripts->boolProperty,
        &levelInfo, &objective, &marker, &markup, &instanceRef, &rangeSensor, &unitScripts->demoUnit, &splineValue, &healthValue,
        &listener, &demoSticky, &demoRewards, &scenario, &scenarioManager, &demoScenario,
        &demoScenarios, &mpData, &demoPlayers, &playerRef, &character, &playerStats, &uiScripts->uiScreen, &uiScripts->demoHud, &uiScripts->hudProbe, &effectType, &globalEffectType, &musicType, &cinematicType, &cinematicEventType, &uiScripts->gameData, &uiScripts->shots, &uiScripts->onlineProbe, &globals, &spinner, &probe, &*event,
        &*never, &*spawned, &*generator,
        &volumeBase, &trigger, &unitScripts->splineBox, &unitScripts->uberBase, &unitScripts->demoUber, &enemyBase, &demoEnemy, &playerTrigger,
        &guardEnemy};
    // Before the globals, which hold the level end.
    for (const ScriptTypeBuilder& type : levelEndTypes)
        types.insert(std::find(types.begin(), types.end(), &globals), &type);
    // These are added behind the globals, so the types listed above must not depend on them.
    for (const ScriptTypeBuilder* ui :
         {&uiScripts->popupMgr, &uiScripts->popupScreen, &uiScripts->uiButton, &uiScripts->loadMenu, &uiScripts->gameValues, &uiScripts->loadMenuScreen, &uiScripts->networking, &uiScripts->onlineScreen, &uiScripts->demoOnline})
        types.push_back(ui);
    // Held in a named vector because the list stores the address of each element; with a temporary
    // those addresses would dangle by the time the file is built. The picture, image, option and
    // timeline types are held the same way.
    const std::vector<ScriptTypeBuilder> widgetTypes = DemoWidgetValueTypes();
    for (const ScriptTypeBuilder& widget : widgetTypes) types.push_back(&widget);
    const std::vector<ScriptTypeBuilder> pictureTypes = DemoPictureValueTypes();
    for (const ScriptTypeBuilder& picture : pictureTypes) types.push_back(&picture);
    const std::vector<ScriptTypeBuilder> imageTypes = DemoImageValueTypes();
    for (const ScriptTypeBuilder& image : imageTypes) types.push_back(&image);
    const std::vector<ScriptTypeBuilder> optionTypes =
        DemoOptionTypes(kDemoCoreBaseScriptId, kDemoUiScreenScriptId, kDemoGameDataId, kDemoPath);
    // As with the level end, an empty list counts as a failure, so the function behind it has to
    // return at least one type.
    if (optionTypes.empty()) return fail();
    for (const ScriptTypeBuilder& option : optionTypes) types.push_back(&option);
    // Before the HUD, which calls them.
    const std::vector<ScriptTypeBuilder> timelineTypes = DemoTimelineValueTypes();
    // Each insert goes to the very front, so the group ends up reversed and ahead of vector: a, b,
    // c becomes c, b, a. One of these types can therefore depend just on those that come after it
    // in timelineTypes.
    for (const ScriptTypeBuilder& timeline : timelineTypes) types.insert(types.begin(), &timeline);
    // The screens live inside uiScripts, which lasts until the end of the function, so their
    // addresses stay valid.
    for (const ScriptTypeBuilder& screen : uiScripts->screens) types.push_back(&screen);
    std::vector<ResSectionSpec> sections = BuildScriptFile(types, &why, firstSection);
    if (sections.empty()) return fail();
    return sections;
}

// Pairs a menu number with a screen id. Number 2 occurs twice, for menu2 and menu2b, and the
// online screen stands under both 5 and 22, so neither side is a unique key; turned into a map by
// number, the list would lose a pair. The names have to match entries of kDemoScreens, or the pair
// gets the id 0.
std::vector<std::pair<int32_t, int32_t>> DemoMenuList() {
    return {{0, static_cast<int32_t>(DemoScreenId("menu0"))},
            {1, static_cast<int32_t>(DemoScreenId("menu1"))},
            {2, static_cast<int32_t>(DemoScreenId("menu2"))},
            {25, static_cast<int32_t>(DemoScreenId("menu25"))},
            {5, static_cast<int32_t>(kDemoOnlineScreenId)},
            {22, static_cast<int32_t>(kDemoOnlineScreenId)},
            {2, static_cast<int32_t>(DemoScreenId("menu2b"))}};
}

// Searches kDemoScreens from the start and returns the id of the first entry with this name, or 0
// if there is none. The std::string makes the test compare characters and not pointers; name must
// not be null.
uint32_t DemoScreenId(const char* name) {
    for (const DemoScreen& d : kDemoScreens)
        if (std::string(d.name) == name) return d.id;
    return 0;
}

}  // namespace datagen
