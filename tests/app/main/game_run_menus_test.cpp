// The front end's game-data, game-value and load-menu natives in the running
// game: after an autosave run the first menu prints the demo level set's
// order count, the difficulty, the music volume it set (which the settings
// store keeps at exit), a play time, and the load menu's screen the saves
// and the autosave's record with the file's date.
#include <sys/stat.h>
#include <time.h>

#include "game_run_fixture.h"

namespace game_run {
namespace {

TEST_F(GameRunTest, TheFrontEndReadsLevelsDifficultyMusicTimeAndTheAutosave) {
    const fs::path saves = dir.Path() / "saves";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_AUTOSAVE_AT", "2"}, {"VEMRA_FRAMES", "10"}},
                       &errors),
              0)
        << errors;
    const fs::path autosave = saves / "autosave.vemrasave";
    struct stat st {};
    ASSERT_EQ(::stat(autosave.c_str(), &st), 0) << errors;
    struct tm local {};
    const time_t written = st.st_mtime;
    ASSERT_NE(localtime_r(&written, &local), nullptr);
    char date[32];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);

    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_LOG", "1"}, {"VEMRA_FRAMES", "8"}},
                       &errors),
              0)
        << errors;
    for (const std::string& line : {std::string("demo: levels 2"), std::string("demo: difficulty 0"),
                                    std::string("demo: music 64"), std::string("demo: time 01:02:05"),
                                    std::string("demo: saves 0"), "demo: save autosave " + std::string(date)})
        EXPECT_NE(errors.find(line + "\n"), std::string::npos) << line << "\n" << errors;
    qel::SettingsStore store;
    ASSERT_TRUE(store.Load((config / "settings.txt").string()));
    uint32_t music = 0;
    EXPECT_TRUE(store.ReadDword("SOFTWARE\\Vantorel\\Quarrystone", "MusicVolume", music));
    EXPECT_EQ(music, 64u);
}

}  // namespace
}  // namespace game_run
