// The movie layer over clips datagen writes: sizes, rates, tracks, the frame
// clock, copies in the pixel formats, sound, and the files it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "datagen/movie_writer.h"
#include "platform/movie/movie_file.h"
#include "platform/os/clock.h"

namespace {

using qel::movie::MovieFile;

class MovieFileTest : public ::testing::Test {
protected:
    // The process id in the directory name keeps test processes that run side by side out of each
    // other's files. With the test clock, time moves when a test advances it, so frame timing does
    // not depend on the speed of the machine.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("vemra_movie_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        qel::SetTestClockMicroseconds(1000000);
    }
    // The test clock is shared by the whole process and would otherwise stay in force for later
    // tests.
    void TearDown() override {
        qel::ClearTestClock();
        std::filesystem::remove_all(m_dir);
    }
    // The stream closes on return, so the bytes are in the file before the caller opens the path.
    std::string Write(const std::string& name, const datagen::Bytes& bytes) {
        const std::filesystem::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::filesystem::path m_dir;
};

// The colour is 0xRRGGBB and fills every frame. Track t is a tone of 440 + 100 * t, so two tracks
// give 440 and 540.
datagen::MovieClipSpec Clip(uint32_t frames, uint32_t colour, int tracks) {
    datagen::MovieClipSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.frameColours.assign(frames, colour);
    for (int t = 0; t < tracks; ++t) spec.soundTracks.push_back(datagen::MovieTone(spec.soundRate, 440.0f + 100.0f * t, 1.0f));
    return spec;
}

TEST_F(MovieFileTest, OpensAClipWithItsSizeRateFramesAndTracks) {
    std::string error;
    auto movie = MovieFile::Open(Write("a.bik", datagen::BuildMovieClip(Clip(30, 0x102030, 2))), 1, &error);
    ASSERT_NE(movie, nullptr) << error;
    EXPECT_EQ(movie->Width(), 16u);
    EXPECT_EQ(movie->Height(), 8u);
    // The rate is a fraction, and the test fixes its quotient rather than the two parts.
    EXPECT_EQ(movie->FrameRate() / movie->FrameRateDiv(), 30u);
    EXPECT_EQ(movie->Frames(), 30u);
    EXPECT_EQ(movie->SoundTrackCount(), 2);
    EXPECT_EQ(movie->SoundTrack(), 1);
    EXPECT_EQ(movie->SoundRate(), 22050);
    EXPECT_EQ(movie->FrameNum(), 0u);
}

TEST_F(MovieFileTest, FramesComeDueOnTheClockAndCopyInEachFormat) {
    auto movie = MovieFile::Open(Write("b.bik", datagen::BuildMovieClip(Clip(3, 0x3060C0, 1))), 0, nullptr);
    ASSERT_NE(movie, nullptr);
    // Wait answers true while the frame is not yet due; DoFrame answers true when the frame is so
    // late that it should be skipped.
    EXPECT_FALSE(movie->Wait()) << "the first frame is due at once";
    EXPECT_FALSE(movie->DoFrame());
    std::vector<uint8_t> pixels(16 * 8 * 4, 0);
    ASSERT_EQ(movie->CopyToBuffer(pixels.data(), 16 * 4, 8, qel::movie::kCopyFormatA8R8G8B8 | qel::movie::kCopyAll), 0);
    EXPECT_EQ(pixels[0], 0xC0);  // blue
    EXPECT_EQ(pixels[1], 0x60);
    EXPECT_EQ(pixels[2], 0x30);
    EXPECT_EQ(pixels[3], 0xFF);
    // The first byte in memory is the low one. For R5G6B5, green 0x60 gives 24 << 5 = 0x300 and
    // blue 0xC0 gives 24 = 0x18, together 0x318, so the byte is 0x18. Red sits in the high byte
    // and plays no part.
    const struct {
        uint32_t format;
        uint32_t bytes;
        uint8_t first;
    } formats[] = {{qel::movie::kCopyFormatR8G8B8, 3, 0xC0},
                   {qel::movie::kCopyFormatX8R8G8B8, 4, 0xC0},
                   {qel::movie::kCopyFormatR5G6B5, 2, static_cast<uint8_t>(((0x60 >> 2) << 5 | 0xC0 >> 3) & 0xFF)}};
    for (const auto& f : formats) {
        std::vector<uint8_t> out(16 * 8 * f.bytes, 0);
        EXPECT_EQ(movie->CopyToBuffer(out.data(), 16 * f.bytes, 8, f.format), 0) << f.format;
        EXPECT_EQ(out[0], f.first) << f.format;
    }
    // A row needs 16 * 4 = 64 bytes and the pitch says 60. The buffer itself is large enough here,
    // so it is the stated pitch that gets refused.
    EXPECT_EQ(movie->CopyToBuffer(pixels.data(), 15 * 4, 8, qel::movie::kCopyFormatA8R8G8B8), -1) << "pitch too small";
    EXPECT_EQ(movie->CopyToBuffer(pixels.data(), 16 * 4, 7, qel::movie::kCopyFormatA8R8G8B8), -1) << "too few lines";
    EXPECT_EQ(movie->CopyToBuffer(pixels.data(), 16 * 4, 8, 2), -1) << "unknown format";
    movie->NextFrame();
    EXPECT_TRUE(movie->Wait()) << "the second frame waits a thirtieth of a second";
    // A frame lasts about 33333 microseconds, so 34000 makes the second frame due without making
    // it late enough to skip.
    qel::AdvanceTestClockMicroseconds(34000);
    EXPECT_FALSE(movie->Wait());
    EXPECT_FALSE(movie->DoFrame());
    movie->NextFrame();
    // The clock now stands 134000 microseconds after the start, while the third frame was due at
    // about 66667, so it is some two frames late.
    qel::AdvanceTestClockMicroseconds(100000);
    EXPECT_TRUE(movie->DoFrame()) << "a frame more than one frame late is to be skipped";
    movie->NextFrame();
    // Frame numbers start at 0, so after the third NextFrame the number is 3, one past the last
    // frame.
    EXPECT_EQ(movie->FrameNum(), movie->Frames());
    EXPECT_GT(movie->SoundAvailable(), 0u);
}

TEST_F(MovieFileTest, PausingHoldsTheClockAndVolumeScalesTheSound) {
    auto movie = MovieFile::Open(Write("c.bik", datagen::BuildMovieClip(Clip(3, 0x808080, 1))), 0, nullptr);
    ASSERT_NE(movie, nullptr);
    // A frame's sound follows its picture in the file: it is in once the next frame is read.
    movie->DoFrame();
    movie->NextFrame();
    qel::AdvanceTestClockMicroseconds(34000);
    movie->DoFrame();
    movie->NextFrame();
    movie->Pause(true);
    // Half a second is fifteen frame times. If it counted, the third frame would be long overdue
    // and the Wait after the pause would answer false.
    qel::AdvanceTestClockMicroseconds(500000);
    EXPECT_FALSE(movie->Wait()) << "a paused movie is not waited on";
    movie->Pause(false);
    EXPECT_TRUE(movie->Wait()) << "the paused half second is not counted";
    std::vector<int16_t> full(200), half(200);
    ASSERT_EQ(movie->ReadSound(full.data(), 100), 100u);
    // One frame carries 22050 / 30 = 735 samples, so both reads can draw on sound that is already
    // in. The new volume therefore has to reach waiting sound, not just frames read later.
    movie->SetVolume(0, qel::movie::kFullVolume / 2);
    ASSERT_EQ(movie->ReadSound(half.data(), 100), 100u);
    int peakFull = 0, peakHalf = 0;
    for (int i = 0; i < 100; ++i) {
        peakFull = std::max(peakFull, std::abs(static_cast<int>(full[i])));
        peakHalf = std::max(peakHalf, std::abs(static_cast<int>(half[i])));
    }
    EXPECT_GT(peakFull, 3000);
    // The two reads cover different stretches of the tone, so the peak need not be exactly half.
    // At 22050 samples a second a 440 Hz tone repeats about every 50 samples, so each read
    // contains a peak.
    EXPECT_LT(peakHalf, peakFull * 3 / 4);
}

TEST_F(MovieFileTest, ATrackTheFileLacksGivesASilentMovie) {
    // The clip's one track is number 0. Asking for number 4 still opens the movie, with -1 as its
    // track.
    auto movie = MovieFile::Open(Write("d.bik", datagen::BuildMovieClip(Clip(2, 0, 1))), 4, nullptr);
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->HasSoundTrack(4));
    EXPECT_EQ(movie->SoundTrack(), -1);
    movie->DoFrame();
    EXPECT_EQ(movie->SoundAvailable(), 0u);
}

TEST_F(MovieFileTest, AfterTheLastFrameDecodingStartsAgainFromTheFirst) {
    auto movie = MovieFile::Open(Write("e.bik", datagen::BuildMovieClip(Clip(2, 0x00FF00, 0))), 0, nullptr);
    ASSERT_NE(movie, nullptr);
    // Five passes over two frames decode 0, 1, 0, 1, 0, so the clip starts again twice. Every
    // frame is pure green, so the green byte must be 0xFF each time.
    for (int i = 0; i < 5; ++i) {
        qel::AdvanceTestClockMicroseconds(34000);
        movie->DoFrame();
        std::vector<uint8_t> px(16 * 8 * 4);
        EXPECT_EQ(movie->CopyToBuffer(px.data(), 64, 8, qel::movie::kCopyFormatA8R8G8B8), 0) << i;
        EXPECT_EQ(px[1], 0xFF) << i;
        movie->NextFrame();
    }
}

TEST_F(MovieFileTest, RefusesFilesThatAreNotMoviesOrHaveNoUsableSize) {
    datagen::Bytes wide = datagen::BuildMovieClip(Clip(1, 0, 0));
    // The picture header's width (after "strf" of the first stream list).
    datagen::Bytes zero = wide;
    const std::string text(wide.begin(), wide.end());
    const size_t strf = text.find("strf");
    ASSERT_NE(strf, std::string::npos);
    // The width is stored low byte first, 12 bytes after the start of the tag: four for the tag,
    // four for the chunk size and four for the header's own size field.
    auto setWidth = [&](datagen::Bytes& b, uint32_t w) {
        for (int i = 0; i < 4; ++i) b[strf + 12 + i] = static_cast<uint8_t>(w >> (8 * i));
    };
    // Both are copies of a clip that is valid apart from its width, so the width alone can get
    // them refused.
    setWidth(wide, 9000);
    setWidth(zero, 0);
    const struct {
        const char* name;
        datagen::Bytes bytes;
    } cases[] = {{"empty", {}},
                 {"text", datagen::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'}},
                 {"too wide", wide},
                 {"no width", zero}};
    for (const auto& c : cases) {
        // A fresh string for each case, so a message left by the one before cannot satisfy the
        // check.
        std::string error;
        EXPECT_EQ(MovieFile::Open(Write(std::string(c.name) + ".bik", c.bytes), 0, &error), nullptr) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::string error;
    EXPECT_EQ(MovieFile::Open((m_dir / "missing.bik").string(), 0, &error), nullptr);
    EXPECT_NE(error.find("missing.bik"), std::string::npos);
}

}  // namespace
