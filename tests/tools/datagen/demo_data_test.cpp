// vemra-datagen's demo data: an archive the game mounts, with the shell texts
// in the language folder start-up settles on for English.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "app/text/local_str.h"
#include "data/archive/archive_test_support.h"
#include "data/fs/archive_mount.h"
#include "datagen/demo_data.h"
#include "datagen/demo_enemy.h"
#include "datagen/demo_scripts.h"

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
        // Shell texts, the lobby chat's word, the gameplay start's two texts,
        // the save flows' fifteen messages, then the option screens' texts.
        for (int id = 5000; id <= 5351; ++id) {
            const bool shell = id <= 5015 || (id >= 5050 && id <= 5052) || (id >= 5100 && id <= 5137) || (id >= 5200 && id <= 5202) ||
                               (id >= 5300 && id <= 5314) || id >= 5340;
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

// A script section links to the script types loaded before it: naming a type
// of a later section would reach a type not made yet, and a file cut short
// between the two would leave the link dangling.
TEST(DemoData, ScriptSectionsNameOnlyTypesOfEarlierSections) {
    std::string why;
    const std::vector<datagen::ResSectionSpec> sections = datagen::BuildDemoScriptSections(0, &why);
    ASSERT_FALSE(sections.empty()) << why;
    std::map<uint32_t, size_t> indexOfId;
    for (size_t i = 0; i < sections.size(); ++i) indexOfId[sections[i].id] = i;
    for (size_t i = 0; i < sections.size(); ++i) {
        for (const auto* table : {&sections[i].table2, &sections[i].table4}) {
            for (const datagen::ResSectionSpec::ById& ref : *table) {
                uint32_t id = 0;
                ASSERT_LE(ref.patchWord * 4u + 4u, sections[i].data.size());
                std::memcpy(&id, sections[i].data.data() + ref.patchWord * 4u, 4);
                const auto named = indexOfId.find(id);
                if (named == indexOfId.end()) continue;
                EXPECT_LE(named->second, i) << "section " << i << " (id " << sections[i].id << ") names " << id;
            }
        }
    }
}

TEST(DemoData, OnlyThePatrollingEnemyKeepsAGuardZoneAndItHoldsItsWholePath) {
    const datagen::LevelSpec level = datagen::DemoStartLevel();
    ASSERT_GT(level.markers.size(), static_cast<size_t>(datagen::kDemoGuardZoneMarkerIndex));
    const LevelMarker& centre = level.markers[static_cast<size_t>(datagen::kDemoGuardZoneMarkerIndex)];
    EXPECT_EQ(centre.id, datagen::kDemoGuardZoneMarkerId);
    int32_t guarded = 0, plain = 0;
    for (const datagen::LevelIntroSpec& intro : level.intros) {
        if (intro.objectId != datagen::kDemoEnemyObjectId) continue;
        if (intro.scriptId != datagen::kDemoGuardEnemyScriptId) {
            EXPECT_EQ(intro.scriptId, datagen::kDemoEnemyScriptId);
            ++plain;
            continue;
        }
        ++guarded;
        ASSERT_TRUE(intro.patrolPath.has_value());
        // A waypoint outside the inner radius would be pulled onto it, and
        // the patrol would no longer walk its path.
        for (const auto& p : intro.patrolPath->points) {
            const float dx = p[0] - centre.position[0], dy = p[1] - centre.position[1];
            EXPECT_LT(dx * dx + dy * dy, float(datagen::kDemoGuardZoneRadius) * datagen::kDemoGuardZoneRadius);
            EXPECT_LT(std::fabs(p[2] - centre.position[2]), 320.0f);
        }
    }
    EXPECT_EQ(guarded, 1);
    EXPECT_EQ(plain, 1);
}
