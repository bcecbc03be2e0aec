// What the writers of the demo's script types share: the ids and package
// paths of the game's script types the demo classes build on, and the
// groups of types written apart from the rest (demo_ui_scripts.cpp,
// demo_unit_scripts.cpp), in the order the type list takes them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datagen/demo_scripts.h"
#include "datagen/script_writer.h"

namespace datagen {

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

// A type of one state and 4 bytes of data at package path `path`, deriving
// from `base` when it is not 0.
ScriptTypeBuilder Stub(uint32_t id, uint16_t package, uint16_t scriptId, const char* name, const char* path,
                       uint32_t base);

// The UI package's types, the HUD, the popups, the online and load menu
// screens and the demo's screens. Their build adds the HUD probe and the
// online probe to `globals`.
struct DemoUiScripts {
    ScriptTypeBuilder uiScreen, demoHud, hudProbe, floatProperty, intProperty, boolProperty, gameData, popupMgr,
        uiButton, popupScreen, shots, onlineProbe, loadMenu, gameValues, onlineScreen, demoOnline, networking,
        loadMenuScreen;
    std::vector<ScriptTypeBuilder> screens;
};
// Nothing when one of its functions does not assemble (`*error` then says why).
std::optional<DemoUiScripts> DemoUiScriptTypes(ScriptTypeBuilder& globals, std::string* error);

// The spline box's and the uber object's classes, the unit's planner
// obstacle, camera spline and focus point, and "demounit".
struct DemoUnitScripts {
    ScriptTypeBuilder splineBox, uberBase, demoUber, plannerObstacle, cameraSpline, focusPoint, demoUnit;
};
// Nothing when one of its functions does not assemble.
std::optional<DemoUnitScripts> DemoUnitScriptTypes(std::string* error);

}  // namespace datagen
