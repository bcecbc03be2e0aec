// The audio consumer of a stream fed by hand: its blocks' audio decoded into
// the decode rings, moved into the voice buffers the mixer plays in place,
// prebuffering, partial shares, one start clock for every channel,
// starvation, and the audio it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/stream_heaps.h"
#include "datagen/sample_bank_writer.h"
#include "datagen/stream_file_writer.h"
#include "platform/audio/adpcm.h"
#include "sound/multiplex_stream.h"
#include "sound/multiplex_stream_format.h"
#include "sound/sound_kit.h"
#include "sound/sound_stream_handler.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"

using qel::SoundStreamHandlerImpl;

namespace {

// Units of a steady tone (never silent, so silence is easy to tell apart).
datagen::Bytes Units(uint32_t count, float hz = 660.0f) {
    const std::vector<int16_t> samples = datagen::SineSamples(hz, static_cast<float>(count * 64) / 22050.0f, 22050);
    datagen::Bytes units = datagen::AdpcmUnits(samples);
    units.resize(static_cast<size_t>(count) * 36);
    return units;
}

class StreamVoices : public ::testing::Test {
protected:
    void SetUp() override {
        qel::CreateStreamHeaps();
        // An already running mixer is used as it is, and TearDown shuts down only one that was
        // started here.
        if (SOUND_GetAudioSystem() == nullptr) {
            SOUND_InitFMOD();
            startedMixer = true;
        }
        qel::audio::AdpcmBuildTables();
        chain.AddBuffer(ring.data(), static_cast<uint32_t>(ring.size()));
    }
    void TearDown() override {
        // Teardown runs against the order of SetUp: the handler first, then the streams, the mixer
        // and last the heaps. In tests that take the handler from a stream this pointer is empty
        // and the reset does nothing.
        handler.reset();
        SOUND_ReleaseStreams();
        if (startedMixer) SOUND_Shutdown();
        qel::DestroyStreamHeaps();
    }
    MultiplexStreamHeader Header(uint32_t channels, int32_t end, int32_t loopStart = -1) {
        // At 22,050 samples a second, 735 samples are a thirtieth of a second, so the last
        // argument is the stream's length in thirtieths.
        MultiplexStreamHeader h = datagen::StreamHeader(22050, channels, end, static_cast<float>(end) / 735.0f);
        h.loopStart = loopStart;
        return h;
    }
    // The handler gets no stream here; tests that look at a stream's buffering or stopped state
    // create a MultiplexStreamImpl and use its handler instead. The fixture owns the result, and a
    // second call destroys the first handler.
    SoundStreamHandlerImpl* Make(const MultiplexStreamHeader& h) {
        handler = std::make_unique<SoundStreamHandlerImpl>(nullptr);
        uint32_t read = 0, buffers = 0;
        EXPECT_TRUE(handler->AllocateBuffers(h, &read, &buffers));
        EXPECT_EQ(read, h.channels * 54000u);
        EXPECT_EQ(buffers, 2u);
        return handler.get();
    }
    // An audio block's payload into the chain: its 16-byte audio header, then
    // each channel's share, padded to 16 as the file has it; the handler is
    // told the block began.
    uint32_t Put(SoundStreamHandlerImpl* h, const std::vector<datagen::Bytes>& shares, uint32_t sizeWord = ~0u) {
        uint32_t size = 0;
        for (const datagen::Bytes& s : shares) size += static_cast<uint32_t>(s.size());
        const uint32_t words[4] = {sizeWord != ~0u ? sizeWord : size, 0, 0, 0};
        chain.Write(words, sizeof words);
        for (const datagen::Bytes& s : shares) chain.Write(s.data(), static_cast<uint32_t>(s.size()));
        const uint32_t payload = 16 + size;
        const uint8_t zeros[16] = {};
        // The outer remainder turns 16 into 0, so a payload that already ends on a multiple of 16
        // gets no padding.
        chain.Write(zeros, (16 - payload % 16) % 16);
        h->BeginBlock(payload);
        return payload;
    }
    // Renders `seconds` of the mixer, then the voices' frame and the handler's.
    void Play(SoundStreamHandlerImpl* h, float seconds) {
        int32_t rate = 0, channels = 0;
        SOUND_GetAudioSystem()->getSoftwareFormat(&rate, nullptr, &channels);
        const auto frames = static_cast<uint32_t>(seconds * static_cast<float>(rate));
        mixed.assign(static_cast<size_t>(frames) * static_cast<size_t>(std::max(channels, 1)), 0.0f);
        SOUND_GetAudioSystem()->render(mixed.data(), frames);
        SoundVoiceManager_Update(SOUND_GetVoiceManager(), nullptr);
        h->Update(seconds);
    }

    bool startedMixer = false;
    std::vector<uint8_t> ring = std::vector<uint8_t>(65536);
    qel::RingBufferChain chain;
    std::unique_ptr<SoundStreamHandlerImpl> handler;
    // Refilled by each Play, so it holds the output of the last call only.
    std::vector<float> mixed;
};

}  // namespace

TEST_F(StreamVoices, AStreamShorterThanItsVoiceBufferIsPrebufferedOnceAllOfItIsDelivered) {
    SoundStreamHandlerImpl* h = Make(Header(1, 1000));   // 16 units, the last one part padding
    const datagen::Bytes units = Units(16);
    const uint32_t payload = Put(h, {datagen::Bytes(units.begin(), units.begin() + 8 * 36)});
    EXPECT_EQ(h->Feed(chain, payload), payload);
    // Feed only decodes: 8 units become 512 samples of 2 bytes each in the decode ring. It is
    // Update that moves them on to the voice buffer and counts them as delivered.
    EXPECT_EQ(h->DecodeRing(0)->Filled(), 8u * 128u);
    h->Update(0.0f);
    EXPECT_EQ(h->GetDeliveredSamples(0), 512);
    EXPECT_FALSE(h->IsPrebuffered()) << "512 of 1,000 samples";
    chain.Read(nullptr, chain.Filled());
    const uint32_t rest = Put(h, {datagen::Bytes(units.begin() + 8 * 36, units.end())});
    EXPECT_EQ(h->Feed(chain, rest), rest);
    h->Update(0.0f);
    // The 16 units decode to 1,024 samples, of which the stream ends at 1,000. The other 24 are
    // not counted and, as checked below, do not stay in the decode ring either.
    EXPECT_EQ(h->GetDeliveredSamples(0), 1000) << "the unit's padding is not the stream's";
    EXPECT_TRUE(h->IsPrebuffered());
    EXPECT_EQ(h->GetPlayedSamples(0), 0) << "delivered, not played";
    EXPECT_TRUE(h->IsBeforeEnd());
    h->Update(0.0f);
    EXPECT_EQ(h->DecodeRing(0)->Filled(), 0u) << "the padding dropped";
    // The voice buffer plays the decoded samples from its start.
    int16_t expected[64];
    qel::audio::AdpcmDecodeUnit(units.data(), expected);
    // The first unit can be decoded on its own for the comparison, since its header carries its
    // starting sample.
    EXPECT_EQ(std::memcmp(h->GetVoiceBuffer(0)->Data(), expected, sizeof expected), 0);
    EXPECT_EQ(reinterpret_cast<const int16_t*>(h->GetVoiceBuffer(0)->Data())[0],
              static_cast<int16_t>(units[0] | units[1] << 8))
        << "a unit's first sample is its header's";
}

TEST_F(StreamVoices, APartOfAShareThatIsNotWholeUnitsWaitsForTheRestAndSharesGoToTheirChannels) {
    SoundStreamHandlerImpl* h = Make(Header(2, 200000));
    const datagen::Bytes left = Units(3, 440.0f), right = Units(3, 880.0f);
    const uint32_t payload = Put(h, {left, right});
    // Of the 50 bytes 36 are taken and 14 stay in the chain, to be offered again with the next
    // call.
    EXPECT_EQ(h->Feed(chain, 16 + 50), 16u + 36u) << "the header and one whole unit of the 50 bytes";
    EXPECT_EQ(h->DecodeRing(0)->Filled(), 128u);
    EXPECT_EQ(h->DecodeRing(1)->Filled(), 0u);
    // The remaining 180 bytes are two units of the left share (72) and all three of the right
    // (108), so this one call crosses from one channel's share to the next.
    EXPECT_EQ(h->Feed(chain, payload - 52), payload - 52);
    EXPECT_EQ(h->DecodeRing(0)->Filled(), 3u * 128u);
    EXPECT_EQ(h->DecodeRing(1)->Filled(), 3u * 128u);
    int16_t expected[64];
    qel::audio::AdpcmDecodeUnit(right.data(), expected);
    const qel::RingBuffer* ring1 = h->DecodeRing(1);
    // No Update has run, so nothing has left the ring and its read position is still at the
    // share's first sample.
    EXPECT_EQ(std::memcmp(ring1->Data() + ring1->ReadPosition(), expected, sizeof expected), 0)
        << "channel 1's share decodes into channel 1";
}

TEST_F(StreamVoices, TwoChannelsStartOnOneMixerClockAndPlayInStep) {
    SoundStreamHandlerImpl* h = Make(Header(2, 200000));
    // 90 units are 5,760 samples a channel, about 0.26 seconds. The four frames rendered below
    // take about 0.13, so neither voice runs dry.
    const uint32_t payload = Put(h, {Units(90, 440.0f), Units(90, 880.0f)});
    EXPECT_EQ(h->Feed(chain, payload), payload);
    h->Update(0.0f);
    ASSERT_TRUE(h->StartVoices());
    ASSERT_NE(h->GetChannel(0), nullptr);
    ASSERT_NE(h->GetChannel(1), nullptr);
    Play(h, 0.0f);   // the voices start together
    uint64_t a = 0, b = 0;
    h->GetChannel(0)->channel.getDelay(&a);
    h->GetChannel(1)->channel.getDelay(&b);
    // Equal delays alone would also pass if neither channel had been given a start time, so one is
    // checked to be above zero.
    EXPECT_GT(a, 0u);
    EXPECT_EQ(a, b);
    for (int i = 0; i < 4; ++i) Play(h, 1.0f / 30.0f);
    EXPECT_GT(h->GetPlayedSamples(0), 0);
    EXPECT_EQ(h->GetPlayedSamples(0), h->GetPlayedSamples(1));
    EXPECT_GT(*std::max_element(mixed.begin(), mixed.end()), 0.01f) << "the tones are heard";
    EXPECT_TRUE(h->ReleaseVoices());
    EXPECT_EQ(h->GetChannel(0), nullptr);
}

TEST_F(StreamVoices, AStarvedVoicePlaysSilenceAndItsStreamBuffersUntilFedAgain) {
    // The stream owns the handler, so h must not be used after the stream is closed at the end.
    auto* stream = new qel::MultiplexStreamImpl;
    SoundStreamHandlerImpl* h = stream->Audio();
    uint32_t read = 0, buffers = 0;
    ASSERT_TRUE(h->AllocateBuffers(Header(1, 200000), &read, &buffers));
    uint32_t payload = Put(h, {Units(40)});
    EXPECT_EQ(h->Feed(chain, payload), payload);
    h->Update(0.0f);
    ASSERT_TRUE(h->StartVoices());
    Play(h, 0.0f);
    // 2,560 samples: gone in an eighth of a second and a mixer buffer.
    for (int i = 0; i < 8; ++i) Play(h, 1.0f / 30.0f);
    // The same buffer is looked at again after refeeding: the voice recovers in place and is not
    // started anew.
    const qel::VoiceBuffer* buffer = h->GetVoiceBuffer(0);
    EXPECT_TRUE(buffer->starved);
    EXPECT_TRUE(stream->IsBuffering());
    const auto* bytes = buffer->Data();
    EXPECT_TRUE(std::all_of(bytes, bytes + buffer->Length(), [](uint8_t b) { return b == 0; }))
        << "all of it silence";
    Play(h, 1.0f / 30.0f);
    EXPECT_TRUE(stream->IsBuffering()) << "until data reaches it";
    // Ten units are 640 samples, fewer than the 735 a thirtieth of a second plays. The voice still
    // counts as fed after the next Play, because that renders first and moves the new samples in
    // afterwards.
    payload = Put(h, {Units(10)});
    EXPECT_EQ(h->Feed(chain, payload), payload);
    Play(h, 1.0f / 30.0f);
    EXPECT_FALSE(buffer->starved);
    EXPECT_FALSE(stream->IsBuffering());
    MultiplexStream_Close(stream);
}

TEST_F(StreamVoices, AudioThatDoesNotSplitIntoWholeUnitsInsideItsBlockStopsTheStream) {
    struct Case {
        const char* what;
        // Each value breaks one rule only. 108 bytes are 54 a channel, one and a half units; 216
        // are 108 a channel, three whole units, but more than the 144 bytes the block holds.
        uint32_t sizeWord;
    };
    // Two channels of two units each: 144 bytes of channel data in the block.
    const Case cases[] = {{"not whole units per channel", 144 - 36}, {"past its block", 144 + 72}};
    for (const Case& c : cases) {
        auto* stream = new qel::MultiplexStreamImpl;
        SoundStreamHandlerImpl* h = stream->Audio();
        uint32_t read = 0, buffers = 0;
        ASSERT_TRUE(h->AllocateBuffers(Header(2, 200000), &read, &buffers));
        chain.Read(nullptr, chain.Filled());
        const uint32_t payload = Put(h, {Units(2), Units(2)}, c.sizeWord);
        // The whole payload of 160 bytes is consumed even though nothing of it is decoded, so the
        // chain is left at the block's end.
        EXPECT_EQ(h->Feed(chain, payload), payload) << c.what << ": the block is dropped";
        EXPECT_TRUE(stream->IsStopped()) << c.what;
        EXPECT_EQ(h->DecodeRing(0)->Filled() + h->DecodeRing(1)->Filled(), 0u) << c.what;
        MultiplexStream_Close(stream);
    }
}

TEST_F(StreamVoices, ALoopSkipLargerThanTheLoopIsLimitedToIt) {
    MultiplexStreamHeader header = Header(1, 128, 0);   // two units, looping from 0
    // Far more than the loop's 128 samples. Taken as it stands, it would swallow the second and
    // third pass too, and 128 samples would be delivered instead of 256.
    header.loopSkip[0] = 100000;
    SoundStreamHandlerImpl* h = Make(header);
    for (int pass = 0; pass < 3; ++pass) {
        // Two units make a payload of 88 bytes followed by 8 of padding, which Feed is not given.
        // They are thrown away here so that the next block starts at its audio header.
        chain.Read(nullptr, chain.Filled());
        const uint32_t payload = Put(h, {Units(2)});
        EXPECT_EQ(h->Feed(chain, payload), payload);
        h->Update(0.0f);
    }
    // The first pass plays, the second is the skip (a whole loop), the third plays.
    EXPECT_EQ(h->GetDeliveredSamples(0), 256);
}

TEST_F(StreamVoices, AMusicPanReplacesAChannelsSpeakerMixAndFollowsItsChanges) {
    SoundStreamHandlerImpl* h = Make(Header(2, 200000));
    const uint32_t payload = Put(h, {Units(90), Units(90)});
    EXPECT_EQ(h->Feed(chain, payload), payload);
    h->Update(0.0f);
    // The third argument is the pan, from 0 for left to 1 for right, with a negative value for
    // none. Both are set before the voices start, so the mix is right from the first sample.
    h->SetChannelVolume(0, 1.0f, 0.0f);   // hard left
    h->SetChannelVolume(1, 1.0f, -1.0f);  // no pan: the header's mix stays
    ASSERT_TRUE(h->StartVoices());
    float mix[qel::audio::kMaxSpeakers] = {};
    h->GetChannel(0)->channel.getSpeakerMix(mix);
    EXPECT_FLOAT_EQ(mix[qel::audio::kFrontLeft], 1.0f);
    EXPECT_FLOAT_EQ(mix[qel::audio::kFrontRight], 0.0f);
    h->GetChannel(1)->channel.getSpeakerMix(mix);
    EXPECT_FLOAT_EQ(mix[qel::audio::kFrontRight], 1.0f);
    EXPECT_FLOAT_EQ(mix[qel::audio::kBackLeft], 0.5f) << "the header's mix with its back speakers";
    h->SetChannelVolume(0, 1.0f, 1.0f);   // the pan fades to the right
    // The changed pan reaches the running channel through the updates in Play, and one frame of a
    // thirtieth of a second is enough for it to arrive fully on the right.
    Play(h, 1.0f / 30.0f);
    h->GetChannel(0)->channel.getSpeakerMix(mix);
    EXPECT_FLOAT_EQ(mix[qel::audio::kFrontLeft], 0.0f);
    EXPECT_FLOAT_EQ(mix[qel::audio::kFrontRight], 1.0f);
}
