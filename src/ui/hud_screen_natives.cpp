/*
 * Builds the two native tables through which UI scripts drive the HUD menu and the load, pause and
 * options screens. Small wrappers adapt each operation to the form the table helpers take; screen
 * calls fetch the current screen first and do nothing when there is none. Game systems write the
 * published values and the script reads them back by row number, while the flag natives go on to
 * the display masks. Registration hands over the two Natives functions, whose tables are built
 * once, on the first call.
 */
#include "ui/hud_screen_natives.h"

#include <cmath>
#include <cstdio>

#include "core/options/game_options.h"
#include "core/tracker/game_flow_state.h"
#include "render/backend/pc_render_device.h"
#include "ui/hud_display_masks.h"
#include "ui/screens/std_screens.h"
#include "ui/ui_managers.h"
#include "ui/ui_native_types.h"

namespace {
// All zero until a game system writes it, so a getter called early returns 0 or false.
HudPublishedValues s_values;
constexpr float kDegreesPerRadian = 57.29578f;
// The flag number is also the bit number: flag 1 is bit 1 (value 2) and flag 31 the top bit. Bit 0
// can't be reached by a script flag, though a reset of the masks clears it too.
bool IsFlag(int32_t n) { return n >= 1 && n <= 31; }
}  // namespace

// Callers write straight into the shared values through this reference. Nothing signals a change;
// the script sees the new value the next time it calls the getter.
HudPublishedValues& HUD_PublishedValues() { return s_values; }

float HUD_AngleBetween(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Two equal points have no direction, and the division below would be 0 / 0.
    if (length == 0.0f) return 0.0f;
    const float angle = std::asin(dy / length) * kDegreesPerRadian;
    // The arcsine alone covers only -90 to 90 degrees, so points to the left are mirrored, giving
    // a total range of -90 to 270. From (0, 0) to (-3, 4): 4 / 5 gives about 53.1, mirrored to
    // 126.9. To (-3, -4) it is 180 + 53.1 = 233.1.
    return dx < 0.0f ? 180.0f - angle : angle;
}

float HUD_FalloffAt(float x1, float y1, float x2, float y2, float radius) {
    // A radius of 0 has no inside: nothing falls off from it.
    if (!(radius > 0.0f)) return 0.0f;
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance > radius) return 0.0f;
    // Runs from 1 at the centre to 0 at the edge: points (0, 0) and (3, 4) are 5 apart, so a
    // radius of 10 gives 0.5.
    return (radius - distance) / radius;
}

void HUD_SetScriptFlag(int32_t mask, int32_t n) {
    if (IsFlag(n)) HUD_SetDisplayMaskBit(mask, n);
}
void HUD_ClearScriptFlag(int32_t mask, int32_t n) {
    if (IsFlag(n)) HUD_ClearDisplayMaskBit(mask, n);
}
bool HUD_TestScriptFlag(int32_t mask, int32_t n) { return IsFlag(n) && HUD_TestDisplayMaskBit(mask, n); }

// One namespace per native type; the natives carry their table names.
namespace hud_screen_mgr {

using namespace qel;

void CreateHudMenu() { CreateScriptHUDMenu(); }
void DestroyHudMenu() { DestroyHudMenuScreen(); }
// Needs the holder from CreateHudMenu; without it the masks stay untouched too. An object that
// already exists is kept, but the masks are still cleared, so a repeated call loses the flags set
// so far.
void CreateHudMenuObject() {
    ScriptHUDMenu* hud = GetScriptHUDMenu();
    if (hud == nullptr) return;
    if (hud->Object() == nullptr) hud->Create();
    HUD_ResetDisplayMasks();
}
void DestroyHudMenuObject() {
    if (ScriptHUDMenu* hud = GetScriptHUDMenu()) hud->Destroy();
}
void CloseHudMenu() {
    if (ScriptHUDMenu* hud = GetScriptHUDMenu()) hud->Close();
}
void ClearHudFlags() { HUD_ResetDisplayMasks(); }
void SetHudFlagA(int32_t n) { HUD_SetScriptFlag(0, n); }
void ClearHudFlagA(int32_t n) { HUD_ClearScriptFlag(0, n); }
bool TestHudFlagA(int32_t n) { return HUD_TestScriptFlag(0, n); }
void SetHudFlagB(int32_t n) { HUD_SetScriptFlag(1, n); }
void ClearHudFlagB(int32_t n) { HUD_ClearScriptFlag(1, n); }
bool TestHudFlagB(int32_t n) { return HUD_TestScriptFlag(1, n); }

// Getter rows 12-30 and 35-38 in the values' fixed order.
template <int Row>
void GetHudValue(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    // The row is known at compile time, so each table entry holds just its own branch. Rows 21 and
    // 25 are bools in the middle of the float rows.
    if constexpr (Row == 21) {
        ResultB(result, s_values.bytes[0] != 0);
    } else if constexpr (Row == 25) {
        ResultB(result, s_values.bytes[1] != 0);
    } else if constexpr (Row >= 12 && Row <= 30) {
        // Closes the gaps the two bool rows leave: row 20 reads float 8, row 22 float 9, row 24
        // float 11, row 26 float 12 and row 30 float 16.
        constexpr int index = Row - 12 - (Row > 21 ? 1 : 0) - (Row > 25 ? 1 : 0);
        ResultF(result, s_values.floats[index]);
    } else if constexpr (Row == 35 || Row == 36) {
        // Rows 35 and 36 read bytes 2 and 3, following on from the two bytes used above.
        ResultB(result, s_values.bytes[Row - 33] != 0);
    } else if constexpr (Row == 37) {
        ResultF(result, s_values.floats[17]);
    } else {
        // Of the rows in the table only 38 gets here. It asks the game flow directly and reads no
        // published value.
        ResultB(result, GameFlow::WaitForInput());
    }
}
// The one value the script writes: the one row 30 returns.
void SetHudValue(float value) { s_values.floats[16] = value; }
void GetOption63Text(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    char text[8];
    // The cast to a byte limits the number to 0-255, so three digits and the terminator fit easily
    // into the 8 bytes.
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(static_cast<uint8_t>(::GetGameOption(63))));
    ResultStr(result, text);
}
void AngleBetween(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // With too few arguments the result is left as the caller set it.
    if (argc < 4) return;
    ResultF(result, HUD_AngleBetween(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3)));
}
void FalloffAt(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc < 5) return;
    ResultF(result, HUD_FalloffAt(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2), ArgF(argc, args, 3),
                                  ArgF(argc, args, 4)));
}

// An entry's position is its native number: GetHudValue<12> stands at index 12 and AngleBetween at
// 33. Inserting or moving an entry shifts the numbers of those after it, and the template
// arguments would no longer match.
const NativeRowList& Natives() {
    static const ImmediateNative natives[] = {
        UiRun<CreateHudMenu>, UiRun<DestroyHudMenu>, UiRun<CreateHudMenuObject>, UiRun<DestroyHudMenuObject>,
        UiRun<CloseHudMenu>, UiRun<ClearHudFlags>, UiSetInt<SetHudFlagA>, UiIntToBool<TestHudFlagA>,
        UiSetInt<ClearHudFlagA>, UiSetInt<SetHudFlagB>, UiIntToBool<TestHudFlagB>, UiSetInt<ClearHudFlagB>,
        GetHudValue<12>, GetHudValue<13>, GetHudValue<14>, GetHudValue<15>, GetHudValue<16>, GetHudValue<17>,
        GetHudValue<18>, GetHudValue<19>, GetHudValue<20>, GetHudValue<21>, GetHudValue<22>, GetHudValue<23>,
        GetHudValue<24>, GetHudValue<25>, GetHudValue<26>, GetHudValue<27>, GetHudValue<28>, GetHudValue<29>,
        GetHudValue<30>, UiSetFloat<SetHudValue>, GetOption63Text, AngleBetween, FalloffAt,
        GetHudValue<35>, GetHudValue<36>, GetHudValue<37>, GetHudValue<38>};
    static const NativeRowList rows = UiRowsOf(natives);
    return rows;
}

}  // namespace hud_screen_mgr

namespace std_screen_mgr {

using namespace qel;

// An object that already exists is left alone, so the create natives can be called again without
// building a second one.
void CreateObject(ScriptStdScreen* screen) {
    if (screen != nullptr && screen->Object() == nullptr) screen->Create();
}
template <class S, S* (*Get)(), void (ScriptStdScreen::*Op)()>
void On() {
    // Get is asked on every call and no screen pointer is kept, so a screen that has been replaced
    // or removed is not used by mistake.
    if (S* screen = Get()) (screen->*Op)();
}
void LoadScreenCreate() {
    // The level load's wait holds while the device's loading byte is set:
    // the script closes its load screen when it is done with it.
    if (PCRenderDevice* device = GetPCRenderDevice()) device->SetLoading(true);
    CreateSpecialScreens();
    CreateObject(GetScriptLoadScreen());
}
// Unlike LoadScreenHide, which calls Close, this destroys the screen. The loading byte and the
// pause block are cleared even when there is no load screen, so neither outlives the load.
void LoadScreenClose() {
    if (ScriptLoadScreen* load = GetScriptLoadScreen()) load->Destroy();
    if (PCRenderDevice* device = GetPCRenderDevice()) device->SetLoading(false);
    SetPauseBlocked(false);
}
void LoadScreenOpen() { On<ScriptLoadScreen, GetScriptLoadScreen, &ScriptStdScreen::Open>(); }
void LoadScreenHide() { On<ScriptLoadScreen, GetScriptLoadScreen, &ScriptStdScreen::Close>(); }
void PauseScreenCreate() {
    CreateSpecialScreens();
    CreateObject(GetScriptPauseScreen());
}
void PauseScreenDestroy() { On<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Destroy>(); }
void PauseScreenOpen() { On<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Open>(); }
void PauseScreenClose() { On<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Close>(); }
void PauseScreenShow() { On<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Show>(); }
void PauseScreenHide() { On<ScriptPauseScreen, GetScriptPauseScreen, &ScriptStdScreen::Hide>(); }
bool IsPauseScreenShown() {
    const ScriptPauseScreen* pause = GetScriptPauseScreen();
    return pause != nullptr && pause->IsShown();
}
bool PauseScreenHasFocus() {
    const ScriptPauseScreen* pause = GetScriptPauseScreen();
    // The root is checked before it is asked for the selection; a pause screen without a root
    // counts as not focused.
    return pause != nullptr && pause->Root() != nullptr && pause->Root()->IsSelected();
}
void OptionsScreenCreate() {
    CreateSpecialScreens();
    CreateObject(GetScriptOptionsScreen());
}
void OptionsScreenDestroy() { On<ScriptOptionsScreen, GetScriptOptionsScreen, &ScriptStdScreen::Destroy>(); }
void OptionsScreenOpen() { On<ScriptOptionsScreen, GetScriptOptionsScreen, &ScriptStdScreen::Open>(); }
void OptionsScreenClose() { On<ScriptOptionsScreen, GetScriptOptionsScreen, &ScriptStdScreen::Close>(); }
bool ReturnsFalse() { return false; }
// The leading :: matters: without it the name would resolve to this function and call itself.
bool GetPauseMenuVariantFlag() { return ::GetPauseMenuVariantFlag() != 0; }
// Only sets the leave code; acting on it is left to the game flow.
void LeaveToFrontEnd() { GameFlow::SetLeavePlayCode(GameFlow::kLeaveToFrontEnd); }
// EndLevel pauses the game: the game flow binds its row.
void EndLevel(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

const NativeRowList& Natives() {
    static const ImmediateNative natives[] = {
        UiRun<LoadScreenCreate>,     UiRun<LoadScreenClose>,     UiRun<LoadScreenOpen>,
        UiRun<LoadScreenHide>,       UiRun<PauseScreenCreate>,   UiRun<PauseScreenDestroy>,
        UiRun<PauseScreenOpen>,      UiRun<PauseScreenClose>,    UiRun<PauseScreenShow>,
        UiRun<PauseScreenHide>,      UiGetBool<IsPauseScreenShown>, UiGetBool<PauseScreenHasFocus>,
        UiRun<OptionsScreenCreate>,  UiRun<OptionsScreenDestroy>, UiRun<OptionsScreenOpen>,
        UiRun<OptionsScreenClose>,   UiGetBool<ReturnsFalse>,    EndLevel,
        UiGetBool<GetPauseMenuVariantFlag>, UiRun<LeaveToFrontEnd>};
    static const NativeRowList rows = UiRowsOf(natives);
    return rows;
}

}  // namespace std_screen_mgr

void UI_RegisterHudScreenClasses() {
    qel::UI_RegisterWordValueClass("NtHUDScreenMgr", &hud_screen_mgr::Natives);
    qel::UI_RegisterWordValueClass("NtStdScreenMgr", &std_screen_mgr::Natives);
}
