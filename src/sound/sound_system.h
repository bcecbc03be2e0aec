// The sound layer's entry points used by the shell. The data folders and the
// multiplexed streams are multiplex_stream.h's. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/math/vector.h"
#include "sound/multiplex_stream.h"

struct SoundInfo;
struct Instance;
struct SoundParams;
struct Sound3DBlock;
struct SoundBus;

// The kit set-up: the mixer with its pool, its output (the no-sound output
// when there is no driver; a stereo retry when the speaker mode cannot be
// opened), the reverb at the master group's head and the ADPCM tables.
// Returns 1.
int SOUND_InitFMOD();
// SOUND_InitFMOD, the music slots cleared, the owner list and the
// propagation manager made.
void SOUND_Init();
// Once the global data is in: the volume-group tree from the bank
// "globalsoundinfo" (`bank` of `size` bytes, the bank's object data), the music
// and effects volumes at 128, the listener's rear settings and blends. A bank
// that fails SoundInfo_Check ends the game naming it as corrupt.
void SOUND_InitSoundInfo(const void* bank, uint32_t size);
// The same from a checked record (tests); null takes the tree down.
void SOUND_InstallSoundInfo(const SoundInfo* info);
const SoundInfo* SOUND_GetSoundInfo();
// The listener's position as the frame's camera placed it (the origin until
// one does); sound triggers measure from it.
void SOUND_SetListenerPosition(const qel::Vector3& position);
qel::Vector3 SOUND_GetListenerPosition();
// The per-frame update (13 steps), `seconds` of game time; `listener` the
// instance the frame hears from, handed to the voices (null: none).
void SOUND_Update(float seconds, const Instance* listener = nullptr);
// The reduced update while the window is inactive: the nodes recomputed, the
// voices updated and the mixer's update, no time passing.
void SOUND_UpdateWhileInactive(int32_t unused = 0);
// Sends the kill command to every sound, stops the music slots, the streams
// not busy and both players' rumble, resets the group values and empties the
// bark cooldowns.
void SOUND_StopAllSounds();
// Stop-all, the owners and buffers freed, then SOUND_Shutdown.
void SOUND_Destroy();
// The reverb unit and the mixer released and the pool returned (only when
// set up); also on the fatal path. With VEMRA_AUDIO_DUMP the master mix is
// written first.
void SOUND_Shutdown();
// Pause or resume the master channel group and bit 0 of group 0; each acts
// only on a change of state.
void SOUND_PauseAll();
void SOUND_ResumeAll();
bool SOUND_IsAllPaused();
// Bit 0 of every pausable group, and the sound-paused byte the game reads
// back (kept without a sound info too).
void SOUND_SetPausableGroupsPaused(bool paused);
bool SOUND_ArePausableGroupsPaused();
// Volumes 0..128 of the music, effects and voice groups; 128 when the group
// index is below 1. The setters clamp.
void SOUND_SetVoiceVolume(int volume);
void SOUND_SetMusicVolume(int volume);
void SOUND_SetSfxVolume(int volume);
int SOUND_GetVoiceVolume();
int SOUND_GetMusicVolume();
int SOUND_GetSfxVolume();
// Stores a reverb preset (outside 0-9: logged, preset 0 and the reverb off)
// with its value.
void SOUND_SetReverb(int preset, float value);
// The stored pair; the value reads 0 while the reverb is off.
void SOUND_GetReverb(int* preset, float* value);
// Whether the cinematic (the tracker's current one, a cinematic handler)
// plays: started and its end marker not read.
bool Cinematic_IsPlaying(const void* cinematic);
// Registers the apply routines of the volume options (1 effects, 2 music,
// 3 voice): each sets the volume and keeps it in the first player's profile.
void SOUND_RegisterGameOptions();
// VEMRA_AUDIO_DUMP: the file the master mix is written to at shutdown (16-bit
// stereo WAV at the mixer rate); empty: none.
void SOUND_SetAudioDumpFile(const char* path);

// Plays a movie by name in its own frames (movie_player.h) and returns when it
// has ended, been skipped or been stopped: true then; false when it could not
// be opened. With `flag` set it loops until skipped or stopped.
bool MOVIE_Play(const char* name, int flag);
// Asks the playing movie to end after its current pass (the scripts, the
// front end and the partner's skip call it from inside the movie's frames).
void MOVIE_RequestStop();
// A movie is inside its frames (MOVIE_Play has not returned).
bool MOVIE_IsPlaying();
// Marks the open movie paused by the game (or no longer) and holds or frees
// its clock and sound; nothing without an open movie. A paused movie stays
// paused while the device comes back.
void MOVIE_SetPaused(bool paused);

namespace qel {

// The cinematic stream reader; none exists until a cinematic plays.
class CinematicStreamReader;
CinematicStreamReader* GetCinematicStreamReader();

}  // namespace qel

// The groups of the sound info's death and fall lists: bits 0x2 and 0x80 set
// (mute) or cleared. The death state is kept for callers that ask.
void SOUND_MuteForPlayerDeath(bool mute);
bool SOUND_IsMutedForPlayerDeath();
void SOUND_MuteForPlayerFall(bool mute);

// The ramped level (0..1), the master group's volume: every SOUND_Update moves
// it toward its target by at most kSoundLevelRiseRate (up) or
// kSoundLevelFallRate (down) per second. While the forcing flag is up the
// target is 0 whatever was set; releasing the flag brings the set target back.
inline constexpr float kSoundLevelRiseRate = 0.5f;
inline constexpr float kSoundLevelFallRate = 1.0f;
void SOUND_SetLevelTarget(float target);   // held within 0..1
float SOUND_GetLevel();
void SOUND_ForceLevelTargetZero();
void SOUND_ReleaseLevelTarget();
bool SOUND_IsLevelTargetForcedZero();

// Mute bits on the volume groups' first blocks: set on one group (an index
// naming no group does nothing) or cleared on every group. A player
// character's set-up clears bits 0x2 and 0x80.
inline constexpr uint32_t kSoundGroupMuteBitsPlayerReset = 0x82;
void SOUND_SetGroupMuteBits(int32_t group, uint32_t bits);
uint32_t SOUND_GetGroupMuteBits(int32_t group);
void SOUND_ClearGroupMuteBits(uint32_t bits);
