/*
 * Moves voice in both directions between Steam, the network and the mixer. Capture broadcasts the
 * compressed voice that Steam has waiting; a received packet goes through ReceiveFrame, which
 * decompresses it into the playback buffer, and the mixer drains that buffer through ReadStream.
 * The talk control at the end switches recording on and off. Recording works without a stream
 * sound, while playback needs Init to have made one.
 */
#include "net/voice_chat.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/debug/debug_channels.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "platform/audio/audio_system.h"
#include "platform/online/online_hub.h"

namespace {

namespace audio = qel::audio;

// Bytes from 0 up to used are valid, and used never exceeds kPlaybackBytes. It is no ring: a read
// moves the rest down to the start, so an append is one contiguous copy.
struct PlaybackBuffer {
    std::mutex lock;
    uint8_t bytes[VoiceChat::kPlaybackBytes] = {};
    uint32_t used = 0;
};
PlaybackBuffer g_playback;

bool g_recording = false;
uint8_t g_capture[VoiceChat::kCaptureBytes];
uint8_t g_decode[VoiceChat::kDecodeBytes];
audio::Sound* g_sound = nullptr;
audio::Channel g_channel;
int32_t g_volumeLevel = 128;

bool g_pushToTalkLatch = false;
bool (*g_talkKey)() = nullptr;

audio::Result ReadStream(audio::Sound*, void* data, uint32_t bytes) {
    VoiceChat::ReadPlayback(data, bytes);
    // Success even when nothing is buffered: ReadPlayback has filled the gap with silence, so the
    // stream keeps running between frames.
    return audio::kOk;
}

uint64_t OwnId() {
    const stm::ISteamUser* user = stm::SteamUser();
    return user != nullptr ? user->GetSteamID() : 0;
}

void SetSpeaking(bool speaking) {
    if (stm::ISteamFriends* friends = stm::SteamFriends()) friends->SetInGameVoiceSpeaking(OwnId(), speaking);
}

}  // namespace

namespace VoiceChat {

void Init(audio::System* mixer) {
    ClearPlayback();
    // With a sound already made, a repeated call only empties the buffer.
    if (mixer == nullptr || g_sound != nullptr) return;
    audio::CreateSoundInfo info;
    // 11,025 samples x 2 bytes x 1 channel = 22,050 bytes, one second of sound.
    info.length = kPlaybackBytes;
    info.channels = 1;
    info.defaultFrequency = kSampleRate;
    info.format = audio::SampleFormat::Pcm16;
    info.decodeBufferSize = static_cast<uint32_t>(kSampleRate);
    info.pcmReadCallback = &ReadStream;
    if (mixer->createSound(nullptr, kStreamMode, &info, &g_sound) != audio::kOk) {
        QEL_DPRINTF(g_dcOnlineMP, "voice: the playback stream could not be made\n");
        // A null g_sound is how the other functions know there is no playback, so it must not keep
        // a value from the failed call.
        g_sound = nullptr;
        return;
    }
    // The channel exists but stays silent until a session starts.
    if (mixer->playSound(audio::kChannelFree, g_sound, false, &g_channel) == audio::kOk) g_channel.setPaused(true);
}

void StartPlayback() {
    if (g_sound == nullptr) return;
    g_channel.setPaused(false);
    g_channel.setVolume(ChannelVolume());
}

void StopPlayback() {
    if (g_sound != nullptr) g_channel.setPaused(true);
}

void SetVolumeSetting(int32_t level) { g_volumeLevel = level; }
// The factor is 1/128: level 128 gives 1.0, level 64 gives 0.5. The level is not clamped here.
float ChannelVolume() { return static_cast<float>(g_volumeLevel) * 0.0078125f; }

bool PlaybackPaused() {
    bool paused = true;
    if (g_sound == nullptr || g_channel.getPaused(&paused) != audio::kOk) return true;
    return paused;
}

void StartRecording() {
    g_recording = true;
    if (stm::ISteamUser* user = stm::SteamUser()) user->StartVoiceRecording();
    SetSpeaking(true);
    ClearPlayback();
}

void StopRecording() {
    g_recording = false;
    if (stm::ISteamUser* user = stm::SteamUser()) user->StopVoiceRecording();
    SetSpeaking(false);
    ClearPlayback();
}

bool IsRecording() { return g_recording; }

void Capture() {
    if (!g_recording) return;
    stm::ISteamUser* user = stm::SteamUser();
    if (user == nullptr) return;
    uint32_t available = 0;
    if (user->GetAvailableVoice(&available) != stm::VoiceResult::kOK) return;
    uint32_t written = 0;
    // kCaptureBytes caps what GetVoice may write, which also bounds the copy into the packet
    // below. An empty result sends no packet.
    if (user->GetVoice(g_capture, kCaptureBytes, &written) != stm::VoiceResult::kOK || written == 0) return;
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    VoiceChatPacket packet;
    std::memcpy(packet.Record().voice, g_capture, written);
    packet.Record().count.Set(written);
    network->BroadcastPacket(packet);
}

void ReceiveFrame(const uint8_t* bytes, uint32_t count) {
    // The count comes from the packet, so it is checked before DecompressVoice is told to read
    // that many bytes.
    if (bytes == nullptr || count == 0 || count > kCaptureBytes) return;
    stm::ISteamUser* user = stm::SteamUser();
    if (user == nullptr) return;
    uint32_t written = 0;
    if (user->DecompressVoice(bytes, count, g_decode, kDecodeBytes, &written) != stm::VoiceResult::kOK) return;
    // The arriving frame resumes the channel by itself, without StartPlayback; the volume stays as
    // it was last set.
    if (g_sound != nullptr) g_channel.setPaused(false);
    AppendPlayback(g_decode, std::min(written, kDecodeBytes));
}

void ReadPlayback(void* dest, uint32_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    std::lock_guard<std::mutex> hold(g_playback.lock);
    // With 3,000 bytes buffered and 1,000 asked for, 1,000 are copied and 2,000 move to the start.
    // With 400 buffered, 400 are copied, 600 are zeroed and the buffer ends empty.
    const uint32_t copied = std::min(g_playback.used, count);
    std::memcpy(out, g_playback.bytes, copied);
    if (g_playback.used > count) {
        // The two ranges can overlap, which memmove allows and memcpy does not.
        std::memmove(g_playback.bytes, g_playback.bytes + count, g_playback.used - count);
        g_playback.used -= count;
    } else {
        g_playback.used = 0;
        std::memset(out + copied, 0, count - copied);
    }
}

bool AppendPlayback(const uint8_t* bytes, uint32_t size) {
    std::lock_guard<std::mutex> hold(g_playback.lock);
    // Comparing with the free space cannot wrap, as used + size could for a huge size. With 20,000
    // used, 2,050 bytes still fit and 2,051 are refused.
    if (size > kPlaybackBytes - g_playback.used) return false;
    std::memcpy(g_playback.bytes + g_playback.used, bytes, size);
    g_playback.used += size;
    return true;
}

uint32_t PlaybackUsed() {
    std::lock_guard<std::mutex> hold(g_playback.lock);
    // A snapshot: the mixer's thread may drain the buffer as soon as the lock is released.
    return g_playback.used;
}

void ClearPlayback() {
    std::lock_guard<std::mutex> hold(g_playback.lock);
    g_playback.used = 0;
}

void Release() {
    if (g_sound == nullptr) return;
    g_sound->release();
    g_sound = nullptr;
    // Dropping the old channel handle along with the sound lets a later Init start afresh.
    g_channel = audio::Channel{};
}

}  // namespace VoiceChat

void NetworkManager::ReleaseVoiceSound() { VoiceChat::Release(); }

bool VoiceChatPacket::Receive(NetworkPlayer*) {
    // Always handled: a frame that cannot play now is of no use later.
    VoiceChat::ReceiveFrame(Record().voice, Record().count.Get());
    return true;
}

void VOICE_SetPushToTalkLatch(bool on) { g_pushToTalkLatch = on; }
bool VOICE_PushToTalkLatch() { return g_pushToTalkLatch; }
void VOICE_SetTalkKeyQuery(bool (*down)()) { g_talkKey = down; }

void VOICE_UpdateTalkControl(bool leftButtonDown) {
    bool talking = g_talkKey != nullptr && g_talkKey();
    // The latch is tested after the key, so a held key keeps talking on even in the frame where
    // the latch drops.
    if (g_pushToTalkLatch) {
        if (leftButtonDown)
            talking = true;
        else
            g_pushToTalkLatch = false;
    }
    // Acts only on a change. StartRecording empties the playback buffer, so calling it each frame
    // would keep discarding the partner's samples.
    if (talking && !VoiceChat::IsRecording())
        VoiceChat::StartRecording();
    else if (!talking && VoiceChat::IsRecording())
        VoiceChat::StopRecording();
}
