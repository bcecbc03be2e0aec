/*
 * Owns the one mixer of the game and drives the rest of the sound layer from it. Set-up gives the
 * mixer a block of game-heap memory, opens an output, hangs a reverb on the master group and then
 * has the music slots, owner list and propagation made; the volume-group tree follows once the
 * sound data is loaded. Each frame, one update runs the listener, owners, groups, music and voices
 * in a fixed order and ends by handing the master volume to the mixer. Pause and mute calls write
 * flag bits into the group records, which exist only while a tree is installed, so these calls
 * check for a group or a sound info first. Teardown runs the other way, with the mixer and its
 * memory released last.
 */
#include "sound/sound_system.h"

#include "sound/cinematic_handler.h"
#include "sound/subtitle_display.h"

#include "sound/sound_natives.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"
#include "core/options/game_options.h"
#include "data/objects/image_file.h"
#include "data/res/resolve_section.h"
#include "data/save/save_buffer.h"
#include "input/padshock.h"
#include "platform/audio/adpcm.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/wav_file.h"
#include "sound/bark_speaker.h"
#include "sound/multiplex_stream.h"
#include "sound/music.h"
#include "sound/sound_groups.h"
#include "sound/sound_kit.h"
#include "sound/sound_listener.h"
#include "sound/sound_owner.h"
#include "sound/sound_propagation.h"

namespace {

namespace audio = qel::audio;

// The pool is 71 MiB (0x4700000 bytes) and must start on a 2048-byte boundary.
constexpr size_t kPoolBytes = 0x4700000;
constexpr size_t kPoolAlign = 0x800;
constexpr int32_t kSoftwareChannels = 64;
constexpr int32_t kVirtualChannels = 512;
constexpr uint32_t kInitFlags = 0x200080;

// The reverb unit at the master group's head.
struct SoundReverb {
    audio::Dsp* dsp = nullptr;
};

// A null system means no mixer exists. Most accessors can be called in that state and then return
// null, zero or false.
struct Kit {
    audio::System* system = nullptr;
    audio::ChannelGroup* master = nullptr;
    void* poolBlock = nullptr;   // the game-heap block the aligned pool lies in
    bool ready = false;
    int32_t rate = 0;
    SoundReverb* reverb = nullptr;
    bool paused = false;
    // SOUND_Shutdown leaves this set, so a mixer started again captures to the same path. It has
    // to be set before SOUND_InitFMOD, which is where capture is switched on.
    std::string dumpFile;
};
Kit s_kit;

// Kept apart from the kit because these settings do not depend on a mixer: shutting down and
// starting again leaves them as they were.
struct SoundState {
    int reverbPreset = 0;
    float reverbValue = 0.0f;
    bool reverbOff = false;
    bool mutedForDeath = false;
    bool pausableGroupsPaused = false;
};

SoundState& State() {
    static SoundState s;
    return s;
}

// The setter and the profile field are template arguments, so each instantiation is a plain
// function whose address fits the option table while still knowing its own volume and save field.
template <void (*Set)(int), uint32_t FieldOffset>
int32_t ApplyVolumeOption(float value) {
    const int32_t volume = GameOptionToInt(value);
    Set(volume);
    ProfileStoreU16(SAVE_GetFirstLiveProfile(), ProfileField{FieldOffset, 2}, static_cast<uint16_t>(volume));
    return 0;
}

// The ramped level.
struct RampedLevel {
    float level = 1.0f;
    float target = 1.0f;
    bool forcedZero = false;
};
RampedLevel& Level() {
    static RampedLevel r;
    return r;
}
// Moves the level toward its target without overshooting. From 0.2 with target 0.3, half a second
// allows a rise of 0.25 to 0.45, and the min holds it at 0.3. A full rise from 0 to 1 takes two
// seconds, a full fall one.
void StepLevel(float seconds) {
    RampedLevel& r = Level();
    // Written as a negated test so that NaN is turned away along with zero and negative times.
    if (!(seconds > 0.0f)) return;
    const float target = r.forcedZero ? 0.0f : r.target;
    if (r.level < target)
        r.level = std::min(target, r.level + kSoundLevelRiseRate * seconds);
    else
        r.level = std::max(target, r.level - kSoundLevelFallRate * seconds);
}

qel::Vector3 s_listener;

}  // namespace

// ---- the kit ----

audio::System* SOUND_GetAudioSystem() { return s_kit.system; }
audio::ChannelGroup* SOUND_GetMasterChannelGroup() { return s_kit.master; }
bool SOUND_IsReady() { return s_kit.ready; }
int32_t SOUND_GetMixerRate() { return s_kit.rate; }
// Reads 0 when there is no mixer.
uint64_t SOUND_GetDspClock() {
    uint64_t clock = 0;
    if (s_kit.system) s_kit.system->getDSPClock(&clock);
    return clock;
}

// Null before set-up, after shutdown, and also when the mixer is running but could not create the
// reverb unit.
audio::Dsp* SOUND_GetReverbDsp() { return s_kit.reverb != nullptr ? s_kit.reverb->dsp : nullptr; }

void SOUND_SetAudioDumpFile(const char* path) { s_kit.dumpFile = path != nullptr ? path : ""; }

// The order matters: memory is handed over before the system is created, and output, speaker mode,
// buffer size and format are chosen before init. The return value is 1 on both paths, so
// SOUND_IsReady is what tells whether a mixer came up.
int SOUND_InitFMOD() {
    if (s_kit.system != nullptr) SOUND_Shutdown();
    // 1. The pool, from the game heap, is the mixer's whole memory.
    s_kit.poolBlock = qel::GetDefaultAllocator()->Alloc(kPoolBytes + kPoolAlign, qel::kMemTagMisc);
    // Rounds the block's address up to the next boundary: 0x10000010 becomes 0x10000800. The extra
    // kPoolAlign bytes in the allocation keep the full pool inside the block after this shift. The
    // unrounded address stays in poolBlock because that is the one to free.
    auto* pool = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(s_kit.poolBlock) + kPoolAlign - 1) &
                                            ~(kPoolAlign - 1));
    audio::Memory_Initialize(pool, kPoolBytes);
    // 2. The system (the mixer keeps no debug output to quieten).
    audio::System* system = nullptr;
    if (audio::System_Create(&system) != audio::kOk) return 1;
    s_kit.system = system;
    // 3-4. Codecs and software channels.
    audio::AdvancedSettings advanced;
    advanced.size = 72;
    system->getAdvancedSettings(&advanced);
    // Only this field changes; the others go back as the system reported them.
    advanced.maxAdpcmCodecs = 64;
    system->setAdvancedSettings(&advanced);
    system->setSoftwareChannels(kSoftwareChannels);
    // 5. The driver, or the no-sound output without one.
    int32_t drivers = 0;
    system->getNumDrivers(&drivers);
    if (drivers == 0) {
        system->setOutput(audio::OutputType::NoSound);
    } else {
        uint32_t caps = 0;
        audio::SpeakerMode mode = audio::SpeakerMode::Stereo;
        system->getDriverCaps(0, &caps, &mode);
        system->setSpeakerMode(mode);
        // Ten buffers of 1024 samples hold about 213 ms at 48000 Hz, trading latency for fewer
        // dropouts when the hardware is emulated.
        if (caps & audio::kCapsHardwareEmulated) system->setDSPBufferSize(1024, 10);
        char name[256] = {};
        system->getDriverInfo(0, name, sizeof name);
        if (std::strstr(name, "SigmaTel") != nullptr)
            system->setSoftwareFormat(48000, audio::SampleFormat::PcmFloat, 0, audio::Resampler::Linear);
    }
    // 6. Init; a speaker mode the output cannot open falls back to stereo once.
    if (system->init(kVirtualChannels, kInitFlags) == audio::kErrOutputCreateBuffer) {
        system->setSpeakerMode(audio::SpeakerMode::Stereo);
        system->init(kVirtualChannels, kInitFlags);
    }
    // 7. The mixer's rate and the master group.
    system->getSoftwareFormat(&s_kit.rate, nullptr, nullptr);
    system->getMasterChannelGroup(&s_kit.master);
    // 8. The reverb at the master group's head, silent until the sound info's
    //    parameters reach it.
    audio::Dsp* dsp = nullptr;
    if (system->createDSPByType(audio::DspType::SfxReverb, &dsp) == audio::kOk) {
        s_kit.reverb = new SoundReverb{dsp};
        audio::System* owner = nullptr;
        dsp->getSystemObject(&owner);
        audio::ChannelGroup* master = nullptr;
        audio::Dsp* head = nullptr;
        // Adding the unit as an input of the head mixes its output into the master signal; the
        // existing inputs stay connected.
        if (owner->getMasterChannelGroup(&master) == audio::kOk && master->getDSPHead(&head) == audio::kOk)
            head->addInput(dsp, nullptr);
        dsp->setParameter(0, -10000.0f);
        dsp->setActive(true);
    }
    // 9. The ADPCM tables of the stream and sample decoders.
    audio::AdpcmBuildTables();
    if (!s_kit.dumpFile.empty()) system->setCapture(true);
    // 10.
    s_kit.ready = true;
    s_kit.paused = false;
    return 1;
}

namespace {
// A picture read blocks the frame: the streams and the mix go on meanwhile.
void PumpSoundForImageLoad() {
    // Zero seconds keeps the ramped level where it is, so a long read does not advance the fade.
    qel::MultiplexStream::UpdateAll(0.0f);
    SOUND_Update(0.0f);
}
}  // namespace

// The mixer comes first because the later steps build on it. The wait hook is set here and not in
// SOUND_InitFMOD, while SOUND_Shutdown removes it.
void SOUND_Init() {
    SOUND_InitFMOD();
    qel::SetImageLoadWaitHook(&PumpSoundForImageLoad);
    MUSIC_ClearSlots();
    SOUND_CreateOwnerList();
    SOUND_CreatePropagation();
    // Movies and cinematics show their lines through the overlay's subtitle drawing.
    SUBTITLE_InstallDisplay();
}

void SOUND_InstallSoundInfo(const SoundInfo* info) {
    // The tree is built before the volumes are set, since those belong to its groups. With a null
    // info the listener and volumes are left alone.
    SOUND_BuildGroupTree(info);
    if (info == nullptr) return;
    SOUND_SetMusicVolume(128);
    SOUND_SetSfxVolume(128);
    const SoundDefaultsBlock& d = *info->defaults.Get();
    SoundListener& l = SOUND_GetListener();
    l.rearHigh = d.rearHigh;
    l.rearLow = d.rearLow;
    l.rearDistance = d.rearDistance;
    // Value and fade target get the same number, so the blend starts settled and does not drift
    // from an earlier setting.
    l.focusBlend = l.focusFade.target = d.focusBlend;
    l.earBlend = l.earFade.target = d.earBlend;
    l.focusFade.secondsLeft = l.earFade.secondsLeft = -1.0f;
}

void SOUND_InitSoundInfo(const void* bank, uint32_t size) {
    std::string why;
    const SoundInfo* info = SoundInfo_Check(bank, size, &why);
    if (info == nullptr)
        FatalError("Global data bank %s%s.res is corrupt: %s", GetResolveDataRoot(), "globalsoundinfo", why.c_str());
    SOUND_InstallSoundInfo(info);
}

const SoundInfo* SOUND_GetSoundInfo() { return SOUND_GetVolumeGroups().info; }

void SOUND_SetListenerPosition(const qel::Vector3& position) {
    s_listener = position;
    // Works on a copy of the camera and replaces only the translation row, so the listener keeps
    // its orientation. The separate s_listener is what the sound triggers measure from.
    qel::Matrix4 camera = SOUND_GetListener().camera;
    camera.m[3][0] = position.x;
    camera.m[3][1] = position.y;
    camera.m[3][2] = position.z;
    SOUND_SetListenerCamera(camera);
}
qel::Vector3 SOUND_GetListenerPosition() { return s_listener; }

// ---- the ramped level ----

void SOUND_SetLevelTarget(float target) {
    // A target of 1.7 becomes 1 and -3 becomes 0.
    Level().target = target > 0.0f ? std::min(target, 1.0f) : 0.0f;   // NaN gives 0
}
float SOUND_GetLevel() { return Level().level; }
void SOUND_ForceLevelTargetZero() { Level().forcedZero = true; }
void SOUND_ReleaseLevelTarget() { Level().forcedZero = false; }
bool SOUND_IsLevelTargetForcedZero() { return Level().forcedZero; }

// ---- the per-frame update ----

namespace {
void RecomputeNodes() { SOUND_GetParamsRegistry().Refresh(); }
void UpdateKit() {
    // The volume is set before the mixer's update so that this update already uses it. Both tests
    // let the frame run without a mixer.
    if (s_kit.master) s_kit.master->setVolume(Level().level);
    if (s_kit.system) s_kit.system->update();
}
}  // namespace

// The order carries data forward: listener, owners, group volumes and music are brought up to date
// before the nodes are refreshed, and the voices are updated after that. The mixer is updated near
// the end so that it sees the results of the same frame.
void SOUND_Update(float seconds, const Instance* listener) {
    // 1.
    if (seconds == 0.0f) qel::MultiplexStream::UpdateAll(0.0f);
    // 2-3.
    SOUND_UpdateListenerFocus();
    SOUND_UpdateListener(seconds);
    // 4.
    SOUND_UpdateOwners(seconds);
    // 5.
    SOUND_StepVolumeGroups(seconds);
    // 6.
    MUSIC_RefreshSlotVolumes();
    MUSIC_Update(seconds);
    // 7.
    RecomputeNodes();
    // 8.
    SOUND_UpdatePropagation();
    // 9.
    SOUND_UpdateVoices(listener);
    // 10.
    PadshockUpdate(seconds);
    // 11.
    const SoundInfo* info = SOUND_GetSoundInfo();
    // Written on every update, so the level that set-up gives parameter 0 lasts only until the
    // first update with a sound info installed.
    if (info != nullptr && s_kit.reverb != nullptr)
        for (int32_t i = 0; i < kSoundReverbParameterCount; ++i)
            s_kit.reverb->dsp->setParameter(i, info->reverb.Get()[i]);
    // 12.
    StepLevel(seconds);
    UpdateKit();
    // 13.
    SOUND_ExpireBarkCooldowns();
}

// Skips the owners, groups, music, rumble and level ramp, so these stand still until SOUND_Update
// runs again.
void SOUND_UpdateWhileInactive(int32_t) {
    RecomputeNodes();
    SOUND_UpdateVoices(nullptr);
    UpdateKit();
}

void SOUND_StopAllSounds() {
    SOUND_StopAllOwners();
    MUSIC_StopAll();
    qel::MultiplexStream::StopAllNotBusy();
    PadshockStopAll(false);
    SOUND_ResetGroupValues();
    BarkSharedCooldowns().Clear();
}

// Sounds are stopped while the owner list still exists, and the mixer goes after everything that
// plays through it.
void SOUND_Destroy() {
    BarkSharedCooldowns().Clear();
    SOUND_DestroyPropagation();
    SOUND_StopAllSounds();
    SOUND_DestroyOwnerList();
    MUSIC_FreeWorkBuffers();
    SOUND_Shutdown();
}

void SOUND_Shutdown() {
    BarkSharedCooldowns().Clear();
    qel::SetImageLoadWaitHook(nullptr);
    // Makes a second call harmless: with nothing set up, only the cooldowns and the hook have been
    // cleared.
    if (!s_kit.ready && s_kit.system == nullptr) return;
    if (!s_kit.dumpFile.empty() && s_kit.system != nullptr) {
        // The capture has to be taken while the system still exists; a failed write is logged and
        // the shutdown goes on.
        const std::vector<int16_t> mix = s_kit.system->takeCapture();
        if (!audio::WriteWav16(s_kit.dumpFile.c_str(), mix, 2, s_kit.rate))
            QEL_DPRINTF(g_dcSound, "VEMRA_AUDIO_DUMP: could not write %s\n", s_kit.dumpFile.c_str());
    }
    // The nodes' buses forget the groups and units the mixer frees; streams
    // still open let go of their sounds over their buffers.
    SOUND_ForgetMixerObjects();
    SOUND_ReleaseStreamSounds();
    if (s_kit.reverb != nullptr) {
        // Cut loose from its inputs and outputs first, so the master group's head no longer refers
        // to the unit when it is released.
        s_kit.reverb->dsp->disconnectAll(true, true);
        s_kit.reverb->dsp->release();
        delete s_kit.reverb;
        s_kit.reverb = nullptr;
    }
    s_kit.system->release();
    s_kit.system = nullptr;
    s_kit.master = nullptr;
    // The mixer lets go of the pool before the heap block under it is freed.
    audio::Memory_Initialize(nullptr, 0);
    qel::GetDefaultAllocator()->Free(s_kit.poolBlock);
    s_kit.poolBlock = nullptr;
    s_kit.ready = false;
    s_kit.paused = false;
}

// ---- pause, mute and volumes ----

void SOUND_PauseAll() {
    // The early return keeps the mixer's pause and the flag in group 0 in step; the flag is
    // skipped when no group tree exists.
    if (s_kit.paused) return;
    s_kit.paused = true;
    if (s_kit.master) s_kit.master->setPaused(true);
    if (VolumeGroup* g = SOUND_GetGroup(0)) g->record->first.flags |= kSoundFlagPaused;
}

void SOUND_ResumeAll() {
    if (!s_kit.paused) return;
    s_kit.paused = false;
    if (s_kit.master) s_kit.master->setPaused(false);
    if (VolumeGroup* g = SOUND_GetGroup(0)) g->record->first.flags &= ~kSoundFlagPaused;
}

bool SOUND_IsAllPaused() { return s_kit.paused; }

void SOUND_SetPausableGroupsPaused(bool paused) {
    // Stored before the info is looked up, so the getter answers correctly even with no groups to
    // change.
    State().pausableGroupsPaused = paused;
    if (const SoundInfo* info = SOUND_GetSoundInfo())
        SOUND_SetListGroupBits(info->pausableCount, info->pausableGroups.Get(), kSoundFlagPaused, paused);
}

void SOUND_MuteForPlayerDeath(bool mute) {
    State().mutedForDeath = mute;
    if (const SoundInfo* info = SOUND_GetSoundInfo())
        SOUND_SetListGroupBits(info->deathCount, info->deathGroups.Get(), kSoundFlagsPlayerMute, mute);
}
bool SOUND_IsMutedForPlayerDeath() { return State().mutedForDeath; }
bool SOUND_ArePausableGroupsPaused() { return State().pausableGroupsPaused; }

// Uses the same bits as the death mute and keeps no count, so a group named in both lists is
// unmuted by whichever call clears it first.
void SOUND_MuteForPlayerFall(bool mute) {
    if (const SoundInfo* info = SOUND_GetSoundInfo())
        SOUND_SetListGroupBits(info->fallCount, info->fallGroups.Get(), kSoundFlagsPlayerMute, mute);
}

void SOUND_SetGroupMuteBits(int32_t group, uint32_t bits) {
    if (VolumeGroup* g = SOUND_GetGroup(group)) g->record->first.flags |= bits;
}
uint32_t SOUND_GetGroupMuteBits(int32_t group) {
    const VolumeGroup* g = SOUND_GetGroup(group);
    return g != nullptr ? g->record->first.flags : 0u;
}
void SOUND_ClearGroupMuteBits(uint32_t bits) {
    for (VolumeGroup& g : SOUND_GetVolumeGroups().groups) g.record->first.flags &= ~bits;
}

// Preset 12, for example, is stored as preset 0 with the reverb off. The value is still kept, but
// SOUND_GetReverb reports 0 for it until a preset in range is set.
void SOUND_SetReverb(int preset, float value) {
    SoundState& s = State();
    s.reverbOff = preset < 0 || preset > 9;
    if (s.reverbOff) QEL_DPRINTF(g_dcSound, "FX Reverb -- %d invalid, turning it OFF\n", preset);
    s.reverbPreset = s.reverbOff ? 0 : preset;
    s.reverbValue = value;
}

void SOUND_GetReverb(int* preset, float* value) {
    const SoundState& s = State();
    if (preset) *preset = s.reverbPreset;
    if (value) *value = s.reverbOff ? 0.0f : s.reverbValue;
}

bool Cinematic_IsPlaying(const void* cinematic) {
    const auto* handler = static_cast<const qel::CinematicHandlerImpl*>(cinematic);
    // The pointer is compared with the current handler before any field is read, so a pointer to a
    // handler that is no longer current is not dereferenced.
    return handler != nullptr && handler == qel::CINE_GetCurrentHandler() && handler->playing != 0 &&
           !handler->IsFinished();
}

void SOUND_RegisterGameOptions() {
    // Static, so the table outlives this call.
    static const GameOptionRoutine kRoutines[] = {
        {1, &ApplyVolumeOption<&SOUND_SetSfxVolume, profile::kSfxVolume.offset>},
        {2, &ApplyVolumeOption<&SOUND_SetMusicVolume, profile::kMusicVolume.offset>},
        {3, &ApplyVolumeOption<&SOUND_SetVoiceVolume, profile::kVoiceVolume.offset>},
    };
    RegisterGameOptionRoutines(kRoutines);
}

// ---- the cinematic reader ----

namespace qel {

CinematicStreamReader* GetCinematicStreamReader() { return nullptr; }

}  // namespace qel
