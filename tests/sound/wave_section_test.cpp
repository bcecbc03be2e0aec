// Waves arrive as sections, become mixer sounds and stay under the budget by
// evicting unused waves of lower priority; bad wave data is skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "datagen/sample_bank_writer.h"
#include "platform/audio/audio_system.h"
#include "sound/sound_kit.h"
#include "sound/sound_system.h"
#include "sound/wave_section.h"

namespace {

// Drives a wave section through the loader's call sequence of start, data and end, using
// synthesized sine waves, and checks what it holds afterwards. Each test gets its own section on
// top of a sound system that SetUp starts and TearDown stops. Feed brings in whole waves, and
// Loaded tells whether one was kept. A refused wave shows as a missing slot or wave, since Feed
// itself reports no error.
class WaveSectionTest : public ::testing::Test {
protected:
    void SetUp() override { SOUND_InitFMOD(); }
    void TearDown() override {
        // The member would otherwise live until the fixture is destroyed, after TearDown. It goes
        // first so that the sound system its waves were created in still exists.
        section.reset();
        SOUND_Shutdown();
    }
    // Feeds a section as the loader does, in `pieces` pieces; the handle.
    int32_t Feed(const datagen::ResSectionSpec& s, int pieces = 1) {
        bool skip = false;
        const int32_t handle = section->StartResource(s.id, 0, static_cast<uint32_t>(s.data.size()), &skip);
        // A start that asks to skip gets neither data nor an end call, but its handle is still
        // returned.
        if (!skip) {
            const uint32_t size = static_cast<uint32_t>(s.data.size());
            uint32_t at = 0;
            for (int i = 0; i < pieces; ++i) {
                // The last piece takes what the division leaves over: 100 bytes in 3 pieces go as
                // 33, 33 and 34, at offsets 0, 33 and 66.
                const uint32_t n = i + 1 == pieces ? size - at : size / static_cast<uint32_t>(pieces);
                section->HandleResourceData(handle, s.data.data() + at, n, at);
                at += n;
            }
            section->HandleResourceEnd(handle, ResSectionRecord{});
        }
        return handle;
    }
    // The samples are generated at 22050 whatever `rate` is, so a wave built with rate 0 has the
    // same samples as a default one.
    datagen::ResSectionSpec Wave(uint32_t id, uint32_t priority, float seconds = 0.1f, uint32_t rate = 22050) {
        return datagen::BuildWaveSection(id, datagen::SineSamples(440.0f, seconds, 22050), rate, priority);
    }
    bool Loaded(int32_t id) {
        const qel::WaveSlot* slot = section->Find(id);
        return slot != nullptr && slot->wave != nullptr;
    }
    std::unique_ptr<qel::WaveSection> section = std::make_unique<qel::WaveSection>();
};

}  // namespace

TEST_F(WaveSectionTest, AWaveIsPlayableAtItsRateAndHeaderRateZeroTakesTheMixers) {
    Feed(Wave(3, 50, 0.1f, 0));
    ASSERT_TRUE(Loaded(3));
    const qel::Wave* wave = section->Find(3)->wave;
    EXPECT_EQ(wave->sampleRate, SOUND_GetMixerRate());
    float frequency = 0.0f;
    wave->playable->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(frequency, static_cast<float>(SOUND_GetMixerRate()));
    qel::audio::Channel ch;
    // Started paused: what counts is that the mixer accepts the sound.
    EXPECT_EQ(SOUND_GetAudioSystem()->playSound(qel::audio::kChannelFree, wave->playable, true, &ch), qel::audio::kOk);
    EXPECT_EQ(section->LoadedCount(), 1);
    EXPECT_GT(section->Overhead(), 0) << "measured around the first sound";
    // A handle is the id plus one, so id 3 gives 4; id 4 was never started and gives -1.
    EXPECT_EQ(section->FindResource(3), 4);
    EXPECT_EQ(section->FindResource(4), -1);
}

TEST_F(WaveSectionTest, AWaveInThreePiecesIsCreatedOnceFromTheGatheredBuffer) {
    Feed(Wave(7, 50), 3);
    EXPECT_TRUE(Loaded(7));
    EXPECT_EQ(section->SoundsCreated(), 1);
    // A second reference shares it and is not read again.
    bool skip = false;
    section->StartResource(7, 0, 100, &skip);
    EXPECT_TRUE(skip);
    // Counts are asked for by handle, so 8 means wave 7: one reference from Feed, one from the
    // skipped start.
    EXPECT_EQ(section->GetRefCount(8), 2);
}

TEST_F(WaveSectionTest, TheBudgetEvictsUnusedLowerPriorityWavesFromTheLowest) {
    Feed(Wave(1, 0));
    // Taking the limit from the measured first wave avoids a fixed byte count. Twice that plus 8
    // spare bytes holds two waves of this length, not three.
    section->SetBudgetForTest(section->BytesInUse() * 2 + 8);   // room for two waves
    Feed(Wave(2, 50));
    Feed(Wave(3, 60));
    EXPECT_FALSE(Loaded(1)) << "priority 0 goes first";
    EXPECT_TRUE(Loaded(2));
    EXPECT_TRUE(Loaded(3));
    // A wave of priority 10 never evicts waves of 10 or more.
    Feed(Wave(4, 10));
    EXPECT_FALSE(Loaded(4));
    EXPECT_TRUE(Loaded(2) && Loaded(3));
    // A wave a voice plays survives; the next lowest unused one goes.
    section->Find(2)->wave->voiceCount = 1;
    // Priority 90 outranks both waves held. Wave 2 at 50 would be the first to go, but its voice
    // count protects it, so wave 3 at 60 makes room.
    Feed(Wave(5, 90));
    EXPECT_TRUE(Loaded(2));
    EXPECT_FALSE(Loaded(3));
    EXPECT_TRUE(Loaded(5));
    // The count was raised by hand with no voice behind it, so it is also taken back by hand.
    section->Find(2)->wave->voiceCount = 0;
    // Evicted but referenced: a new start does not reload it.
    bool skip = false;
    section->StartResource(3, 0, 100, &skip);
    EXPECT_TRUE(skip);
}

TEST_F(WaveSectionTest, BadWaveDataIsSkippedAndNothingOutsideIsRead) {
    struct Case {
        const char* what;
        datagen::ResSectionSpec section;
    };
    std::vector<Case> cases;
    datagen::ResSectionSpec shortOne = Wave(10, 50);
    shortOne.data.resize(12);
    cases.push_back({"shorter than its header", shortOne});
    datagen::ResSectionSpec counts = Wave(11, 50);
    const uint32_t huge = 0x7FFFFFFF;
    // The patches in these cases count from byte 16 of the section data: channel count at +12,
    // rate at +16, sample count at +20. A builder change that moves these fields must move the
    // offsets too.
    std::memcpy(counts.data.data() + 16 + 20, &huge, 4);
    cases.push_back({"a sample count beyond the bytes", counts});
    datagen::ResSectionSpec stereo = Wave(12, 50);
    const uint32_t two = 2;
    std::memcpy(stereo.data.data() + 16 + 12, &two, 4);
    cases.push_back({"two channels", stereo});
    datagen::ResSectionSpec rate = Wave(13, 50);
    const uint32_t zero = 0;
    // This is not the rate that Wave's argument sets: a 0 there makes the wave take the mixer's
    // rate, a 0 here gets it refused.
    std::memcpy(rate.data.data() + 16 + 16, &zero, 4);
    cases.push_back({"a bank rate of 0", rate});
    // 0.01 s at 22050 is about 220 samples, so 10 lies inside the wave and 100000 far past its
    // end.
    cases.push_back({"loop points past the sample count",
                     datagen::BuildWaveSection(14, datagen::SineSamples(440.0f, 0.01f, 22050), 22050, 50, 10, 100000)});
    cases.push_back({"an id past the slots", Wave(5120, 50)});
    for (Case& c : cases) {
        // Two pieces send the bad data through gathering as well; the 12-byte case arrives as 6
        // and 6.
        const int32_t handle = Feed(c.section, 2);
        EXPECT_FALSE(Loaded(static_cast<int32_t>(c.section.id))) << c.what;
        if (handle > 0) section->ReleaseResource(handle);
    }
    EXPECT_EQ(section->LoadedCount(), 0);
    // The fixture's section is not installed as the global one, so the global lookups find nothing
    // although a section exists.
    EXPECT_EQ(qel::GetWaveSection(), nullptr) << "no standard handlers here";
    EXPECT_EQ(Wave_Find(1), nullptr);
}
