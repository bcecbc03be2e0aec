#include "sound/sound_system.h"

#include <algorithm>

namespace {

struct SoundState {
    bool initialised = false;
    bool outputPaused = false;
    int voiceVolume = 128;
    int musicVolume = 128;
    int sfxVolume = 128;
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

}  // namespace

void SOUND_Init() { State().initialised = true; }
void SOUND_Update(float) {}
void SOUND_UpdateNoStep() {}
void SOUND_StopAllSounds() {}
void SOUND_ReleaseStreams() {}
void SOUND_Shutdown() {
    State().initialised = false;
    State().outputPaused = false;
}
void SOUND_PauseOutput() { State().outputPaused = true; }
void SOUND_ResumeOutput() { State().outputPaused = false; }
bool SOUND_IsOutputPaused() { return State().outputPaused; }
void SOUND_SetVoiceVolume(int volume) { State().voiceVolume = ClampVolume(volume); }
void SOUND_SetMusicVolume(int volume) { State().musicVolume = ClampVolume(volume); }
void SOUND_SetSfxVolume(int volume) { State().sfxVolume = ClampVolume(volume); }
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
