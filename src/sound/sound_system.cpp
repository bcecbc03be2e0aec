#include "sound/sound_system.h"

#include <algorithm>

#include "core/options/game_options.h"
#include "data/save/save_buffer.h"
#include "input/padshock.h"
#include "sound/bark_speaker.h"
#include "sound/sound_owner.h"

namespace {

struct SoundState {
    bool initialised = false;
    bool outputPaused = false;
    int voiceVolume = 128;
    int musicVolume = 128;
    int sfxVolume = 128;
    int reverbPreset = 0;
    float reverbValue = 0.0f;
    std::string folder;
    std::string prefix;
    std::string audioStreams;
    std::string cinematicStreams;
};

SoundState& State() {
    static SoundState s;
    return s;
}

int ClampVolume(int v) { return std::clamp(v, 0, 128); }

template <void (*Set)(int), uint32_t FieldOffset>
int32_t ApplyVolumeOption(float value) {
    const int32_t volume = GameOptionToInt(value);
    Set(volume);
    ProfileStoreU16(SAVE_GetFirstLiveProfile(), ProfileField{FieldOffset, 2}, static_cast<uint16_t>(volume));
    return 0;
}

}  // namespace

void SOUND_Init() { State().initialised = true; }

namespace {
qel::Vector3 s_listener;
}  // namespace
void SOUND_SetListenerPosition(const qel::Vector3& position) { s_listener = position; }
qel::Vector3 SOUND_GetListenerPosition() { return s_listener; }
// The pads' rumble follows the frame here.
namespace {
struct RampedLevel {
    float level = 1.0f;
    float target = 1.0f;
    bool forcedZero = false;
};
RampedLevel& Level() {
    static RampedLevel r;
    return r;
}
void StepLevel(float seconds) {
    RampedLevel& r = Level();
    if (!(seconds > 0.0f)) return;
    const float target = r.forcedZero ? 0.0f : r.target;
    if (r.level < target)
        r.level = std::min(target, r.level + kSoundLevelRiseRate * seconds);
    else
        r.level = std::max(target, r.level - kSoundLevelFallRate * seconds);
}
}  // namespace

void SOUND_SetLevelTarget(float target) {
    Level().target = target > 0.0f ? std::min(target, 1.0f) : 0.0f;   // NaN gives 0
}
float SOUND_GetLevel() { return Level().level; }
void SOUND_ForceLevelTargetZero() { Level().forcedZero = true; }
void SOUND_ReleaseLevelTarget() { Level().forcedZero = false; }
bool SOUND_IsLevelTargetForcedZero() { return Level().forcedZero; }

void SOUND_Update(float seconds) {
    PadshockUpdate(seconds);
    StepLevel(seconds);
}
void SOUND_UpdateNoStep() {}
void SOUND_StopAllSounds() {
    SOUND_StopAllOwners();
    PadshockStopAll(false);
    BarkSharedCooldowns().Clear();
}
void SOUND_ReleaseStreams() {}
void SOUND_Shutdown() {
    BarkSharedCooldowns().Clear();
    State().initialised = false;
    State().outputPaused = false;
}
void SOUND_PauseOutput() { State().outputPaused = true; }
void SOUND_ResumeOutput() { State().outputPaused = false; }
bool SOUND_IsOutputPaused() { return State().outputPaused; }
void SOUND_SetVoiceVolume(int volume) { State().voiceVolume = ClampVolume(volume); }
void SOUND_SetMusicVolume(int volume) { State().musicVolume = ClampVolume(volume); }
void SOUND_SetSfxVolume(int volume) { State().sfxVolume = ClampVolume(volume); }
void SOUND_SetReverb(int preset, float value) {
    State().reverbPreset = preset >= 0 && preset <= 9 ? preset : 0;
    State().reverbValue = value;
}
int SOUND_GetReverbPreset() { return State().reverbPreset; }
float SOUND_GetReverbValue() { return State().reverbValue; }
bool Cinematic_IsPlaying(const void*) { return false; }

void SOUND_RegisterGameOptions() {
    static const GameOptionRoutine kRoutines[] = {
        {1, &ApplyVolumeOption<&SOUND_SetSfxVolume, profile::kSfxVolume.offset>},
        {2, &ApplyVolumeOption<&SOUND_SetMusicVolume, profile::kMusicVolume.offset>},
        {3, &ApplyVolumeOption<&SOUND_SetVoiceVolume, profile::kVoiceVolume.offset>},
    };
    RegisterGameOptionRoutines(kRoutines);
}

int SOUND_GetVoiceVolume() { return State().voiceVolume; }
int SOUND_GetMusicVolume() { return State().musicVolume; }
int SOUND_GetSfxVolume() { return State().sfxVolume; }

void SetDataFolder(const char* folder) {
    SoundState& s = State();
    s.folder = folder ? std::string(folder).substr(0, 200) : std::string();
    s.prefix = s.folder + "\\";
    s.audioStreams = s.prefix + "audio\\streams\\";
    s.cinematicStreams = s.prefix + "cinstream\\";
}

const std::string& GetDataFolderName() { return State().folder; }
const std::string& GetDataFolderPrefix() { return State().prefix; }
const std::string& GetAudioStreamFolder() { return State().audioStreams; }
const std::string& GetCinematicStreamFolder() { return State().cinematicStreams; }

void MOVIE_Play(const char*, int) {}

namespace qel {

void MultiplexStream::UpdateAll(float) {}

CinematicStreamReader* GetCinematicStreamReader() { return nullptr; }

}  // namespace qel

namespace {
int32_t s_multiplexCloses = 0;
}

void MultiplexStream_Close(qel::MultiplexStream* stream) {
    if (!stream) return;
    ++s_multiplexCloses;
    delete stream;
}

int32_t MultiplexStream_CloseCount() { return s_multiplexCloses; }

namespace {
bool s_mutedForPlayerDeath = false;
}

void SOUND_MuteForPlayerDeath(bool mute) { s_mutedForPlayerDeath = mute; }
bool SOUND_IsMutedForPlayerDeath() { return s_mutedForPlayerDeath; }

namespace {
int32_t s_layerSetting[2] = {0, 0};
uint32_t s_groupMuteBits[kSoundGroupCount] = {};
}

void SOUND_SetLayerSetting(int32_t first, int32_t second) {
    s_layerSetting[0] = first;
    s_layerSetting[1] = second;
}
int32_t SOUND_GetLayerSetting(int32_t which) { return which == 0 || which == 1 ? s_layerSetting[which] : 0; }

void SOUND_SetGroupMuteBits(int32_t group, uint32_t bits) {
    if (group >= 0 && group < kSoundGroupCount) s_groupMuteBits[group] |= bits;
}
uint32_t SOUND_GetGroupMuteBits(int32_t group) {
    return group >= 0 && group < kSoundGroupCount ? s_groupMuteBits[group] : 0u;
}
void SOUND_ClearGroupMuteBits(uint32_t bits) {
    for (uint32_t& word : s_groupMuteBits) word &= ~bits;
}
