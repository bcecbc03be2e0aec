// Cinematic data: the header's records and checks, run-length frames,
// subtitles, events and the freeze flag, and the stream time smoother.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datagen/cinematic_writer.h"
#include "sound/cinematic_data.h"

namespace {

using Result = CinematicFrameDecoder::Result;

// Ring size handed to the parser and decoder by most tests, set far above what their data needs so
// that it refuses nothing by itself. Tests about the limit pass a small size instead: 64, 255 or
// 256.
constexpr uint32_t kRing = 1 << 20;

struct Sink : ICinematicFrameSink {
    std::vector<std::pair<int32_t, std::string>> lines;
    std::vector<int32_t> events;
    int32_t bad = 0;
    // Each line is copied into a string, so the tests can compare it after the decode call has
    // returned.
    void SubtitleLine(int32_t language, const char* line) override { lines.emplace_back(language, line); }
    void BadSubtitle() override { ++bad; }
    void Event(int32_t id) override { events.push_back(id); }
};

// One origin (9 channels) and one event channel after it (channel 9).
datagen::CinematicSpec Spec() {
    datagen::CinematicSpec spec;
    spec.header.unitId = 5;
    spec.header.origins.push_back({5, 77, 0});
    spec.header.eventReceiverKey = 3;
    // Event 7 listens to channel 9, the first past the origin's channels 0 to 8. The table
    // therefore holds ten channels, and index 10 is the first one refused.
    spec.header.events.push_back({7, 9});
    return spec;
}

// Parses the data's header and decodes from its first frame.
struct Played {
    CinematicHeader header;
    CinematicFrameDecoder decoder;
    CinematicBytes bytes;
    uint64_t offset = 0;
    datagen::Bytes data;
    Sink sink;
    std::string why;

    // Takes the data over before parsing, because bytes keeps a pointer into it. A Played must
    // therefore stay where it is, with its data unchanged in size, once opened. On false, why
    // holds the parser's reason and the decoder has not been reset.
    bool Open(datagen::Bytes d) {
        data = std::move(d);
        if (!CINE_ParseHeader(data.data(), static_cast<uint32_t>(data.size()), kRing, &header, &why)) return false;
        decoder.Reset(header);
        offset = CINE_FirstFrameOffset(header.headerEnd);
        // The data lies in one straight piece, so the third field is 0, where the wrap test passes
        // 255 for its 256-byte ring. Reading starts at the first frame, and the last field counts
        // the bytes from there to the end.
        bytes = CinematicBytes{data.data(), static_cast<uint32_t>(data.size()), 0, static_cast<uint32_t>(offset),
                               static_cast<uint32_t>(data.size() - offset)};
        return true;
    }
    // Passes the same bytes and offset each time, so every call carries on where the last decoded
    // frame ended.
    Result Next() { return decoder.Decode(bytes, offset, kRing, &sink, &why); }
};

TEST(CinematicHeader, GivesItsRecordsAndCountsTheChannelTable) {
    datagen::CinematicSpec spec = Spec();
    CinematicActorEntry actor;
    actor.objectId = 40;
    qel::Matrix4 bone;
    bone.m[0][3] = 9.0f;   // forced back to 0
    bone.m[3][3] = 2.0f;   // forced back to 1
    bone.m[3][0] = 4.0f;
    actor.bones = {bone, bone};
    actor.attachments.resize(1);
    actor.extraChannels = 2;
    actor.endPosition[1] = 6.0f;
    spec.header.actors.push_back(actor);
    // The camera's first channel: 9 for the origin, 14 for each of two bones, 3 leading the actor,
    // 10 for its attachment and 2 extra give 52. The camera takes 16 channels, 52 to 67, which
    // puts the event on 68 and makes the table 69 long.
    spec.header.cameraTracks = {9 + 14 * 2 + 3 + 10 + 2};
    spec.header.events = {{7, 68}};
    spec.withEnds = true;
    const datagen::Bytes data = datagen::BuildCinematicHeader(spec);
    CinematicHeader h;
    std::string why;
    ASSERT_TRUE(CINE_ParseHeader(data.data(), static_cast<uint32_t>(data.size()), kRing, &h, &why)) << why;
    EXPECT_EQ(h.unitId, 5);
    ASSERT_EQ(h.origins.size(), 1u);
    EXPECT_EQ(h.origins[0].objectId, 77);
    ASSERT_EQ(h.actors.size(), 1u);
    // The spec sets no first channel for the actor; 9 follows from the origin's channels before
    // it.
    EXPECT_EQ(h.actors[0].firstChannel, 9);
    EXPECT_FLOAT_EQ(h.actors[0].bones[1].m[0][3], 0.0f);
    EXPECT_FLOAT_EQ(h.actors[0].bones[1].m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(h.actors[0].bones[1].m[3][0], 4.0f);
    EXPECT_TRUE(h.actors[0].hasEnd);
    EXPECT_FLOAT_EQ(h.actors[0].endPosition[1], 6.0f);
    EXPECT_EQ(h.channelCount, 9u + (14 * 2 + 3 + 10 + 2) + 16 + 1);
    EXPECT_EQ(CINE_FirstFrameOffset(h.headerEnd) % 16, 0u);
}

TEST(CinematicHeader, RefusesCountsAndIndicesThatDoNotFit) {
    // Builds a header from a changed spec, for values the writer can encode itself. setWord below
    // patches finished bytes instead.
    auto with = [](auto change) {
        datagen::CinematicSpec spec = Spec();
        change(spec);
        return datagen::BuildCinematicHeader(spec);
    };
    // Writes v low byte first into its own copy of the bytes, so good stays intact for the other
    // cases.
    auto setWord = [](datagen::Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    const datagen::Bytes good = datagen::BuildCinematicHeader(Spec());
    // Steps over the preamble, the skipped bytes and one more word to the origin count. The case
    // using it writes 0x40000000, which times any multiple of four is 0 in 32 bits, so a size
    // check multiplying in 32 bits would let it pass.
    const uint32_t originsAt = kCinematicPreambleBytes + kCinematicHeaderSkip + 4;
    const struct {
        const char* name;
        datagen::Bytes bytes;
        uint32_t ring;
    } cases[] = {
        {"header end past the data", setWord(good, 8, static_cast<uint32_t>(good.size() + 1)), kRing},
        {"header end inside the preamble", setWord(good, 8, 8), kRing},
        {"origins past H", setWord(good, originsAt, 0x40000000u), kRing},
        {"nine camera tracks", with([](auto& s) { s.header.cameraTracks.assign(9, 0); }), kRing},
        {"event channel past the table", with([](auto& s) { s.header.events = {{1, 10}}; }), kRing},
        {"negative event channel", with([](auto& s) { s.header.events = {{1, -1}}; }), kRing},
        {"origin channels past the table", with([](auto& s) { s.header.origins[0].firstChannel = 2; }), kRing},
        {"camera channels past the table", with([](auto& s) { s.header.cameraTracks = {20}; }), kRing},
        {"more channels than a frame carries", good, 64},
        {"cut short", datagen::Bytes(good.begin(), good.begin() + 20), kRing},
    };
    // The header and the reason are new for each case, so a message left by an earlier refusal
    // cannot satisfy the check.
    for (const auto& c : cases) {
        CinematicHeader h;
        std::string why;
        EXPECT_FALSE(CINE_ParseHeader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.ring, &h, &why))
            << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

TEST(CinematicFrames, AHeldRunReadsOneFloatAndAFlaggedRunOneEachFrame) {
    datagen::CinematicSpec spec;
    spec.header.events = {{1, 0}, {2, 1}};   // two channels, each an event channel
    datagen::Bytes data = datagen::BuildCinematicHeader(spec);
    auto add = [&](int32_t n, std::vector<uint32_t> words) {
        const datagen::Bytes f = datagen::BuildCinematicFrame(n, words, "");
        data.insert(data.end(), f.begin(), f.end());
    };
    using datagen::FloatWord;
    // Channel 0: flags 0, length 5, value 2; channel 1: flagged, length 5, a float each frame.
    add(0, {5, FloatWord(2.0f), 0x10000005u, FloatWord(0.0f)});
    // Channel 0's run is held and takes no word from these frames; the single float belongs to
    // channel 1.
    for (int n = 1; n < 5; ++n) add(n, {FloatWord(static_cast<float>(n))});
    // Both runs of length 5 covered frames 0 to 4, so each channel starts a new run here, of
    // length 1 with its own float.
    add(5, {1, FloatWord(8.0f), 1, FloatWord(9.0f)});
    const datagen::Bytes end = datagen::BuildCinematicEnd();
    data.insert(data.end(), end.begin(), end.end());
    Played p;
    ASSERT_TRUE(p.Open(data)) << p.why;
    for (int n = 0; n < 5; ++n) {
        ASSERT_EQ(p.Next(), Result::kDecoded) << n << " " << p.why;
        EXPECT_FLOAT_EQ(p.decoder.Current(0), 2.0f) << n;
        // The first frame's value is its previous one too: none came before.
        EXPECT_FLOAT_EQ(p.decoder.Previous(0), 2.0f) << n;
        EXPECT_FLOAT_EQ(p.decoder.Current(1), static_cast<float>(n)) << n;
    }
    ASSERT_EQ(p.Next(), Result::kDecoded) << p.why;
    EXPECT_FLOAT_EQ(p.decoder.Previous(0), 2.0f);
    EXPECT_FLOAT_EQ(p.decoder.Current(0), 8.0f);
    EXPECT_FLOAT_EQ(p.decoder.Current(1), 9.0f);
    EXPECT_EQ(p.Next(), Result::kEnd);
    EXPECT_EQ(p.decoder.FrameNumber(), -1);
    EXPECT_FLOAT_EQ(p.decoder.Current(0), 8.0f) << "the end marker keeps the last values";
    // Neither channel returns to 0 afterwards, so the steps from 2 to 8 and from 4 to 9 fire
    // nothing more.
    EXPECT_EQ(p.sink.events, (std::vector<int32_t>{1, 2})) << "channel 0 is up on the first frame, channel 1 rises at frame 1";
}

TEST(CinematicFrames, EventsFireOnEachRisingEdgeAndSubtitlesDropTheSpeaker) {
    std::vector<std::vector<float>> values(12, std::vector<float>(10, 0.0f));
    // Channel 9 rises at frame 3, holds at 4, falls at 5 and rises again at 8: two events from
    // three raised frames.
    for (int f : {3, 4, 8}) values[f][9] = 1.0f;
    std::vector<std::string> subtitles(12);
    // A language number and its text each end in a carriage return, and newlines split the text
    // into lines. Text up to the colon is dropped as the speaker, blanks before a number are
    // allowed, and "autre", without a colon, stays whole.
    subtitles[2] = "0\rGuide: demo line\nsecond: part\r  1\rautre\r";
    Played p;
    ASSERT_TRUE(p.Open(datagen::BuildCinematicData(Spec(), values, subtitles))) << p.why;
    Result r;
    int decoded = 0;
    while ((r = p.Next()) == Result::kDecoded) ++decoded;
    EXPECT_EQ(r, Result::kEnd) << p.why;
    EXPECT_EQ(decoded, 12);
    EXPECT_EQ(p.sink.events, (std::vector<int32_t>{7, 7}));
    EXPECT_EQ(p.sink.lines, (std::vector<std::pair<int32_t, std::string>>{{0, "demo line"}, {0, "part"}, {1, "autre"}}));
}

TEST(CinematicFrames, FramesThatAreNotAllThereWaitAndBadOnesAreRefused) {
    std::vector<std::vector<float>> values(3, std::vector<float>(10, 1.5f));
    datagen::Bytes data = datagen::BuildCinematicData(Spec(), values, {"", std::string(5000, 'x'), ""});
    Played p;
    ASSERT_TRUE(p.Open(data));
    const uint32_t all = p.bytes.available;
    // Fewer bytes than the first frame needs. Waiting must leave the offset alone too, since the
    // same frame is decoded once the full count is back.
    p.bytes.available = 20;
    EXPECT_EQ(p.Next(), Result::kWaiting);
    EXPECT_EQ(p.decoder.FramesDecoded(), 0) << "nothing consumed";
    p.bytes.available = all;
    EXPECT_EQ(p.Next(), Result::kDecoded);
    // The oversized subtitle is reported to the sink, but its frame still counts as decoded.
    EXPECT_EQ(p.Next(), Result::kDecoded);
    EXPECT_EQ(p.sink.bad, 1) << "a subtitle of 4095 bytes or more";

    // A frame size beyond the ring, and one too small for its runs.
    for (uint32_t size : {kRing + 1, 8u}) {
        Played q;
        datagen::Bytes d = data;
        // The header end is stored at byte 8. Its low two bytes are enough for a header this
        // short, and the frame's size is the first word after it.
        const uint32_t first = CINE_FirstFrameOffset(static_cast<uint32_t>(d[8] | d[9] << 8));
        for (int i = 0; i < 4; ++i) d[first + i] = static_cast<uint8_t>(size >> (8 * i));
        ASSERT_TRUE(q.Open(d));
        EXPECT_EQ(q.Next(), Result::kBad) << size;
        EXPECT_FALSE(q.why.empty());
    }
}

TEST(CinematicFrames, ARingDeliversFramesAcrossItsWrap) {
    std::vector<std::vector<float>> values(40, std::vector<float>(10, 0.0f));
    for (size_t f = 0; f < values.size(); ++f) values[f][0] = static_cast<float>(f);
    const datagen::Bytes data = datagen::BuildCinematicData(Spec(), values, {});
    CinematicHeader header;
    std::string why;
    ASSERT_TRUE(CINE_ParseHeader(data.data(), static_cast<uint32_t>(data.size()), 256, &header, &why)) << why;
    CinematicFrameDecoder decoder;
    decoder.Reset(header);
    std::vector<uint8_t> ring(256);
    uint64_t offset = CINE_FirstFrameOffset(header.headerEnd);
    // Only frames go into the ring, so feeding starts past the header. The offset counts from the
    // start of the stream, while the ring's own read position starts at 0.
    size_t fed = offset;
    CinematicBytes bytes{ring.data(), 256, 255, 0, 0};
    uint32_t write = 0;
    int decoded = 0;
    // The step limit ends the test with a failed count, not an endless loop, if decoding stops
    // making progress.
    for (int step = 0; step < 200 && decoded < 40; ++step) {
        // At most 255 of the 256 bytes are filled, so the write position never catches up with the
        // read position. Room comes back only as Decode lowers the available count.
        while (fed < data.size() && bytes.available < 255) {
            ring[write] = data[fed++];
            write = (write + 1) & 255;
            ++bytes.available;
        }
        // Decodes every whole frame in the ring, then goes back to feeding. The null sink shows
        // that frames decode without a listener.
        while (decoder.Decode(bytes, offset, 255, nullptr, &why) == Result::kDecoded) {
            EXPECT_FLOAT_EQ(decoder.Current(0), static_cast<float>(decoded));
            ++decoded;
        }
    }
    EXPECT_EQ(decoded, 40);
}

TEST(CinematicTime, TheSmootherUsesStreamTimesFirstThenFollowsThemWithinAFrame) {
    CinematicTimeSmoother s;
    // The first eleven calls give the stream time back unchanged; prediction shows from the
    // twelfth.
    for (int i = 1; i <= 11; ++i) EXPECT_FLOAT_EQ(s.Next(static_cast<float>(i), 1.0f), static_cast<float>(i));
    // A steady clock: the prediction runs a frame ahead, pulled 0.15 back.
    const float t = s.Next(12.0f, 1.0f);
    EXPECT_GE(t, 11.0f);
    EXPECT_LE(t, 13.0f);
    // A stream time that jumps back is not followed below the last time used.
    const float held = s.Next(2.0f, 1.0f);
    EXPECT_GE(held, t);
    // A jump ahead is followed at most a frame behind.
    EXPECT_GE(s.Next(40.0f, 1.0f), 39.0f);
    CinematicTimeSmoother still;
    // With no stream time seen yet, a prediction stays at 0 and does not add the frame's length.
    EXPECT_FLOAT_EQ(still.Predict(1.0f), 0.0f);
}

}  // namespace
