// The sound layer's entry points used by the shell, the data-folder names the
// stream layers read from, and the multiplexed streams. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/math/vector.h"

void SOUND_Init();
// The listener's position as the frame's camera placed it (the origin until
// one does); sound triggers measure from it.
void SOUND_SetListenerPosition(const qel::Vector3& position);
qel::Vector3 SOUND_GetListenerPosition();
// Advances voices, emitters and music by `seconds`.
void SOUND_Update(float seconds);
// The update run while the game is held inactive: no time passes.
void SOUND_UpdateNoStep();
void SOUND_StopAllSounds();
void SOUND_ReleaseStreams();
void SOUND_Shutdown();
// Pauses and resumes the master output; a second pause does nothing.
void SOUND_PauseOutput();
void SOUND_ResumeOutput();
bool SOUND_IsOutputPaused();
void SOUND_SetVoiceVolume(int volume);
void SOUND_SetMusicVolume(int volume);
void SOUND_SetSfxVolume(int volume);
// Selects a reverb preset (outside 0-9: preset 0) with its value.
void SOUND_SetReverb(int preset, float value);
int SOUND_GetReverbPreset();
float SOUND_GetReverbValue();
// Whether a cinematic plays; no cinematic player exists yet, so none does.
bool Cinematic_IsPlaying(const void* cinematic);
// Registers the apply routines of the volume options (1 effects, 2 music,
// 3 voice): each sets the volume and keeps it in the first player's profile.
void SOUND_RegisterGameOptions();
int SOUND_GetVoiceVolume();
int SOUND_GetMusicVolume();
int SOUND_GetSfxVolume();

// Selects the language data folder: the data prefix "<folder>\", the audio
// stream folder "<prefix>audio\streams\" and the cinematic stream folder
// "<prefix>cinstream\". Names longer than 200 characters are cut.
void SetDataFolder(const char* folder);
const std::string& GetDataFolderName();
const std::string& GetDataFolderPrefix();
const std::string& GetAudioStreamFolder();
const std::string& GetCinematicStreamFolder();

// Plays a movie by name in its own frames; returns when it ends.
void MOVIE_Play(const char* name, int flag);

namespace qel {

class MultiplexStream {
public:
    // Advances every open multiplexed stream by `seconds`.
    static void UpdateAll(float seconds);
    // Whether the stream has played to its end.
    bool IsFinished() const { return m_finished; }

    bool m_finished = false;
};

// The cinematic stream reader; none exists until a cinematic plays.
class CinematicStreamReader;
CinematicStreamReader* GetCinematicStreamReader();

}  // namespace qel

// Stops and closes a multiplexed stream made with new. Least form: no stream
// reads are in flight yet, so it is deleted at once; the count is kept.
void MultiplexStream_Close(qel::MultiplexStream* stream);
int32_t MultiplexStream_CloseCount();

// The volume groups a player's death silences: muted at a knock-down and
// back after a survived fall. Least form until the mixer has death groups:
// the state is kept.
void SOUND_MuteForPlayerDeath(bool mute);
bool SOUND_IsMutedForPlayerDeath();

// The ramped level (0..1): every SOUND_Update moves it toward its target by
// at most kSoundLevelRiseRate (up) or kSoundLevelFallRate (down) per second.
// While the forcing flag is up the target is 0 whatever was set; releasing
// the flag brings the set target back.
inline constexpr float kSoundLevelRiseRate = 0.5f;
inline constexpr float kSoundLevelFallRate = 1.0f;
void SOUND_SetLevelTarget(float target);   // held within 0..1
float SOUND_GetLevel();
void SOUND_ForceLevelTargetZero();
void SOUND_ReleaseLevelTarget();
bool SOUND_IsLevelTargetForcedZero();

// The layer's two-word setting a player character's set-up resets to (0, 0).
// Least form until the mixer reads it: the words are kept.
void SOUND_SetLayerSetting(int32_t first, int32_t second);
int32_t SOUND_GetLayerSetting(int32_t which);   // 0 or 1; else 0

// The volume groups' mute bits. Least form until the mixer mutes voices by
// group: the bits are kept. A group outside 0 .. kSoundGroupCount - 1 has
// none. A player character's set-up clears bits 0x2 and 0x80 of every group.
inline constexpr int32_t kSoundGroupCount = 16;
inline constexpr uint32_t kSoundGroupMuteBitsPlayerReset = 0x82;
void SOUND_SetGroupMuteBits(int32_t group, uint32_t bits);
uint32_t SOUND_GetGroupMuteBits(int32_t group);
// Clears `bits` in every group.
void SOUND_ClearGroupMuteBits(uint32_t bits);
