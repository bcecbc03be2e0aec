// The session's voice: push-to-talk recording, compressed frames broadcast as
// unreliable VoiceChatPackets, and the partner's frames played back from a
// one-second buffer through a looping stream sound of the mixer.
//
// The playback buffer (16-bit mono at 11,025 Hz, filled from its start) is
// shared with the mixer's thread, which reads it through the stream's read
// callback; an in-process mutex guards it and its count. Everything else is
// main-thread only.
#pragma once
#include <cstdint>

namespace qel::audio {
class System;
}

namespace VoiceChat {

constexpr uint32_t kPlaybackBytes = 22050;   // one second
constexpr uint32_t kCaptureBytes = 620;      // one compressed frame
constexpr uint32_t kDecodeBytes = 22050;     // one decompressed frame
constexpr int32_t kSampleRate = 11025;
// The stream sound's mode: loop, 2D, software mixing, a stream of user data,
// tags ignored.
constexpr uint32_t kStreamMode = 0x020004CA;

// Game initialisation, once the mixer is up (null: no playback): the buffer
// emptied, the stream sound made and played paused.
void Init(qel::audio::System* mixer);
// Unpauses the channel at the voice volume; pauses it.
void StartPlayback();
void StopPlayback();
// The "VoiceChatVolume" setting (0-128, default 128): the channel volume is
// the level times 0.0078125, taken when playback starts.
void SetVolumeSetting(int32_t level);
float ChannelVolume();
// Whether the channel is paused (true without one).
bool PlaybackPaused();

// Recording follows the talk control; each change empties the playback buffer.
void StartRecording();
void StopRecording();
bool IsRecording();
// Every frame step: while recording, the compressed voice waiting (at most
// 620 bytes) goes to the partner.
void Capture();

// A partner's frame (`count` compressed bytes): decompressed, the channel
// unpaused and the samples appended when they fit the buffer; anything else
// is dropped whole. Frames above 620 bytes are outside data and dropped.
void ReceiveFrame(const uint8_t* bytes, uint32_t count);
// The playback buffer's reader (the stream's callback): copies what is
// buffered up to `count` bytes, keeps the rest at the start, zero-fills the
// remainder of `dest`.
void ReadPlayback(void* dest, uint32_t count);
// Appends when used + size fits; false (and nothing kept) otherwise.
bool AppendPlayback(const uint8_t* bytes, uint32_t size);
uint32_t PlaybackUsed();
void ClearPlayback();

// Releases the sound (shutdown and the manager's destructor).
void Release();

}  // namespace VoiceChat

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
