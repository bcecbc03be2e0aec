// The save-game info table as listing the save folder fills it: the saves
// by name without extension, newest first, the autosave apart at index 32,
// the level name from each file's rich header (none from a file without a
// sound one), and nothing for an index outside what was listed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "data/save/save_game_info.h"
#include "datagen/save_writer.h"
#include "net/userdata/user_data_blob.h"
#include "platform/online/online_hub.h"

namespace {

namespace fs = std::filesystem;

class SaveGameInfo : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vemra-save-info-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The saves are the signed-in user's remote storage.
        client.RemoteStorage().SetFolder(dir.string());
        current = std::make_unique<stm::ScopedCurrentClient>(&client);
    }
    void TearDown() override {
        current.reset();
        ClearSaveList();
        fs::remove_all(dir);
    }
    void Write(const std::string& name, const datagen::Bytes& bytes, time_t mtime) {
        const std::string path = (dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        const utimbuf times{mtime, mtime};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }
    fs::path dir;
    stm::OnlineClient client{"lister"};
    std::unique_ptr<stm::ScopedCurrentClient> current;
};

TEST_F(SaveGameInfo, ListingTheFolderFillsTheRecordsTheMenusRead) {
    datagen::LocalSaveSpec rich;
    datagen::LocalSaveSpec plain;
    plain.richHeader = false;
    const datagen::Bytes richFile = datagen::BuildLocalSaveFile(rich);
    Write("older.vemrasave", richFile, 1000);
    Write("Newer.VEMRASAVE", datagen::BuildLocalSaveFile(plain), 2000);
    // The autosave as the game stores it now: a blob.
    datagen::Bytes blob;
    ASSERT_TRUE(UserData_EncodeBlob(richFile.data(), richFile.size(), &blob));
    Write("autosave.vemrasave", blob, 1500);
    // A header cut short and a file of another kind.
    Write("cut.vemrasave", datagen::Bytes(richFile.begin(), richFile.begin() + 100), 500);
    Write("notes.txt", richFile, 3000);
    SAVE_ListSaveFolder(dir.string());
    ASSERT_EQ(SaveCount(), 3);
    const SaveListEntry* first = SAVE_GetSaveGameInfo(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->narrowName, "Newer");
    EXPECT_EQ(first->levelName, "") << "no rich header";
    EXPECT_EQ(SAVE_GetSaveGameInfo(1)->narrowName, "older");
    EXPECT_EQ(SAVE_GetSaveGameInfo(1)->levelName, "demo");
    EXPECT_EQ(SAVE_GetSaveGameInfo(2)->levelName, "") << "a header cut short gives none";
    const SaveListEntry* autosave = SAVE_GetSaveGameInfo(32);
    ASSERT_NE(autosave, nullptr);
    EXPECT_EQ(autosave->narrowName, "autosave");
    EXPECT_EQ(autosave->levelName, "demo");
    EXPECT_EQ(autosave->dateText.size(), 10u);
    for (int32_t outside : {3, 31, 33, -1}) EXPECT_EQ(SAVE_GetSaveGameInfo(outside), nullptr) << outside;

    // Without remote storage nothing is listed, and the old records go.
    current.reset();
    SAVE_ListSaveFolder(dir.string());
    EXPECT_EQ(SaveCount(), 0);
    EXPECT_EQ(SAVE_GetSaveGameInfo(32), nullptr);
}

TEST(SaveGameInfoHeader, TheLevelNameStopsAtItsFieldOrTerminator) {
    datagen::LocalSaveSpec rich;
    datagen::Bytes file = datagen::BuildLocalSaveFile(rich);
    EXPECT_EQ(SAVE_HeaderLevelName(file.data(), file.size()), "demo");
    // A text without its terminator ends with its field.
    for (uint32_t i = 0; i < 1024; ++i) {
        file[4136 + 2 * i] = 'a';
        file[4136 + 2 * i + 1] = 0;
    }
    EXPECT_EQ(SAVE_HeaderLevelName(file.data(), file.size()), std::string(1024, 'a'));
    file[0] = 'X';
    EXPECT_EQ(SAVE_HeaderLevelName(file.data(), file.size()), "");
    EXPECT_EQ(SAVE_HeaderLevelName(nullptr, 0), "");
    EXPECT_EQ(SAVE_HeaderLevelName(file.data(), 8231), "");
}

}  // namespace
