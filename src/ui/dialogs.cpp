/*
 * Keeps the state of four script-driven dialogs in file-level structs and turns the player's
 * answer into a native action. A show function stores the text and then raises the open event on
 * the dialog's screen, whose script reads the stored values back through the natives near the end.
 * An answer native leads to DialogYesNo_Yes, DialogYesNo_No or DialogConfirm_Ok, which run the
 * pending callback, act on the purpose or the modal state, and then tell the current menu screen.
 * Game-flow effects go through the installed hooks, so without them those steps are skipped.
 * ModalDialog_Show feeds the same dialogs from the modal request kind.
 */
#include "ui/dialogs.h"

#include <cstring>
#include <utility>

#include "core/tracker/game_flow_state.h"
#include "script/native_args.h"
#include "sound/sound_system.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/modal_state.h"
#include "ui/screens/screen_handles.h"
#include "ui/screens/std_screens.h"
#include "ui/ui_native_types.h"

namespace {

// The text natives return pointers into these strings, so a pointer from GetText or GetArgument
// holds good only until the string is next changed.
DialogYesNoState s_yesNo;
DialogConfirmState s_confirm;
DialogNoInputState s_noInput;
DialogContentPackState s_contentPack;
DialogFlowHooks s_hooks;
uint8_t s_answerByte = 0;
uint8_t s_exitByte = 0;
uint8_t s_profileChanged = 0;

// Loads the dialog on first use, when the handle has no object yet. Code that merely closes the
// dialog or asks whether it is shown uses UI_GetScreenHandle instead, so that it does not load the
// dialog as a side effect.
UIScreenHandle* YesNoHandle() {
    UIScreenHandle* handle = UI_CreateScreenHandle(UIGlobalHandle::kDialogYesNo);
    if (handle != nullptr && handle->Object() == nullptr) handle->LoadDialogYesNo();
    return handle;
}
UIScreenHandle* ConfirmHandle() {
    UIScreenHandle* handle = UI_CreateScreenHandle(UIGlobalHandle::kDialogConfirm);
    if (handle != nullptr && handle->Object() == nullptr) handle->LoadDialogConfirm();
    return handle;
}
// The no-input message and the content-pack dialog have no class of their
// own in the general bank: their handles hold what the set-up gave them.
UIScreenHandle* NoInputHandle() { return UI_GetScreenHandle(UIGlobalHandle::kDialogNoInput); }
UIScreenHandle* ContentPackHandle() { return UI_GetScreenHandle(UIGlobalHandle::kExtra0); }

qel::NsUIScreen* ScreenOf(UIScreenHandle* handle) { return handle != nullptr ? handle->Screen() : nullptr; }

// Does nothing when the handle is null or has no screen, so callers need not check whether the
// dialog exists.
void RaiseOn(UIScreenHandle* handle, uint32_t event) {
    if (qel::NsUIScreen* screen = ScreenOf(handle)) screen->RaiseEvent(event);
}

// Shown means that the screen's root is on the focus stack; a screen that is loaded but not on it
// counts as not shown.
bool ShownOnFocusStack(UIScreenHandle* handle) {
    qel::NsUIScreen* screen = ScreenOf(handle);
    return screen != nullptr && screen->Root() != nullptr && qel::UI_IsOnFocusStack(screen->Root());
}

// Event 133 on the current menu state's screen.
void RaiseAnswered(int32_t purpose, int32_t answer) {
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return;
    // The target is the menu state current at this moment, after the answer has taken effect, not
    // the one from when the dialog opened. The cast gives null for a missing object or one that is
    // no NsUIScreen, and the event is then dropped.
    auto* screen = dynamic_cast<qel::NsUIScreen*>(MenuScreenTable::GetScreenObject(menus->CurrentState()));
    if (screen == nullptr) return;
    const uint32_t args[2] = {static_cast<uint32_t>(purpose), static_cast<uint32_t>(answer)};
    screen->RaiseEvent(kScreenEventDialogAnswered, 2, args);
}

bool InFrontEndFlow() {
    const int32_t state = GameFlow::GetCurrentStateId();
    return state == GameFlow::kStateMainMenu || state == GameFlow::kStateFrontEndUIFlow;
}

// Menu ids for which the leave-online answer acts. The list has gaps: 20 to 23 match, 24 does not.
bool IsOnlineMenu(int32_t id) {
    for (int32_t online : {5, 9, 11, 20, 21, 22, 23, 26, 30, 33, 35, 37, 39, 41, 51})
        if (id == online) return true;
    return false;
}

void ResumeRenderTime() {
    if (s_hooks.resumeRenderTime != nullptr) s_hooks.resumeRenderTime();
}
void LeaveGameplay() {
    if (s_hooks.leaveGameplay != nullptr) s_hooks.leaveGameplay();
}

// The levels that start straight into play after loading.
bool SkipsWaitForNewGame(const std::string& name) { return name == "Ee_01" || name == "ee_01"; }
// The comparison is exact and case-sensitive: "dlc_level3_start" skips the wait, while
// "dlc_level1_start" is not listed and waits.
bool SkipsWaitForContentLevel(const std::string& name) {
    for (const char* start : {"dlc_level2_start", "dlc_level3_start", "dlc_level4_start", "dlc_level5_start",
                              "dlc_level6_start"})
        if (name == start) return true;
    return false;
}

// The purpose comes in as a parameter because a callback may have changed the stored one by now.
// The argument and slot are still read from s_yesNo, so this has to run before FinishYesNo clears
// the argument.
void ActOnYes(int32_t purpose) {
    switch (purpose) {
        case kDialogLeaveGameplay: LeaveGameplay(); break;
        case kDialogModal: ModalDialog_SetState(kModalDialogConfirm); break;
        case kDialogExitToFrontEnd:
            if (s_hooks.updateInputControllers != nullptr) s_hooks.updateInputControllers();
            s_exitByte = 1;
            GAMEFLOW_SetRequest(3);
            LeaveGameplay();
            ResumeRenderTime();
            break;
        case kDialogNewGame:
            // The level name points into s_yesNo.argument, which FinishYesNo clears after this
            // answer, so a hook that needs the name later must copy it. For "ee_01" the last
            // parameter is false; for a name not in the skip test it is true.
            if (s_hooks.startLevel != nullptr)
                s_hooks.startLevel(s_yesNo.argument.c_str(), true, !SkipsWaitForNewGame(s_yesNo.argument));
            ResumeRenderTime();
            break;
        case kDialogOptionChanged:
            if (s_hooks.broadcastOptionChanged != nullptr) s_hooks.broadcastOptionChanged(102);
            break;
        case kDialogContentLevel:
            // Passes false for newGame, so options and progression carry over, unlike the new-game
            // case above.
            if (s_hooks.startLevel != nullptr)
                s_hooks.startLevel(s_yesNo.argument.c_str(), false, !SkipsWaitForContentLevel(s_yesNo.argument));
            qel::UI_CloseTopScreen();
            if (qel::ScriptPauseScreen* pause = qel::GetScriptPauseScreen()) pause->Close();
            ResumeRenderTime();
            break;
        case kDialogQuitToMainMenu:
            s_exitByte = 1;
            if (qel::ScriptPauseScreen* pause = qel::GetScriptPauseScreen()) pause->Destroy();
            if (UiMenuStateManager* menus = GetUiMenuStateManager()) menus->RequestState(kUiMenuMain);
            break;
        case kDialogLoadSave:
            // Depends on the flow state alone: in the front end the request and the movie stop
            // happen even when no slot is chosen.
            if (InFrontEndFlow()) {
                GAMEFLOW_SetRequest(4);
                MOVIE_RequestStop();
            }
            // A slot of -1, the start value, means none, and nothing is loaded. Otherwise the
            // menus are closed and the HUD destroyed before the load hook runs.
            if (s_yesNo.slot >= 0) {
                MenuScreenTable::CloseAll();
                if (qel::ScriptHUDMenu* hud = qel::GetScriptHUDMenu()) hud->Destroy();
                if (s_hooks.loadSavedGame != nullptr) s_hooks.loadSavedGame(s_yesNo.slot);
            }
            break;
        case kDialogQuitGame:
            MenuScreenTable::CloseAll();
            MOVIE_RequestStop();
            GameFlow::RequestState(GameFlow::kStateQuit);
            break;
        case kDialogRestartLevel:
            if (s_hooks.restartLevel != nullptr) s_hooks.restartLevel();
            break;
        case kDialogLeaveOnline: {
            UiMenuStateManager* menus = GetUiMenuStateManager();
            // The player may have left the online menus while the question was open; the answer
            // then does nothing natively.
            if (menus == nullptr || !IsOnlineMenu(menus->CurrentState())) break;
            if (s_hooks.leaveOnlineGame != nullptr) s_hooks.leaveOnlineGame();
            // Whether Back found somewhere to go is judged by the pending state changing. If it
            // was 5 before and is 9 after, that request stands; if it is still 5, the main menu is
            // requested so the player is not left on the online menu.
            const int32_t before = menus->PendingState();
            menus->Back();
            if (menus->PendingState() == before) menus->RequestState(kUiMenuMain);
            break;
        }
        default: break;   // 5, 13 and any other value do nothing
    }
}

// The last step of both answers. The event goes out before the fields are cleared, so a screen
// handling it can still read the argument. Text, slot and player are left as they are.
void FinishYesNo(int32_t purpose, int32_t answer) {
    RaiseAnswered(purpose, answer);
    s_yesNo.purpose = 0;
    s_yesNo.flag = 0;
    s_yesNo.argument.clear();
}

}  // namespace

// These four return the live state, not a copy, so a change made through the reference is what the
// natives read next.
DialogYesNoState& DialogYesNo() { return s_yesNo; }
DialogConfirmState& DialogConfirm() { return s_confirm; }
DialogNoInputState& DialogNoInput() { return s_noInput; }
DialogContentPackState& DialogContentPack() { return s_contentPack; }
// Slot and player return to -1, and pending callbacks are dropped without being run. The flow
// hooks stay installed.
void Dialogs_Reset() {
    s_yesNo = DialogYesNoState{};
    s_confirm = DialogConfirmState{};
    s_noInput = DialogNoInputState{};
    s_contentPack = DialogContentPackState{};
    s_answerByte = s_exitByte = s_profileChanged = 0;
}
uint8_t& Dialog_AnswerByte() { return s_answerByte; }
uint8_t& Dialog_ExitByte() { return s_exitByte; }
uint8_t& Dialog_ProfileChangedFlag() { return s_profileChanged; }

// Replaces the whole set: a hook left null in the new set is off afterwards, even if it was
// installed before.
void Dialogs_SetFlowHooks(const DialogFlowHooks& hooks) { s_hooks = hooks; }
const DialogFlowHooks& Dialogs_FlowHooks() { return s_hooks; }

// Text and purpose are stored before the open event, so the dialog's script finds them while it
// opens. A null text becomes an empty one. Callback, argument and slot are not touched and have to
// be set separately.
void DialogYesNo_Show(const char* text, int32_t purpose) {
    s_yesNo.text = text != nullptr ? text : "";
    s_yesNo.purpose = purpose;
    RaiseOn(YesNoHandle(), qel::kScreenEventOpen);
}
// Purpose 13 has no case in ActOnYes, so the callback alone carries the answer. A later
// DialogYesNo_Show overwrites the purpose but keeps the callback; with purpose 12, for example,
// Yes runs the callback and then restarts the level.
void DialogYesNo_SetCallback(std::function<void(bool)> callback) {
    s_yesNo.callback = std::move(callback);
    s_yesNo.purpose = kDialogErrorQuestion;
}
void DialogYesNo_SetPlayer(int32_t player) { s_yesNo.player = player; }
void CloseYesNoDialog() {
    if (UIScreenHandle* handle = UI_GetScreenHandle(UIGlobalHandle::kDialogYesNo)) handle->Close();
}
// Resets the purpose to 0, so a script that wants another one reported must call SetPurpose after
// Show.
void DialogConfirm_Show(const char* text) {
    s_confirm.text = text != nullptr ? text : "";
    s_confirm.purpose = 0;
    RaiseOn(ConfirmHandle(), qel::kScreenEventOpen);
}
void DialogConfirm_SetCallback(std::function<void()> callback) { s_confirm.callback = std::move(callback); }
void DialogConfirm_SetPlayer(int32_t player) { s_confirm.player = player; }
void CloseConfirmDialog() {
    if (UIScreenHandle* handle = UI_GetScreenHandle(UIGlobalHandle::kDialogConfirm)) handle->Close();
}
// Value and flag are stored before the open event for the script to read; this dialog has no
// callback or purpose.
void DialogNoInput_Show(const char* text, float value, uint8_t flag) {
    s_noInput.text = text != nullptr ? text : "";
    s_noInput.value = value;
    s_noInput.flag = flag;
    RaiseOn(NoInputHandle(), qel::kScreenEventOpen);
}
// Closes by event, where the yes/no and confirmation dialogs call Close on their handles.
void CloseNoInputDialog() { RaiseOn(NoInputHandle(), qel::kScreenEventClose); }

// The purpose is copied first because the callback may show another question and overwrite it. The
// order is callback, native action, then event 133 with answer 1.
void DialogYesNo_Yes() {
    const int32_t purpose = s_yesNo.purpose;
    // Set before the callback and the modal state change, so code run by either already sees the
    // new answer.
    if (purpose == kDialogModal) s_answerByte = 1;
    // The callback goes before it runs: it may open the next dialog.
    std::function<void(bool)> callback = std::move(s_yesNo.callback);
    // A moved-from std::function may still hold something, so it is emptied explicitly; otherwise
    // a later answer could run the same callback again.
    s_yesNo.callback = nullptr;
    if (callback) callback(true);
    ActOnYes(purpose);
    FinishYesNo(purpose, 1);
}

// Mirrors Yes without ActOnYes: apart from the callback, a refusal has a native effect for the
// modal purpose alone. Other purposes just report answer 0 to the menu screen.
void DialogYesNo_No() {
    const int32_t purpose = s_yesNo.purpose;
    if (purpose == kDialogModal) s_answerByte = 0;
    std::function<void(bool)> callback = std::move(s_yesNo.callback);
    s_yesNo.callback = nullptr;
    if (callback) callback(false);
    if (purpose == kDialogModal) ModalDialog_SetState(kModalDialogCancelled);
    FinishYesNo(purpose, 0);
}

// A callback replaces the modal confirmation instead of adding to it: the modal state moves to
// confirmed only when no callback was set. The event reports answer 1, as this dialog has no
// refusal.
void DialogConfirm_Ok() {
    const int32_t purpose = s_confirm.purpose;
    std::function<void()> callback = std::move(s_confirm.callback);
    s_confirm.callback = nullptr;
    if (callback)
        callback();
    else
        ModalDialog_SetState(kModalDialogConfirm);
    RaiseAnswered(purpose, 1);
    s_confirm.flag = 0;
    s_confirm.purpose = 0;
}

bool Dialog_IsProfileChangedText(const char* text) {
    // Every language's message opens with the same sentence.
    static constexpr const char kOpening[] = "The active gamer profile has changed.";
    // A prefix test: sizeof counts the terminator, so 38 - 1 = 37 characters are compared and
    // whatever follows the sentence is ignored. A shorter text differs at its terminator and gives
    // false, as does null.
    return text != nullptr && std::strncmp(text, kOpening, sizeof kOpening - 1) == 0;
}

void ModalDialog_Show(const char* text) {
    const int32_t state = GameFlow::GetCurrentStateId();
    if (state != GameFlow::kStatePlayGame && state != GameFlow::kStateMainMenu &&
        state != GameFlow::kStateFrontEndUIFlow)
        return;
    const int32_t kind = GetModalState().requestKind;
    if (kind == 1 || kind == 2) {
        DialogNoInput_Show(text, kind == 1 ? kModalNoInputValueKind1 : kModalNoInputValueKind2, 0);
    } else if (kind == 3 || kind == 4) {
        // Checked for the two kinds that need an answer. The pause screen is closed before the
        // dialog opens, and the flag stays set until Dialogs_Reset or a write through
        // Dialog_ProfileChangedFlag.
        if (Dialog_IsProfileChangedText(text)) {
            s_profileChanged = 1;
            if (qel::ScriptPauseScreen* pause = qel::GetScriptPauseScreen()) pause->Close();
        }
        if (kind == 3)
            DialogConfirm_Show(text);
        else
            DialogYesNo_Show(text, kDialogModal);
    } else {
        // An unknown kind shows nothing, so it must not reach the line below that marks the dialog
        // open.
        return;
    }
    ModalDialog_SetState(kModalDialogOpen);
}

// ---- the natives ----

namespace ui_dialog_natives {

using namespace qel;
using Rows = NativeRowList;

// The screens' first and second forwarded operations (ScreenOp1 and
// ScreenOp2 of every dialog type).
void Op1(UIScreenHandle* handle) {
    if (NsUIScreen* screen = ScreenOf(handle)) screen->ShowAgain();
}
void Op2(UIScreenHandle* handle) {
    if (NsUIScreen* screen = ScreenOf(handle)) screen->HideAgain();
}

// One namespace per native type; the natives carry their table names.
namespace yes_no {
// Goes through the loading helper, so Open and the two screen operations load the dialog if
// needed, while Close and IsShown do not.
UIScreenHandle* Handle() { return YesNoHandle(); }
void Open() { RaiseOn(Handle(), kScreenEventOpen); }
void Close() { CloseYesNoDialog(); }
void ScreenOp1() { Op1(Handle()); }
void ScreenOp2() { Op2(Handle()); }
const char* GetText() { return s_yesNo.text.c_str(); }
void SetFlag(bool on) { s_yesNo.flag = on ? 1 : 0; }
bool GetFlag() { return s_yesNo.flag != 0; }
const char* GetArgument() { return s_yesNo.argument.c_str(); }
void SetArgument(const char* text) { s_yesNo.argument = text; }
int32_t GetSlot() { return s_yesNo.slot; }
void SetSlot(int32_t slot) { s_yesNo.slot = slot; }
void Yes() { DialogYesNo_Yes(); }
void No() { DialogYesNo_No(); }
// Takes the raw argument list because it needs two values, text and purpose. With fewer than two
// arguments or a null text the call is ignored, whereas native callers of DialogYesNo_Show get an
// empty text for null.
void Show(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    const char* text = ArgStr(argc, args, 0);
    if (text != nullptr && argc >= 2) DialogYesNo_Show(text, ArgI(argc, args, 1));
}
bool IsShown() { return ShownOnFocusStack(UI_GetScreenHandle(UIGlobalHandle::kDialogYesNo)); }

// The rows are built on the first call and kept in a static, so the returned reference stays valid
// for the rest of the run. The other three dialogs do the same.
const Rows& Natives() {
    static const ImmediateNative natives[] = {
        UiRun<Open>,            UiRun<Close>,        UiRun<ScreenOp1>,  UiRun<ScreenOp2>,
        UiGetText<GetText>,     UiSetBool<SetFlag>,  UiGetBool<GetFlag>, UiGetText<GetArgument>,
        UiSetText<SetArgument>, UiGetInt<GetSlot>,   UiSetInt<SetSlot>, UiRun<Yes>,
        UiRun<No>,              Show,                UiGetBool<IsShown>};
    static const Rows rows = UiRowsOf(natives);
    return rows;
}
}  // namespace yes_no

namespace confirm {
UIScreenHandle* Handle() { return ConfirmHandle(); }
void Open() { RaiseOn(Handle(), kScreenEventOpen); }
void Close() { CloseConfirmDialog(); }
void ScreenOp1() { Op1(Handle()); }
void ScreenOp2() { Op2(Handle()); }
const char* GetText() { return s_confirm.text.c_str(); }
void Ok() { DialogConfirm_Ok(); }
void Show(const char* text) { DialogConfirm_Show(text); }
// The number does not choose an action here; DialogConfirm_Ok merely passes it on with event 133
// and then sets it back to 0.
void SetPurpose(int32_t purpose) { s_confirm.purpose = purpose; }
void SetFlag(bool on) { s_confirm.flag = on ? 1 : 0; }
bool GetFlag() { return s_confirm.flag != 0; }
bool IsShown() { return ShownOnFocusStack(UI_GetScreenHandle(UIGlobalHandle::kDialogConfirm)); }

const Rows& Natives() {
    static const ImmediateNative natives[] = {
        UiRun<Open>,        UiRun<Close>,       UiRun<ScreenOp1>,   UiRun<ScreenOp2>,
        UiGetText<GetText>, UiRun<Ok>,          UiSetText<Show>,    UiSetInt<SetPurpose>,
        UiSetBool<SetFlag>, UiGetBool<GetFlag>, UiGetBool<IsShown>};
    static const Rows rows = UiRowsOf(natives);
    return rows;
}
}  // namespace confirm

namespace no_input {
UIScreenHandle* Handle() { return NoInputHandle(); }
void Open() { RaiseOn(Handle(), kScreenEventOpen); }
void Close() { CloseNoInputDialog(); }
void ScreenOp1() { Op1(Handle()); }
void ScreenOp2() { Op2(Handle()); }
const char* GetText() { return s_noInput.text.c_str(); }
void SetValue(float value) { s_noInput.value = value; }
float GetValue() { return s_noInput.value; }
bool GetFlag() { return s_noInput.flag != 0; }
void SetFlag(bool on) { s_noInput.flag = on ? 1 : 0; }
// Looks at the shared modal state, not at this dialog's own fields: a declined request counts as
// idle too.
bool IsModalIdle() {
    const int32_t state = GetModalState().dialogMode;
    return state == kModalDialogIdle || state == kModalDialogDeclined;
}

const Rows& Natives() {
    static const ImmediateNative natives[] = {
        UiRun<Open>,        UiRun<Close>,         UiRun<ScreenOp1>,     UiRun<ScreenOp2>,
        UiGetText<GetText>, UiSetFloat<SetValue>, UiGetFloat<GetValue>, UiGetBool<GetFlag>,
        UiSetBool<SetFlag>, UiGetBool<IsModalIdle>};
    static const Rows rows = UiRowsOf(natives);
    return rows;
}
}  // namespace no_input

namespace content_pack {
UIScreenHandle* Handle() { return ContentPackHandle(); }
void Open() { RaiseOn(Handle(), kScreenEventOpen); }
void Close() { RaiseOn(Handle(), kScreenEventClose); }
void ScreenOp1() { Op1(Handle()); }
void ScreenOp2() { Op2(Handle()); }
const char* GetText() { return s_contentPack.text.c_str(); }
void SetFlag(bool on) { s_contentPack.flag = on ? 1 : 0; }
bool GetFlag() { return s_contentPack.flag != 0; }
// A choice just records the answer and lowers the flag; it runs no callback and raises no event.
// Native code has to read the answer from DialogContentPack(), where it stays until the next
// choice or a reset.
void ChooseFirst() {
    s_contentPack.answer = 1;
    s_contentPack.flag = 0;
}
void ChooseSecond() {
    s_contentPack.answer = 2;
    s_contentPack.flag = 0;
}
int32_t GetValue() { return s_contentPack.value; }

const Rows& Natives() {
    static const ImmediateNative natives[] = {
        UiRun<Open>,        UiRun<Close>,       UiRun<ScreenOp1>,     UiRun<ScreenOp2>,
        UiGetText<GetText>, UiSetBool<SetFlag>, UiGetBool<GetFlag>,   UiRun<ChooseFirst>,
        UiRun<ChooseSecond>, UiGetInt<GetValue>};
    static const Rows rows = UiRowsOf(natives);
    return rows;
}
}  // namespace content_pack

}  // namespace ui_dialog_natives

// Registers the functions that supply the rows, not the rows themselves; a list is built when its
// function is first called.
void UI_RegisterDialogClasses() {
    using namespace ui_dialog_natives;
    qel::UI_RegisterWordValueClass("NtUIDialogYesNo", &yes_no::Natives);
    qel::UI_RegisterWordValueClass("NtUIDialogConfirm", &confirm::Natives);
    qel::UI_RegisterWordValueClass("NtUIDialogNoInput", &no_input::Natives);
    qel::UI_RegisterWordValueClass("NtUIDialog_DLC", &content_pack::Natives);
}
