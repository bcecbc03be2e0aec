#include "datagen/demo_scripts.h"

#include "datagen/demo_level_end.h"
#include "datagen/demo_lobby.h"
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
#include "ui/screens/reserved_members.h"

namespace datagen {

namespace {

constexpr uint32_t kVectorId = 9002;
constexpr uint32_t kChannelId = 9003;
constexpr uint32_t kGameBaseId = kDemoGameBaseScriptId;
constexpr uint32_t kGlobalsBaseId = 9011;
constexpr uint32_t kUnitId = kDemoUnitScriptId;
constexpr uint32_t kInstanceId = kDemoInstanceScriptId;
constexpr uint32_t kStickyIntId = 9004;
constexpr uint32_t kRewardSystemId = 9005;
constexpr uint32_t kUnlockableId = 9006;
constexpr uint32_t kUnlockablesSystemId = 9090;
constexpr uint32_t kUnlockableMovieId = 9091;
constexpr uint32_t kUIFloatPropertyId = 9092;
constexpr uint32_t kUIIntPropertyId = 9093;
constexpr uint32_t kUIBoolPropertyId = 10900;
constexpr uint32_t kMarkerId = 9351;
constexpr uint32_t kAnchorId = 9352;
constexpr uint32_t kMarkupId = 9353;
constexpr uint32_t kInstanceRefId = 9354;
constexpr uint32_t kLevelInfoId = 9007;
constexpr uint32_t kObjectiveId = 9008;
constexpr uint32_t kClockId = 9009;
constexpr uint32_t kScenarioId = 9014;
constexpr uint32_t kScenarioManagerId = 9015;
constexpr uint32_t kMultiPlayerDataId = 9031;
constexpr uint32_t kDemoSplineValueId = 9080;
constexpr uint32_t kDemoHealthValueId = 9081;
constexpr uint32_t kPlannerObstacleId = 9084;
constexpr uint32_t kCameraSplineId = 9420;
constexpr uint32_t kFocusPointId = 9421;

constexpr const char* kCorePath = "game/script/core/core";
constexpr const char* kGamePath = "game/script/game/game";
constexpr const char* kDemoPath = "demo/script/demo/demo";
constexpr const char* kCameraPath = "game/script/camera/camera";

}  // namespace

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

bool ScriptRow(ScriptFunctionSpec* f, const std::string& text, uint16_t frame, uint16_t stack, std::string* error) {
    f->frameSize = frame;
    f->stackDepth = stack;
    return AssembleFunction(text, &f->code, error);
}

namespace {

ScriptTypeBuilder Stub(uint32_t id, uint16_t package, uint16_t scriptId, const char* name, const char* path,
                       uint32_t base) {
    ScriptTypeBuilder b(id, package, scriptId);
    b.Name(name).PackagePath(path).States({0}).DataSize(4);
    if (base) b.Base(base).Dependency(base);
    return b;
}

// The screen natives of "uiscreen" by function number: their argument words
// (widget references, vectors and handles as one word each) and results;
// none for the numbers that are events.
std::optional<ScriptFunctionSpec> DemoScreenNativeRow(uint32_t row) {
    const uint32_t I = qel::kKindInt, F = qel::kKindFloat, B = qel::kKindBool, S = qel::kKindString;
    const ScriptSpec none = ScriptSpec::Kind(0);
    switch (row) {
        case 0: case 2: case 3: case 18: case 19: case 20: case 21: case 22: case 33: case 34: case 35: case 45:
        case 74: case 75: case 97: case 98: case 99: case 107: case 108: case 109:
            return NativeRow({I});
        case 1: case 4: case 76: return NativeRow({}, ScriptSpec::Kind(I));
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
    if (row >= 78 && row <= 88) return NativeRow({}, ScriptSpec::Kind(I));
    return std::nullopt;
}

}  // namespace

std::vector<ResSectionSpec> BuildDemoScriptSections(uint32_t firstSection, std::string* error) {
    std::string why;
    auto fail = [&]() {
        if (error) *error = "demo scripts: " + why;
        return std::vector<ResSectionSpec>{};
    };
    const uint32_t I = qel::kKindInt, F = qel::kKindFloat, B = qel::kKindBool, S = qel::kKindString;

    // corebase: its natives by index, the events 25 (a channel message) and
    // 26 (a clock) as empty script functions on slots 25 and 26.
    ScriptTypeBuilder core(kDemoCoreBaseScriptId, 1, 1);
    core.Name("corebase").PackagePath(kCorePath).States({0}).DataSize(4).Dependency(kVectorId).Dependency(kChannelId);
    const ScriptSpec vector = ScriptSpec::Native(kVectorId);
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
    core.Slot(25, {25}).Slot(26, {26});

    ScriptTypeBuilder vectorType(kVectorId, 1, 2);
    vectorType.Name("vector").PackagePath(kCorePath).ValueType().States({0}).DataSize(16);
    for (uint32_t row = 0; row < 15; ++row) {
        if (row == 11)
            vectorType.Function(NativeRow({}, ScriptSpec::Kind(F)));
        else
            vectorType.Function(NativeRow({F, F, F}));
    }
    ScriptTypeBuilder channel(kChannelId, 1, 3);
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
    for (int i = 0; i < 3; ++i) game.Function(NativeRow({I, I}));
    // Rows 8-11 stand for natives; row 12 is the range sensors' event (on
    // slot 12): {sensor, instance, entered}. Rows 13-32 are not called by
    // the demo; row 33 switches the enemy AI.
    for (int i = 8; i < 12; ++i) game.Function(NativeRow({}));
    {
        ScriptFunctionSpec sensed;
        if (!ScriptRow(&sensed, "ret", 16, 1, &why)) return fail();
        sensed.slot = 12;
        sensed.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(I), 8, {}},
                         ScriptMember{ScriptSpec::Kind(I), 12, {}}};
        game.Function(sensed);
    }
    for (int i = 13; i < 33; ++i) game.Function(NativeRow({}));
    game.Function(NativeRow({B}));
    const std::string gameN = "@" + std::to_string(kGameBaseId);

    // clock: Start, Stop, Pause, Resume, IsRunning, the elapsed and period
    // readers (5-8), SetPeriod, Equals, RestartThread.
    ScriptTypeBuilder clock(kClockId, 1, 4);
    clock.Name("clock").PackagePath(kCorePath).ValueType().States({0}).DataSize(4);
    for (int i = 0; i < 4; ++i) clock.Function(NativeRow({}));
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
        f.slot = static_cast<uint16_t>(row);
        instance.Function(f);
    }

    const std::string core7 = "entry:7@" + std::to_string(kDemoCoreBaseScriptId);
    const std::string coreN = "@" + std::to_string(kDemoCoreBaseScriptId);

    // stickyint: Set (0), Get (1, 2), IsSameSticky (3), Unbind (4).
    ScriptTypeBuilder stickyInt(kStickyIntId, 2, 5);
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
        const std::vector<std::pair<std::vector<uint32_t>, ScriptSpec>> rows = {
            {{I}, b}, {{I}, b}, {{I}, b}, {{I}, none}, {{I}, none}, {{}, s},
            {{}, s},  {{}, i},  {{}, i},  {{}, b},     {{I}, s}};
        for (const auto& [params, result] : rows) objective.Function(NativeRow(params, result));
    }
    const std::string objectiveN = "@" + std::to_string(kObjectiveId);

    // demosticky: sticky int 1 at 4, texts at 32 and 36. Row 0 stores its
    // argument in the sticky; row 1 prints "demo: sticky <value>".
    ScriptTypeBuilder demoSticky(kDemoStickyScriptId, 3, 4);
    demoSticky.Name("demosticky").PackagePath(kDemoPath).Base(kGameBaseId).States({0}).DataSize(40);
    for (uint32_t dep : {kGameBaseId, kDemoCoreBaseScriptId, kStickyIntId}) demoSticky.Dependency(dep);
    demoSticky.Member(ScriptMember{ScriptSpec::Native(kStickyIntId), 4, ScriptInitial::Record({ScriptInitial::Word(1)})});
    demoSticky.NativeMember(kStickyIntId, 4);
    demoSticky.Member(ScriptMember{ScriptSpec::Kind(S), 32, ScriptInitial::Text("demo: sticky ")});
    demoSticky.Member(ScriptMember{ScriptSpec::Kind(S), 36, ScriptInitial::Text("")});
    ScriptFunctionSpec store;
    if (!ScriptRow(&store, "ldf.w 4\nlda.s 4\ncallm entry:0" + stickyN + "\nret", 8, 3, &why)) return fail();
    store.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
    demoSticky.Function(store);
    ScriptFunctionSpec report;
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
    for (uint32_t row = 0; row < 9; ++row) {
        if (row <= 2) rewardSystem.Function(NativeRow({}, ScriptSpec::Kind(I)));
        if (row == 3 || row == 6) rewardSystem.Function(NativeRow({I}, ScriptSpec::Kind(B)));
        if (row == 4) rewardSystem.Function(NativeRow({I}, ScriptSpec::Kind(I)));
        if (row == 5) rewardSystem.Function(NativeRow({I, I}, ScriptSpec::Kind(B)));
        if (row >= 7) rewardSystem.Function(NativeRow({I, I}, ScriptSpec::Kind(I)));
    }
    ScriptTypeBuilder unlockable(kUnlockableId, 2, 7);
    unlockable.Name("unlockable").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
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
    marker.Name("marker").PackagePath(kGamePath).ValueType().States({0}).DataSize(8).Dependency(kAnchorId);
    marker.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    marker.Function(NativeRow({}, ScriptSpec::Native(kAnchorId)));
    ScriptTypeBuilder anchor(kAnchorId, 2, 36);
    anchor.Name("anchor").PackagePath(kGamePath).ValueType().States({0}).DataSize(4).Dependency(kVectorId);
    anchor.Function(NativeRow({}, vector));
    anchor.Function(NativeRow({I}, vector));
    anchor.Function(NativeRow({I}, vector));
    for (int axis = 0; axis < 3; ++axis) anchor.Function(NativeRow({}, vector));
    ScriptTypeBuilder markup(kMarkupId, 2, 37);
    markup.Name("markup").PackagePath(kGamePath).ValueType().States({0}).DataSize(8);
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
    for (uint16_t at : {32, 36}) {
        demoRewards.Member(ScriptMember{ScriptSpec::Native(kUnlockableMovieId), at, {}});
        demoRewards.NativeMember(kUnlockableMovieId, at);
    }
    demoRewards.Member(ScriptMember{ScriptSpec::Kind(S), 40, ScriptInitial::Text("demo: movies ")});
    demoRewards.Member(ScriptMember{ScriptSpec::Kind(S), 44, ScriptInitial::Text(" unlocked ")});
    auto printText = [&](int at) { return "lds.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:3" + coreN + "\n"; };
    auto tally = [&](int kind, int category) {
        return "lda.f 8\npushi " + std::to_string(kind) + "\npushi " + std::to_string(category) +
               "\nlda.s 4\ncallm entry:8" + rewardsN + "\n";
    };
    const std::string printInt = "ldf.w 8\npush 0\npushi 0\ncall entry:0" + coreN + "\n";
    const std::string printIntLine = "pushi 0\ncall entry:4" + coreN + "\n";
    ScriptFunctionSpec rewardsReport;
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
        start.kind = qel::kFunctionLatentTop;
        if (!ScriptRow(&start,
                       "call entry:0" + scenarioN + "\ncall entry:1" + scenarioN + "\ncall entry:1" + scenarioN +
                           "\nret",
                       16, 2, &why))
            return fail();
        demoScenario.StateEntry(0, demoScenario.Function(start));
        ScriptFunctionSpec activated;
        if (!ScriptRow(&activated, "lds.w 4\npushi 0\ncall " + core7 + "\nret", 16, 4, &why)) return fail();
        activated.slot = 9;
        demoScenario.Slot(9, {static_cast<int32_t>(demoScenario.Function(activated))});
    }
    ScriptTypeBuilder demoScenarios(kDemoScenarioManagerScriptId, 3, 7);
    demoScenarios.Name("demoscenarios").PackagePath(kDemoPath).Base(kScenarioManagerId).States({0}).DataSize(4);
    demoScenarios.Dependency(kScenarioManagerId);

    // demolistener: channel "demo" in mode 1 at 4; two texts at 24 and 28.
    // Event 25 prints "demo: listener got <value> <text>".
    ScriptTypeBuilder listener(kDemoListenerScriptId, 3, 2);
    listener.Name("demolistener").PackagePath(kDemoPath).Base(kDemoCoreBaseScriptId);
    listener.Dependency(kDemoCoreBaseScriptId).Dependency(kChannelId).States({0}).DataSize(32);
    listener.Member(ScriptMember{ScriptSpec::Native(kChannelId), 4,
                                 ScriptInitial::Record({ScriptInitial::Word(1), ScriptInitial::Text("demo")})});
    listener.NativeMember(kChannelId, 4);
    listener.Member(ScriptMember{ScriptSpec::Kind(S), 24, ScriptInitial::Text("demo: listener got ")});
    listener.Member(ScriptMember{ScriptSpec::Kind(S), 28, ScriptInitial::Text(" ")});
    ScriptFunctionSpec heard;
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
    globals.Name("demoglobals").PackagePath(kDemoPath).Base(kGlobalsBaseId).States({0}).DataSize(1024);
    for (uint32_t dep : {kGlobalsBaseId, kDemoCoreBaseScriptId, kVectorId, kChannelId, kDemoListenerScriptId,
                         kDemoStickyScriptId, kLevelInfoId, kObjectiveId, kGameBaseId, kClockId,
                         kDemoScenarioManagerScriptId})
        globals.Dependency(dep);
    globals.Dependency(kDemoRewardsScriptId).Dependency(kMarkupId).Dependency(kInstanceRefId).Dependency(kInstanceId);
    globals.Member(ScriptMember{ScriptSpec::Kind(I), 4, {}});
    globals.Member(ScriptMember{ScriptSpec::Container(qel::kKindDynArray, ScriptSpec::Kind(I)), 8, {}});
    globals.Member(ScriptMember{ScriptSpec::Container(qel::kKindMap, ScriptSpec::Kind(I)), 12,
                                ScriptInitial::Keyed({{"answer", ScriptInitial::Word(42)}})});
    globals.Member(ScriptMember{ScriptSpec::Native(kChannelId), 16,
                                ScriptInitial::Record({ScriptInitial::Word(0), ScriptInitial::Text("demo")})});
    globals.NativeMember(kChannelId, 16);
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
    const std::string printLine = "push 0\npushi 0\ncall entry:3" + coreN + "\n";
    const std::string printTopInt = "push 0\npushi 0\ncall entry:0" + coreN + "\n";
    const std::string endLine = "lds.w 232\npushi 0\ncall " + core7 + "\n";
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
    const std::string instanceValueLines = "lds.w 408\n" + printLine + "lda.f 44\nlda.s 400\ncallm entry:3@" +
                                           std::to_string(kDemoSplineValueId) + "\nldf.w 44\n" + printTopInt +
                                           endLine;
    // effect (natives 0-6) and globaleffect (natives 0-17). demoglobals holds
    // an effect at 452 (not an instance script: its start reports once), a
    // global effect at 468, a text at 472 and an int result at 476; it sets
    // the flash interval to (0, 10) and prints "demo: flash max <max>".
    constexpr uint32_t kEffectId = 9082;
    constexpr uint32_t kGlobalEffectId = 9083;
    ScriptTypeBuilder effectType(kEffectId, 2, 82);
    effectType.Name("effect").PackagePath(kGamePath).ValueType().States({0}).DataSize(16);
    effectType.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    for (int row = 1; row <= 5; ++row) effectType.Function(NativeRow({}));
    effectType.Function(NativeRow({}, ScriptSpec::Kind(B)));
    ScriptTypeBuilder globalEffectType(kGlobalEffectId, 2, 83);
    globalEffectType.Name("globaleffect").PackagePath(kGamePath).ValueType().States({0}).DataSize(4);
    {
        const ScriptSpec none = ScriptSpec::Kind(0), i = ScriptSpec::Kind(I);
        const std::vector<std::pair<std::vector<uint32_t>, ScriptSpec>> rows = {
            {{I}, none},    {{I, I}, none}, {{I}, none},    {{I, I}, none}, {{I, I}, none}, {{I}, none},
            {{I}, none},    {{}, none},     {{F}, none},    {{B}, none},    {{I, I}, none}, {{F}, none},
            {{I, I}, none}, {{}, i},        {{}, i},        {{F, F, F, F, F}, none}, {{B}, none}, {{B}, none}};
        for (const auto& [params, result] : rows) globalEffectType.Function(NativeRow(params, result));
    }
    globals.Dependency(kEffectId).Dependency(kGlobalEffectId);
    globals.Member(ScriptMember{ScriptSpec::Native(kEffectId), 452,
                                ScriptInitial::Record({ScriptInitial::Record(
                                    {ScriptInitial::Word(0), ScriptInitial::Word(0), ScriptInitial::Word(0),
                                     ScriptInitial::Word(48)})})});
    globals.NativeMember(kEffectId, 452);
    globals.Member(ScriptMember{ScriptSpec::Native(kGlobalEffectId), 468, {}});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 472, ScriptInitial::Text("demo: flash max ")});
    globals.Member(ScriptMember{ScriptSpec::Kind(I), 476, {}});
    const std::string globalEffectN = "@" + std::to_string(kGlobalEffectId);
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
    globals.Member(ScriptMember{ScriptSpec::Native(kMusicValueId), 600,
                                ScriptInitial::Record({ScriptInitial::Text(kDemoMusicName), ScriptInitial::Word(0)})});
    globals.Member(ScriptMember{ScriptSpec::Kind(S), 608, ScriptInitial::Text("demo: music playing")});
    const std::string musicLines = "push 0\npush 0\nlda.s 600\ncallm entry:2@" + std::to_string(kMusicValueId) +
                                   "\nlds.w 608\npushi 0\ncall " + core7 + "\n";

    // cinematic (natives 0-10): demoglobals holds cinematic 0 of the demo
    // unit (1) at 640 and, on the 20th turn of its loop, plays it, loading
    // it first (its bool result into the frame's word 36).
    constexpr uint32_t kCinematicValueId = 9950;
    ScriptTypeBuilder cinematicType(kCinematicValueId, 2, 295);
    cinematicType.Name("cinematic").PackagePath(kGamePath).ValueType().States({0}).DataSize(20);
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
    ScriptFunctionSpec cineEvent;
    if (!ScriptRow(&cineEvent,
                   "lda.f 28\npushi 7\nlda.f 4\ncallm entry:0@" + std::to_string(kDemoCinematicEventValueId) + "\n"
                   "ldf.b 28\njf @other\nlds.w 720\npushi 0\ncall " + core7 + "\nother:\nret",
                   32, 4, &why))
        return fail();
    cineEvent.params = {ScriptMember{ScriptSpec::Native(kDemoCinematicEventValueId), 4, {}}};
    globals.Slot(kDemoGlobalsEventSlot + 1, {static_cast<int32_t>(globals.Function(cineEvent))});
    const std::string cinematicLines =
        "lda.f 36\npushi 1\nlda.s 640\ncallm entry:1@" + std::to_string(kCinematicValueId) + "\n";

    // Frame: a vector local at 16, Length's result at 32, a bool or int
    // result at 36, the bound object at 40, an int result at 44, the level
    // natives' results at 48.
    ScriptFunctionSpec entry;
    entry.kind = qel::kFunctionLatentTop;
    entry.locals = {ScriptMember{ScriptSpec::Native(kVectorId), 16, {}},
                    ScriptMember{ScriptSpec::Object(kInstanceId), 40, {}}};
    auto print = [&](int at) { return "lds.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:3" + coreN + "\n"; };
    const std::string boolLine = "ldf.b 36\nb2i\npushi 0\ncall entry:4" + coreN + "\n";
    const std::string markupEnabled = print(92) + "lda.f 36\nlda.s 68\ncallm entry:1" + markupN + "\n" + boolLine;
    const std::string references =
        print(88) + "lda.f 36\nlda.s 80\nlda.s 76\ncallm entry:0" + refN + "\n" + boolLine +
        "lda.s 84\nchild.n entry:6" + refN + "\n" +
        markupEnabled + "pushi 0\nlda.s 68\ncallm entry:0" + markupN + "\n" + markupEnabled +
        print(96) + "lda.f 36\nlda.s 84\ncallm entry:4" + refN + "\nldf.b 36\nb2i\npush 0\npushi 0\ncall entry:0" + coreN + "\n" +
        print(100) + "lda.f 36\nlda.s 84\ncallm entry:5" + refN + "\n" + boolLine +
        "lda.f 40\nlda.s 84\ncallm entry:7" + refN + "\n" +
        print(104) + "lda.f 44\nldf.r 40\ncallo entry:14" + instanceN + "\nldf.w 44\npushi 0\ncall entry:4" + coreN + "\n";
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
    if (!ScriptRow(&entry, text, 64, 8, &why)) return fail();
    globals.StateEntry(0, globals.Function(entry));
    // Event 26: the clock fired; the tenth time it says so and stops it.
    ScriptFunctionSpec fired;
    if (!ScriptRow(&fired,
                   "lda.s 264\nlds.w 264\npushi 1\nadd.i\nst.w\n"
                   "lds.w 264\npushi 10\neq.i\njf @done\n"
                   "lds.w 268\n" + printLine + "lds.w 264\n" + printTopInt + "lds.w 272\npushi 0\ncall " + core7 + "\n"
                   "lda.s 260\ncallm entry:1" + clockN + "\n"
                   "done:\nret",
                   16, 4, &why))
        return fail();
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
    const std::string healthLine = "lds.w 20\npush 0\npushi 0\ncall entry:3" + coreN + "\n"
                                   "lda.f 20\nlda.s 16\ncallm entry:8" + healthN + "\n"
                                   "ldf.w 20\npush 0\npushi 0\ncall entry:0" + coreN + "\n"
                                   "lds.w 24\npush 0\npushi 0\ncall entry:3" + coreN + "\n"
                                   "lda.f 24\nlda.s 16\ncallm entry:9" + healthN + "\n"
                                   "ldf.w 24\npushi 0\ncall entry:6" + coreN + "\n";
    ScriptFunctionSpec spin;
    spin.kind = qel::kFunctionLatentTop;
    const std::string tenth = "0x3DCCCCCD";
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
    destroyed.slot = static_cast<uint16_t>(qel::kInstanceEventDestroyed);
    spinner.Slot(qel::kInstanceEventDestroyed, {static_cast<int32_t>(spinner.Function(destroyed))});

    // Classes that print one text (at 4) when they start, or from their
    // destroyed event.
    // `then` runs after the print (code on self).
    auto printer = [&](uint32_t id, uint16_t scriptNumber, const char* name, uint32_t base, const char* text,
                       bool onDestroyed, const std::string& then = "") -> std::optional<ScriptTypeBuilder> {
        ScriptTypeBuilder b(id, 3, scriptNumber);
        b.Name(name).PackagePath(kDemoPath).Base(base).States({0}).DataSize(8);
        b.Dependency(base);
        if (base != kDemoCoreBaseScriptId) b.Dependency(kDemoCoreBaseScriptId);
        b.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text(text)});
        ScriptFunctionSpec print;
        if (!onDestroyed) print.kind = qel::kFunctionLatentTop;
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
    if (!event || !never || !spawned || !generator) return fail();


    // demoprobe: markers 5 at 4 and 999 at 12, texts from 20. Its entry prints
    // "demo: marker <id> at x y z" for each through GetAnchor and GetPosition
    // (an anchor local at 4, a vector local at 16).
    ScriptTypeBuilder probe(kDemoProbeScriptId, 3, 35);
    probe.Name("demoprobe").PackagePath(kDemoPath).Base(kInstanceId).States({0}).DataSize(40);
    for (uint32_t dep : {kInstanceId, kDemoCoreBaseScriptId, kMarkerId, kAnchorId, kVectorId}) probe.Dependency(dep);
    probe.Member(ScriptMember{ScriptSpec::Native(kMarkerId), 4, ScriptInitial::Record({ScriptInitial::Word(5)})});
    probe.Member(ScriptMember{ScriptSpec::Native(kMarkerId), 12, ScriptInitial::Record({ScriptInitial::Word(999)})});
    probe.Member(ScriptMember{ScriptSpec::Kind(S), 20, ScriptInitial::Text("demo: marker 5 at ")});
    probe.Member(ScriptMember{ScriptSpec::Kind(S), 24, ScriptInitial::Text(" ")});
    probe.Member(ScriptMember{ScriptSpec::Kind(S), 28, ScriptInitial::Text("demo: marker 999 at ")});
    auto where = [&](int markerAt, int textAt) {
        auto text = [&](int at) { return "lds.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:3" + coreN + "\n"; };
        auto coordinate = [&](int at) { return "ldf.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:2" + coreN + "\n"; };
        return text(textAt) + "lda.f 4\nlda.s " + std::to_string(markerAt) + "\ncallm entry:1" + markerN + "\n" +
               "lda.f 16\nlda.f 4\ncallm entry:0" + anchorN + "\n" + coordinate(16) + text(24) + coordinate(20) +
               text(24) + "ldf.w 24\npushi 0\ncall entry:6" + coreN + "\n";
    };
    ScriptFunctionSpec look;
    look.kind = qel::kFunctionLatentTop;
    look.locals = {ScriptMember{ScriptSpec::Native(kAnchorId), 4, {}},
                   ScriptMember{ScriptSpec::Native(kVectorId), 16, {}}};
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
    const std::string enabledLine = "lds.w 8\npush 0\npushi 0\ncall entry:3" + coreN + "\n" + "lda.f 20\ncall entry:3" +
                                    volumeN + "\nldf.b 20\nb2i\npushi 0\ncall entry:4" + coreN + "\n";
    ScriptFunctionSpec watch;
    watch.kind = qel::kFunctionLatentTop;
    watch.locals = {ScriptMember{ScriptSpec::Object(kInstanceId), 16, {}}};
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
        const uint32_t at = enemyBase.Function(f);
        if (!f.native) enemyBase.Slot(row, {static_cast<int32_t>(at)});
    }
    // Event 38, an empty script function on its own slot: the puppet event
    // the general bank names (enemybase is the demo's puppet class).
    {
        ScriptFunctionSpec puppet;
        if (!ScriptRow(&puppet, "ret", 16, 1, &why)) return fail();
        puppet.slot = kDemoPuppetEventIndex;
        enemyBase.Slot(kDemoPuppetEventIndex, {static_cast<int32_t>(enemyBase.Function(puppet))});
    }
    // The demo enemies' three texts and the functions that print them.
    auto demoEnemyClass = [&](ScriptTypeBuilder& b) {
        b.PackagePath(kDemoPath).Base(kDemoEnemyBaseScriptId).States({0});
        b.Dependency(kDemoEnemyBaseScriptId).Dependency(kDemoCoreBaseScriptId);
        b.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: enemy saw player")});
        b.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text("demo: patrol lap")});
        b.Member(ScriptMember{ScriptSpec::Kind(S), 12, ScriptInitial::Text("demo: waypoint reached")});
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
    guardEnemy.Member(ScriptMember{ScriptSpec::Kind(S), 16, ScriptInitial::Text(kDemoStartUnitName)});
    {
        ScriptFunctionSpec guard;
        guard.kind = qel::kFunctionLatentTop;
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
    const std::pair<uint16_t, const char*> playerTexts[] = {{8, "demo: characters "}, {12, "demo: object id "},
                                                            {16, "playerweaponsbank"},  {20, "demo: artifacts "},
                                                            {24, "demo: players present"}, {28, ""},
                                                            {32, ""}, {36, "demo: weapon "},
                                                            {40, "demo: next byte "}, {44, "demo: random "}};
    for (const auto& [at, t] : playerTexts)
        demoPlayers.Member(ScriptMember{ScriptSpec::Kind(S), at, ScriptInitial::Text(t)});
    // Frame: the int result at 16.
    const std::string playersEnd = "lds.w 28\npushi 0\ncall " + core7 + "\n";
    auto intLine = [&](int text, const std::string& call) {
        return "lds.w " + std::to_string(text) + "\n" + printLine + "lda.f 16\n" + call + "ldf.w 16\n" + printTopInt +
               playersEnd;
    };
    // The weapon's name goes into the text at 32.
    const std::string weaponLine = "lda.s 32\npushi 7\nlda.s 4\ncallm entry:108" + mpN + "\n" + "lds.w 36\n" +
                                   printLine + "lds.w 32\npushi 0\ncall " + core7 + "\n";
    ScriptFunctionSpec playersEntry;
    playersEntry.kind = qel::kFunctionLatentTop;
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
            return "lda.f 16\nldf.r 20\ncallo entry:" + std::to_string(row) + playerRefN + "\nldf.w 16\n" + printTopInt;
        };
        const std::string lineEnd = "lds.w 24\npushi 0\ncall " + core7 + "\n";
        ScriptFunctionSpec statsEntry;
        statsEntry.kind = qel::kFunctionLatentTop;
        statsEntry.locals = {ScriptMember{ScriptSpec::Object(kDemoPlayerRefScriptId), 20, {}}};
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
    if (levelEndTypes.empty()) return fail();
    globals.Dependency(kDemoLevelEndScriptId);
    globals.Member(ScriptMember{ScriptSpec::Object(kDemoLevelEndScriptId), 1004, ScriptInitial::Type(kDemoLevelEndScriptId)});

    // The HUD. uiscreen: rows 0-140, the screen natives at their numbers and
    // the events as empty script functions on their own slots. demohud
    // prints the title its hint event (hint, title, text, value) brings.
    ScriptTypeBuilder uiScreen(kDemoUiScreenScriptId, 32, 1);
    uiScreen.Name("uiscreen").PackagePath("game/script/ui/ui").Base(kDemoCoreBaseScriptId);
    uiScreen.Dependency(kDemoCoreBaseScriptId).States({0}).DataSize(4);
    for (uint32_t row = 0; row <= 140; ++row) {
        ScriptFunctionSpec f;
        if (std::optional<ScriptFunctionSpec> native = DemoScreenNativeRow(row)) {
            f = *native;
        } else if (!ScriptRow(&f, "ret", 32, 1, &why)) {
            return fail();
        }
        f.slot = static_cast<uint16_t>(row);
        uiScreen.Function(f);
        if (!f.native) uiScreen.Slot(row, {static_cast<int32_t>(row)});
    }
    ScriptTypeBuilder demoHud(kDemoHudScriptId, 3, 33);
    demoHud.Name("demohud").PackagePath(kDemoPath).Base(kDemoUiScreenScriptId);
    demoHud.Dependency(kDemoUiScreenScriptId).Dependency(kDemoCoreBaseScriptId).States({0});
    demoHud.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: hud hint ")});
    uint16_t hudEnd = 8;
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
    hudHint.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(S), 8, {}},
                      ScriptMember{ScriptSpec::Kind(S), 12, {}}, ScriptMember{ScriptSpec::Kind(I), 16, {}}};
    demoHud.Slot(114, {static_cast<int32_t>(demoHud.Function(hudHint))});
    ScriptTypeBuilder hudProbe(kDemoHudProbeScriptId, 3, 34);
    hudProbe.Name("demohudprobe").PackagePath(kDemoPath).Base(kDemoCoreBaseScriptId).States({0}).DataSize(8);
    hudProbe.Dependency(kDemoCoreBaseScriptId).Dependency(kLevelInfoId);
    hudProbe.Member(ScriptMember{ScriptSpec::Native(kLevelInfoId), 4, ScriptInitial::Record({ScriptInitial::Word(0)})});
    hudProbe.NativeMember(kLevelInfoId, 4);
    ScriptFunctionSpec probeStart;
    probeStart.kind = qel::kFunctionLatentTop;
    if (!ScriptRow(&probeStart, "pushi 0\nlda.s 4\ncallm entry:10" + levelN + "\nret", 32, 4, &why)) return fail();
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
    popupMgr.Function(NativeRow({S, S, F}));
    popupMgr.Function(NativeRow({}));
    popupMgr.Function(NativeRow({S}, ScriptSpec::Kind(B)));
    for (uint32_t row = 3; row <= 8; ++row) popupMgr.Function(NativeRow({}));
    // The button widget's value type of the UI package (no natives used).
    ScriptTypeBuilder uiButton(kDemoUiButtonId, 32, 350);
    uiButton.Name("uibutton").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(12);
    ScriptTypeBuilder popupScreen(kDemoPopupScreenId, 3, 162);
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
        for (const ScriptFunctionSpec& row : shotRows) shots.Function(row);
    }
    ScriptTypeBuilder onlineProbe(kDemoOnlineProbeScriptId, 3, 551);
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
    for (uint32_t row = 0; row < 15; ++row) {
        if (row == 7) loadMenu.Function(NativeRow({}, ScriptSpec::Kind(I)));
        else if (row == 9 || row == 11) loadMenu.Function(NativeRow({I}, ScriptSpec::Kind(S)));
        else loadMenu.Function(NativeRow({}));
    }
    ScriptTypeBuilder gameValues(kDemoGameValuesId, 2, 401);
    gameValues.Name("uigamevalues").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(4);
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
    for (uint32_t e = 0; e <= 11; ++e) {
        ScriptFunctionSpec f;
        if (!ScriptRow(&f, "ret", 32, 1, &why)) return fail();
        if (e == 0 || e == 8) f.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}};
        f.slot = static_cast<uint16_t>(e);
        onlineScreen.Slot(e, {static_cast<int32_t>(onlineScreen.Function(f))});
    }
    ScriptTypeBuilder demoOnline(kDemoOnlineScreenId, 3, 471);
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
    if (!AddDemoLobbySearch(demoOnline, kDemoCoreBaseScriptId, 8, &why)) return fail();
    ScriptTypeBuilder loadMenuScreen(kDemoLoadMenuScreenId, 3, 402);
    loadMenuScreen.Name("demoloadmenu").PackagePath(kDemoPath).Base(kDemoUiScreenScriptId);
    loadMenuScreen.Dependency(kDemoUiScreenScriptId).Dependency(kDemoCoreBaseScriptId).Dependency(kDemoLoadMenuTypeId);
    loadMenuScreen.States({0}).DataSize(20);
    loadMenuScreen.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: saves ")});
    loadMenuScreen.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text("demo: save ")});
    loadMenuScreen.Member(ScriptMember{ScriptSpec::Kind(S), 12, ScriptInitial::Text(" ")});
    loadMenuScreen.Member(
        ScriptMember{ScriptSpec::Native(kDemoLoadMenuTypeId), 16, ScriptInitial::Record({ScriptInitial::Word(0)})});
    loadMenuScreen.NativeMember(kDemoLoadMenuTypeId, 16);
    {
        const std::string text = "\npush 0\npushi 0\ncall entry:3" + coreN + "\n";
        ScriptFunctionSpec opened;
        opened.locals = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(S), 8, {}},
                         ScriptMember{ScriptSpec::Kind(S), 12, {}}};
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
    uint16_t screenNumber = 60;
    for (const DemoScreen& d : kDemoScreens) {
        const bool mainMenu = std::string(d.name) == "menu2";
        const bool firstMenu = std::string(d.name) == "menu0";
        const bool pauseMenu = std::string(d.name) == "menu25";
        ScriptTypeBuilder b(d.id, 3, screenNumber++);
        b.Name(std::string("demoscreen") + d.name).PackagePath(kDemoPath).Base(kDemoUiScreenScriptId);
        b.Dependency(kDemoUiScreenScriptId).Dependency(kDemoCoreBaseScriptId).States({0});
        b.DataSize(mainMenu ? 52 : firstMenu ? 88 : pauseMenu ? 44 : 16);
        const std::string prefix = std::string("demo: screen ") + d.name;
        b.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text(prefix + " opened")});
        b.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text(prefix + " closed")});
        b.Member(ScriptMember{ScriptSpec::Kind(S), 12, ScriptInitial::Text(d.name)});
        std::string props;
        if (mainMenu) {
            b.Dependency(kUIFloatPropertyId).Dependency(kUIIntPropertyId);
            b.Member(ScriptMember{ScriptSpec::Native(kUIFloatPropertyId), 16,
                                  ScriptInitial::Record({ScriptInitial::Float(0.25f)})});
            b.NativeMember(kUIFloatPropertyId, 16);
            b.Member(ScriptMember{ScriptSpec::Native(kUIIntPropertyId), 24,
                                  ScriptInitial::Record({ScriptInitial::Word(1), ScriptInitial::Word(1),
                                                         ScriptInitial::Word(2), ScriptInitial::Word(4),
                                                         ScriptInitial::Word(8), ScriptInitial::Word(0x100)})});
            b.NativeMember(kUIIntPropertyId, 24);
            b.Member(ScriptMember{ScriptSpec::Kind(S), 32, ScriptInitial::Text("demo: prop ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 36, ScriptInitial::Text(" ")});
            ScriptSpec screenFlag = ScriptSpec::Native(kUIBoolPropertyId);
            screenFlag.id = qel::kUIMemberScreenFlag;
            b.Dependency(kUIBoolPropertyId);
            b.Member(ScriptMember{screenFlag, 40, ScriptInitial::Record({ScriptInitial::Word(1)})});
            b.NativeMember(kUIBoolPropertyId, 40);
            b.Member(ScriptMember{ScriptSpec::Kind(S), 48, ScriptInitial::Text("demo: screen flag ")});
            uint16_t pictureEnd = 0;
            DemoMenu2Picture(b, 52, &pictureEnd);
            const std::string imageLines = DemoMenu2Images(b, pictureEnd, &pictureEnd);
            b.DataSize(pictureEnd);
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
            record[20] = ScriptInitial::Word(1);   // byte 0x50 of the widget record: selectable
            record[23] = ScriptInitial::Word(0xFFFFFFCCu);  // pressed colour (1, 1, 0.8, 1)
            b.Dependency(kDemoUiButtonId).Dependency(kDemoGameDataId);
            b.Member(ScriptMember{ScriptSpec::Native(kDemoUiButtonId), 20, ScriptInitial::Record(record)});
            b.NativeMember(kDemoUiButtonId, 20);
            b.Member(ScriptMember{ScriptSpec::Kind(S), 16, ScriptInitial::Text(prefix + " resume")});
            b.Member(ScriptMember{ScriptSpec::Native(kDemoGameDataId), 32, ScriptInitial::Record({ScriptInitial::Word(0)})});
            b.NativeMember(kDemoGameDataId, 32);
            focusEntry = "\npushi 0\ncall entry:98" + uiN;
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
        b.Slot(17, {static_cast<int32_t>(b.Function(closed))});
        if (firstMenu) {
            b.Member(ScriptMember{ScriptSpec::Kind(S), 16, ScriptInitial::Text("demo: menu enter ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 20, ScriptInitial::Text(" ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 24, ScriptInitial::Text("demo_hint")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 28, ScriptInitial::Text("demo: popup ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 32, ScriptInitial::Text("demo: flow request ")});
            b.Member(ScriptMember{ScriptSpec::Kind(S), 52, ScriptInitial::Text("intro")});
            b.Dependency(kDemoGameDataId).Dependency(kDemoPopupMgrId);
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
            const std::string widgetLines = DemoMenu0Widgets(b, 88, kDemoUiButtonId, coreN, &widgetsEnd);
            const std::string pictureLines = DemoMenu0Pictures(b, widgetsEnd, coreN, &widgetsEnd);
            const std::string optionLines = DemoMenu0Options(b, widgetsEnd, &widgetsEnd);
            b.DataSize(widgetsEnd);
            ScriptFunctionSpec entered;
            entered.locals = {ScriptMember{ScriptSpec::Kind(I), 12, {}}, ScriptMember{ScriptSpec::Kind(F), 16, {}},
                              ScriptMember{ScriptSpec::Kind(S), 20, {}}};
            const std::string intLine = "pushi 0\ncall entry:4" + coreN + "\n";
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
            entered.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(I), 8, {}}};
            b.Slot(131, {static_cast<int32_t>(b.Function(entered))});
        }
        screens.push_back(std::move(b));
    }

    // demosplinebox: the spline box's class. Once the introduction has posed
    // it, its entry prints "demo: spline at x y z" from its own anchor
    // (GetAnchor, 4, into an anchor local at 4; GetPosition into a vector
    // local at 16); texts at 4 and 8.
    ScriptTypeBuilder splineBox(kDemoSplineBoxScriptId, 3, 100);
    splineBox.Name("demosplinebox").PackagePath(kDemoPath).Base(kInstanceId).States({0}).DataSize(12);
    for (uint32_t dep : {kInstanceId, kDemoCoreBaseScriptId, kAnchorId, kVectorId}) splineBox.Dependency(dep);
    splineBox.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: spline at ")});
    splineBox.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text(" ")});
    {
        auto text = [&](int at) { return "lds.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:3" + coreN + "\n"; };
        auto coordinate = [&](int at) {
            return "ldf.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:2" + coreN + "\n";
        };
        ScriptFunctionSpec where;
        where.kind = qel::kFunctionLatentTop;
        where.locals = {ScriptMember{ScriptSpec::Native(kAnchorId), 4, {}},
                        ScriptMember{ScriptSpec::Native(kVectorId), 16, {}}};
        if (!ScriptRow(&where,
                       "yield\n" + text(4) + "lda.f 4\ncall entry:4" + instanceN + "\n" +
                           "lda.f 16\nlda.f 4\ncallm entry:0" + anchorN + "\n" + coordinate(16) + text(8) +
                           coordinate(20) + text(8) + "ldf.w 24\npushi 0\ncall entry:6" + coreN + "\nret",
                       32, 8, &why))
            return fail();
        splineBox.StateEntry(0, splineBox.Function(where));
    }

    // uberobjectbase: the native uber object class (its rows are natives;
    // section health, 7, takes a section index and answers a float).
    // demouber derives from it; once every section is born it prints
    // "demo: uber health <section 0> <section 1>" (texts at 4 and 8, the
    // answers in float locals at 4 and 8).
    ScriptTypeBuilder uberBase = Stub(kDemoUberBaseScriptId, 2, 12, "uberobjectbase", kGamePath, kInstanceId);
    for (uint16_t row = 0; row < 14; ++row) {
        ScriptFunctionSpec f = row == 7 ? NativeRow({I}, ScriptSpec::Kind(F)) : NativeRow({});
        f.slot = row;
        uberBase.Function(f);
    }
    ScriptTypeBuilder demoUber = Stub(kDemoUberScriptId, 3, 101, "demouber", kDemoPath, kDemoUberBaseScriptId);
    demoUber.DataSize(12).Dependency(kDemoCoreBaseScriptId);
    demoUber.Member(ScriptMember{ScriptSpec::Kind(S), 4, ScriptInitial::Text("demo: uber health ")});
    demoUber.Member(ScriptMember{ScriptSpec::Kind(S), 8, ScriptInitial::Text(" ")});
    {
        const std::string uberN = "@" + std::to_string(kDemoUberBaseScriptId);
        auto text = [&](int at) { return "lds.w " + std::to_string(at) + "\npush 0\npushi 0\ncall entry:3" + coreN + "\n"; };
        auto health = [&](int local, int section) {
            return "lda.f " + std::to_string(local) + "\npushi " + std::to_string(section) + "\ncall entry:7" + uberN + "\n";
        };
        ScriptFunctionSpec report;
        report.kind = qel::kFunctionLatentTop;
        report.locals = {ScriptMember{ScriptSpec::Kind(F), 4, {}}, ScriptMember{ScriptSpec::Kind(F), 8, {}}};
        if (!ScriptRow(&report,
                       "child.n entry:8" + uberN + "\n" + health(4, 0) + health(8, 1) + text(4) +
                           "ldf.w 4\npush 0\npushi 0\ncall entry:2" + coreN + "\n" + text(8) +
                           "ldf.w 8\npushi 0\ncall entry:6" + coreN + "\nret",
                       16, 8, &why))
            return fail();
        demoUber.StateEntry(0, demoUber.Function(report));
    }

    // plannerobstacle: natives 0 (switch on) and 1 (switch off). demounit,
    // the class of every unit: its planner obstacle 0 at 4, which it switches
    // off after its first wait (its unit's objects, and so the obstacle's
    // registration, are set up by then) and on again after the next.
    ScriptTypeBuilder plannerObstacle(kPlannerObstacleId, 2, 90);
    plannerObstacle.Name("plannerobstacle").PackagePath(kGamePath).ValueType().States({0}).DataSize(12);
    plannerObstacle.Function(NativeRow({}));
    plannerObstacle.Function(NativeRow({}));
    // cameraspline: 0 names the same spline, 1 and 2 the blend-in and
    // blend-out times. focuspoint: 0 names the same point, 1 its enabled
    // bit, 2 sets it and 3 clears it.
    ScriptTypeBuilder cameraSpline(kCameraSplineId, 2, 130);
    cameraSpline.Name("cameraspline").PackagePath(kGamePath).ValueType().States({0}).DataSize(8);
    cameraSpline.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    cameraSpline.Function(NativeRow({}, ScriptSpec::Kind(F)));
    cameraSpline.Function(NativeRow({}, ScriptSpec::Kind(F)));
    ScriptTypeBuilder focusPoint(kFocusPointId, 2, 131);
    focusPoint.Name("focuspoint").PackagePath(kCameraPath).ValueType().States({0}).DataSize(8);
    focusPoint.Function(NativeRow({I}, ScriptSpec::Kind(B)));
    focusPoint.Function(NativeRow({}, ScriptSpec::Kind(B)));
    focusPoint.Function(NativeRow({}));
    focusPoint.Function(NativeRow({}));
    // Its camera spline 0 at 16 and focus point 0 at 24, bound to the unit
    // that runs the script, and the texts of its two start lines from 32.
    ScriptTypeBuilder demoUnit = Stub(kDemoUnitClassScriptId, 3, 102, "demounit", kDemoPath, kUnitId);
    demoUnit.DataSize(68).Dependency(kPlannerObstacleId).Dependency(kCameraSplineId).Dependency(kFocusPointId);
    demoUnit.Dependency(kDemoCoreBaseScriptId);
    // A one-shot range sensor of radius 500 that triggers on enter at 52
    // ({shape 0, enter, no exit, one shot, enabled, radius, name}), the
    // first spinner's instance reference at 60 and the sensor's text at 64.
    // The start unit's script attaches the sensor to the spinner after its
    // first wait; the sensor's event (game-base function 12) prints the text.
    for (uint32_t dep : {kDemoRangeSensorScriptId, kInstanceRefId, kInstanceId, kAnchorId}) demoUnit.Dependency(dep);
    demoUnit.Member(ScriptMember{ScriptSpec::Native(kDemoRangeSensorScriptId), 52,
                                 ScriptInitial::Record({ScriptInitial::Word(0), ScriptInitial::Word(0x01010001),
                                                        ScriptInitial::Float(500.0f),
                                                        ScriptInitial::Text("demo_sensor")})});
    demoUnit.NativeMember(kDemoRangeSensorScriptId, 52);
    demoUnit.Member(ScriptMember{ScriptSpec::Native(kInstanceRefId), 60, ScriptInitial::Record({ScriptInitial::Word(101)})});
    demoUnit.NativeMember(kInstanceRefId, 60);
    demoUnit.Member(ScriptMember{ScriptSpec::Kind(S), 64, ScriptInitial::Text("demo: sensor entered")});
    {
        ScriptFunctionSpec entered;
        if (!ScriptRow(&entered, "lds.w 64\npushi 0\ncall " + core7 + "\nret", 16, 4, &why)) return fail();
        entered.slot = 12;
        entered.params = {ScriptMember{ScriptSpec::Kind(I), 4, {}}, ScriptMember{ScriptSpec::Kind(I), 8, {}},
                          ScriptMember{ScriptSpec::Kind(I), 12, {}}};
        demoUnit.Slot(12, {static_cast<int32_t>(demoUnit.Function(entered))});
    }
    demoUnit.Member(
        ScriptMember{ScriptSpec::Native(kPlannerObstacleId), 4, ScriptInitial::Record({ScriptInitial::Word(0)})});
    demoUnit.NativeMember(kPlannerObstacleId, 4);
    demoUnit.Member(ScriptMember{ScriptSpec::Native(kCameraSplineId), 16, ScriptInitial::Record({ScriptInitial::Word(0)})});
    demoUnit.NativeMember(kCameraSplineId, 16);
    demoUnit.Member(ScriptMember{ScriptSpec::Native(kFocusPointId), 24, ScriptInitial::Record({ScriptInitial::Word(0)})});
    demoUnit.NativeMember(kFocusPointId, 24);
    const std::pair<uint16_t, const char*> unitTexts[] = {
        {32, "demo: spline blend "}, {36, " "}, {40, "demo: focus "}, {44, ""}, {48, "."}};
    for (const auto& [at, t] : unitTexts) demoUnit.Member(ScriptMember{ScriptSpec::Kind(S), at, ScriptInitial::Text(t)});
    {
        const std::string obstacleN = "@" + std::to_string(kPlannerObstacleId);
        const std::string splineN = "@" + std::to_string(kCameraSplineId);
        const std::string focusN = "@" + std::to_string(kFocusPointId);
        const std::string text = "push 0\npushi 0\ncall entry:3" + coreN + "\n";
        const std::string topInt = "push 0\npushi 0\ncall entry:0" + coreN + "\n";
        // The float at frame word 4 with two decimals: its whole part, ".",
        // then its hundredths (the print natives give floats six decimals).
        auto hundredths = [&](int row) {
            return "lda.f 4\nlda.s 16\ncallm entry:" + std::to_string(row) + splineN + "\n" +
                   "ldf.w 4\nf2i\n" + topInt + "lds.w 48\n" + text +
                   "ldf.w 4\npush 0x42C80000\nmul.f\nf2i\npushi 100\nrem.i\n" + topInt;
        };
        auto enabled = [&]() { return "lda.f 8\nlda.s 24\ncallm entry:1" + focusN + "\nldf.b 8\nb2i\n" + topInt; };
        // Only the unit whose spline resolves (the start unit) prints.
        const std::string lines = "lda.f 4\nlda.s 16\ncallm entry:1" + splineN + "\npush 0\nldf.w 4\nlt.f\njf @quiet\n" +
                                  "lds.w 32\n" + text + hundredths(1) + "lds.w 36\n" + text + hundredths(2) +
                                  "lds.w 44\npushi 0\ncall entry:7" + coreN + "\n" +
                                  "lds.w 40\n" + text + enabled() + "lds.w 36\n" + text +
                                  "lda.s 24\ncallm entry:3" + focusN + "\n" + enabled() +
                                  "lds.w 44\npushi 0\ncall entry:7" + coreN + "\nquiet:\n";
        const std::string wait = "push 0x3FC00000\nwait\n";   // 1.5 seconds
        // In the start unit only: the spinner, once born, bound into frame
        // word 16, its anchor into 20, handed to the sensor.
        const std::string attach = "lda.f 4\nlda.s 16\ncallm entry:1" + splineN + "\npush 0\nldf.w 4\nlt.f\njf @alone\n" +
                                   "lda.s 60\nchild.n entry:6" + refN + "\n" +
                                   "lda.f 16\nlda.s 60\ncallm entry:7" + refN + "\n" +
                                   "lda.f 20\nldf.r 16\ncallo entry:4" + instanceN + "\n" +
                                   "lda.f 20\nlda.s 52\ncallm entry:2@" + std::to_string(kDemoRangeSensorScriptId) +
                                   "\nalone:\n";
        ScriptFunctionSpec toggle;
        toggle.kind = qel::kFunctionLatentTop;
        toggle.locals = {ScriptMember{ScriptSpec::Kind(F), 4, {}}, ScriptMember{ScriptSpec::Kind(B), 8, {}},
                         ScriptMember{ScriptSpec::Object(kInstanceId), 16, {}},
                         ScriptMember{ScriptSpec::Native(kAnchorId), 20, {}}};
        if (!ScriptRow(&toggle,
                       lines + wait + "lda.s 4\ncallm entry:1" + obstacleN + "\n" + attach + wait +
                       "lda.s 4\ncallm entry:0" + obstacleN + "\nret",
                       32, 8, &why))
            return fail();
        demoUnit.StateEntry(0, demoUnit.Function(toggle));
    }

    std::vector<const ScriptTypeBuilder*> types = {
        &vectorType, &channel, &core, &clock, &game, &globalsBase, &unit, &plannerObstacle, &cameraSpline, &focusPoint, &anchor, &instance,
        &stickyInt, &rewardSystem, &unlockable, &unlockablesSystem, &unlockableMovie, &floatProperty, &intProperty,
        &boolProperty,
        &levelInfo, &objective, &marker, &markup, &instanceRef, &rangeSensor, &demoUnit, &splineValue, &healthValue,
        &listener, &demoSticky, &demoRewards, &scenario, &scenarioManager, &demoScenario,
        &demoScenarios, &mpData, &demoPlayers, &playerRef, &character, &playerStats, &uiScreen, &demoHud, &hudProbe, &effectType, &globalEffectType, &musicType, &cinematicType, &cinematicEventType, &gameData, &shots, &onlineProbe, &globals, &spinner, &probe, &*event,
        &*never, &*spawned, &*generator,
        &volumeBase, &trigger, &splineBox, &uberBase, &demoUber, &enemyBase, &demoEnemy, &playerTrigger,
        &guardEnemy};
    // Before the globals, which hold the level end.
    for (const ScriptTypeBuilder& type : levelEndTypes)
        types.insert(std::find(types.begin(), types.end(), &globals), &type);
    for (const ScriptTypeBuilder* ui :
         {&popupMgr, &popupScreen, &uiButton, &loadMenu, &gameValues, &loadMenuScreen, &networking, &onlineScreen, &demoOnline})
        types.push_back(ui);
    const std::vector<ScriptTypeBuilder> widgetTypes = DemoWidgetValueTypes();
    for (const ScriptTypeBuilder& widget : widgetTypes) types.push_back(&widget);
    const std::vector<ScriptTypeBuilder> pictureTypes = DemoPictureValueTypes();
    for (const ScriptTypeBuilder& picture : pictureTypes) types.push_back(&picture);
    const std::vector<ScriptTypeBuilder> imageTypes = DemoImageValueTypes();
    for (const ScriptTypeBuilder& image : imageTypes) types.push_back(&image);
    const std::vector<ScriptTypeBuilder> optionTypes =
        DemoOptionTypes(kDemoCoreBaseScriptId, kDemoUiScreenScriptId, kDemoGameDataId, kDemoPath);
    if (optionTypes.empty()) return fail();
    for (const ScriptTypeBuilder& option : optionTypes) types.push_back(&option);
    // Before the HUD, which calls them.
    const std::vector<ScriptTypeBuilder> timelineTypes = DemoTimelineValueTypes();
    for (const ScriptTypeBuilder& timeline : timelineTypes) types.insert(types.begin(), &timeline);
    for (const ScriptTypeBuilder& screen : screens) types.push_back(&screen);
    std::vector<ResSectionSpec> sections = BuildScriptFile(types, &why, firstSection);
    if (sections.empty()) return fail();
    return sections;
}

std::vector<std::pair<int32_t, int32_t>> DemoMenuList() {
    return {{0, static_cast<int32_t>(DemoScreenId("menu0"))},
            {1, static_cast<int32_t>(DemoScreenId("menu1"))},
            {2, static_cast<int32_t>(DemoScreenId("menu2"))},
            {25, static_cast<int32_t>(DemoScreenId("menu25"))},
            {5, static_cast<int32_t>(kDemoOnlineScreenId)},
            {22, static_cast<int32_t>(kDemoOnlineScreenId)},
            {2, static_cast<int32_t>(DemoScreenId("menu2b"))}};
}

uint32_t DemoScreenId(const char* name) {
    for (const DemoScreen& d : kDemoScreens)
        if (std::string(d.name) == name) return d.id;
    return 0;
}

}  // namespace datagen
