// Voices: the synchronised start, the node's values on the channel and the
// positioning modes' attenuation and speaker mix.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "datagen/sample_bank_writer.h"
#include "platform/audio/audio_system.h"
#include "sound/sound_info_fixture.h"
#include "sound/sound_kit.h"
#include "sound/sound_listener.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"
#include "sound/wave_section.h"
#include "region_graph_fixture.h"
#include "sound/sound_propagation.h"

namespace audio = qel::audio;

namespace {

// Sets up the mixer, the sound info, a listener at its defaults and one loaded wave, plus a node
// whose 3D values are in block. A test changes block or the node's own values and calls Recompute
// before it updates the voice.
class SoundVoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SOUND_InitFMOD();
        info = std::make_unique<ScopedSoundInfo>();
        SOUND_GetListener() = SoundListener{};
        SOUND_UpdateListener(0.0f);
        // The assignment above wiped what the sound info had written into the global listener, so
        // the same info is installed once more.
        SOUND_InstallSoundInfo(SOUND_GetSoundInfo());   // the listener's rear settings again
        const datagen::ResSectionSpec s =
            datagen::BuildWaveSection(1, std::vector<int16_t>(48000, 8192), 48000, 50);
        bool skip = false;
        const int32_t handle = waves.StartResource(1, 0, static_cast<uint32_t>(s.data.size()), &skip);
        // The whole resource is handed over as one piece at offset 0. The wave holds 48,000 equal
        // samples of 8192, one second at 48 kHz, which makes the rendered levels easy to work out.
        waves.HandleResourceData(handle, s.data.data(), static_cast<uint32_t>(s.data.size()), 0);
        wave = waves.Find(1)->wave;
        ASSERT_NE(wave, nullptr);
        node.own3D = &block;
    }
    void TearDown() override {
        // Walks a copy of the list, because releasing a voice changes the manager's own list. The
        // voices go first, while the wave and the node they point to still exist.
        for (SoundVoice* v : std::vector<SoundVoice*>(SOUND_GetVoiceManager().voices)) SoundVoice_Release(v);
        info.reset();
        SOUND_Shutdown();
    }
    std::unique_ptr<ScopedSoundInfo> info;
    qel::WaveSection waves;
    // Points into waves, which owns it.
    qel::Wave* wave = nullptr;
    Sound3DBlock block;
    SoundParams node;
};

}  // namespace

TEST_F(SoundVoiceTest, TwoWavesStartedInOneFrameBeginOnTheSameDspSample) {
    SoundVoiceManager& m = SOUND_GetVoiceManager();
    SoundVoice* a = SoundVoice_Create(m, wave);
    SoundVoice* b = SoundVoice_Create(m, wave);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->waiting && a->keepAudible);
    EXPECT_EQ(wave->voiceCount, 2);
    // Both voices share one node, so they differ in nothing but the order in which they were made.
    a->node = b->node = &node;
    node.Recompute();
    // This update gives the waiting voices their start time, a DSP clock value slightly ahead of
    // now. Both have to be handled in the same update to get the same one.
    SoundVoiceManager_Update(m, nullptr);
    uint64_t startA = 0, startB = 0;
    a->channel.getDelay(&startA);
    b->channel.getDelay(&startB);
    EXPECT_EQ(startA, startB);
    uint64_t clock = SOUND_GetDspClock();
    ASSERT_GT(startA, clock);
    // Enough frames to pass the start by four. The output is interleaved stereo, so the buffer
    // holds two floats for each frame.
    const uint32_t frames = static_cast<uint32_t>(startA - clock) + 4;
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    SOUND_GetAudioSystem()->render(out.data(), frames);
    // The ASSERT above guarantees that this is at least 1, so at - 1 is a valid frame. It must
    // still be silent.
    const size_t at = static_cast<size_t>(startA - clock);
    EXPECT_EQ(out[2 * (at - 1)], 0.0f);
    // One voice gives 8192 / 32768 = 0.25 and two give 0.5. If one started a sample late, this
    // frame would hold 0.25.
    EXPECT_FLOAT_EQ(out[2 * at], 2.0f * 8192.0f / 32768.0f) << "both on the same sample";
    SoundVoiceManager_Update(m, nullptr);
    EXPECT_FALSE(a->waiting) << "unpaused: the waiting ends";
}

TEST_F(SoundVoiceTest, TheNodesValuesReachTheChannelAndItsPauseBitHoldsIt) {
    SoundVoice* v = SoundVoice_Create(SOUND_GetVoiceManager(), wave);
    v->node = &node;
    // A new voice is still waiting for its start. That is ended by hand, so that the pause checked
    // below comes from the node's flag.
    v->waiting = false;
    SoundValues own;
    own.volume = 0.5f;
    own.pitch = 12.0f;
    own.flags = kSoundFlagPaused;
    node.ownValues = &own;
    node.Recompute();
    SoundVoice_Update(v, nullptr);
    float volume = 0, frequency = 0;
    v->channel.getVolume(&volume);
    v->channel.getFrequency(&frequency);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    // A pitch of 12 semitones is a ratio of 2, so 48,000 Hz becomes 96,000.
    EXPECT_FLOAT_EQ(frequency, 2.0f * 48000.0f);
    bool paused = false;
    v->channel.getPaused(&paused);
    EXPECT_TRUE(paused);
    own.volume = 0.0f;
    node.Recompute();
    SoundVoice_Update(v, nullptr);
    v->channel.getVolume(&volume);
    // A volume of 0 is raised to a tiny floor, because a new voice has keepAudible set.
    EXPECT_FLOAT_EQ(volume, 1e-05f) << "kept audible";
}

TEST_F(SoundVoiceTest, ARadiusOfZeroIsNeverAttenuatedAndASourceAtTheListenerKeepsRearOne) {
    float rel[3];
    // The first value is the radius. 0 switches attenuation off at any distance, while a negative
    // one selects the default.
    block.values[0] = 0.0f;
    for (float far : {10.0f, 1e4f, 1e7f})
        EXPECT_EQ(SOUND_Attenuate(SOUND_GetListener(), qel::Vector4(0, 0, far, 0), block, rel), 1.0f) << far;
    block.values[0] = -1.0f;   // the default: 3,000, full within 100
    // At distance 0 there is no direction, so the source must not be treated as being behind the
    // listener.
    EXPECT_EQ(SOUND_Attenuate(SOUND_GetListener(), qel::Vector4(0, 0, 0, 0), block, rel), 1.0f) << "at the listener";
    EXPECT_EQ(SOUND_Attenuate(SOUND_GetListener(), qel::Vector4(0, 0, 50, 0), block, rel), 1.0f) << "within inner";
    EXPECT_EQ(SOUND_Attenuate(SOUND_GetListener(), qel::Vector4(0, 0, 4000, 0), block, rel), 0.0f) << "past the radius";
    // 50 units is within the full-volume distance of 100, so the loss here comes from the rear
    // setting and not from distance.
    const float behind = SOUND_Attenuate(SOUND_GetListener(), qel::Vector4(0, 0, -50, 0), block, rel);
    EXPECT_LT(behind, 1.0f) << "quieter behind";
    EXPECT_GT(behind, 0.0f);
    // rel receives the source's position relative to the listener; a negative z is behind.
    EXPECT_FLOAT_EQ(rel[2], -50.0f);
}

// The cases aim at divisions that could go wrong: a source at distance 0, and a reference distance
// left at -1. The source at (30, 0, 40) is 50 away, so there only the unset distance is unusual.
TEST_F(SoundVoiceTest, TheSpeakerPositionMixStaysFiniteAtTheListenerAndWithAnUnsetDistance) {
    const struct {
        const char* what;
        qel::Vector4 at;
        float distance;
    } cases[] = {{"at the listener", qel::Vector4(0, 0, 0, 0), 500.0f},
                 {"unset distance", qel::Vector4(30, 0, 40, 0), -1.0f},
                 {"both", qel::Vector4(0, 0, 0, 0), -1.0f},
                 {"far", qel::Vector4(0, 0, 1e6f, 0), 100.0f}};
    for (const auto& c : cases) {
        float gains[8];
        SOUND_SpeakerPositionMix(SOUND_GetListener(), c.at, c.distance, gains);
        for (int i = 0; i < 8; ++i) {
            EXPECT_TRUE(std::isfinite(gains[i])) << c.what << " " << i;
            EXPECT_GE(gains[i], 0.0f) << c.what;
        }
        EXPECT_EQ(gains[3], 0.0f) << "no low-frequency share";
    }
    // Mode 2 through a voice: the channel gets the mix in 2D.
    SoundVoice* v = SoundVoice_Create(SOUND_GetVoiceManager(), wave);
    v->node = &node;
    // The low bits of the flags choose the positioning mode, next to the bit that turns 3D on.
    block.flags = kSound3DOn | 2;
    node.Recompute();
    SoundVoice_Update(v, nullptr);
    uint32_t mode = 0;
    v->channel.getMode(&mode);
    EXPECT_TRUE(mode & audio::kMode2D);
}

TEST_F(SoundVoiceTest, NoMoreThanTheVoiceLimitAreMade) {
    SoundVoiceManager& m = SOUND_GetVoiceManager();
    // The limit is faked through the counter instead of making that many voices. The real count is
    // put back before TearDown releases voices.
    const int32_t before = m.count;
    m.count = kSoundVoiceLimit;
    EXPECT_EQ(SoundVoice_Create(m, wave), nullptr);
    m.count = before;
    EXPECT_TRUE(m.channelFree) << "starts set";
}

TEST_F(SoundVoiceTest, WithPropagationAnUnconnectedSourceIsSilentUnlessItSkipsPropagation) {
    // Declared first, so the unit handed to the propagation stays alive until that is destroyed at
    // the end.
    Graph g(1);
    SOUND_CreatePropagation();
    SoundPropagation* p = SOUND_GetPropagation();
    p->AddUnit(g.unit);
    SoundVoice* v = SoundVoice_Create(SOUND_GetVoiceManager(), wave);
    v->node = &node;
    block.flags = kSound3DOn | 1;
    block.position = qel::Vector4(-400.0f, 0.0f, 0.0f, 0.0f);   // region C: no path
    block.values[0] = 1000.0f;
    node.Recompute();
    // The propagation works from the listener's position and has to run before the voice is
    // positioned. SoundVoice_Position returns the resulting gain, 0 when no path reaches the
    // source.
    p->Update(SOUND_GetListener().position);
    EXPECT_EQ(SoundVoice_Position(v), 0.0f);
    // With this flag the voice ignores the graph: the source is 400 away, inside the radius of
    // 1,000, and so it is heard without another propagation update.
    block.flags = kSound3DOn | kSoundNoPropagation | 1;
    node.Recompute();
    EXPECT_GT(SoundVoice_Position(v), 0.0f) << "heard at its own position";
    EXPECT_FLOAT_EQ(v->lastPosition[0], -400.0f);
    block.flags = kSound3DOn | 1;
    block.position = qel::Vector4(250.0f, 0.0f, 0.0f, 0.0f);   // region B, through the portal
    node.Recompute();
    p->Update(SOUND_GetListener().position);
    EXPECT_GT(SoundVoice_Position(v), 0.0f);
    // The voice is released while the propagation still exists, ahead of the release loop in
    // TearDown.
    SoundVoice_Release(v);
    SOUND_DestroyPropagation();
}
