// Multiplexed streams read from a temporary language folder through the
// disk file system: the limit of eight, the header and its checks, the state
// walk, reading with its resume, and the demultiplexer; the ring buffers alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "core/memory/stream_heaps.h"
#include "data/fs/fs_test_util.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_section.h"
#include "datagen/cinematic_writer.h"
#include "datagen/res_writer.h"
#include "datagen/sample_bank_writer.h"
#include "datagen/stream_file_writer.h"
#include "instance/messages/instance_events.h"
#include "instance/record/instance.h"
#include "platform/os/clock.h"
#include "sound/multiplex_stream.h"
#include "sound/sound_params.h"
#include "sound/sound_plex.h"
#include "sound/sound_stream_handler.h"
#include "sound/sound_system_fixture.h"
#include "sound/sound_voice.h"

using qel::MultiplexStreamImpl;

namespace {

std::string g_said;
void Capture(const qel::DebugChannel*, const char* text) { g_said += text; }

// A stream of one channel, `seconds` of a tone (or of silent units, which
// cost nothing to make) in audio blocks of 100 units.
datagen::MultiplexStreamSpec Tone(float seconds, float frames = 0.0f, bool silent = false) {
    datagen::MultiplexStreamSpec s;
    const int32_t samples = static_cast<int32_t>(seconds * 22050.0f);
    s.header = datagen::StreamHeader(22050, 1, samples, frames > 0.0f ? frames : seconds * 30.0f);
    const datagen::Bytes units = silent ? datagen::Bytes(static_cast<size_t>((samples + 63) / 64) * 36, 0)
                                        : datagen::AdpcmUnits(datagen::SineSamples(440.0f, seconds, 22050));
    for (size_t at = 0; at < units.size(); at += 3600) {
        const size_t n = std::min<size_t>(3600, units.size() - at);
        s.blocks.push_back(datagen::AudioBlock({datagen::Bytes(units.begin() + static_cast<long>(at),
                                                               units.begin() + static_cast<long>(at + n))}));
    }
    return s;
}

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::StartDrivenClock();   // reads finish when the file system is pumped
        multi.AddLayer(&disk, false);
        qel::SetMultiFileSystem(&multi);
        qel::CreateStreamHeaps();
        SetDataFolder("PCENGLISH");
        // The voices play in the mixer, which the frames render by hand.
        if (SOUND_GetAudioSystem() == nullptr) {
            SOUND_InitFMOD();
            startedMixer = true;
        }
    }
    void TearDown() override {
        SOUND_ReleaseStreams();
        if (startedMixer) SOUND_Shutdown();
        fstest::PumpUntilIdle(multi);
        qel::SetMultiFileSystem(nullptr);
        qel::DestroyStreamHeaps();
        qel::ClearTestClock();
    }
    void Write(const std::string& name, const datagen::MultiplexStreamSpec& spec) {
        dir.Write("PCENGLISH/audio/streams/" + name + ".mul", datagen::BuildMultiplexStreamFile(spec));
    }
    // A type-0 stream, or null when it did not open (closed then).
    MultiplexStreamImpl* Open(const std::string& name, int32_t priority) {
        auto* s = new MultiplexStreamImpl;
        if (s->Open(0, priority, name.c_str())) return s;
        MultiplexStream_Close(s);
        return nullptr;
    }
    void Pump() { ASSERT_TRUE(fstest::PumpUntilIdle(multi)); }
    // A frame: the mixer plays dt, the voices start together, the streams step.
    void Frame(float dt = 1.0f / 30.0f) {
        Pump();
        int32_t rate = 0;
        qel::audio::System* mixer = SOUND_GetAudioSystem();
        mixer->getSoftwareFormat(&rate, nullptr, nullptr);
        int32_t channels = 0;
        mixer->getSoftwareFormat(nullptr, nullptr, &channels);
        const auto frames = static_cast<uint32_t>(dt * static_cast<float>(rate) + 0.5f);
        mixed.assign(static_cast<size_t>(frames) * static_cast<size_t>(std::max(channels, 1)), 0.0f);
        mixer->render(mixed.data(), frames);
        SoundVoiceManager_Update(SOUND_GetVoiceManager(), nullptr);
        qel::MultiplexStream::UpdateAll(dt);
        Pump();
    }
    // Frames until every stream is ready (its voice buffers prebuffered), at most `limit`.
    bool UntilReady(std::initializer_list<MultiplexStreamImpl*> streams, int32_t limit = 40) {
        for (int32_t i = 0; i < limit; ++i) {
            if (std::all_of(streams.begin(), streams.end(), [](MultiplexStreamImpl* s) { return s->IsReady(); }))
                return true;
            Frame();
        }
        return false;
    }
    int32_t Streams() const {
        int32_t n = 0;
        for (MultiplexStreamImpl* s = qel::MultiplexStream_First(); s != nullptr; s = s->Next()) ++n;
        return n;
    }

    bool startedMixer = false;
    std::vector<float> mixed;   // the last frame's mix
    fstest::TempDir dir;
    qel::MSFileSystem disk{dir.Path().c_str()};
    qel::MultiFileSystem multi;
};

}  // namespace

TEST_F(StreamTest, AStreamGoesFromItsHeaderThroughBufferingToPlayingAndStopsAtItsEnd) {
    Write("tone", Tone(0.5f));
    MultiplexStreamImpl* s = Open("tone", 50);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetState(), MultiplexStreamImpl::kHeaderAsked);
    EXPECT_EQ(qel::MultiplexStream_OpenCount(), 1);
    Pump();
    EXPECT_EQ(s->GetState(), MultiplexStreamImpl::kBuffering);
    EXPECT_EQ(s->ReadOffset(), s->FileSize()) << "the first read takes up to twice the read size";
    ASSERT_TRUE(UntilReady({s}, 3)) << "prebuffered: all of its 11,025 samples in its voice buffer";
    s->Start();
    EXPECT_TRUE(s->IsPlaying());
    for (int i = 0; i < 14; ++i) Frame();
    EXPECT_TRUE(s->IsPlaying());
    // frames from the mixer's played samples: the voice is unpaused in the
    // first frame and starts a mixer buffer (4 x 1,024 samples at 48 kHz,
    // 2.56 frames) later; 13 frames rendered since.
    EXPECT_NEAR(s->GetPosition(), 13.0f - 2.56f, 0.5f) << "frames of 1/30 s from the audio's played samples";
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_TRUE(s->IsStopped()) << "its audio is over and it does not loop";
    EXPECT_EQ(qel::MultiplexStream_OpenCount(), 0) << "it finished reading";
    const int32_t closes = MultiplexStream_CloseCount();
    MultiplexStream_Close(s);
    EXPECT_EQ(MultiplexStream_CloseCount(), closes + 1);
    EXPECT_EQ(Streams(), 0);
    // Missing files, other types and short files do not open.
    EXPECT_EQ(Open("nothing", 50), nullptr);
    dir.Write("PCENGLISH/audio/streams/short.mul", std::vector<uint8_t>(2048, 0));
    EXPECT_EQ(Open("short", 50), nullptr);
    auto* music = new MultiplexStreamImpl;
    EXPECT_FALSE(music->Open(3, 50, "tone"));
    MultiplexStream_Close(music);
    EXPECT_EQ(Streams(), 0);
}

TEST_F(StreamTest, ANinthStreamOfLowerPriorityFailsAndOneOfHigherTakesTheLowestsPlace) {
    Write("tone", Tone(30.0f, 0.0f, true));   // long enough to be reading still
    std::vector<MultiplexStreamImpl*> open;
    for (int i = 0; i < 8; ++i) open.push_back(Open("tone", i == 3 ? 45 : 50));
    for (MultiplexStreamImpl* s : open) ASSERT_NE(s, nullptr);
    ASSERT_TRUE(UntilReady({open[0], open[1], open[2], open[3], open[4], open[5], open[6], open[7]}));
    for (MultiplexStreamImpl* s : open) s->Start();
    EXPECT_EQ(qel::MultiplexStream_OpenCount(), 8);
    EXPECT_EQ(Open("tone", 40), nullptr) << "lower than every open stream";
    MultiplexStreamImpl* incoming = Open("tone", 60);
    ASSERT_NE(incoming, nullptr);
    MultiplexStreamImpl* victim = open[3];
    EXPECT_TRUE(victim->ReadingFinished());
    EXPECT_EQ(victim->AbortedTag(), incoming->AborterTag());
    EXPECT_NE(incoming->AborterTag(), 0);
    EXPECT_TRUE(victim->IsPlaying()) << "it plays what it has until the new one plays";
    ASSERT_TRUE(UntilReady({incoming}));
    incoming->Start();
    EXPECT_TRUE(victim->IsStopped());
    for (MultiplexStreamImpl* s : open) EXPECT_EQ(s->IsStopped(), s == victim);
}

TEST_F(StreamTest, AmongEqualPrioritiesTheQuieterOrWithinOneDecibelTheOneWithLessTimeLeftGoes) {
    // Long enough to be reading still once they are ready.
    Write("long", Tone(30.0f, 300.0f, true));
    Write("short", Tone(30.0f, 30.0f, true));
    for (int quiet = 0; quiet < 2; ++quiet) {
        std::vector<MultiplexStreamImpl*> open;
        for (int i = 0; i < 8; ++i) open.push_back(Open(i == 5 ? "short" : "long", 50));
        Frame();
        SoundParams soft;
        soft.combined.volume = 0.8f;   // about 2 dB below the others
        if (quiet == 1) open[2]->BindSound(&soft, nullptr, nullptr);
        MultiplexStreamImpl* incoming = Open("long", 50);
        ASSERT_NE(incoming, nullptr);
        MultiplexStreamImpl* victim = quiet == 1 ? open[2] : open[5];
        for (MultiplexStreamImpl* s : open) EXPECT_EQ(s->ReadingFinished(), s == victim) << quiet;
        SOUND_ReleaseStreams();
        Pump();
    }
}

TEST_F(StreamTest, AFullCinematicDoesNotLoopAndBadHeadersStopTheStreamNamingTheFile) {
    datagen::MultiplexStreamSpec loop = Tone(0.5f);
    loop.header.loopStart = 100;
    loop.header.resumeOffset = 2048;
    loop.header.fullCinematic = 1;
    Write("cine", loop);
    MultiplexStreamImpl* s = Open("cine", 50);
    Frame();
    EXPECT_EQ(s->Header().loopStart, -1);
    EXPECT_NE(s->Cinematic(), nullptr);
    EXPECT_EQ(qel::CINE_GetCurrentHandler(), s->Cinematic()) << "the current cinematic";
    MultiplexStream_Close(s);
    EXPECT_EQ(qel::CINE_GetCurrentHandler(), nullptr);

    struct Case {
        const char* what;
        void (*spoil)(MultiplexStreamHeader&);
    };
    const Case cases[] = {
        {"no channels", [](MultiplexStreamHeader& h) { h.channels = 0; }},
        {"thirteen channels", [](MultiplexStreamHeader& h) { h.channels = 13; }},
        {"a rate of 0", [](MultiplexStreamHeader& h) { h.sampleRate = 0; }},
        {"an end before the loop start", [](MultiplexStreamHeader& h) { h.loopStart = 500; h.end = 100; }},
        {"a resume offset past the file", [](MultiplexStreamHeader& h) { h.resumeOffset = 1 << 30; }},
        {"a resume offset off 16", [](MultiplexStreamHeader& h) { h.resumeOffset = 2056; }},
        {"129 markers", [](MultiplexStreamHeader& h) { h.markerCount = 129; }},
    };
    const qel::DebugSink previous = qel::SetDebugSink(&Capture);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    for (const Case& c : cases) {
        datagen::MultiplexStreamSpec bad = Tone(0.5f);
        c.spoil(bad.header);
        Write("bad", bad);
        g_said.clear();
        MultiplexStreamImpl* b = Open("bad", 50);
        ASSERT_NE(b, nullptr) << c.what;
        Frame();
        EXPECT_TRUE(b->IsStopped()) << c.what;
        EXPECT_NE(g_said.find("PCENGLISH\\audio\\streams\\bad.mul"), std::string::npos) << c.what << ": " << g_said;
        MultiplexStream_Close(b);
    }
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);
}

// A cinematic's timed events come from its resource file: the start events
// once when it first plays, the timed ones as its time passes their frames,
// the end events when its cinematic is over.
TEST_F(StreamTest, ACinematicFiresItsStartTimedAndEndEventsFromItsResourceFile) {
    static std::vector<float> fades;
    fades.clear();
    static Instance actor;
    constexpr uint32_t kActorId = 4242;
    INSTANCE_SetGlobalAnimPlayerTarget(kActorId, [] { return &actor; });
    InstanceEventHooks hooks;
    hooks.fadeModel = [](Instance*, float target) { fades.push_back(target); };
    INSTANCE_SetEventHooks(hooks);
    InitResolveSections("");

    // {header, frame, target, section 0xFFFF, key 0} then game command 2 (fade to value / 100).
    auto entry = [](uint16_t header, uint16_t frame, int16_t value) {
        return std::vector<uint16_t>{header, frame, static_cast<uint16_t>(kActorId & 0xFFFF),
                                     static_cast<uint16_t>(kActorId >> 16), 0xFFFF, 0, 2, static_cast<uint16_t>(value)};
    };
    std::vector<uint16_t> list;
    for (const auto& e : {entry(0x1402, 50, 10), entry(0x1002, 3, 20), entry(0x1002, 200, 30), entry(0x1802, 0, 40)})
        list.insert(list.end(), e.begin(), e.end());
    list.push_back(0xFFFF);
    list.push_back(0);
    datagen::ResFileSpec res;
    datagen::ResSectionSpec events;
    events.type = kCinematicEventSectionType;
    events.id = 1;
    events.data.resize(list.size() * 2);
    std::memcpy(events.data.data(), list.data(), events.data.size());
    res.sections.push_back(events);
    dir.Write("PCENGLISH/cinstream/cine.res", datagen::BuildResFile(res));
    // Short enough to be prebuffered in its first frame, while its cinematic
    // handler still waits for the stream's data.
    datagen::MultiplexStreamSpec spec = Tone(0.25f, 15.0f);
    spec.header.eventData = 1;   // a cinematic handler, without a full cinematic
    // Its cinematic: no origins or actors, 5 frames and the end marker.
    datagen::StreamBlockSpec cinematic;
    cinematic.kind = kStreamBlockCinematic;
    cinematic.payload = datagen::BuildCinematicData(datagen::CinematicSpec{}, std::vector<std::vector<float>>(5),
                                                    {});
    spec.blocks.insert(spec.blocks.begin(), cinematic);
    dir.Write("PCENGLISH/cinstream/cine.mul", datagen::BuildMultiplexStreamFile(spec));

    auto* s = new MultiplexStreamImpl;
    ASSERT_TRUE(s->Open(1, 100, "cine"));
    ASSERT_TRUE(UntilReady({s}, 4));
    ASSERT_NE(s->Cinematic(), nullptr);
    s->Start();
    Frame();
    EXPECT_EQ(fades, std::vector<float>{0.1f}) << "the start events whatever their frame";
    for (int i = 0; i < 20 && !s->IsStopped(); ++i) Frame();
    EXPECT_TRUE(s->IsStopped());
    ASSERT_FALSE(fades.empty());
    EXPECT_EQ(fades.front(), 0.1f);
    std::sort(fades.begin(), fades.end());
    EXPECT_EQ(fades, (std::vector<float>{0.1f, 0.2f, 0.4f}))
        << "frame 3 once, the end events once its cinematic was over, never frame 200";
    MultiplexStream_Close(s);

    ShutdownResolveSections();
    INSTANCE_SetEventHooks(InstanceEventHooks{});
    INSTANCE_SetGlobalAnimPlayerTarget(0, nullptr);
}

TEST_F(StreamTest, AStreamFreedDuringTheWalkLeavesTheOthersUpdated) {
    Write("tone", Tone(0.5f));
    MultiplexStreamImpl* a = Open("tone", 50);
    MultiplexStreamImpl* b = Open("tone", 50);
    MultiplexStreamImpl* c = Open("tone", 50);
    ASSERT_TRUE(UntilReady({a, b, c}, 4));
    for (MultiplexStreamImpl* s : {a, b, c}) s->Start();
    for (int i = 0; i < 4; ++i) Frame();   // their voices start playing
    // b's voices let go only when asked a second time: closed, it waits for them.
    b->Audio()->releaseFrames = 1;
    MultiplexStream_Close(b);
    EXPECT_EQ(b->GetState(), MultiplexStreamImpl::kClosing);
    EXPECT_EQ(Streams(), 3);
    const float before = a->GetPosition();
    Frame();   // b is freed in its own update, between c's and a's
    EXPECT_EQ(Streams(), 2);
    EXPECT_GT(a->GetPosition(), before) << "the walk went on past it";
    EXPECT_TRUE(c->IsPlaying());
}

TEST_F(StreamTest, FolderNamesTooLongForTheirTextLeaveThatFolderAndANullNameChangesNothing) {
    const std::string name(242, 'l');   // data folder 243: audio 257 (too long), cinematic 253
    SetDataFolder(name.c_str());
    EXPECT_EQ(GetDataFolderName(), name);
    EXPECT_EQ(GetAudioStreamFolder(), "PCENGLISH\\audio\\streams\\");
    EXPECT_EQ(GetCinematicStreamFolder(), name + "\\cinstream\\");
    SetDataFolder(nullptr);
    EXPECT_EQ(GetDataFolderName(), name);
    SetDataFolder("PCENGLISH");
    EXPECT_EQ(GetDataFolderPrefix(), "PCENGLISH\\");
    EXPECT_EQ(GetCinematicStreamFolder(), "PCENGLISH\\cinstream\\");
    // Choosing a folder stops what plays.
    Write("tone", Tone(0.5f));
    MultiplexStreamImpl* s = Open("tone", 50);
    Frame();
    SetDataFolder("PCENGLISH");
    EXPECT_TRUE(s->IsStopped());
}

TEST_F(StreamTest, ALoopResumesFromTheBoundaryBelowItsOffsetAndDropsTheDifference) {
    datagen::MultiplexStreamSpec loop = Tone(0.5f);
    loop.header.loopStart = 0;
    loop.header.resumeOffset = 2048 + 16 * 5;
    Write("loop", loop);
    MultiplexStreamImpl* s = Open("loop", 50);
    ASSERT_TRUE(UntilReady({s}, 4));
    s->Start();
    const uint32_t size = s->FileSize();
    qel::MultiplexStream::UpdateAll(1.0f / 30.0f);   // all read: the resume read is asked for
    ASSERT_EQ(s->Chain().Filled(), 0u);
    Pump();
    EXPECT_EQ(s->ReadOffset(), size) << "from 2048 to the end again";
    EXPECT_EQ(s->Chain().Filled(), size - 2048 - 80) << "the 80 bytes before the offset are dropped";
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(StreamTest, TheDemultiplexerParsesSplitHeadersSkipsUnknownKindsAndWaitsForCinematicRoom) {
    datagen::MultiplexStreamSpec spec = Tone(0.1f);
    spec.header.eventData = 1;
    Write("parts", spec);
    MultiplexStreamImpl* s = Open("parts", 50);
    Pump();
    ASSERT_EQ(s->GetState(), MultiplexStreamImpl::kBuffering);
    // What the reads brought is dropped: the chain is the test's now.
    qel::RingBufferChain& chain = s->Chain();
    while (chain.Filled() > 0) chain.Read(nullptr, chain.Filled());
    qel::SoundStreamHandlerImpl* audio = s->Audio();
    ASSERT_NE(audio->DecodeRing(0), nullptr);
    const uint32_t before = audio->DecodeRing(0)->Filled();
    datagen::MultiplexStreamSpec blocks;
    blocks.blocks.push_back(datagen::StreamBlockSpec{9, {}});           // unknown: its header only
    blocks.blocks.push_back(datagen::AudioBlock({datagen::Bytes(72, 0)}));
    datagen::Bytes bytes = datagen::BuildMultiplexStreamFile(blocks);
    bytes.erase(bytes.begin(), bytes.begin() + 2048);
    // The second header split across two writes: nothing until 16 bytes are in.
    chain.Write(bytes.data(), 16 + 10);
    s->Demultiplex();
    EXPECT_EQ(chain.Filled(), 10u);
    chain.Write(bytes.data() + 26, static_cast<uint32_t>(bytes.size()) - 26);
    s->Demultiplex();
    EXPECT_EQ(chain.Filled(), 0u);
    EXPECT_EQ(audio->DecodeRing(0)->Filled() - before, 2u * 128u) << "two units decoded after the audio header";
    // A cinematic payload that does not fit waits; one larger than the ring
    // moves in pieces as the ring drains.
    qel::CinematicHandlerImpl* cine = s->Cinematic();
    ASSERT_NE(cine, nullptr);
    datagen::MultiplexStreamSpec cinematic;
    cinematic.blocks.push_back(datagen::StreamBlockSpec{kStreamBlockCinematic, datagen::Bytes(20000, 7)});
    bytes = datagen::BuildMultiplexStreamFile(cinematic);
    // The ring holds 20,000 bytes the decoder has not read yet.
    cine->writePosition = (cine->readPosition + 20000) & cine->ringMask;
    chain.Write(bytes.data() + 2048, static_cast<uint32_t>(bytes.size()) - 2048);
    s->Demultiplex();
    EXPECT_EQ(cine->bytesTaken, 0u) << "12,767 bytes of room: it waits whole";
    cine->readPosition = cine->writePosition;   // read
    s->Demultiplex();
    EXPECT_EQ(cine->bytesTaken, 20000u);
    cinematic.blocks[0].payload = datagen::Bytes(50000, 8);
    bytes = datagen::BuildMultiplexStreamFile(cinematic);
    chain.Write(bytes.data() + 2048, static_cast<uint32_t>(bytes.size()) - 2048);
    for (int i = 0; i < 3; ++i) {
        cine->readPosition = cine->writePosition;
        s->Demultiplex();
    }
    EXPECT_EQ(cine->bytesTaken, 70000u);
    EXPECT_EQ(chain.Filled(), 0u);
}

TEST_F(StreamTest, ABlockRunningPastTheFileEndFinishesTheReadingThereAndReleasingFreesReadsInFlight) {
    datagen::MultiplexStreamSpec cut = Tone(0.2f);
    datagen::StreamBlockSpec tail;
    tail.payload = datagen::Bytes(64, 0);
    cut.blocks.push_back(tail);
    datagen::Bytes bytes = datagen::BuildMultiplexStreamFile(cut);
    // The last block says it is far longer than the file.
    const uint32_t huge = 1u << 24;
    std::memcpy(bytes.data() + bytes.size() - 64 - 12, &huge, 4);
    dir.Write("PCENGLISH/audio/streams/cut.mul", bytes);
    MultiplexStreamImpl* s = Open("cut", 50);
    ASSERT_TRUE(UntilReady({s}, 4));
    s->Start();
    Frame();
    EXPECT_TRUE(s->ReadingFinished());
    EXPECT_EQ(s->ReadOffset(), s->FileSize());
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(s->IsStopped()) << "its audio played out: nothing waits for the missing bytes";
    // A stream released with its header read in flight goes at once, and the
    // read's end finds no one.
    Write("tone", Tone(0.2f));
    Open("tone", 50);
    Open("tone", 50);
    SOUND_ReleaseStreams();
    EXPECT_EQ(Streams(), 0);
    Pump();
}

TEST_F(StreamTest, AStreamedSoundOpensItsStreamStartsItWhenReadyAndEndsWithIt) {
    Write("tone", Tone(0.3f));
    ScopedSoundSystem sounds;
    datagen::SoundDefinitionBuilder b;
    sounds.Define(b.Build(600, b.Stream("tone", 0, 0, 70)));
    datagen::SoundDefinitionBuilder far;
    sounds.Define(far.Build(601, far.Stream("tone", 0, 1, 70)));   // culled by distance
    SoundHandle h;
    SOUND_PlayWithHandle(h, 600);
    ASSERT_FALSE(h.IsEmpty());
    SoundOwnerList::Get().Update(1.0f / 30.0f);   // the node opens its stream
    MultiplexStreamImpl* s = qel::MultiplexStream_First();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->Name(), "tone");
    EXPECT_EQ(s->Priority(), 70);
    EXPECT_TRUE(h.Get()->root->IsBusy()) << "while its stream prepares";
    for (int i = 0; i < 3; ++i) {
        Frame();
        SoundOwnerList::Get().Update(1.0f / 30.0f);
    }
    EXPECT_TRUE(s->IsPlaying());
    for (int i = 0; i < 12 && !h.IsEmpty(); ++i) {
        Frame();
        SoundOwnerList::Get().Update(1.0f / 30.0f);
    }
    EXPECT_TRUE(h.IsEmpty()) << "its stream played out and was closed";
    EXPECT_EQ(Streams(), 0);
    // Out of reach of the listener: nothing opens.
    SoundHandle culled;
    SOUND_PlayWithHandle(culled, 601);
    qel::SoundOwner::SetPosition(culled.Get(), qel::Vector3(1e6f, 0, 0));
    SoundOwnerList::Get().Update(1.0f / 30.0f);
    EXPECT_TRUE(culled.IsEmpty());
    EXPECT_EQ(Streams(), 0);
}

namespace {

// A file whose reads the test completes by hand.
struct HandRequest final : qel::FileRequest {
    void AddRef() override {}
    void Release() override {}
    void SetExtra(uint32_t) override {}
    void SetSize(uint32_t s) override { size = s; }
    int32_t GetState() override { return qel::kFileRequestQueued; }
    void Submit(int32_t) override {}
    void Cancel() override {}
    float GetProgress() override { return 0.0f; }
    uint32_t size = 0;
};
struct HandFile final : qel::File {
    qel::FileRequest* RequestRead(qel::FileReceiver* receiver, const char*, uint32_t offset) override {
        asks.push_back({receiver, offset});
        return &request;
    }
    uint32_t GetSize() override { return 1 << 20; }
    struct Ask {
        qel::FileReceiver* receiver;
        uint32_t offset;
    };
    std::vector<Ask> asks;
    HandRequest request;
};
struct Completion {
    static void Take(const uint8_t* data, uint32_t size, MultiplexStreamImpl*) {
        calls.push_back(data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>{});
    }
    static std::vector<std::vector<uint8_t>> calls;
};
std::vector<std::vector<uint8_t>> Completion::calls;

}  // namespace

TEST(StreamReads, AReadThatDeliversLessThanAskedIsAskedAgainAndGenuineDataIsNot) {
    auto* record = new qel::StreamFileRecord;
    auto* file = new HandFile;
    record->file = file;
    Completion::calls.clear();
    ASSERT_TRUE(RequestRead(record, 4096, 64, &Completion::Take, nullptr));
    ASSERT_EQ(file->asks.size(), 1u);
    std::vector<uint8_t> data(64, 0xBA);
    // Half of it: the same read again.
    file->asks[0].receiver->ReceiveData(data.data(), 32, 0);
    file->asks[0].receiver->ReceiveCompleted(&file->request);
    ASSERT_EQ(file->asks.size(), 2u);
    EXPECT_EQ(file->asks[1].offset, 4096u);
    EXPECT_TRUE(Completion::calls.empty());
    // All of it, ending in 0xBABABABA as real data may: taken once.
    file->asks[1].receiver->ReceiveData(data.data(), 64, 0);
    file->asks[1].receiver->ReceiveCompleted(&file->request);
    ASSERT_EQ(Completion::calls.size(), 1u);
    EXPECT_EQ(Completion::calls[0], data);
    EXPECT_EQ(record->request, nullptr);
    // A file that keeps coming up short gives what it has after a few tries.
    ASSERT_TRUE(RequestRead(record, 0, 64, &Completion::Take, nullptr));
    for (size_t ask = 2; ask < 6 && Completion::calls.size() == 1; ++ask) {
        ASSERT_LT(ask, file->asks.size());
        file->asks[ask].receiver->ReceiveData(data.data(), 16, 0);
        file->asks[ask].receiver->ReceiveCompleted(&file->request);
    }
    ASSERT_EQ(Completion::calls.size(), 2u);
    EXPECT_EQ(Completion::calls[1].size(), 16u);
    SNDAPP_StreamCloseFile(record);
}

TEST(RingBuffers, ARingWrapsInTwoPiecesAndNullMovesWithoutCopying) {
    uint8_t memory[8] = {};
    qel::RingBuffer ring(memory, 8);
    const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    ring.Write(in, 6);
    uint8_t out[6] = {};
    ring.Read(out, 4);
    ring.Write(in, 5);   // wraps: 2 to the end, 3 at the start
    EXPECT_EQ(ring.WritePosition(), 3u);
    EXPECT_EQ(ring.Filled(), 7u);
    ring.Read(nullptr, 2);   // discards 5, 6
    ring.Read(out, 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ring.Filled(), 0u);
    // A transfer stops at the voice buffer's room.
    ring.Write(in, 6);
    uint8_t voiceMemory[4] = {};
    qel::VoiceBuffer voice(voiceMemory, 4);
    voice.starved = true;
    EXPECT_EQ(ring.TransferTo(voice, 10), 4u);
    EXPECT_FALSE(voice.starved);
    EXPECT_EQ(ring.Filled(), 2u);
}

TEST(RingBuffers, AChainRunsThroughItsBuffersAndGivesThemBackLastFirst) {
    qel::RingBufferChain chain;
    uint8_t a[4] = {}, b[6] = {};
    EXPECT_TRUE(chain.AddBuffer(a, 4));
    EXPECT_TRUE(chain.AddBuffer(b, 6));
    EXPECT_EQ(chain.Capacity(), 10u);
    std::vector<uint8_t> in(10);
    for (int i = 0; i < 10; ++i) in[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    chain.Write(in.data(), 7);
    EXPECT_EQ(b[2], 6);
    std::vector<uint8_t> out(7);
    chain.Read(out.data(), 7);
    EXPECT_EQ(out, std::vector<uint8_t>(in.begin(), in.begin() + 7));
    chain.Write(in.data(), 5);   // 3 at b's end, 2 round at a's start
    EXPECT_EQ(a[1], 4);
    EXPECT_EQ(chain.Filled(), 5u);
    uint8_t spare[1];
    for (int i = 0; i < 10; ++i) chain.AddBuffer(spare, 1);
    EXPECT_FALSE(chain.AddBuffer(spare, 1)) << "twelve at most";
    while (chain.BufferCount() > 2) chain.RemoveLastBuffer();
    EXPECT_EQ(chain.RemoveLastBuffer(), b);
    EXPECT_EQ(chain.RemoveLastBuffer(), a);
    EXPECT_EQ(chain.RemoveLastBuffer(), nullptr);
    EXPECT_EQ(chain.Filled(), 0u);
}
