/*
 * Drives the mixer by hand and compares the floats it renders with values worked out from the
 * input samples. A typical test makes a sound, plays it on a channel, changes channel, group or
 * unit settings and renders an exact number of frames, so position and clock can be predicted to
 * the sample. Rendering moves playback on, while update ranks the channels for mixing and gives up
 * ended ones, so it is called before those results are checked. The memory test replaces the
 * global pool and must drop it again at its end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/adpcm.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/sample_bank.h"
#include "audio_test_support.h"

using namespace qel::audio;
using audiotest::Constant;
using audiotest::ManualMixer;
using audiotest::Ramp;

namespace {
// Samples are scaled by 1/32768, so 16384 is heard as 0.5.
constexpr float kHalf = 16384.0f / 32768.0f;
}

TEST(MixerChannels, APlayingChannelMixesItsSamplesAtItsVolumeAndPan) {
    ManualMixer m;
    // 4800 samples outlast the frames rendered here, so silence can only come from the pause or
    // the pan.
    Sound* s = m.Make(Constant(16384, 4800), 48000);
    Channel ch;
    ASSERT_EQ(m.system->playSound(kChannelFree, s, true, &ch), kOk);
    ch.setVolume(0.5f);
    ch.setPan(1.0f);   // right only
    std::vector<float> out = m.Render(64);
    EXPECT_EQ(out[0], 0.0f) << "a paused channel is silent";
    ch.setPaused(false);
    out = m.Render(64);
    EXPECT_FLOAT_EQ(out[10 * 2], 0.0f);
    EXPECT_FLOAT_EQ(out[10 * 2 + 1], kHalf * 0.5f);
    ch.setPan(0.0f);   // full level on both sides at the centre
    out = m.Render(8);
    EXPECT_FLOAT_EQ(out[0], kHalf * 0.5f);
    EXPECT_FLOAT_EQ(out[1], kHalf * 0.5f);
}

TEST(MixerChannels, FrequencyResamplesLinearlyAndANonLoopingSoundEnds) {
    ManualMixer m;
    Sound* s = m.Make(Ramp(100), 48000);
    Channel ch;
    ASSERT_EQ(m.system->playSound(kChannelFree, s, false, &ch), kOk);
    ch.setFrequency(24000.0f);   // half speed: every other frame falls between two samples
    std::vector<float> out = m.Render(10);
    // At half speed frame 3 stands at position 1.5. The ramp rises by 16 a sample, so the value
    // there is 24.
    EXPECT_FLOAT_EQ(out[2 * 3], (16.0f + 8.0f) / 32768.0f) << "halfway between samples 1 and 2";
    // Ten frames at half speed reached position 5. At double speed the other 95 samples last about
    // 48 frames, so frame 150 lies well past the end.
    ch.setFrequency(96000.0f);
    out = m.Render(200);
    bool playing = true;
    ch.isPlaying(&playing);
    EXPECT_FALSE(playing) << "ended within the block";
    EXPECT_EQ(out[2 * 150], 0.0f);
    m.system->update();
    EXPECT_EQ(ch.setVolume(1.0f), kErrInvalidHandle) << "reaped: the handle is dead";
    // A negative or undefined frequency holds the channel on its sample.
    for (const float bad : {-2.0e9f, std::nanf("")}) {
        Channel held;
        ASSERT_EQ(m.system->playSound(kChannelFree, s, false, &held), kOk);
        // Moves the channel off its first sample, so that holding still can be told from starting
        // again.
        m.Render(4);
        held.setFrequency(bad);
        out = m.Render(8);
        bool still = false;
        held.isPlaying(&still);
        EXPECT_TRUE(still) << bad;
        // On a ramp any movement changes the value, so equal first and last frames mean that the
        // position stood still.
        EXPECT_EQ(out[0], out[2 * 7]) << bad;
        held.stop();
    }
}

TEST(MixerChannels, LoopPointsWrapAndALoopCountEnds) {
    ManualMixer m;
    Sound* s = m.Make(Ramp(8), 48000, kModeLoopNormal);
    // The end point is exclusive: samples 2 to 5 repeat. Playback still starts at 0, so the first
    // wrap comes after six frames and goes to sample 2, not to 0.
    ASSERT_EQ(s->setLoopPoints(2, 6), kOk);
    EXPECT_EQ(s->setLoopPoints(2, 9), kErrInvalidParam) << "past the sample count";
    Channel ch;
    m.system->playSound(kChannelFree, s, false, &ch);
    std::vector<float> out = m.Render(12);
    const float expect[12] = {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(out[2 * i], expect[i] * 16.0f / 32768.0f) << i;
}

TEST(MixerClock, AChannelDelayedByTheDspClockBeginsOnThatSample) {
    ManualMixer m(48000, 256);
    Sound* s = m.Make(Constant(16384, 48000), 48000);
    // 100 frames is less than a block of 256, so this also shows that the clock counts frames
    // rendered and not whole blocks.
    m.Render(100);
    uint64_t clock = 0;
    m.system->getDSPClock(&clock);
    EXPECT_EQ(clock, 100u);
    Channel a, b;
    m.system->playSound(kChannelFree, s, true, &a);
    m.system->playSound(kChannelFree, s, true, &b);
    // The delay is an absolute clock time, here 400, and not a wait from now. It is set while the
    // channels are paused, so neither can sound early.
    a.setDelay(clock + 300);   // inside the second block from here
    b.setDelay(clock + 300);
    a.setPaused(false);
    b.setPaused(false);
    std::vector<float> out = m.Render(600);
    EXPECT_EQ(out[2 * 299], 0.0f);
    // Two channels at 0.5 add up to 1.0. Had one started a frame late, this frame would hold only
    // 0.5.
    EXPECT_FLOAT_EQ(out[2 * 300], 2.0f * kHalf) << "both start on the same sample";
    m.system->getDSPClock(&clock);
    EXPECT_EQ(clock, 700u);
}

TEST(MixerGroups, GroupVolumeScalesAndPauseHoldsEveryChannelBelow) {
    ManualMixer m;
    Sound* s = m.Make(Ramp(1000), 48000);
    ChannelGroup *master = nullptr, *music = nullptr, *inner = nullptr;
    m.system->getMasterChannelGroup(&master);
    ASSERT_EQ(m.system->createChannelGroup("music", &music), kOk);
    m.system->createChannelGroup(nullptr, &inner);
    music->addGroup(inner);
    // music already holds inner, so the reverse link would close a ring and leave the group tree
    // without a top.
    EXPECT_EQ(inner->addGroup(music), kErrInvalidParam) << "no loops";
    char name[16];
    music->getName(name, sizeof name);
    EXPECT_EQ(std::string(name), "music");
    Channel ch;
    m.system->playSound(kChannelFree, s, false, &ch);
    // Nothing has been rendered since the channel started, so no frame is heard outside the group.
    ch.setChannelGroup(inner);
    music->setVolume(0.5f);
    master->setVolume(0.5f);
    std::vector<float> out = m.Render(4);
    // Sample 2 of the ramp is 32. Both halvings apply, 0.5 x 0.5 = 0.25, although only music was
    // set among the channel's own groups: master lies above it.
    EXPECT_FLOAT_EQ(out[2 * 2], 2 * 16 / 32768.0f * 0.25f);
    music->setPaused(true);
    out = m.Render(4);
    EXPECT_EQ(out[0], 0.0f);
    uint32_t position = 0;
    ch.getPosition(&position);
    // The first four frames moved it to 4 and the paused render added nothing. After the pause the
    // next frame is therefore sample 4, with no gap.
    EXPECT_EQ(position, 4u) << "paused by its group: it holds its place";
    music->setPaused(false);
    out = m.Render(1);
    EXPECT_FLOAT_EQ(out[0], 4 * 16 / 32768.0f * 0.25f);
}

TEST(MixerDsp, AReverbSendFollowsItsConnectionMixAndIsSilentAtRoomLevelOff) {
    ManualMixer m;
    Sound* s = m.Make(Constant(16384, 48000), 48000);
    Dsp* reverb = nullptr;
    ASSERT_EQ(m.system->createDSPByType(DspType::SfxReverb, &reverb), kOk);
    ChannelGroup* master = nullptr;
    m.system->getMasterChannelGroup(&master);
    Dsp* head = nullptr;
    master->getDSPHead(&head);
    // Feeds the reverb's output into the master's mix. The channel is later joined to the reverb
    // as well, while its dry path stays as it was.
    head->addInput(reverb, nullptr);
    reverb->setParameter(0, -10000.0f);
    reverb->setActive(true);
    Channel ch;
    m.system->playSound(kChannelFree, s, false, &ch);
    ch.setVolume(0.0f);   // only the send would be heard
    Dsp* channelHead = nullptr;
    ch.getDSPHead(&channelHead);
    DspConnection* send = nullptr;
    ASSERT_EQ(reverb->addInput(channelHead, &send), kOk);
    // The reverb already takes input from this unit, so the opposite connection would make each
    // wait for the other's output.
    EXPECT_EQ(channelHead->addInput(reverb, nullptr), kErrInvalidParam) << "no loops";
    ch.setVolume(1.0f);
    send->setMix(1.0f);
    ch.setPaused(true);
    // The send is fully open, yet a paused channel must feed it nothing: every sample of both
    // sides has to be zero.
    std::vector<float> out = m.Render(4800);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    ch.setPaused(false);
    out = m.Render(4800);
    EXPECT_FLOAT_EQ(out[2 * 4000], kHalf) << "room level off: the dry path alone";
    reverb->setParameter(0, 0.0f);
    float energy = 0.0f;
    out = m.Render(4800);
    // Sums how far the left side strays from the dry level. The absolute value keeps swings above
    // and below from cancelling out.
    for (size_t i = 0; i < out.size(); i += 2) energy += std::fabs(out[i] - kHalf);
    EXPECT_GT(energy, 1.0f) << "the wet signal is heard";
    send->setMix(0.0f);
    reverb->setParameter(0, -10000.0f);
    // The reverb was sounding just before, so this also shows that its tail is not heard once the
    // room level is off again.
    out = m.Render(64);
    EXPECT_FLOAT_EQ(out[2 * 10], kHalf);
}

TEST(MixerDsp, AnOscillatorPlaysOnAChannel) {
    ManualMixer m;
    Dsp* osc = nullptr;
    ASSERT_EQ(m.system->createDSPByType(DspType::Oscillator, &osc), kOk);
    osc->setParameter(0, 1.0f);   // square
    // 4800 Hz at 48000 frames a second is a period of ten frames: five high, then five low.
    osc->setParameter(1, 4800.0f);
    Channel ch;
    ASSERT_EQ(m.system->playDSP(kChannelFree, osc, false, &ch), kOk);
    std::vector<float> out = m.Render(10);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[2 * i], 1.0f) << i;
    for (int i = 5; i < 10; ++i) EXPECT_EQ(out[2 * i], -1.0f) << i;
}

TEST(MixerVirtual, OnlyTheMostImportantSoftwareChannelsAreMixed) {
    ManualMixer m(48000, 256, 4);
    Sound* s = m.Make(Constant(1000, 48000), 48000);
    std::vector<Channel> channels(6);
    for (int i = 0; i < 6; ++i) {
        m.system->playSound(kChannelFree, s, false, &channels[i]);
        // A lower number is more important. The six get 10 to 60, so with four software channels
        // those at 50 and 60 become virtual.
        channels[i].setPriority(10 * (i + 1));
    }
    m.system->update();
    for (int i = 0; i < 6; ++i) {
        bool v = false;
        channels[i].isVirtual(&v);
        EXPECT_EQ(v, i >= 4) << i;
    }
    std::vector<float> out = m.Render(16);
    // Six audible channels would give 6000 / 32768.
    EXPECT_FLOAT_EQ(out[0], 4 * 1000 / 32768.0f) << "four heard";
    uint32_t position = 0;
    channels[5].getPosition(&position);
    EXPECT_EQ(position, 16u) << "a virtual channel keeps time";
    channels[0].stop();
    // The stopped channel's place is handed on here. Channel 4, at 50, comes before channel 5, at
    // 60.
    m.system->update();
    bool v = true;
    channels[4].isVirtual(&v);
    EXPECT_FALSE(v) << "a freed software channel goes to the next one";
}

TEST(MixerVirtual, WithEveryChannelBusyOnlyALessImportantOneIsTaken) {
    ManualMixer m;
    Sound* s = m.Make(Constant(1, 4800), 48000);
    // The last argument is the priority that new channels of this sound start with.
    s->setDefaults(48000.0f, 1.0f, 0.0f, 100);
    std::vector<Channel> channels(512);
    // Paused channels hold their places too, so these 512 fill every channel that init allowed.
    for (Channel& ch : channels) ASSERT_EQ(m.system->playSound(kChannelFree, s, true, &ch), kOk);
    Channel extra;
    // The newcomer has the same priority of 100 as all the others, and an equal is not pushed out.
    EXPECT_EQ(m.system->playSound(kChannelFree, s, true, &extra), kErrChannelAlloc);
    // Channel 7 becomes the least important of all, and so the one to lose its place to a newcomer
    // at 50.
    channels[7].setPriority(200);
    s->setDefaults(48000.0f, 1.0f, 0.0f, 50);
    ASSERT_EQ(m.system->playSound(kChannelFree, s, true, &extra), kOk);
    // Starts as true to show that isPlaying writes false even when it refuses a dead handle.
    bool playing = true;
    EXPECT_EQ(channels[7].isPlaying(&playing), kErrInvalidHandle);
    EXPECT_FALSE(playing);
}

TEST(MixerSpeakers, ASpeakerMixFoldsOntoStereoAnd3DPansByDirection) {
    ManualMixer m;
    Sound* s = m.Make(Constant(16384, 4800), 48000);
    Channel ch;
    m.system->playSound(kChannelFree, s, false, &ch);
    // Only the third speaker, the centre, has a level. Folded onto stereo it goes to both sides at
    // 0.7071, which keeps the total power the same.
    const float centre[kMaxSpeakers] = {0, 0, 1, 0, 0, 0, 0, 0};
    ch.setSpeakerMix(centre);
    std::vector<float> out = m.Render(2);
    EXPECT_NEAR(out[0], kHalf * 0.70710678f, 1e-6);
    EXPECT_NEAR(out[1], kHalf * 0.70710678f, 1e-6);
    ch.setMode(kMode3D);
    // Such a large minimum distance leaves a source 5 units away unattenuated, so the levels show
    // panning alone.
    ch.set3DMinMaxDistance(1e10f, 1e10f);
    const float right[3] = {5, 0, 0};
    ch.set3DAttributes(right, nullptr);
    out = m.Render(2);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], kHalf) << "no attenuation within the minimum distance";
    // The speaker mix set at the start still counts: with no 3D panning its 0.7071 a side comes
    // back.
    ch.set3DPanLevel(0.0f);
    out = m.Render(2);
    EXPECT_NEAR(out[0], kHalf * 0.70710678f, 1e-6) << "pan level 0: the 2D levels";
}

TEST(MixerSounds, BadSampleBanksAreRefused) {
    ManualMixer m;
    std::vector<uint8_t> bank = datagen::BuildSampleBank(Constant(5, 10), 22050);
    CreateSoundInfo info;
    Sound* s = nullptr;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each case overwrites one 4-byte header field at its offset. The good bank holds 10 samples,
    // so a count of 11 is already one too many.
    const Case cases[] = {{"count beyond the bytes", 20, 11}, {"two channels", 12, 2}, {"encoding 7", 8, 7},
                          {"data past the end", 24, 400}};
    for (const Case& c : cases) {
        // A fresh copy for each case, so a refusal can only come from the one field changed.
        std::vector<uint8_t> bad = bank;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        info.length = static_cast<uint32_t>(bad.size());
        EXPECT_EQ(m.system->createSound(bad.data(), kModeOpenMemory, &info, &s), kErrFormat) << c.what;
        EXPECT_EQ(s, nullptr);
    }
    // The bytes are good this time; only the stated length is too short to hold the header.
    info.length = 20;
    EXPECT_EQ(m.system->createSound(bank.data(), kModeOpenMemory, &info, &s), kErrFormat) << "shorter than the header";
    info.length = static_cast<uint32_t>(bank.size());
    // The untouched bank is accepted, so the refusals above came from the changes and not from the
    // bank itself.
    EXPECT_EQ(m.system->createSound(bank.data(), kModeOpenMemory, &info, &s), kOk);
    EXPECT_EQ(s->release(), kOk);
}

TEST(MixerSounds, AdpcmUnitsDecodeToSixtyFourSamplesAndPlay) {
    // The tables are filled at run time and must be built before they are read.
    AdpcmBuildTables();
    const AdpcmTables& t = AdpcmGetTables();
    EXPECT_EQ(t.step[88], 8191 * 4);
    EXPECT_EQ(t.step[0], 28);
    EXPECT_EQ(t.nibble[0], 2048);
    EXPECT_EQ(t.nibble[7], (2 * 7 + 1) * 2048);
    EXPECT_EQ(t.nibble[9], -6144);
    // Bit 3 is the sign and the low three bits are the size: 9 is minus 1, so -(2 x 1 + 1) x 2048
    // = -6144.
    EXPECT_EQ(t.pair[0x9A][0], t.nibble[0xA]);
    // The low four bits of a byte are decoded first, then the high four.
    EXPECT_EQ(t.pair[0x9A][1], t.nibble[0x9]);
    uint8_t unit[kAdpcmUnitBytes] = {};
    // Bytes 0 and 1 hold the first sample, low byte first, byte 2 the step index, and the codes
    // begin at byte 4. Code 0 has no effect because the header already gives that sample.
    unit[0] = 0x10;   // first sample 16
    unit[2] = 0;
    unit[4] = 0x7F;   // code 0 ignored, code 1 = 7: +floor(15 x 2048 x 28 / 65536) = +13
    int16_t out[64];
    AdpcmDecodeUnit(unit, out);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[1], 16 + 13);
    std::vector<int16_t> sine = datagen::SineSamples(440.0f, 0.05f, 22050);
    // The mixer runs at the sound's own rate, so frame i is sample i and the output can be
    // compared without resampling.
    ManualMixer m(22050);
    Sound* s = m.Make(sine, 22050, 0, kSampleEncodingAdpcm);
    ASSERT_NE(s, nullptr);
    Channel ch;
    m.system->playSound(kChannelFree, s, false, &ch);
    std::vector<float> mixed = m.Render(static_cast<uint32_t>(sine.size()));
    float worst = 0.0f;
    for (size_t i = 0; i < sine.size(); ++i) worst = std::max(worst, std::fabs(mixed[2 * i] - sine[i] / 32768.0f));
    EXPECT_LT(worst, 0.05f) << "the encoder's units decode close to the tone";
}

// The four-lane decoder equals the one-sample reference on every step index,
// saturates at step 88 and takes a step index byte past 88 as 88.
TEST(MixerSounds, TheFourLaneDecoderEqualsTheReferenceAndSaturates) {
    uint8_t unit[kAdpcmUnitBytes];
    int16_t fast[64], plain[64];
    // A fixed seed gives the same bytes on every run, so a failing index can be reproduced.
    uint32_t seed = 99;
    for (int index = 0; index < 89; ++index) {
        for (uint8_t& b : unit) {
            seed = seed * 1103515245u + 12345u;
            // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very
            // few steps.
            b = static_cast<uint8_t>(seed >> 16);
        }
        // Replaces the random byte at the step index, so the loop covers each start from 0 to 88
        // exactly once.
        unit[2] = static_cast<uint8_t>(index);
        AdpcmDecodeUnit(unit, fast);
        AdpcmDecodeUnitReference(unit, plain);
        EXPECT_EQ(std::vector<int16_t>(fast, fast + 64), std::vector<int16_t>(plain, plain + 64)) << index;
    }
    // Every nibble, the largest codes first, at step 88: the sums saturate.
    std::memset(unit, 0, sizeof unit);
    unit[0] = 0x00;
    // 0x7000 is 28672, only 4095 below the 16-bit maximum, so a large rise at this step size has
    // to be clamped.
    unit[1] = 0x70;   // first sample 28672
    unit[2] = 88;
    // The low half counts down from 7 and the high half from 15: byte 0 is 0xF7, byte 7 is 0x80
    // and byte 8 is 0x77, which holds two of the largest rises in a row.
    for (int i = 0; i < 32; ++i) unit[4 + i] = static_cast<uint8_t>((7 - (i % 8)) | ((15 - (i % 16)) << 4));
    AdpcmDecodeUnit(unit, fast);
    AdpcmDecodeUnitReference(unit, plain);
    EXPECT_EQ(std::vector<int16_t>(fast, fast + 64), std::vector<int16_t>(plain, plain + 64));
    EXPECT_EQ(fast[0], 28672);
    EXPECT_EQ(*std::max_element(fast, fast + 64), 32767) << "held at the top";
    // Only the step index changes, so the result must match the samples decoded at 88.
    unit[2] = 200;
    int16_t clamped[64];
    AdpcmDecodeUnit(unit, clamped);
    EXPECT_EQ(std::vector<int16_t>(clamped, clamped + 64), std::vector<int16_t>(fast, fast + 64));
}

TEST(MixerMemory, EverythingComesFromThePoolAndGoesBack) {
    std::vector<uint8_t> pool(4 << 20);
    Memory_Initialize(pool.data(), pool.size());
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kOk);
    // The system object itself must lie inside the pool, not only what it allocates later.
    EXPECT_GE(reinterpret_cast<uint8_t*>(system), pool.data());
    EXPECT_LT(reinterpret_cast<uint8_t*>(system), pool.data() + pool.size());
    system->setOutput(OutputType::Manual);
    ASSERT_EQ(system->init(512, 0), kOk);
    int64_t current = 0, highest = 0;
    Memory_GetStats(&current, &highest);
    EXPECT_GT(current, 0);
    system->release();
    Memory_GetStats(&current, &highest);
    // Zero bytes in use after release means that nothing leaked. It also matters for the next
    // step, where the pool is replaced.
    EXPECT_EQ(current, 0);
    // Too small a pool: the set-up fails without touching outside memory.
    std::vector<uint8_t> tiny(64 << 10);
    Memory_Initialize(tiny.data(), tiny.size());
    // 64 KiB is enough for the system object, so creation succeeds and the shortage only shows in
    // init.
    ASSERT_EQ(System_Create(&system), kOk);
    system->setOutput(OutputType::Manual);
    EXPECT_EQ(system->init(512, 0), kErrMemory);
    // A system whose init failed is still released by the caller.
    system->release();
    // Both pools are local vectors that end with this test; left installed, later tests would
    // allocate from freed memory.
    Memory_Initialize(nullptr, 0);
}

TEST(MixerSounds, ARawSoundOverCallerMemoryPlaysWhatIsWrittenThereLaterAndLoops) {
    ManualMixer m;
    std::vector<int16_t> memory(480, 0);
    CreateSoundInfo info;
    // The length is given in bytes, 960 here, while getLength below answers in samples, 480.
    info.length = static_cast<uint32_t>(memory.size() * 2);
    info.defaultFrequency = 48000;
    // kModeOpenMemoryPoint plays straight from the vector without a copy, so the vector must
    // neither move nor go away while the sound exists.
    const uint32_t mode = kModeOpenMemoryPoint | kModeOpenRaw | kModeSoftware | kModeLoopNormal;
    Sound* s = nullptr;
    ASSERT_EQ(m.system->createSound(memory.data(), mode, &info, &s), kOk);
    uint32_t length = 0;
    s->getLength(&length);
    EXPECT_EQ(length, 480u);
    Channel ch;
    ASSERT_EQ(m.system->playSound(kChannelFree, s, false, &ch), kOk);
    std::vector<float> out = m.Render(240);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f) << "the memory holds silence";
    // Written behind the play position: heard when the loop comes round.
    std::fill(memory.begin(), memory.begin() + 240, static_cast<int16_t>(16384));
    out = m.Render(240);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f) << "the second half still silent";
    // The position has reached 480 and wraps to 0, so frame 100 plays sample 100, one of those
    // just written. After 200 frames the position counts from the loop's start.
    out = m.Render(200);
    EXPECT_NEAR(out[100 * 2], 0.5f, 1e-4f) << "the loop plays the bytes written since";
    uint32_t at = 0;
    ch.getPosition(&at);
    EXPECT_EQ(at, 200u);
    EXPECT_EQ(s->release(), kOk);
    EXPECT_EQ(memory[0], 16384) << "the memory stays the caller's";

    struct Case {
        const char* what;
        uint32_t mode, length;
        int32_t rate, channels;
    };
    // 960 bytes at 48000 with one channel would be accepted in raw mode; each case spoils one
    // thing. 959 bytes would leave half a 16-bit sample at the end.
    const Case bad[] = {{"not raw", kModeOpenMemoryPoint, 960, 48000, 1},
                        {"an odd length", mode, 959, 48000, 1},
                        {"no length", mode, 0, 48000, 1},
                        {"no rate", mode, 960, 0, 1},
                        {"two channels", mode, 960, 48000, 2}};
    for (const Case& c : bad) {
        CreateSoundInfo i;
        i.length = c.length;
        i.defaultFrequency = c.rate;
        i.channels = c.channels;
        EXPECT_EQ(m.system->createSound(memory.data(), c.mode, &i, &s), kErrFormat) << c.what;
        // The pointer still held the released sound before the first case, so a failed creation
        // must clear it.
        EXPECT_EQ(s, nullptr);
    }
}

namespace {
// A supplier that counts up from 1 in every sample it gives, and notes how
// much it was asked for.
struct CountingStream {
    // The supplier is a plain function with no state of its own, so count and log are static and
    // each test that uses them resets them first.
    static inline int16_t next = 1;
    static inline std::vector<uint32_t> asked;
    static qel::audio::Result Read(qel::audio::Sound*, void* data, uint32_t bytes) {
        asked.push_back(bytes);
        auto* out = static_cast<int16_t*>(data);
        for (uint32_t i = 0; i < bytes / 2; ++i) out[i] = next++;
        return qel::audio::kOk;
    }
};
}  // namespace

TEST(MixerSounds, AUserStreamAsksItsSupplierForWhatThePlayPositionNeedsAndLoopsForEver) {
    using namespace qel::audio;
    ManualMixer m(48000, 256);
    CountingStream::next = 1;
    CountingStream::asked.clear();
    CreateSoundInfo info;
    info.length = 200;   // 100 samples: a looping stream still plays past them
    info.defaultFrequency = 48000;
    info.pcmReadCallback = &CountingStream::Read;
    // Counted in samples: 64 of 2 bytes each make the 128 bytes that no single request may exceed.
    info.decodeBufferSize = 64;
    const uint32_t mode = kModeOpenUser | kModeCreateStream | kModeSoftware | kModeLoopNormal | kMode2D;
    Sound* s = nullptr;
    ASSERT_EQ(m.system->createSound(nullptr, mode, &info, &s), kOk);
    Channel ch;
    ASSERT_EQ(m.system->playSound(kChannelFree, s, false, &ch), kOk);
    // 300 frames run past the stated 100 samples and through several buffers. The supplier never
    // starts again, so frame 299 must hold 300, and frames 63 and 64 check the seam between two
    // buffers.
    std::vector<float> out = m.Render(300);
    // At the source's own rate each frame plays the next sample whole.
    for (uint32_t f : {0u, 63u, 64u, 299u})
        EXPECT_NEAR(out[f * 2], static_cast<float>(f + 1) / 32768.0f, 1e-6f) << "frame " << f;
    for (uint32_t bytes : CountingStream::asked) EXPECT_LE(bytes, 128u) << "never more than its buffer";
    bool playing = false;
    ch.isPlaying(&playing);
    EXPECT_TRUE(playing);
    EXPECT_EQ(s->release(), kOk);

    // Without the loop it ends after its length; a supplier that fails plays silence.
    info.pcmReadCallback = [](Sound*, void*, uint32_t) { return kErrFormat; };
    ASSERT_EQ(m.system->createSound(nullptr, mode & ~kModeLoopNormal, &info, &s), kOk);
    ASSERT_EQ(m.system->playSound(kChannelFree, s, false, &ch), kOk);
    // 150 frames pass the end at 100, so the channel finishes within this render.
    out = m.Render(150);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    m.system->update();
    // playing is still true from the looping stream, so the false below has to be written by this
    // call.
    ch.isPlaying(&playing);
    EXPECT_FALSE(playing) << "ended after its 100 samples";
    EXPECT_EQ(s->release(), kOk);

    info.pcmReadCallback = nullptr;
    // The missing supplier is refused at creation, before any channel could ask it for samples.
    EXPECT_EQ(m.system->createSound(nullptr, mode, &info, &s), kErrFormat) << "a stream needs its supplier";
}
