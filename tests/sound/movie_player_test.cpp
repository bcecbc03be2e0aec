// The movie player over clips on disk: which file and sound track it opens,
// its subtitles, its frames and the skip rule.
#include <gtest/gtest.h>

#include <string>

#include "core/options/game_options.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/fs_test_util.h"
#include "data/fs/ms_file_system.h"
#include "datagen/movie_writer.h"
#include "platform/movie/movie_file.h"
#include "platform/os/clock.h"
#include "sound/movie_player.h"
#include "sound/sound_system.h"
#include "sound/subtitle_display.h"

namespace {

// Writes tiny clips into a temporary folder, plays them through the MOVIE_ calls, and checks the
// state the player leaves behind. The fixture swaps in process-wide state (the disk file system,
// the clock, the language source, a game option, the subtitle display) and puts it back or clears
// it afterwards, so tests don't leak into one another. A test writes its files first, then either
// opens a movie and steps it by hand with PlayFrames, or hands the whole run to MOVIE_Play. The
// frame counter runs on from test to test, so it is compared by difference.
constexpr int32_t kWideAspect = 17777;
constexpr int32_t kNarrowAspect = 13333;

// Static because the language source is a plain function that takes no arguments; a test changes
// the language by assigning here before it opens a movie.
int32_t s_language = 0;
int32_t Language() { return s_language; }

// Makes a one-colour 16 by 8 clip; with tracks 0 the movie has no sound at all, with 2 it has
// tracks 0 and 1.
datagen::MovieClipSpec Clip(uint32_t frames, int tracks) {
    datagen::MovieClipSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.frameColours.assign(frames, 0x204060);
    for (int t = 0; t < tracks; ++t) spec.soundTracks.push_back(datagen::MovieTone(spec.soundRate, 300.0f, 0.5f));
    return spec;
}

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::SetDiskFileSystem(&disk);
        // A fixed start time keeps real time out of the results; the late-movie test moves on from
        // it by hand.
        qel::SetTestClockMicroseconds(1000000);
        SOUND_SetLanguageSource(&Language);
        s_language = 0;
        // Option 11 governs subtitles: 0 leaves them on, and the subtitles-off test sets -1.
        SetGameOption(11, 0.0f, false);
        gGT.gameMode = 0;
        SubtitleDisplay::Get().Clear();
    }
    void TearDown() override {
        // Closed first, while the file system it was opened through is still installed; several
        // tests end with a movie open.
        MOVIE_Close();
        SetGameOption(11, 0.0f, false);
        SOUND_SetLanguageSource(nullptr);
        qel::ClearTestClock();
        qel::SetDiskFileSystem(nullptr);
        SubtitleDisplay::Get().Clear();
    }
    void WriteMovie(const std::string& name, const datagen::MovieClipSpec& spec) {
        dir.Write("movies/" + name + ".bik", datagen::BuildMovieClip(spec));
    }
    void WriteSubtitles(const std::string& name, const std::string& text) {
        dir.Write("movies/" + name + ".sch", std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Decodes and draws frames until the movie has none left (at most `limit`).
    int32_t PlayFrames(int32_t limit) {
        int32_t shown = 0;
        // Needs an open movie, since MOVIE_Current() is dereferenced before the first decode. The
        // limit counts passes, while the result counts only the decodes that succeeded.
        for (int32_t i = 0; i < limit && MOVIE_Current()->FrameNum() < MOVIE_Current()->Frames(); ++i) {
            if (MOVIE_DecodeFrame()) ++shown;
            MOVIE_DrawFrame();
        }
        return shown;
    }

    fstest::TempDir dir;
    // Declared after dir because its initialiser uses dir's path.
    qel::MSFileSystem disk{dir.Path().c_str()};
};

TEST_F(MoviePlayerTest, ANarrowDisplayPlaysTheNarrowVariantFirst) {
    WriteMovie("intro", Clip(2, 0));
    WriteMovie("intro_nw", Clip(2, 0));
    WriteMovie("outro", Clip(2, 0));
    EXPECT_EQ(MOVIE_FindFile("intro", kNarrowAspect), dir / "movies/intro_nw.bik");
    EXPECT_EQ(MOVIE_FindFile("intro", kWideAspect), dir / "movies/intro.bik");
    EXPECT_EQ(MOVIE_FindFile("outro", kNarrowAspect), dir / "movies/outro.bik") << "no variant: the movie itself";
    EXPECT_EQ(MOVIE_FindFile("missing", kWideAspect), "");
    EXPECT_EQ(MOVIE_FindFile("", kWideAspect), "");
}

TEST_F(MoviePlayerTest, TheLanguagesSoundTrackPlaysAndAMissingOneFallsBackToTrackZero) {
    WriteMovie("two", Clip(3, 2));
    const struct {
        int32_t language;
        // With tracks 0 and 1 in the clip, languages 0 and 1 get their own, while 2 and 13 have
        // none and get track 0.
        int32_t track;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {13, 0}};
    for (const auto& c : cases) {
        s_language = c.language;
        ASSERT_TRUE(MOVIE_Open("two")) << c.language;
        EXPECT_EQ(MOVIE_Current()->SoundTrack(), c.track) << c.language;
        MOVIE_Close();
    }
}

TEST_F(MoviePlayerTest, SubtitlesShowOnceTheMovieTimeReachesTheirCue) {
    WriteMovie("talk", Clip(30, 1));
    // The French text comes first and is due at time 0, so picking the wrong language would
    // already show by frame 14. The \n in the English cue splits it over the top and bottom lines.
    WriteSubtitles("talk", datagen::BuildSubtitleFile({{"lang_french", "\\(0)non"},
                                                       {"lang_english", "\\(0.5)Hello\\nWorld"}}));
    ASSERT_TRUE(MOVIE_Open("talk"));
    EXPECT_EQ(PlayFrames(14), 14);
    EXPECT_STREQ(SubtitleDisplay::Get().BottomLine(), "") << "14 frames are under half a second";
    PlayFrames(2);
    EXPECT_STREQ(SubtitleDisplay::Get().TopLine(), "Hello");
    EXPECT_STREQ(SubtitleDisplay::Get().BottomLine(), "World");
    // 14 and 2 frames have gone by, so 14 of the 30 remain; the limit of 100 is never reached.
    EXPECT_EQ(PlayFrames(100), 14) << "the rest of the 30 frames";
}

TEST_F(MoviePlayerTest, NoSubtitleFileOrSubtitlesOffShowsNothing) {
    WriteMovie("quiet", Clip(20, 0));
    WriteMovie("off", Clip(20, 0));
    WriteSubtitles("off", datagen::BuildSubtitleFile({{"lang_english", "\\(0)shown"}}));
    ASSERT_TRUE(MOVIE_Open("quiet"));
    PlayFrames(20);
    EXPECT_STREQ(SubtitleDisplay::Get().BottomLine(), "");
    // Set before the movie opens; its cue is due at time 0, so only the option keeps the text
    // away.
    SetGameOption(11, -1.0f, false);
    ASSERT_TRUE(MOVIE_Open("off"));
    PlayFrames(20);
    EXPECT_STREQ(SubtitleDisplay::Get().BottomLine(), "");
}

TEST_F(MoviePlayerTest, PlayRunsTheMovieToItsEndAndFailsWithoutAFile) {
    WriteMovie("short", Clip(5, 1));
    const int32_t before = MOVIE_FramesShown();
    EXPECT_TRUE(MOVIE_Play("short", 0));
    EXPECT_EQ(MOVIE_FramesShown() - before, 5);
    EXPECT_EQ(MOVIE_Current(), nullptr) << "everything is freed at the end";
    EXPECT_FALSE(MOVIE_Play("absent", 0));
    // The file exists but its 64 equal bytes are no clip, so finding a file is not enough for
    // success.
    dir.Write("movies/broken.bik", std::vector<uint8_t>(64, 0x41));
    EXPECT_FALSE(MOVIE_Play("broken", 0));
    dir.Write("movies/empty.bik", {});
    EXPECT_FALSE(MOVIE_Play("empty", 0));
}

// The reduced frame of each pass: asks for a second movie on the second pass
// and for a stop on the fourth.
struct PassServices final : IShellServices {
    int32_t passes = 0;
    // Starts true so that the later check for false proves the inner call was made and refused.
    bool nested = true;
    void UpdateWhileWaiting(bool) override {}
    bool ServiceFileSystem() override { return false; }
    bool FrameUpdate(float) override { return true; }
    bool TickBackgroundSystems(float) override {
        ++passes;
        if (passes == 2) nested = MOVIE_Play("short", 0);
        if (passes == 4) MOVIE_RequestStop();
        return true;
    }
};

TEST_F(MoviePlayerTest, AStopEndsTheMovieAfterItsPassAndAMovieAskedForInsideAnotherIsRefused) {
    WriteMovie("long", Clip(30, 0));
    WriteMovie("short", Clip(2, 0));
    PassServices services;
    SetShellServices(&services);
    const int32_t before = MOVIE_FramesShown();
    const bool played = MOVIE_Play("long", 1);
    // Cleared before the checks, because services is a local that dies with this test.
    SetShellServices(nullptr);
    EXPECT_TRUE(played) << "a stopped movie counts as played";
    EXPECT_FALSE(services.nested);
    EXPECT_EQ(services.passes, 4);
    EXPECT_EQ(MOVIE_FramesShown() - before, 4) << "the pass that asked to stop still shows its frame";
}

TEST_F(MoviePlayerTest, ALateMovieSkipsToItsLastFrameButNotPastIt) {
    WriteMovie("late", Clip(6, 0));
    ASSERT_TRUE(MOVIE_Open("late"));
    ASSERT_TRUE(MOVIE_DecodeFrame());
    // Ten seconds is far beyond a six-frame clip, so the next decode has to skip.
    qel::AdvanceTestClockMicroseconds(10000000);
    EXPECT_TRUE(MOVIE_DecodeFrame()) << "the last frame is shown";
    EXPECT_EQ(MOVIE_Current()->FrameNum(), MOVIE_Current()->Frames());
}

TEST_F(MoviePlayerTest, OnlyTheIntroReactsToSkippingOnThePressStartAndMainMenus) {
    const struct {
        // An empty level with menu 1 or 2 blocks skipping for outro but not for intro; a level
        // name such as yard, or another menu value, lets outro be skipped.
        const char* name;
        const char* level;
        int32_t menu;
        bool maySkip;
    } cases[] = {{"intro", "", 1, true},     {"intro", "", 2, true},     {"outro", "", 1, false},
                 {"outro", "", 2, false},    {"outro", "", 0, true},     {"outro", "", 25, true},
                 {"outro", "yard", 2, true}, {"outro", "", -1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(MOVIE_MaySkip(c.name, c.level, c.menu), c.maySkip) << c.name << " " << c.level << " " << c.menu;
}

}  // namespace
