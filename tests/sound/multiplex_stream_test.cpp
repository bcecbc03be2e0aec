// Multiplexed streams read from a temporary language folder through the
// disk file system: the limit of eight, the header and its checks, the state
// walk, reading with its resume, and the demultiplexer; the ring buffers alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "core/memory/stream_heaps.h"
#include "data/fs/fs_test_util.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "datagen/sample_bank_writer.h"
#include "datagen/stream_file_writer.h"
#include "platform/os/clock.h"
#include "sound/multiplex_stream.h"
#include "sound/sound_params.h"
#include "sound/sound_plex.h"
#include "sound/sound_stream_handler.h"
#include "sound/sound_system_fixture.h"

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
    }
    void TearDown() override {
        SOUND_ReleaseStreams();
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
    void Frame(float dt = 1.0f / 30.0f) {
        Pump();
        qel::MultiplexStream::UpdateAll(dt);
        Pump();
    }
    int32_t Streams() const {
        int32_t n = 0;
        for (MultiplexStreamImpl* s = qel::MultiplexStream_First(); s != nullptr; s = s->Next()) ++n;
        return n;
    }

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
    Frame();
    ASSERT_TRUE(s->IsReady()) << "prebuffered";
    s->Start();
    EXPECT_TRUE(s->IsPlaying());
    for (int i = 0; i < 14; ++i) Frame();
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->GetPosition(), 15.0f, 1.5f) << "frames of 1/30 s from the audio's played samples";
    for (int i = 0; i < 4; ++i) Frame();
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
    Frame();
    Frame();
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
    Frame();
    Frame();
    ASSERT_TRUE(incoming->IsReady());
    incoming->Start();
    EXPECT_TRUE(victim->IsStopped());
    for (MultiplexStreamImpl* s : open) EXPECT_EQ(s->IsStopped(), s == victim);
}

TEST_F(StreamTest, AmongEqualPrioritiesTheQuieterOrWithinOneDecibelTheOneWithLessTimeLeftGoes) {
    Write("long", Tone(1.0f, 300.0f));
    Write("short", Tone(1.0f, 30.0f));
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

TEST_F(StreamTest, AStreamFreedDuringTheWalkLeavesTheOthersUpdated) {
    Write("tone", Tone(0.5f));
    MultiplexStreamImpl* a = Open("tone", 50);
    MultiplexStreamImpl* b = Open("tone", 50);
    MultiplexStreamImpl* c = Open("tone", 50);
    Frame();
    Frame();
    for (MultiplexStreamImpl* s : {a, b, c}) s->Start();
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
    Frame();
    Frame();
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
    const uint64_t before = audio->BytesTaken();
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
    EXPECT_EQ(audio->BytesTaken() - before, 16u + 72u);
    // A cinematic payload that does not fit waits; one larger than the ring
    // moves in pieces as the ring drains.
    qel::CinematicHandlerImpl* cine = s->Cinematic();
    ASSERT_NE(cine, nullptr);
    datagen::MultiplexStreamSpec cinematic;
    cinematic.blocks.push_back(datagen::StreamBlockSpec{kStreamBlockCinematic, datagen::Bytes(20000, 7)});
    bytes = datagen::BuildMultiplexStreamFile(cinematic);
    cine->ringHeld = 20000;
    chain.Write(bytes.data() + 2048, static_cast<uint32_t>(bytes.size()) - 2048);
    s->Demultiplex();
    EXPECT_EQ(cine->bytesTaken, 0u) << "12,767 bytes of room: it waits whole";
    cine->Update();
    s->Demultiplex();
    EXPECT_EQ(cine->bytesTaken, 20000u);
    cinematic.blocks[0].payload = datagen::Bytes(50000, 8);
    bytes = datagen::BuildMultiplexStreamFile(cinematic);
    chain.Write(bytes.data() + 2048, static_cast<uint32_t>(bytes.size()) - 2048);
    for (int i = 0; i < 3; ++i) {
        cine->Update();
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
    Frame();
    Frame();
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
