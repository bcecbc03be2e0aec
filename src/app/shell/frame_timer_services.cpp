#include "app/shell/frame_timer_services.h"

#include "core/fade/fade_channel.h"
#include "core/options/game_options.h"
#include "core/tracker/frame_timer.h"
#include "core/tracker/game_flow_state.h"
#include "sound/sound_system.h"
#include "ui/flow/menu_state_manager.h"

namespace {

constexpr int32_t kCyclePhaseOption = 77;

class GameFrameTimerServices final : public IFrameTimerServices {
public:
    bool IsCinematicPlaying(const void* cinematic) override { return Cinematic_IsPlaying(cinematic); }
    // No cinematic carries a time curve until cinematics are played.
    bool GetCinematicTimeCurveValue(const void*, float*) override { return false; }
    bool IsGameFlowInPlayState() override { return GameFlow::GetCurrentStateId() == GameFlow::kStatePlayGame; }
    float GetFadeChannelValue(int channel) override { return ::GetFadeChannelValue(channel); }
    // A menu state is current (none is while the game plays without a menu).
    bool CurrentMenuStateHasObject() override {
        const UiMenuStateManager* menus = GetUiMenuStateManager();
        return menus != nullptr && menus->GetState(menus->CurrentState()) != nullptr;
    }
    void ApplyCyclePhaseOption(float phase) override {
        SetGameOption(kCyclePhaseOption, phase, true);
        SetGameOption(kCyclePhaseOption, 0.0f, false);
    }
    // The profiles' play-time bookkeeping comes with level progress.
    void AccountPlayTime(uint32_t) override {}
};

GameFrameTimerServices s_services;

}  // namespace

void InstallFrameTimerServices() { FrameTimer_SetServices(&s_services); }
