#include "ui/hud_screen_natives.h"

#include <cmath>
#include <cstdio>

#include "core/options/game_options.h"
#include "core/tracker/game_flow_state.h"
#include "ui/hud_display_masks.h"
#include "ui/screens/std_screens.h"
#include "ui/ui_managers.h"
#include "ui/ui_native_types.h"

namespace {
HudPublishedValues s_values;
constexpr float kDegreesPerRadian = 57.29578f;
bool IsFlag(int32_t n) { return n >= 1 && n <= 31; }
}  // namespace

HudPublishedValues& HUD_PublishedValues() { return s_values; }

float HUD_AngleBetween(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return 0.0f;
    const float angle = std::asin(dy / length) * kDegreesPerRadian;
    return dx < 0.0f ? 180.0f - angle : angle;
}

float HUD_FalloffAt(float x1, float y1, float x2, float y2, float radius) {
    // A radius of 0 has no inside: nothing falls off from it.
    if (!(radius > 0.0f)) return 0.0f;
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance > radius) return 0.0f;
    return (radius - distance) / radius;
}

void HUD_SetScriptFlag(int32_t mask, int32_t n) {
    if (IsFlag(n)) HUD_SetDisplayMaskBit(mask, n);
}
void HUD_ClearScriptFlag(int32_t mask, int32_t n) {
    if (IsFlag(n)) HUD_ClearDisplayMaskBit(mask, n);
}
bool HUD_TestScriptFlag(int32_t mask, int32_t n) { return IsFlag(n) && HUD_TestDisplayMaskBit(mask, n); }

namespace ui_hud_natives {

using namespace qel;

void CreateMenu() { CreateScriptHUDMenu(); }
void DestroyMenu() { DestroyHudMenuScreen(); }
void CreateMenuObject() {
    ScriptHUDMenu* hud = GetScriptHUDMenu();
    if (hud == nullptr) return;
    if (hud->Object() == nullptr) hud->Create();
    HUD_ResetDisplayMasks();
}
void DestroyMenuObject() {
    if (ScriptHUDMenu* hud = GetScriptHUDMenu()) hud->Destroy();
}
void CloseMenu() {
    if (ScriptHUDMenu* hud = GetScriptHUDMenu()) hud->Close();
}
void SetA(int32_t n) { HUD_SetScriptFlag(0, n); }
void ClearA(int32_t n) { HUD_ClearScriptFlag(0, n); }
bool TestA(int32_t n) { return HUD_TestScriptFlag(0, n); }
void SetB(int32_t n) { HUD_SetScriptFlag(1, n); }
void ClearB(int32_t n) { HUD_ClearScriptFlag(1, n); }
bool TestB(int32_t n) { return HUD_TestScriptFlag(1, n); }

// Getter rows 12-30 and 35-38 in the values' fixed order.
template <int Row>
void Value(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    if constexpr (Row == 21) {
        ResultB(result, s_values.bytes[0] != 0);
    } else if constexpr (Row == 25) {
        ResultB(result, s_values.bytes[1] != 0);
    } else if constexpr (Row >= 12 && Row <= 30) {
        constexpr int index = Row - 12 - (Row > 21 ? 1 : 0) - (Row > 25 ? 1 : 0);
        ResultF(result, s_values.floats[index]);
    } else if constexpr (Row == 35 || Row == 36) {
        ResultB(result, s_values.bytes[Row - 33] != 0);
    } else if constexpr (Row == 37) {
        ResultF(result, s_values.floats[17]);
    } else {
        ResultB(result, GameFlow::WaitForInput());
    }
}
// The one value the script writes: the one row 30 returns.
void SetValue(float value) { s_values.floats[16] = value; }
void Option63Text(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(static_cast<uint8_t>(GetGameOption(63))));
    ResultStr(result, text);
}
void Angle(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 4) return;
    ResultF(result, HUD_AngleBetween(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)));
}
void Falloff(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 5) return;
    ResultF(result, HUD_FalloffAt(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3),
                                  ArgF(argc, args, 4)));
}

const NativeRowList& HudRows() {
    static const ImmediateNative natives[] = {
        UiRun<CreateMenu>, UiRun<DestroyMenu>, UiRun<CreateMenuObject>, UiRun<DestroyMenuObject>, UiRun<CloseMenu>,
        UiRun<HUD_ResetDisplayMasks>, UiSetInt<SetA>, UiIntToBool<TestA>, UiSetInt<ClearA>, UiSetInt<SetB>,
        UiIntToBool<TestB>, UiSetInt<ClearB>, Value<12>, Value<13>, Value<14>, Value<15>, Value<16>, Value<17>,
        Value<18>, Value<19>, Value<20>, Value<21>, Value<22>, Value<23>, Value<24>, Value<25>, Value<26>,
        Value<27>, Value<28>, Value<29>, Value<30>, UiSetFloat<SetValue>, Option63Text, Angle, Falloff,
        Value<35>, Value<36>, Value<37>, Value<38>};
    static const NativeRowList rows = UiRowsOf(natives);
    return rows;
}

// ---- the standard screens ----

template <class S, S* (*Get)(), void (ScriptStdScreen::*Op)()>
void Screen() {
    if (S* screen = Get()) (screen->*Op)();
}
void CreateObject(ScriptStdScreen* screen) {
    if (screen != nullptr && screen->Object() == nullptr) screen->Create();
}
void LoadCreate() {
    CreateSpecialScreens();
    CreateObject(GetScriptLoadScreen());
}
void LoadClose() {
    if (ScriptLoadScreen* load = GetScriptLoadScreen()) load->Destroy();
    SetPauseBlocked(false);
}
void PauseCreate() {
    CreateSpecialScreens();
    CreateObject(GetScriptPauseScreen());
}
void OptionsCreate() {
    CreateSpecialScreens();
    CreateObject(GetScriptOptionsScreen());
}
bool PauseShown() {
    const ScriptPauseScreen* pause = GetScriptPauseScreen();
    return pause != nullptr && pause->IsShown();
}
bool PauseFocus() {
    const ScriptPauseScreen* pause = GetScriptPauseScreen();
    return pause != nullptr && pause->Root() != nullptr && pause->Root()->IsSelected();
}
bool False() { return false; }
bool VariantFlag() { return GetPauseMenuVariantFlag() != 0; }
void LeaveToFrontEnd() { GameFlow::SetLeavePlayCode(GameFlow::kLeaveToFrontEnd); }
void NotYetBound(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

const NativeRowList& StdRows() {
    static const ImmediateNative natives[] = {
        UiRun<LoadCreate>,
        UiRun<LoadClose>,
        UiRun<Screen<ScriptLoadScreen, GetScriptLoadScreen, &ScriptStdScreen::Open>>,
        UiRun<Screen<ScriptLoadScreen, GetScriptLoadScreen, &ScriptStdScreen::Close>>,
        UiRun<PauseCreate>,
        UiRun<Screen<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Destroy>>,
        UiRun<Screen<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Open>>,
        UiRun<Screen<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Close>>,
        UiRun<Screen<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Show>>,
        UiRun<Screen<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Hide>>,
        UiGetBool<PauseShown>,
        UiGetBool<PauseFocus>,
        UiRun<OptionsCreate>,
        UiRun<Screen<ScriptOptionsScreen, GetScriptOptionsScreen, &ScriptStdScreen::Destroy>>,
        UiRun<Screen<ScriptOptionsScreen, GetScriptOptionsScreen, &ScriptStdScreen::Open>>,
        UiRun<Screen<ScriptOptionsScreen, GetScriptOptionsScreen, &ScriptStdScreen::Close>>,
        UiGetBool<False>,
        NotYetBound,   // 17, EndLevel: the game flow's (it pauses the game)
        UiGetBool<VariantFlag>,
        UiRun<LeaveToFrontEnd>};
    static const NativeRowList rows = UiRowsOf(natives);
    return rows;
}

}  // namespace ui_hud_natives

void UI_RegisterHudScreenClasses() {
    qel::UI_RegisterWordValueClass("NtHUDScreenMgr", &ui_hud_natives::HudRows);
    qel::UI_RegisterWordValueClass("NtStdScreenMgr", &ui_hud_natives::StdRows);
}
