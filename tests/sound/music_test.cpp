// Interactive music: the sequence file's checks, the sequencer's events and
// commands on a player with the mixer up, and the music slots' requests over
// files in a temporary data folder; the demo music heard from the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal/fatal_error.h"
#include "data/fs/fs_test_util.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_section.h"
#include "datagen/music_writer.h"
#include "datagen/sample_bank_writer.h"
#include "platform/os/clock.h"
#include "core/memory/stream_heaps.h"
#include "datagen/stream_file_writer.h"
#include "sound/multiplex_stream.h"
#include "sound/music.h"
#include "sound/sequence_bank.h"
#include "sound/sound_system_fixture.h"
#include "sound/sound_stream_handler.h"
#include "sound/sound_voice.h"

using qel::SequenceBank;
using qel::SequenceNote;

namespace {

constexpr float kFrame = 1.0f / 30.0f;

// A music of one sample (a 440 Hz loop), one instrument and one preset whose
// single sequence plays `track` at 120 beats a minute, 96 ticks a beat.
datagen::MusicSpec OneTrack(const datagen::Bytes& track, std::vector<uint32_t> labels = {}) {
    datagen::MusicSpec m = datagen::DemoMusic();
    m.sequences[0].tracks = {track};
    m.labels = std::move(labels);
    return m;
}

datagen::Bytes Meta(uint32_t delta, uint8_t type, std::initializer_list<uint8_t> data) {
    datagen::Bytes b;
    datagen::PutDelta(b, delta);
    b.push_back(0xFF);
    b.push_back(type);
    b.push_back(static_cast<uint8_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
datagen::Bytes Events(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    datagen::Bytes b;
    datagen::PutDelta(b, delta);
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}
datagen::Bytes Join(std::initializer_list<datagen::Bytes> parts) {
    datagen::Bytes out;
    for (const datagen::Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A player over the spec's files, its first sequence started in slot 0.
class PlayerTest : public ::testing::Test {
protected:
    void Start(const datagen::MusicSpec& spec) {
        auto file = std::make_unique<qel::MusicFile>(datagen::BuildMusicFile(spec));
        const datagen::Bytes samples = datagen::BuildSampleFile(spec);
        std::string why;
        ASSERT_TRUE(file->Check(static_cast<uint32_t>(samples.size()), &why)) << why;
        bank = std::make_unique<SequenceBank>(std::move(file));
        bank->MakeWaves(samples.data(), static_cast<uint32_t>(samples.size()));
        bank->ResetAndStart();
        state = bank->State(0);
        ASSERT_NE(state, nullptr);
    }
    void Run(float seconds) {
        for (float t = 0.0f; t < seconds; t += kFrame) bank->Update(kFrame);
    }
    std::vector<SequenceNote*> Notes(int32_t channel = 0) const {
        std::vector<SequenceNote*> out;
        for (SequenceNote* n = state->channels[channel].notes; n != nullptr; n = n->next) out.push_back(n);
        return out;
    }
    void TearDown() override { bank.reset(); }

    ScopedSoundSystem sound;
    std::unique_ptr<SequenceBank> bank;
    qel::SequencePlayerState* state = nullptr;
};

}  // namespace

TEST_F(PlayerTest, ANoteOnOfVelocityZeroReleasesAndRunningStatusPlaysOnOneChannel) {
    Start(OneTrack(Join({Events(0, {0x90, 60, 100, 0, 64, 100, 0, 67, 100}),   // one status, three notes
                         Events(48, {0x90, 64, 0}),                            // velocity 0: off
                         Meta(480, 'D', {})})));
    Run(0.1f);
    const std::vector<SequenceNote*> three = Notes();
    ASSERT_EQ(three.size(), 3u);
    for (SequenceNote* n : three) EXPECT_TRUE(n->flags & qel::kMusicVoiceHeld);
    Run(0.3f);
    int32_t held = 0;
    for (SequenceNote* n : Notes()) held += (n->flags & qel::kMusicVoiceHeld) ? 1 : 0;
    EXPECT_EQ(held, 2) << "key 64 left its held stage";
    for (SequenceNote* n : Notes()) {
        if (n->key != 64) continue;
        EXPECT_GE(n->releaseStart, 0.0f);
    }
}

TEST_F(PlayerTest, AnEndlessLoopRepeatsUntilAJumpLeavesItAndIndirectionReadsARegister) {
    uint8_t* R = qel::Music_Registers();
    R[0] = 0;
    R[5] = 42;
    R[7] = 0;
    // Label 1 is the final stop; the loop counts R[0] up to 3 and jumps out.
    const datagen::Bytes head = Join({Meta(0, 'A', {}), Meta(0, '3', {5, 7}),   // R[7] = R[5]
                                      Meta(0, '.', {0})});
    const datagen::Bytes body = Join({Meta(10, '5', {1, 0}), Meta(0, '9', {0, 3, 1}), Meta(0, '/', {})});
    const uint32_t end = static_cast<uint32_t>(head.size() + body.size());
    Start(OneTrack(Join({head, body, Meta(0, 'D', {})}), {0, end}));
    Run(2.0f);
    EXPECT_EQ(R[7], 42) << "'A' then '3': R[d1] = R[d0]";
    EXPECT_EQ(R[0], 3) << "the loop ran until the jump";
    EXPECT_FALSE(state->cursors[0]->flags & qel::kTrackPlaying) << "stopped at the label";
}

// Operands come from the file: out of their tables they do nothing.
TEST_F(PlayerTest, CommandsWithOperandsOutsideTheirTablesDoNothing) {
    uint8_t* R = qel::Music_Registers();
    R[2] = 9;
    Start(OneTrack(Join({Meta(0, '3', {1, 30}),          // register 30
                         Meta(0, 'Q', {0, 2}),           // R[2] /= 0
                         Meta(0, 7, {0}),                // tempo x 100 / 0
                         Meta(0, '2', {200}),            // label 200
                         Meta(0, 0, {0}),                // channel -1 ...
                         Meta(0, 16, {5}),               // ... whose volume is set
                         Meta(0, 'b', {9, 1, 1}),        // stream group 9
                         Meta(0, 1, {40}),               // slot 40
                         Events(0, {0x90, 60}),          // an event cut short by the track's end
                         })));
    const uint32_t tempo = state->timing;
    Run(0.2f);
    EXPECT_EQ(R[2], 9);
    EXPECT_EQ(state->timing, tempo);
    EXPECT_EQ(state->currentChannel, -1);
    for (const qel::SequenceChannelSlot& c : state->channels) EXPECT_EQ(c.controllers[7], 127);
    EXPECT_EQ(state->currentSlotIndex, 0);
    EXPECT_FALSE(state->cursors[0]->flags & qel::kTrackPlaying) << "the cut event stops the track";
}

TEST_F(PlayerTest, NotesTakeThePitchOfTheirKeyAgainstTheRootAndFollowTheBend) {
    Start(OneTrack(Join({Events(0, {0x90, 69, 100, 0, 81, 100}), Events(10, {0xE0, 0x00, 0x60}),
                         Meta(480, 'D', {})})));
    Run(0.02f);   // one frame: the bend comes 10 ticks (52 ms) in
    std::vector<SequenceNote*> notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    for (SequenceNote* n : notes) {
        const float expected = n->key == 69 ? 44000.0f : 88000.0f;   // an octave up
        EXPECT_NEAR(n->baseFrequency, expected, 1.0f) << int(n->key);
    }
    Run(0.2f);
    // A bend of +4096 of 8192 over the range of 2 semitones: one semitone.
    for (SequenceNote* n : Notes())
        if (n->key == 69) EXPECT_NEAR(n->baseFrequency, 44000.0f * std::pow(2.0f, 1.0f / 12.0f), 5.0f);
}

TEST(MusicFileCheck, EveryOffsetCountAndRangeIsCheckedAgainstTheFiles) {
    const datagen::MusicSpec good = datagen::DemoMusic();
    const datagen::Bytes samples = datagen::BuildSampleFile(good);
    const uint32_t sampleSize = static_cast<uint32_t>(samples.size());
    std::string why;
    qel::MusicFile ok(datagen::BuildMusicFile(good));
    ASSERT_TRUE(ok.Check(sampleSize, &why)) << why;
    EXPECT_EQ(ok.Header().version, kMusicFileVersion);

    struct Case {
        const char* what;
        void (*spoil)(datagen::MusicSpec&);
    };
    const Case cases[] = {
        {"an instrument naming sample 5", [](datagen::MusicSpec& m) { m.instruments[0][0].sample = 5; }},
        {"a preset naming instrument 3", [](datagen::MusicSpec& m) { m.presets[0].zones[0].instrument = 3; }},
        {"a sample past the sample file", [](datagen::MusicSpec& m) { m.samples[0].bank.resize(m.samples[0].bank.size() + 64); }},
    };
    for (const Case& c : cases) {
        datagen::MusicSpec bad = good;
        c.spoil(bad);
        qel::MusicFile f(datagen::BuildMusicFile(bad));
        EXPECT_FALSE(f.Check(sampleSize, &why)) << c.what;
    }
    // Words of the file itself pointing outside it.
    struct Poke {
        const char* what;
        uint32_t at;
        int32_t value;
    };
    const datagen::Bytes bytes = datagen::BuildMusicFile(good);
    const int32_t sequence = ok.Sequence(0).offset;
    const Poke pokes[] = {
        {"a sequence count past the tables", 24, 1000},
        {"a negative preset count", 56, -1},
        {"a sequence outside", kMusicHeaderBytes + 4, 1 << 30},
        {"a track outside", static_cast<uint32_t>(sequence) + 16, 1 << 30},
        {"stream groups past the end", 28, 1000},
        {"a short file", 0, 0},
    };
    for (const Poke& p : pokes) {
        datagen::Bytes b = bytes;
        if (std::string(p.what) == "a short file") b.resize(40);
        else std::memcpy(b.data() + p.at, &p.value, 4);
        qel::MusicFile f(std::move(b));
        EXPECT_FALSE(f.Check(sampleSize, &why)) << p.what;
    }
    uint32_t label = 0;
    EXPECT_TRUE(ok.Label(0, &label));
    EXPECT_FALSE(ok.Label(100000, &label));
}

namespace {

// The music slots over a temporary data folder, the mixer up.
class MusicSlots : public ::testing::Test {
protected:
    void SetUp() override {
        qel::StartDrivenClock();
        multi.AddLayer(&disk, false);
        qel::SetMultiFileSystem(&multi);
        SetResolveDataRoot("");
        MUSIC_ClearSlots();
    }
    void TearDown() override {
        MUSIC_FreeWorkBuffers();
        fstest::PumpUntilIdle(multi);
        qel::SetMultiFileSystem(nullptr);
        qel::ClearTestClock();
    }
    void Write(const std::string& name, const datagen::MusicSpec& spec) {
        dir.Write("music/" + name + "/" + name + ".mus", datagen::BuildMusicFile(spec));
        dir.Write("music/" + name + "/" + name + ".sam", datagen::BuildSampleFile(spec));
    }
    void Frame() {
        fstest::PumpUntilIdle(multi);
        MUSIC_Update(kFrame);
        SoundVoiceManager_Update(SOUND_GetVoiceManager(), nullptr);
    }

    ScopedSoundSystem sound;
    fstest::TempDir dir;
    qel::MSFileSystem disk{dir.Path().c_str()};
    qel::MultiFileSystem multi;
};

}  // namespace

TEST_F(MusicSlots, TheSameNameAskedAgainWhileFadingOutFadesBackInWithoutRestarting) {
    Write("m", datagen::DemoMusic());
    MUSIC_Request(0, "m", 0, 0, true);
    EXPECT_TRUE(MUSIC_IsLoading(0));
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_TRUE(MUSIC_IsPlaying(0));
    SequenceBank* player = MUSIC_GetPlayer(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->volume, 1.0f) << "fade-in 0: full volume at once";
    MUSIC_Request(0, nullptr, 30, 0, false);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_LT(player->volume, 1.0f);
    const uint64_t clock = player->clock;
    MUSIC_Request(0, "m", 30, 15, true);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(MUSIC_GetPlayer(0), player) << "the same player";
    EXPECT_GT(player->clock, clock) << "not restarted";
    EXPECT_FLOAT_EQ(player->volume, 1.0f);
    EXPECT_TRUE(MUSIC_IsPlaying(0));

    // No name with a fade-out: fades, then the slot is empty.
    MUSIC_Request(0, "", 15, 0, false);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FALSE(MUSIC_IsPlaying(0));
    EXPECT_STREQ(MUSIC_GetSlotName(0), "");
    // A slot outside 0-7 is nothing.
    MUSIC_Request(8, "m", 0, 0, true);
    EXPECT_EQ(MUSIC_GetRequest(8), nullptr);
}

TEST_F(MusicSlots, ANewNameWaitsForTheFadeOutOfTheMusicBeforeIt) {
    Write("a", datagen::DemoMusic());
    Write("b", datagen::DemoMusic());
    MUSIC_Request(0, "a", 0, 0, true);
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_TRUE(MUSIC_IsPlaying(0));
    MUSIC_Request(0, "b", 15, 0, true);
    Frame();
    EXPECT_STREQ(MUSIC_GetSlotName(0), "a") << "fading out first";
    for (int i = 0; i < 25; ++i) Frame();
    EXPECT_STREQ(MUSIC_GetSlotName(0), "b");
    EXPECT_TRUE(MUSIC_IsPlaying(0));
}

TEST_F(MusicSlots, TheDemoMusicIsARepeating440HzNote) {
    Write("demo", datagen::DemoMusic());
    const int32_t before = qel::MusicVoice_NotesPlayed();
    MUSIC_Request(0, "demo", 0, 0, true);
    std::vector<float> out;
    std::vector<float> frame(1600 * 2);
    for (int i = 0; i < 75; ++i) {   // 2.5 s
        Frame();
        SOUND_GetAudioSystem()->render(frame.data(), 1600);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    EXPECT_GE(qel::MusicVoice_NotesPlayed() - before, 3) << "a note every 0.75 s";
    // The left channel of the first beat: 440 crossings upward a second.
    int32_t rate = 0;
    SOUND_GetAudioSystem()->getSoftwareFormat(&rate, nullptr, nullptr);
    const size_t from = static_cast<size_t>(rate) / 10, to = static_cast<size_t>(rate) * 4 / 10;
    int32_t crossings = 0;
    for (size_t i = from + 1; i < to; ++i) crossings += out[2 * (i - 1)] < 0.0f && out[2 * i] >= 0.0f;
    EXPECT_NEAR(crossings / 0.3f, 440.0f, 15.0f);
}

TEST_F(MusicSlots, AMissingMusicEndsTheGameNamingIt) {
    EXPECT_EXIT(MUSIC_Request(0, "nothing", 0, 0, true), ::testing::ExitedWithCode(kFatalExitCodeMainThread),
                "Cannot load music files for the 'nothing' music!");
}

// A music with a streamed file: it waits for the stream, then its clock
// follows the stream's position by the stream group's beat, and the group's
// commands set the stream's channel volume; a stream that ends takes the
// music with it.
TEST_F(MusicSlots, AStreamedMusicFollowsItsStreamAndItsGroupsSetTheStreamsVolume) {
    qel::CreateStreamHeaps();
    SetDataFolder("PCENGLISH");
    datagen::MusicSpec m = datagen::DemoMusic();
    MusicStreamGroup group{};
    group.channels = 1;
    group.beatMs = 500;
    group.volumeA = group.volumeB = group.volumeC = 1.0f;
    group.pan = 0.5f;
    m.streamGroups = {group};
    m.sequences[0].tracks = {Join({Meta(0, '`', {0, 64}), Events(0, {0x90, 69, 100}), Meta(960, 'D', {})})};
    Write("m", m);
    datagen::MultiplexStreamSpec stream;
    stream.header = datagen::StreamHeader(22050, 1, 22050, 30.0f);
    const datagen::Bytes units(static_cast<size_t>(22050 / 64 + 1) * 36, 0);
    stream.blocks.push_back(datagen::AudioBlock({units}));
    dir.Write("PCENGLISH/music/m/m.mul", datagen::BuildMultiplexStreamFile(stream));

    // A frame with the mixer playing it (the stream's voice plays there).
    std::vector<float> mixed;
    const auto step = [&] {
        int32_t rate = 0, channels = 0;
        SOUND_GetAudioSystem()->getSoftwareFormat(&rate, nullptr, &channels);
        const auto frames = static_cast<uint32_t>(kFrame * static_cast<float>(rate) + 0.5f);
        mixed.assign(static_cast<size_t>(frames) * static_cast<size_t>(std::max(channels, 1)), 0.0f);
        SOUND_GetAudioSystem()->render(mixed.data(), frames);
        Frame();
        qel::MultiplexStream::UpdateAll(kFrame);
    };
    MUSIC_Request(0, "m", 0, 0, true);
    // Its stream prebuffers its 22,050 samples, 5,952 (a decode ring) a frame.
    for (int i = 0; i < 8 && !MUSIC_IsPlaying(0); ++i) step();
    qel::MultiplexStreamImpl* s = qel::MultiplexStream_First();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(MUSIC_IsPlaying(0));
    SequenceBank* player = MUSIC_GetPlayer(0);
    ASSERT_EQ(player->Stream(), s);
    for (int i = 0; i < 15; ++i) step();
    // Ticks = position in beats of 500 ms x 96 ticks a beat.
    const double beats = s->GetPosition() / 30.0 * 1000.0 / 500.0;
    EXPECT_NEAR(static_cast<double>(player->clock >> 16), beats * 96.0, 8.0);
    EXPECT_GT(player->clock, 0u);
    EXPECT_NEAR(s->Audio()->GetChannelMusicGain(0), 64.0f / 127.0f, 1e-4f);
    // Its stream plays 1 s: then the music is unloaded.
    for (int i = 0; i < 40; ++i) step();
    EXPECT_FALSE(MUSIC_IsPlaying(0));
    EXPECT_STREQ(MUSIC_GetSlotName(0), "");
    SOUND_ReleaseStreams();
    fstest::PumpUntilIdle(multi);
    qel::DestroyStreamHeaps();
}
