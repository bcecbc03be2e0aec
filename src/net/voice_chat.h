// The session's voice: push-to-talk and the playback pause. Least form: the
// capture, the voice packets and the playback stream come with the voice
// services; the talk control starts and stops the online service's recording
// as the frame step asks, and the session pauses and resumes the playback as
// lobbies are entered and left. Main thread only.
#pragma once

void VOICE_SetPlaybackPaused(bool paused);
bool VOICE_PlaybackPaused();
// The playback channel's volume factor (0-1 from the 0-128 setting). The
// playback channel comes with the voice services: until then the factor is
// kept for it, and false says no channel took it.
bool VOICE_SetPlaybackVolume(float volume);
float VOICE_PlaybackVolume();

// The push-to-talk latch the UI switches on: while it is set the left mouse
// button held down counts as talking; it drops when the button is found up.
void VOICE_SetPushToTalkLatch(bool on);
bool VOICE_PushToTalkLatch();
// Where the first player's push-to-talk input bit is read (installed by the
// input side; none: the key is never down).
void VOICE_SetTalkKeyQuery(bool (*down)());

// The frame step's talk control (in an online session): talking starts the
// recording when it is not running, not talking stops it. `leftButtonDown`
// is the left mouse button's state now.
void VOICE_UpdateTalkControl(bool leftButtonDown);
// The voice capture step, run every frame step in a session or not. Least
// form: nothing is captured yet.
void VOICE_CaptureStep();
