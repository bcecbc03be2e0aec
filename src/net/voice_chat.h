// The session's voice playback. Least form: voice capture and playback come
// with the voice services; the session pauses and resumes the playback as
// lobbies are entered and left.
#pragma once

void VOICE_SetPlaybackPaused(bool paused);
bool VOICE_PlaybackPaused();
