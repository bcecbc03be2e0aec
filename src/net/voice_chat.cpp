#include "net/voice_chat.h"

#include "platform/online/online_hub.h"

namespace {
// Nothing plays before a lobby is entered.
bool g_paused = true;
bool g_pushToTalkLatch = false;
float g_playbackVolume = 1.0f;
bool (*g_talkKey)() = nullptr;
}  // namespace

void VOICE_SetPlaybackPaused(bool paused) { g_paused = paused; }
bool VOICE_PlaybackPaused() { return g_paused; }
bool VOICE_SetPlaybackVolume(float volume) {
    g_playbackVolume = volume;
    return false;
}
float VOICE_PlaybackVolume() { return g_playbackVolume; }

void VOICE_SetPushToTalkLatch(bool on) { g_pushToTalkLatch = on; }
bool VOICE_PushToTalkLatch() { return g_pushToTalkLatch; }
void VOICE_SetTalkKeyQuery(bool (*down)()) { g_talkKey = down; }

void VOICE_UpdateTalkControl(bool leftButtonDown) {
    bool talking = g_talkKey != nullptr && g_talkKey();
    if (g_pushToTalkLatch) {
        if (leftButtonDown)
            talking = true;
        else
            g_pushToTalkLatch = false;
    }
    stm::ISteamUser* user = stm::SteamUser();
    if (user == nullptr) return;
    if (talking && !user->IsRecordingVoice())
        user->StartVoiceRecording();
    else if (!talking && user->IsRecordingVoice())
        user->StopVoiceRecording();
}

void VOICE_CaptureStep() {}
