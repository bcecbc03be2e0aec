// vemra-datagen's demo data: an archive the game mounts, with the shell texts
// in the language folder start-up settles on for English.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/text/local_str.h"
#include "data/archive/archive_test_support.h"
#include "data/fs/archive_mount.h"
#include "datagen/demo_data.h"

using archive_test::FileSystems;
using archive_test::TempDir;

namespace {

int RunDatagen(const std::string& arguments) {
    const std::string command = std::string("'") + VEMRA_DATAGEN_EXE + "' " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(DemoData, ProgramWritesAnArchiveTheGameReadsItsShellTextsFrom) {
    TempDir dir;
    const auto out = dir / "demo data";  // a blank in the path must not matter
    ASSERT_EQ(RunDatagen("'" + out.string() + "'"), 0);
    ASSERT_TRUE(std::filesystem::exists(out / "GAMEDATA.000"));

    ResetLocalization();
    {
        FileSystems fs(out);
        ContentPackTable table(fs.multi.get());
        MountArchives(table, fs.disk.get());
        EXPECT_STREQ(ChooseLanguageFolder(fs.multi.get()), datagen::kDemoLanguageFolder);
        SetLanguage(kLanguageEnglish);
        LoadLocalizationTable();

        EXPECT_STREQ(GetLocalStr(5000), "Vemra");
        int32_t expected = 0;
        // Shell texts, then the save flows' fifteen messages.
        for (int id = 5000; id <= 5314; ++id) {
            const bool shell = id <= 5015 || (id >= 5050 && id <= 5052) || (id >= 5100 && id <= 5137) || id >= 5300;
            if (!shell) continue;
            ++expected;
            const std::string text = GetLocalStr(id);
            EXPECT_FALSE(text.empty()) << id;
            EXPECT_NE(text, "ERROR OUT OF TABLE RANGE") << id;
            EXPECT_NE(text, "Invalid UTF8 encoding") << id;
            EXPECT_EQ(text, datagen::ShellTexts().at(id)) << id;
        }
        EXPECT_EQ(static_cast<size_t>(expected), datagen::ShellTexts().size()) << "no text outside the shell ranges";
        // The English table serves every language until translations exist.
        SetLanguage(kLanguageGerman);
        EXPECT_STREQ(GetLocalStr(5000), "Vemra");
    }
    ResetLocalization();
}

TEST(DemoData, ProgramWithoutAFolderPrintsUsageAndFails) {
    EXPECT_EQ(RunDatagen(""), 2);
    TempDir dir;
    datagen::WriteFileBytes(dir / "file", {1});
    EXPECT_EQ(RunDatagen("'" + (dir / "file").string() + "'"), 1) << "a file where the folder should be";
}
