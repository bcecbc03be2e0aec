#include "net/voice_chat.h"

namespace {
// Nothing plays before a lobby is entered.
bool g_paused = true;
}  // namespace

void VOICE_SetPlaybackPaused(bool paused) { g_paused = paused; }
bool VOICE_PlaybackPaused() { return g_paused; }
