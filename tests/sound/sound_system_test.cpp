// The sound system's set-up, volume groups, solo and mute, pause, reverb and
// its per-frame update, over the mixer with no driver (the no-sound output)
// or a test output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "input/input_devices.h"
#include "input/padshock.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_system.h"
#include "sound/sound_definition.h"
#include "sound/sound_groups.h"
#include "sound/sound_info_fixture.h"
#include "sound/sound_kit.h"
#include "sound/sound_params.h"
#include "sound/sound_system.h"

namespace audio = qel::audio;

namespace {

// One driver whose system settings ask for 5.1 and that opens stereo only.
class StereoOnlyOutput final : public audio::Output {
public:
    // One listed driver gives the automatic choice something to open; the test without this
    // factory ends on the no-sound output.
    int32_t DriverCount() override { return 1; }
    // Each out pointer may be null and is then left alone. The mode reported is wider than what
    // Open accepts, so the caller's first choice has to fail.
    void DriverInfo(int32_t, std::string* name, uint32_t* caps, audio::SpeakerMode* mode) override {
        if (name) *name = "stereo only";
        if (caps) *caps = audio::kCapsHardwareEmulated;
        if (mode) *mode = audio::SpeakerMode::FivePointOne;
    }
    // The call is counted before the channel count is judged, so a refused attempt counts too: one
    // try above two channels and then one in stereo leave s_opens at 2.
    audio::Result Open(int32_t, int32_t channels, uint32_t, audio::MixSource*) override {
        ++s_opens;
        return channels > 2 ? audio::kErrOutputCreateBuffer : audio::kOk;
    }
    void Close() override {}
    // Static because the factory builds the instance and the test never holds it. The value
    // outlives a test, so a test that counts must set it to 0 first.
    static int s_opens;
};
int StereoOnlyOutput::s_opens = 0;
// A plain function, so that its address can be given to SetAutoOutputFactory. The new output
// belongs to whoever calls it.
std::unique_ptr<audio::Output> MakeStereoOnly() { return std::make_unique<StereoOnlyOutput>(); }

class SoundSystemTest : public ::testing::Test {
protected:
    // Runs after an early ASSERT return as well. The sound info is taken out before the mixer goes
    // down, and the factory goes back to null so that the next test does not open
    // StereoOnlyOutput. A test may already have shut the system down itself.
    void TearDown() override {
        SOUND_InstallSoundInfo(nullptr);
        SOUND_Shutdown();
        audio::SetAutoOutputFactory(nullptr);
    }
};

// Reads through the installed info without a check, so a ScopedSoundInfo must be alive when this
// is called.
int32_t GroupCount() { return static_cast<int32_t>(SOUND_GetSoundInfo()->groupCount); }

}  // namespace

// The public volumes are whole numbers from 0 to 128, while the group's record holds a float from
// 0 to 1. Both getters for the music read the same stored value.
TEST_F(SoundSystemTest, VolumesReadAndWriteTheNamedGroups) {
    ScopedSoundInfo info;
    EXPECT_EQ(SOUND_GetMusicVolume(), 128) << "set to 128 by the set-up";
    SOUND_SetMusicVolume(64);
    // 64 / 128 = 0.5, written straight into the record of the group that the index block names.
    EXPECT_EQ(SOUND_GetGroup(1)->record->first.volume, 0.5f);
    EXPECT_EQ(SOUND_GetMusicVolume(), 64);
    EXPECT_EQ(SOUND_GetMusicVoiceVolume(), 0.5f);
    SOUND_SetSfxVolume(300);
    EXPECT_EQ(SOUND_GetSfxVolume(), 128) << "clamped";
    SOUND_SetVoiceVolume(-4);
    EXPECT_EQ(SOUND_GetVoiceVolume(), 0);
    // An index block that names group 0 for the music answers 128 and takes nothing.
    datagen::SoundInfoSpec spec = datagen::DemoSoundInfo();
    // Index 0 stands for no music group here. The last check of the test shows that the root group
    // was not turned down in its place.
    spec.indices.music = 0;
    ScopedSoundInfo zero(spec);
    SOUND_SetMusicVolume(10);
    EXPECT_EQ(SOUND_GetMusicVolume(), 128);
    EXPECT_EQ(SOUND_GetGroup(0)->record->first.volume, 1.0f);
}

// A fade is only set up by the Fade calls; SOUND_StepVolumeGroups moves the value. From 1 to 0
// over one second, a step of 0.25 s leaves 1 - 0.25 = 0.75.
TEST_F(SoundSystemTest, AFadeStepsTowardItsTargetAndOneWithNoTimeLeftJumps) {
    ScopedSoundInfo info;
    SOUND_FadeGroupVolumeTo(2, 0.0f, 1.0f);
    SOUND_StepVolumeGroups(0.25f);
    EXPECT_FLOAT_EQ(SOUND_GetGroup(2)->record->first.volume, 0.75f);
    // The By form adds to the current value: 0 + 12 = 12. With a duration of 0 even a step of zero
    // seconds must land on the target, without dividing by the time left.
    SOUND_FadeGroupPitchBy(3, 12.0f, 0.0f);
    SOUND_StepVolumeGroups(0.0f);
    EXPECT_EQ(SOUND_GetGroup(3)->record->first.pitch, 12.0f) << "no time left: at the target at once";
    SOUND_FadeGroupVolumeBy(99, 1.0f, 1.0f);   // no such group: nothing
    SOUND_ResetGroupValues();
    EXPECT_EQ(SOUND_GetGroup(6)->record->first.volume, 1.0f);
    EXPECT_EQ(SOUND_GetGroup(3)->record->first.pitch, 12.0f) << "the voice group keeps its values";
}

// Values are written into the records directly, so Refresh has to run before each round of checks
// to carry them down to the combined values of the nodes.
TEST_F(SoundSystemTest, TheGroupTreeCombinesDownItsParentsAndSoloOrMuteSilences) {
    ScopedSoundInfo info;
    SOUND_GetGroup(2)->record->first.volume = 0.5f;   // effects
    SOUND_GetGroup(5)->record->first.pitch = 2.0f;    // the curve group, under effects
    SOUND_GetParamsRegistry().Refresh();
    // This pointer is read again after the later refreshes, which recompute the nodes in place.
    // The group's own volume is still 1, so the 0.5 comes from its parent: 1 * 0.5.
    SoundParams* curve = SOUND_GetGroup(5)->NodeB();
    EXPECT_FLOAT_EQ(curve->combined.volume, 0.5f);
    EXPECT_FLOAT_EQ(curve->combined.pitch, 2.0f);
    // Muted: only the muted subtree is silent.
    SOUND_GetGroup(6)->record->first.flags |= kSoundFlagMuted;
    SOUND_GetParamsRegistry().Refresh();
    EXPECT_EQ(SOUND_GetGroup(6)->NodeB()->combined.volume, 0.0f);
    // The music group lies beside the muted one, not under it, and so keeps its volume.
    EXPECT_GT(SOUND_GetGroup(1)->NodeB()->combined.volume, 0.0f);
    EXPECT_GT(curve->combined.volume, 0.0f);
    // One solo node silences every node outside its subtree.
    SOUND_GetGroup(3)->record->first.flags |= kSoundFlagSolo;
    SOUND_GetParamsRegistry().Refresh();
    // One flag in the record counts twice, because nodeA and NodeB of the group both take their
    // values from it.
    EXPECT_EQ(SOUND_GetParamsRegistry().soloCount, 2) << "the voice group's two nodes";
    EXPECT_GT(SOUND_GetGroup(3)->NodeB()->combined.volume, 0.0f);
    EXPECT_EQ(SOUND_GetGroup(1)->NodeB()->combined.volume, 0.0f);
    EXPECT_EQ(curve->combined.volume, 0.0f);
}

// The mixer is started before the sound info is installed, so that the nodes can get channel
// groups. The loop visits both nodes of each group, as the name belongs to NodeB alone.
TEST_F(SoundSystemTest, OnlyTheGroupTheIndexBlockNamesGetsTheChannelGroupNamedMusic) {
    SOUND_InitFMOD();
    ScopedSoundInfo info;
    for (int32_t i = 0; i < GroupCount(); ++i) {
        for (SoundParams* node : {SOUND_GetGroup(i)->nodeA.get(), SOUND_GetGroup(i)->NodeB()}) {
            // An ASSERT, because the pointer is dereferenced two lines below.
            ASSERT_NE(node->bus.channelGroup, nullptr) << i;
            char name[32] = {};
            node->bus.channelGroup->getName(name, sizeof name);
            const bool named = i == SOUND_GetSoundInfo()->indices->musicNamed && node == SOUND_GetGroup(i)->NodeB();
            EXPECT_EQ(std::string(name), named ? "music" : "") << i;
        }
    }
}

// Pausing is a state and not a count: one resume undoes any number of pauses. It shows in two
// places, the master channel group and the flag in group 0's record, and both have to change
// together.
TEST_F(SoundSystemTest, PausingTwiceAndResumingOnceLeavesSoundRunning) {
    SOUND_InitFMOD();
    ScopedSoundInfo info;
    SOUND_PauseAll();
    SOUND_PauseAll();
    bool paused = false;
    SOUND_GetMasterChannelGroup()->getPaused(&paused);
    EXPECT_TRUE(paused);
    EXPECT_TRUE(SOUND_GetGroup(0)->record->first.flags & kSoundFlagPaused);
    SOUND_ResumeAll();
    SOUND_GetMasterChannelGroup()->getPaused(&paused);
    EXPECT_FALSE(paused);
    EXPECT_FALSE(SOUND_GetGroup(0)->record->first.flags & kSoundFlagPaused);
    EXPECT_FALSE(SOUND_IsAllPaused());
}

TEST_F(SoundSystemTest, DeathFallAndPausableListsSetTheirGroupsBits) {
    ScopedSoundInfo info;
    SOUND_MuteForPlayerFall(true);
    // Masking and then comparing with the whole mask asks for every bit in it, not just one of
    // them.
    for (int32_t g : {2, 3, 6}) EXPECT_EQ(SOUND_GetGroupMuteBits(g) & kSoundFlagsPlayerMute, kSoundFlagsPlayerMute) << g;
    EXPECT_EQ(SOUND_GetGroupMuteBits(1), 0u);
    // The death call clears bits that the fall call set, so the two share the same bits and do not
    // keep separate counts.
    SOUND_MuteForPlayerDeath(false);
    EXPECT_EQ(SOUND_GetGroupMuteBits(2), 0u);
    SOUND_SetPausableGroupsPaused(true);
    // Equality with the single flag also shows that group 3 lost its mute bits. Group 6 is muted
    // by a fall but is not among the pausable groups.
    EXPECT_EQ(SOUND_GetGroupMuteBits(3), kSoundFlagPaused);
    EXPECT_EQ(SOUND_GetGroupMuteBits(6), 0u);
    // Group 3 still has its paused bit here; clearing all 32 bits leaves none for a later test.
    SOUND_ClearGroupMuteBits(0xFFFFFFFFu);
}

TEST_F(SoundSystemTest, WithNoDriverTheKitMixesSilentlyAndEveryCallIsHarmless) {
    SOUND_InitFMOD();
    ASSERT_TRUE(SOUND_IsReady());
    // Starts as Auto, so the NoSound checked below can only come from getOutput.
    audio::OutputType output = audio::OutputType::Auto;
    SOUND_GetAudioSystem()->getOutput(&output);
    EXPECT_EQ(output, audio::OutputType::NoSound) << "headless: no driver listed";
    EXPECT_GT(SOUND_GetMixerRate(), 0);
    ScopedSoundInfo info;
    SOUND_Update(1.0f / 30.0f);
    SOUND_UpdateWhileInactive(0);
    SOUND_StopAllSounds();
    // The mixer goes away while info is still in scope, so the sound info's own clean-up then runs
    // without one. TearDown adds a further shutdown after the two in this test.
    SOUND_Shutdown();
    EXPECT_FALSE(SOUND_IsReady());
    // Every call without a mixer is harmless.
    SOUND_Update(1.0f / 30.0f);
    SOUND_PauseAll();
    SOUND_ResumeAll();
    SOUND_Shutdown();
    EXPECT_EQ(SOUND_GetDspClock(), 0u);
}

// The factory must be in place before SOUND_InitFMOD, which opens the output. The first open asks
// for 5.1 and is refused, the second asks for two channels and succeeds, which makes two opens.
TEST_F(SoundSystemTest, ASpeakerModeTheOutputCannotOpenIsRetriedInStereo) {
    audio::SetAutoOutputFactory(&MakeStereoOnly);
    StereoOnlyOutput::s_opens = 0;
    SOUND_InitFMOD();
    EXPECT_EQ(StereoOnlyOutput::s_opens, 2);
    // Raw is neither the refused mode nor the expected one, so an untouched variable fails the
    // check.
    audio::SpeakerMode mode = audio::SpeakerMode::Raw;
    SOUND_GetAudioSystem()->getSpeakerMode(&mode);
    EXPECT_EQ(mode, audio::SpeakerMode::Stereo);
    uint32_t length = 0;
    int32_t count = 0;
    SOUND_GetAudioSystem()->getDSPBufferSize(&length, &count);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(count, 10) << "acceleration off: ten buffers";
    EXPECT_NE(SOUND_GetMasterChannelGroup(), nullptr);
}

// Preset 12 is stored as 0, which means off, and the 0.7 passed with it then reads back as 0.
// Preset 3 is in range, so the same 0.7 comes back unchanged.
TEST_F(SoundSystemTest, AReverbPresetOutsideZeroToNineStoresZero) {
    SOUND_SetReverb(12, 0.7f);
    int preset = -1;
    float value = -1.0f;
    SOUND_GetReverb(&preset, &value);
    EXPECT_EQ(preset, 0);
    EXPECT_EQ(value, 0.0f) << "read as 0 while off";
    SOUND_SetReverb(3, 0.7f);
    SOUND_GetReverb(&preset, &value);
    EXPECT_EQ(preset, 3);
    EXPECT_FLOAT_EQ(value, 0.7f);
}

TEST_F(SoundSystemTest, TheUpdateStepsRumbleOnceAndTheReducedUpdateDoesNot) {
    ASSERT_TRUE(INPUT_Init());
    // The second call is reached only with a device present. The input system has to be shut down
    // by hand before GTEST_SKIP, which returns from the test.
    if (InputGetRemapDevice(false) == nullptr || !InputGetRemapDevice(false)->IsAvailable()) {
        INPUT_Shutdown();
        GTEST_SKIP() << "no input device in this environment";
    }
    PadshockStartShock1(0, 255, 30);
    // The starting value is read back instead of being worked out from the 30 passed above, so the
    // test does not depend on the unit of that argument.
    const float before = gRumble[0].shock1Duration;
    SOUND_Update(0.1f);
    // The time step is taken off once; a second rumble step in the same update would take off 0.2.
    EXPECT_FLOAT_EQ(gRumble[0].shock1Duration, before - 0.1f);
    SOUND_UpdateWhileInactive(0);
    EXPECT_FLOAT_EQ(gRumble[0].shock1Duration, before - 0.1f);
    // One slot in each of two records, so that stopping has to reach past the first record and the
    // first slot.
    gRumble[0].slots[0].active = gRumble[1].slots[3].active = true;
    SOUND_StopAllSounds();
    for (const RumbleRecord& r : gRumble)
        for (const PadshockSlot& slot : r.slots) EXPECT_FALSE(slot.active);
    // gRumble is global and outlives the test, so the running shock is replaced with zeros before
    // the input system closes.
    PadshockStartShock1(0, 0, 0);
    INPUT_Shutdown();
}

// The ratio is 2^(semitones / 12): 12 gives 2, and 100 is clamped to 60, giving 2^5 = 32. The way
// back is 12 * log2(ratio). Zero, negative numbers and NaN have no usable logarithm and give 0,
// while 1e30 would be far above 60 and is clamped.
TEST_F(SoundSystemTest, SemitoneHelpersClampAndRefuseWhatHasNoRatio) {
    EXPECT_FLOAT_EQ(SemitonesToRatio(12.0f), 2.0f);
    EXPECT_FLOAT_EQ(SemitonesToRatio(100.0f), 32.0f) << "clamped at 60";
    EXPECT_FLOAT_EQ(RatioToSemitones(0.5f), -12.0f);
    EXPECT_EQ(RatioToSemitones(0.0f), 0.0f);
    EXPECT_EQ(RatioToSemitones(-3.0f), 0.0f);
    EXPECT_EQ(RatioToSemitones(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(RatioToSemitones(1e30f), 60.0f);
}

TEST_F(SoundSystemTest, NodesPastTheRegistryLimitKeepTheirOwnValuesUncounted) {
    SoundParamsRegistry& r = SOUND_GetParamsRegistry();
    // The registry is global and may already hold nodes, so the end of the test compares with this
    // size and not with 0.
    const size_t before = r.nodes.size();
    std::vector<std::unique_ptr<SoundParams>> nodes;
    while (static_cast<int32_t>(r.nodes.size()) < kSoundParamsCapacity) nodes.push_back(std::make_unique<SoundParams>());
    SoundValues solo;
    solo.flags = kSoundFlagSolo;
    // Built when the registry is full, so it stays unregistered. Its solo flag must then not
    // count, or a node that the refresh does not visit would silence the others.
    SoundParams extra;
    extra.ownValues = &solo;
    extra.Recompute();
    EXPECT_FALSE(extra.registered);
    r.Refresh();
    EXPECT_EQ(r.soloCount, 0) << "not counted";
    EXPECT_EQ(static_cast<int32_t>(r.nodes.size()), kSoundParamsCapacity);
    // Destroying a SoundParams takes it out of the registry. The size returns to its start
    // although extra is still alive, since extra was never in the list.
    nodes.clear();
    EXPECT_EQ(r.nodes.size(), before);
}

// ---- bad sound info ----

namespace {
// Each entry spoils one thing in a spec that is otherwise valid. The lambdas capture nothing, so
// they convert to plain function pointers.
struct BadInfo {
    const char* what;
    void (*spoil)(datagen::SoundInfoSpec&);
};
// The tree rule is that a parent is -1 or a smaller index than the group's own. With that, one
// pass in index order always meets a parent before its children, and no cycle can form. Group 2
// with parent 4 is refused although group 4 exists.
const BadInfo kBadInfos[] = {
    {"a parent that is not an earlier group", [](datagen::SoundInfoSpec& s) { s.groups[2].parent = 4; }},
    {"a group that is its own parent", [](datagen::SoundInfoSpec& s) { s.groups[3].parent = 3; }},
    {"a parent below -1", [](datagen::SoundInfoSpec& s) { s.groups[1].parent = -7; }},
    {"an index block naming no group", [](datagen::SoundInfoSpec& s) { s.indices.voice = 7; }},
    {"a curve group past the groups", [](datagen::SoundInfoSpec& s) { s.indices.curve = 40; }},
    {"no groups", [](datagen::SoundInfoSpec& s) { s.groups.clear(); }},
};
}  // namespace

TEST(SoundInfoCheck, GroupsOutsideTheTreeOrTheBankAreRefused) {
    for (const BadInfo& bad : kBadInfos) {
        datagen::SoundInfoSpec spec = datagen::DemoSoundInfo();
        bad.spoil(spec);
        const datagen::ResSectionSpec section = datagen::BuildSoundInfoBankSection(1, spec);
        LoadedSection loaded(section);
        std::string why;
        // A refusal is a null result together with a reason in the string, so both are checked.
        EXPECT_EQ(SoundInfo_Check(loaded.As<void>(), loaded.Size(), &why), nullptr) << bad.what;
        EXPECT_FALSE(why.empty()) << bad.what;
    }
    // A group count past the record area: the bank cut short of its records.
    const datagen::ResSectionSpec section = datagen::BuildSoundInfoBankSection(1, datagen::DemoSoundInfo());
    LoadedSection whole(section);
    std::string why;
    // The untouched bank has to pass first, so that the later refusal can be put down to the
    // changed count alone.
    ASSERT_NE(SoundInfo_Check(whole.As<void>(), whole.Size(), &why), nullptr) << why;
    const SoundInfo* info = SoundInfo_Check(whole.As<void>(), whole.Size(), &why);
    // SoundInfo_Check returns a pointer into the loaded bytes, so this write changes the bank that
    // the next check reads.
    const_cast<SoundInfo*>(info)->groupCount = 100000;
    EXPECT_EQ(SoundInfo_Check(whole.As<void>(), whole.Size(), &why), nullptr);
    EXPECT_EQ(why, "group records outside the bank");
}

TEST(SoundInfoCheck, TheSwitchKeyTableAndGroupEffectsMustLieInTheBank) {
    datagen::SoundInfoSpec spec = datagen::DemoSoundInfo();
    spec.switchKeyObjects = {31, 32};
    const datagen::ResSectionSpec section = datagen::BuildSoundInfoBankSection(1, spec);
    LoadedSection loaded(section);
    std::string why;
    auto* info = const_cast<SoundInfo*>(SoundInfo_Check(loaded.As<void>(), loaded.Size(), &why));
    ASSERT_NE(info, nullptr) << why;
    // The answer is the place in the list counted from 0: in {31, 32} the object 32 is at 1.
    EXPECT_EQ(SoundInfo_SwitchKey(info, 32), 1);
    EXPECT_EQ(SoundInfo_SwitchKey(info, 99), 0) << "absent";
    // The first element is the number of entries. 60000 makes the table run past the bank's end,
    // and 2 puts the real count back for the checks that follow.
    uint16_t* table = info->switchKeys.Get();
    table[0] = 60000;
    EXPECT_EQ(SoundInfo_Check(loaded.As<void>(), loaded.Size(), &why), nullptr);
    EXPECT_EQ(why, "the switch-key table lies outside the bank");
    table[0] = 2;
    // A group effect of a kind with parameters whose block lies elsewhere.
    auto* effect = reinterpret_cast<SoundEffectDefinition*>(info->reverb.Get());
    const float saved[2] = {info->reverb.Get()[0], info->reverb.Get()[1]};
    effect->kind = 4;
    effect->parameters = qel::Ref32<uint8_t>::FromOffset(0x10);
    info->groups.Get()[2].effect = qel::Ref32<uint16_t>(&effect->kind);
    EXPECT_EQ(SoundInfo_Check(loaded.As<void>(), loaded.Size(), &why), nullptr);
    EXPECT_EQ(why, "a group's effect parameters lie outside the bank");
    // Four floats further on is byte 16 of the reverb block, so the 17 bytes of parameters end at
    // byte 33.
    effect->parameters = qel::Ref32<uint8_t>(reinterpret_cast<uint8_t*>(info->reverb.Get() + 4));
    EXPECT_NE(SoundInfo_Check(loaded.As<void>(), loaded.Size(), &why), nullptr) << "its 17 bytes in the reverb block";
    info->reverb.Get()[0] = saved[0];
    info->reverb.Get()[1] = saved[1];
}

// Group 1 with parent 5 breaks the tree rule. Where SoundInfo_Check returns null,
// SOUND_InitSoundInfo ends the process, so EXPECT_EXIT runs it in a child process and matches the
// exit code and the text on stderr.
TEST(SoundInfoCheckDeath, ACorruptBankEndsTheGameNamingIt) {
    datagen::SoundInfoSpec spec = datagen::DemoSoundInfo();
    spec.groups[1].parent = 5;
    const datagen::ResSectionSpec section = datagen::BuildSoundInfoBankSection(1, spec);
    LoadedSection loaded(section);
    EXPECT_EXIT(SOUND_InitSoundInfo(loaded.As<void>(), loaded.Size()), ::testing::ExitedWithCode(3),
                "globalsoundinfo.res is corrupt");
}
