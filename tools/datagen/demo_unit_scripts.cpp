// The classes of the spline box, the uber object and the units, with the
// unit's planner obstacle, camera spline and focus point.
#include "datagen/demo_scripts_internal.h"

#include <optional>
#include <string>
#include <utility>

#include "script/script_image.h"

namespace datagen {

std::optional<DemoUnitScripts> DemoUnitScriptTypes(std::string* error) {
    std::string& why = *error;
    const auto fail = [] { return std::optional<DemoUnitScripts>(); };
    const uint32_t I = qel::kKindInt, F = qel::kKindFloat, B = qel::kKindBool, S = qel::kKindString;
    const std::string core7 = "entry:7@" + std::to_string(kDemoCoreBaseScriptId);
    const std::string coreN = "@" + std::to_string(kDemoCoreBaseScriptId);
    const std::string anchorN = "@" + std::to_string(kAnchorId);
    const std::string refN = "@" + std::to_string(kInstanceRefId);
    const std::string instanceN = "@" + std::to_string(kInstanceId);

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
    return DemoUnitScripts{std::move(splineBox), std::move(uberBase), std::move(demoUber), std::move(plannerObstacle),
                           std::move(cameraSpline), std::move(focusPoint), std::move(demoUnit)};
}

}  // namespace datagen
