#include "ui/error_display.h"

#include <utility>

#include "core/fade/fade_channel.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_flow_state.h"
#include "data/objects/global_banks.h"
#include "sound/cinematic.h"
#include "sound/sound_system.h"
#include "ui/dialogs.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/screens/screen_handles.h"
#include "ui/ui_level_resets.h"

namespace {
std::unique_ptr<ErrorDisplayManager> g_errorDisplay;

bool ConditionsHold(uint32_t flags, bool frontEnd, bool mainMenu, bool playing) {
    if (flags == 0) return true;
    return ((flags & kErrorShowInFrontEnd) != 0 && frontEnd) || ((flags & kErrorShowInMainMenu) != 0 && mainMenu) ||
           ((flags & kErrorShowWhilePlaying) != 0 && playing);
}

uint8_t PadBits(bool (*has)(int32_t)) { return static_cast<uint8_t>((has(0) ? 1 : 0) | (has(1) ? 2 : 0)); }
}  // namespace

const OnlineErrorTexts& ErrorDisplay_OnlineTexts() {
    static const OnlineErrorTexts kNone{};
    const GlobalBank& bank = GetGlobalBanks().onlineData;
    if (bank.entry == nullptr || bank.data == nullptr) return kNone;
    const OnlineDataBankTextIds* texts = OnlineDataBank_TextIds(bank.data, bank.entry->dataSize);
    return texts != nullptr ? *texts : kNone;
}

int32_t ErrorDisplay_NoticeText(OnlineNotice notice) {
    const OnlineErrorTexts& texts = ErrorDisplay_OnlineTexts();
    switch (notice) {
        case OnlineNotice::kContentPackMissing: return texts.contentPackMissing;
        case OnlineNotice::kInviteQuestion: return texts.inviteQuestion;
        case OnlineNotice::kDisconnected: return texts.disconnected;
        case OnlineNotice::kConnectionLost: return texts.notLoggedOn;
        case OnlineNotice::kSessionEnded: return texts.sessionLost;
        case OnlineNotice::kPartnerLeft: return texts.partnerLeft;
        case OnlineNotice::kOperationCreating: return texts.creatingTooLong;
        case OnlineNotice::kOperationJoining: return texts.joiningTooLong;
        case OnlineNotice::kOperationFinding: return texts.findingTooLong;
        case OnlineNotice::kOperationFailed: return texts.operationFailed;
    }
    return texts.disconnected;
}

void ErrorDisplayManager::ShowError(int32_t player, int32_t textId, Dismissed dismissed, uint32_t flags) {
    m_queue.push_back(Record{player, 1, textId, flags, std::move(dismissed)});
}

void ErrorDisplayManager::ShowYesNoError(int32_t player, int32_t textId, Dismissed answered, uint32_t flags) {
    m_queue.push_back(Record{player, 2, textId, flags, std::move(answered)});
}

void ErrorDisplayManager::CloseShownDialog() {
    if (!m_current) return;
    if (m_current->kind == 2) {
        if (UIScreenHandle* handle = UI_GetScreenHandle(UIGlobalHandle::kDialogYesNo)) handle->CloseAndGetResult();
    } else if (UIScreenHandle* handle = UI_GetScreenHandle(UIGlobalHandle::kDialogConfirm)) {
        handle->Close();
    }
}

void ErrorDisplayManager::RestorePads() {
    if (savedControl != 255) {
        SetPlayerMenuControl(0, (savedControl & 1) != 0);
        SetPlayerMenuControl(1, (savedControl & 2) != 0);
    }
    if (savedInput != 255) {
        SetPlayerMenuInput(0, (savedInput & 1) != 0);
        SetPlayerMenuInput(1, (savedInput & 2) != 0);
    }
    savedControl = savedInput = 255;
}

void ErrorDisplayManager::CancelError(int32_t textId, int32_t player) {
    auto matches = [&](const Record& r) { return r.textId == textId && (player < 0 || r.player == player); };
    if (m_current && matches(*m_current)) {
        CloseShownDialog();
        // The dialog's answer no longer reaches the record.
        DialogConfirm().callback = nullptr;
        DialogYesNo().callback = nullptr;
        m_current.reset();
        RestorePads();
    }
    std::erase_if(m_queue, matches);
}

void ErrorDisplayManager::DismissCurrent(bool clearQueue) {
    if (m_current) {
        CloseShownDialog();
        DialogConfirm().callback = nullptr;
        DialogYesNo().callback = nullptr;
        m_current.reset();
    }
    RestorePads();
    sessionLostReason = 0;
    if (clearQueue) m_queue.clear();
}

void ErrorDisplayManager::FinishCurrent() {
    m_current.reset();
    holdOff = 0.5f;
    RestorePads();
}

void ErrorDisplayManager::OnConfirmDismissed() {
    if (!m_current) return;
    const Record record = std::move(*m_current);
    FinishCurrent();
    if (record.dismissed) record.dismissed(record.player, true);
}

void ErrorDisplayManager::OnYesNoAnswered(bool answer) {
    if (!m_current) return;
    const Record record = std::move(*m_current);
    FinishCurrent();
    if (record.dismissed) record.dismissed(record.player, answer);
}

void ErrorDisplayManager::Show(Record record) {
    if (record.textId == ErrorDisplay_OnlineTexts().sessionLost) {
        const NetworkManagerPC* network = GetNetworkManager();
        if (network != nullptr && network->DeferredSessionLoss() != 0) {
            MOVIE_RequestStop();
            CINE_StopCurrent();
        }
    }
    CloseConfirmDialog();
    CloseYesNoDialog();
    // An id outside the text table shows the table's own missing-text entry.
    const char* text = ShellLocalText(record.textId);
    if (record.kind == 2) {
        DialogYesNo_SetPlayer(record.player);
        DialogYesNo_SetCallback([](bool answer) {
            if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->OnYesNoAnswered(answer);
        });
        DialogYesNo_Show(text, kDialogErrorQuestion);
    } else {
        DialogConfirm_SetPlayer(record.player);
        DialogConfirm_SetCallback([] {
            if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->OnConfirmDismissed();
        });
        DialogConfirm_Show(text);
    }
    const uint32_t flags = record.flags;
    const int32_t player = record.player;
    m_current = std::make_unique<Record>(std::move(record));
    if (flags == kErrorShowInMainMenu) return;
    savedControl = PadBits(&UI_HasMenuControl);
    savedInput = PadBits(&UI_HasMenuInput);
    if (player < 0) {
        SetPlayersMenuControl(true);
        SetPlayersMenuInput(false);
        SetPlayerMenuInput(0, true);
    } else {
        SetPlayersMenuControl(false);
        SetPlayersMenuInput(false);
        SetPlayerMenuControl(player, true);
        SetPlayerMenuInput(player, true);
    }
}

// Run by the frame update (GAMELOOP_UpdateSystems) with the front-end flag
// clear and by the front end's systems step with it set.
void ErrorDisplayManager::Update(float seconds, bool frontEndFrame) {
    if (enabled == 0) return;
    if (const FadeChannel* fade = FadeChannel_Get(1); fade != nullptr && fade->current != fade->target) return;
    holdOff = holdOff > seconds ? holdOff - seconds : 0.0f;
    const int32_t state = GameFlow::GetCurrentStateId();
    const bool frontEnd = state == GameFlow::kStateMainMenu || state == GameFlow::kStateFrontEndUIFlow;
    const UiMenuStateManager* menus = GetUiMenuStateManager();
    const bool mainMenu = menus != nullptr && menus->CurrentState() == kUiMenuMain;
    bool playing = state == GameFlow::kStatePlayGame;
    const NetworkManagerPC* network = GetNetworkManager();
    const bool lossPending = network != nullptr && network->DeferredSessionLoss() != 0;
    if (frontEndFrame && playing && GameFlow::Mode() != GameFlow::kModePaused && !lossPending) {
        // A front-end frame during play is a loading wait: nothing shows yet.
        playing = false;
        holdOff = 1.0f;
    }
    if (m_current || m_queue.empty() || holdOff > 0.0f) return;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (!ConditionsHold(it->flags, frontEnd, mainMenu, playing)) continue;
        Record record = std::move(*it);
        m_queue.erase(it);
        Show(std::move(record));
        return;
    }
}

void ErrorDisplayManager::ShowSessionLost(int32_t reason) {
    sessionLostReason = reason;
    ShowError(-1, ErrorDisplay_OnlineTexts().sessionLost, nullptr, 0);
}

void ErrorDisplayManager::QueueOnlineNotice(OnlineNotice notice, void (*closed)()) {
    ShowError(-1, ErrorDisplay_NoticeText(notice),
              [closed](int32_t, bool) {
                  if (closed != nullptr) closed();
              },
              0);
}

void ErrorDisplayManager::QueueOnlineQuestion(OnlineNotice notice, void (*answer)(bool)) {
    ShowYesNoError(-1, ErrorDisplay_NoticeText(notice),
                   [answer](int32_t, bool yes) {
                       if (answer != nullptr) answer(yes);
                   },
                   0);
}

void ErrorDisplayManager::CancelOnlineNotice(OnlineNotice notice) { CancelError(ErrorDisplay_NoticeText(notice), -1); }

ErrorDisplayManager* CreateErrorDisplayManager(int32_t saveHandle) {
    if (!g_errorDisplay) g_errorDisplay = std::make_unique<ErrorDisplayManager>(saveHandle);
    return g_errorDisplay.get();
}
ErrorDisplayManager* GetErrorDisplayManager() { return g_errorDisplay.get(); }
void DestroyErrorDisplayManager() { g_errorDisplay.reset(); }
