// The four global dialogs (yes/no, confirmation, no-input message, content
// pack), each a script screen in a global screen handle driven by its own
// native type. Native code opens one with a text and a purpose; the dialog's
// script calls back through the natives when the player answers, and the
// purpose decides natively what the answer does. What an answer does to the
// game flow above the screens reaches it through the hooks the game flow
// installs. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Screen function 133: a dialog was answered (purpose, answer), raised on the
// screen of the current menu state.
constexpr uint32_t kScreenEventDialogAnswered = 133;

// Yes/no purposes.
enum DialogPurpose : int32_t {
    kDialogLeaveGameplay = 1,
    kDialogModal = 2,
    kDialogExitToFrontEnd = 4,
    kDialogNewGame = 6,
    kDialogOptionChanged = 7,
    kDialogContentLevel = 8,
    kDialogQuitToMainMenu = 9,
    kDialogLoadSave = 10,
    kDialogQuitGame = 11,
    kDialogRestartLevel = 12,
    kDialogErrorQuestion = 13,
    kDialogLeaveOnline = 14,
};

struct DialogYesNoState {
    int32_t purpose = 0;
    std::string text;
    std::string argument;
    uint8_t flag = 0;
    int32_t slot = -1;
    std::function<void(bool)> callback;
    int32_t player = -1;
};
struct DialogConfirmState {
    std::string text;
    uint8_t flag = 0;
    std::function<void()> callback;
    int32_t purpose = 0;
    int32_t player = -1;
};
struct DialogNoInputState {
    std::string text;
    float value = 0.0f;
    uint8_t flag = 0;
};
struct DialogContentPackState {
    std::string text;
    uint8_t flag = 0;
    int32_t answer = 0;   // 0 none, 1 first choice, 2 second choice
    int32_t value = 0;
};
DialogYesNoState& DialogYesNo();
DialogConfirmState& DialogConfirm();
DialogNoInputState& DialogNoInput();
DialogContentPackState& DialogContentPack();
// Every dialog's words back to their start values (tests, shutdown).
void Dialogs_Reset();

// The dialog services of native code.
void DialogYesNo_Show(const char* text, int32_t purpose);
// Sets the callback and the purpose 13.
void DialogYesNo_SetCallback(std::function<void(bool)> callback);
void DialogYesNo_SetPlayer(int32_t player);
void CloseYesNoDialog();
void DialogConfirm_Show(const char* text);
void DialogConfirm_SetCallback(std::function<void()> callback);
void DialogConfirm_SetPlayer(int32_t player);
void CloseConfirmDialog();
void DialogNoInput_Show(const char* text, float value, uint8_t flag);
void CloseNoInputDialog();

// The answers (the natives' Yes, No and Ok).
void DialogYesNo_Yes();
void DialogYesNo_No();
void DialogConfirm_Ok();

// The modal dialog's UI-side handler: shows a request of the save and
// storage code in the no-input, confirmation or yes/no dialog while the game
// flow is in state 1, 7 or 11, and marks it open.
void ModalDialog_Show(const char* text);
// Whether a text is the profile-changed message of one of the six languages.
bool Dialog_IsProfileChangedText(const char* text);
// The two no-input values the modal kinds 1 and 2 show with.
constexpr float kModalNoInputValueKind1 = 1.0f;
constexpr float kModalNoInputValueKind2 = 2.0f;

// What an answer does above the screens, installed by the game flow; each
// may be null (nothing happens).
struct DialogFlowHooks {
    void (*leaveGameplay)() = nullptr;
    // A level by name: `newGame` resets options and progression, else they
    // carry over; `waitForInput` asks for the wait-for-input step.
    void (*startLevel)(const char* name, bool newGame, bool waitForInput) = nullptr;
    // The current level again (carried over, no wait).
    void (*restartLevel)() = nullptr;
    // Loading the saved game of a slot.
    void (*loadSavedGame)(int32_t slot) = nullptr;
    void (*resumeRenderTime)() = nullptr;
    void (*updateInputControllers)() = nullptr;
    void (*broadcastOptionChanged)(int32_t code) = nullptr;
    void (*leaveOnlineGame)() = nullptr;
};
void Dialogs_SetFlowHooks(const DialogFlowHooks& hooks);
const DialogFlowHooks& Dialogs_FlowHooks();

// The UI layer's answer byte (set by Yes to a modal question, cleared by No),
// the exit byte and the profile-changed flag.
uint8_t& Dialog_AnswerByte();
uint8_t& Dialog_ExitByte();
uint8_t& Dialog_ProfileChangedFlag();

// Adds the four dialog types' natives to the native class registry.
void UI_RegisterDialogClasses();
