// The localised text table read from a mounted archive: the language folder
// choice, lookups, the language switch and the fatal load failures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "app/text/local_str.h"
#include "core/options/game_options.h"
#include "data/save/save_buffer.h"
#include "core/fatal/failure_dialog.h"
#include "core/fatal/fatal_error.h"
#include "data/archive/archive_test_support.h"
#include "data/fs/archive_mount.h"
#include "datagen/archive_writer.h"
#include "datagen/text_table_writer.h"

using archive_test::FileSystems;
using archive_test::TempDir;
using datagen::ArchiveWriter;
using datagen::BuildTextTable;

namespace {

using Texts = std::map<int32_t, std::string>;

// One text table to archive. Several may share a folder and differ in their mask, which gives one
// path a different content for each language.
struct Table {
    std::string folder;
    Texts texts;
    uint32_t languageMask = qel::kArchiveAllLanguages;
};

// Accepts a normal exit with a non-zero status; a process killed by a signal does not count.
bool FailedExit(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

// A main archive holding the given tables, mounted over a temporary folder.
class LocalStrTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLocalization(); }
    // Localization is reset while the archives are still there, then the pack table goes before
    // the file systems it was built on.
    void TearDown() override {
        ResetLocalization();
        table.reset();
        fs.reset();
    }

    void Mount(const std::vector<Table>& tables, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& raw = {}) {
        ArchiveWriter writer;
        for (const Table& t : tables)
            writer.AddFile(t.folder + "\\local\\locals.bin", BuildTextTable(t.texts), t.languageMask);
        for (const auto& [path, bytes] : raw) writer.AddFile(path, bytes);
        // A failed ASSERT leaves just Mount, so the test body would go on with fs and table still
        // empty.
        ASSERT_TRUE(writer.WriteMultiPart(dir / "GAMEDATA.000"));
        fs = std::make_unique<FileSystems>(dir.Path());
        table = std::make_unique<ContentPackTable>(fs->multi.get());
        MountArchives(*table, fs->disk.get());
    }

    // Declared first and so destroyed last, after the file systems that were opened on the folder.
    TempDir dir;
    std::unique_ptr<FileSystems> fs;
    std::unique_ptr<ContentPackTable> table;
};

}  // namespace

TEST_F(LocalStrTest, LanguageFolderIsTheFirstThatHoldsATable) {
    struct Case {
        std::vector<std::string> present;
        const char* chosen;
    };
    // The second case fixes the order of preference: with three folders present PC-RUSS wins, so
    // it is tried before both PC-PCH and PCENGLISH. The last two cases fall back to PCENGLISH
    // although it holds no table.
    const Case cases[] = {
        {{"PCENGLISH"}, "PCENGLISH"},
        {{"PC-PCH", "PC-RUSS", "PCENGLISH"}, "PC-RUSS"},
        {{"PC-W", "PCENGLISH"}, "PC-W"},
        {{"pc-pch"}, "PC-PCH"},  // archived names are found whatever their case
        {{"OTHER"}, "PCENGLISH"},
        {{}, "PCENGLISH"},
    };
    for (const Case& c : cases) {
        TempDir caseDir;
        ArchiveWriter writer;
        for (const std::string& folder : c.present) writer.AddFile(folder + "\\local\\locals.bin", BuildTextTable({{0, folder}}));
        ASSERT_TRUE(writer.WriteMultiPart(caseDir / "GAMEDATA.000"));
        FileSystems caseFs(caseDir.Path());
        ContentPackTable caseTable(caseFs.multi.get());
        MountArchives(caseTable, caseFs.disk.get());

        std::vector<std::string> selected;
        // The callback is a lambda without captures, so it reaches this round's vector through a
        // static pointer, which is set anew for each case.
        static std::vector<std::string>* s_selected;
        s_selected = &selected;
        EXPECT_STREQ(ChooseLanguageFolder(caseFs.multi.get(), [](const char* f) { s_selected->push_back(f); }), c.chosen);
        EXPECT_EQ(std::string(GetLocalizationPrefix()), std::string(c.chosen) + "\\");
        EXPECT_EQ(selected.back(), c.chosen) << "every folder tried is handed on, the chosen one last";
    }
}

TEST_F(LocalStrTest, LooksUpTextsByIdentifier) {
    // The highest identifier sets the table's size: 6 gives 7 entries, and the unused 1, 2 and 5
    // become empty texts. In text 4 the byte 0x28 cannot follow the lead byte 0xC3, so the whole
    // text is replaced.
    Mount({{"PCENGLISH", {{0, "first"}, {3, "caf\xC3\xA9"}, {4, "bad \xC3\x28 text"}, {6, "last"}}}});
    for (int id : {-1, 0, 6, 7}) EXPECT_STREQ(GetLocalStr(id), kOutOfTableRangeText) << "before any load, id " << id;

    ChooseLanguageFolder(fs->multi.get());
    LoadLocalizationTable();
    ASSERT_EQ(GetLocalStrCount(), 7);
    struct Case {
        int id;
        const char* text;
    };
    // The identifiers run from 0 to 6, so 7 and -1 are the nearest ones outside. The smallest int
    // and 1 << 30 check that extreme values are caught before they are used as an index; 1 << 30
    // times four bytes would wrap to 0 in 32 bits.
    const Case cases[] = {
        {0, "first"}, {1, ""}, {3, "caf\xC3\xA9"}, {4, "Invalid UTF8 encoding"}, {5, ""}, {6, "last"},
        {7, "ERROR OUT OF TABLE RANGE"}, {-1, "ERROR OUT OF TABLE RANGE"}, {-2147483647 - 1, "ERROR OUT OF TABLE RANGE"},
        {1 << 30, "ERROR OUT OF TABLE RANGE"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetLocalStr(c.id), c.text) << "id " << c.id;
}

namespace {
// The hooks are lambdas without captures, so they record here; a test clears what it uses before
// it installs them.
int g_frames;
std::vector<int32_t> g_fontLanguages;
std::vector<int32_t> g_profileLanguages;
}  // namespace

TEST_F(LocalStrTest, SwitchingLanguageReloadsTheTableForItsMask) {
    // All three tables have the same path. The mask bit is 1 shifted left by the language, so
    // English reads 0x1, French 0x2 and German 0x4.
    Mount({{"PCENGLISH", {{0, "hello"}}, 0x1}, {"PCENGLISH", {{0, "bonjour"}}, 0x2},
           {"PCENGLISH", {{0, "hallo"}}, 0x4}});
    g_frames = 0;
    g_fontLanguages.clear();
    g_profileLanguages.clear();
    LanguageChangeHooks hooks;
    hooks.renderFrontEndFrame = [] { ++g_frames; };
    hooks.reloadTextFonts = [](int32_t language) { g_fontLanguages.push_back(language); };
    hooks.storeProfileLanguage = [](int32_t language) { g_profileLanguages.push_back(language); };
    SetLanguageChangeHooks(hooks);
    ChooseLanguageFolder(fs->multi.get());
    EXPECT_EQ(GetLanguage(), -1);

    SetLanguage(kLanguageEnglish);
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_STREQ(GetLocalStr(0), "hello");
    EXPECT_EQ(fs->multi->GetLanguageMask(), 1u);

    SetLanguage(kLanguageFrench);
    EXPECT_STREQ(GetLocalStr(0), "bonjour");
    // The new mask has to reach the main archive as well as the file system checked above.
    EXPECT_EQ(table->GetMainArchive()->GetLanguageMask(), 2u);

    SetLanguageFromOption(2.9f);  // truncated to German
    EXPECT_EQ(GetLanguage(), kLanguageGerman);
    EXPECT_STREQ(GetLocalStr(0), "hallo");
    // One entry after three switches: SetLanguage leaves the profile alone, and the option path
    // stores the truncated value.
    EXPECT_EQ(g_profileLanguages, std::vector<int32_t>{2});

    const int framesBefore = g_frames;
    SetLanguage(kLanguageGerman);
    EXPECT_EQ(g_frames, framesBefore) << "the current language changes nothing";
    // Neither number is a language, so both calls leave German in place.
    SetLanguage(40);
    SetLanguage(-7);
    EXPECT_EQ(GetLanguage(), kLanguageGerman) << "no such language";

    SetLanguage(kLanguageEnglish);
    // -1 is compared before it becomes 0: the switch runs again for language 0.
    SetLanguage(-1);
    EXPECT_EQ(GetLanguage(), 0);
    EXPECT_STREQ(GetLocalStr(0), "hello");
    // One entry for each switch that ran: English, French, German, English, and the repeat caused
    // by -1. The ignored calls add none, and the frame count below matches with one frame per
    // switch.
    EXPECT_EQ(g_fontLanguages, (std::vector<int32_t>{0, 1, 2, 0, 0}));
    EXPECT_EQ(g_frames, 5);
}

TEST_F(LocalStrTest, LanguageOptionSelectsTheTruncatedLanguageAndKeepsItInTheProfile) {
    Mount({{"PCENGLISH", {{0, "hello"}}, 0x1}, {"PCENGLISH", {{0, "hallo"}}, 0x4}});
    SetLanguageChangeHooks(LanguageChangeHooks{});
    ChooseLanguageFolder(fs->multi.get());
    // The options are process-wide, so they are reset before registering and again at the end,
    // which keeps this registration from later tests.
    ResetGameOptions();
    TEXT_RegisterGameOptions();
    SetGameOption(149, 2.7f, true);
    EXPECT_EQ(GetLanguage(), kLanguageGerman);
    EXPECT_STREQ(GetLocalStr(0), "hallo");
    // The option keeps the 2.7 it was given; the truncation to 2 applies to the language and to
    // the profile field.
    EXPECT_FLOAT_EQ(GetGameOption(149), 2.7f);
    EXPECT_EQ(ProfileLoadU16(SAVE_GetFirstLiveProfile(), profile::kLanguage), 2);
    ResetGameOptions();
}

TEST_F(LocalStrTest, RenderHookJoinsTheOtherHooksWithoutReplacingThem) {
    Mount({{"PCENGLISH", {{0, "hello"}}, 0x1}, {"PCENGLISH", {{0, "bonjour"}}, 0x2}});
    g_frames = 0;
    g_fontLanguages.clear();
    LanguageChangeHooks hooks;
    hooks.reloadTextFonts = [](int32_t language) { g_fontLanguages.push_back(language); };
    SetLanguageChangeHooks(hooks);
    // What start-up installs before its first switch.
    SetLanguageRenderHook([] { ++g_frames; });
    ChooseLanguageFolder(fs->multi.get());
    SetLanguage(kLanguageFrench);
    EXPECT_EQ(g_frames, 1);
    EXPECT_EQ(g_fontLanguages, std::vector<int32_t>{1});
}

TEST_F(LocalStrTest, TextsOutsideTheTableAreMissingForTheFatalPath) {
    // Without a table this gives null, where GetLocalStr gives the marker text. The fatal path
    // needs the null to tell that it must use its own words.
    EXPECT_EQ(GetLocalStrOrNull(5000), nullptr) << "no table yet";
    Mount({{"PCENGLISH", {{0, "hello"}, {2, "two"}}, 0x1}});
    ChooseLanguageFolder(fs->multi.get());
    SetLanguage(kLanguageEnglish);
    EXPECT_STREQ(GetLocalStrOrNull(2), "two");
    EXPECT_EQ(GetLocalStrOrNull(3), nullptr);
    EXPECT_EQ(GetLocalStrOrNull(-1), nullptr);
    EXPECT_STREQ(GetLocalStr(3), kOutOfTableRangeText);
}

TEST_F(LocalStrTest, FailedReloadShowsTheDialogsOwnTextsNotTheRangeMarker) {
    // In this style the child process runs the test again from its start, so the mount and the
    // first switch are repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only language 1 has a table: switching to language 2 frees it, fails to load
    // another and ends through the failure dialog.
    Mount({{"PCENGLISH", {{5000, "Kaption"}, {5002, "Label"}}, 0x1}});
    ChooseLanguageFolder(fs->multi.get());
    SetLanguage(kLanguageEnglish);
    SetFatalErrorTextSource(GetLocalStrOrNull);
    // Proves that the dialog reads the table while one is loaded, so the other caption expected
    // below comes from the table being gone.
    EXPECT_STREQ(FailureDialogText(kFailureTextCaption), "Kaption");
    // The pattern covers caption, message and error in turn; a range marker in place of either of
    // the first two would not match.
    EXPECT_EXIT(SetLanguage(kLanguageFrench), FailedExit,
                "vemra\nvemra has run into a problem[^\n]*\nERROR: Could Not Load Localization Table");
    // The exit took place in the child, so this process still has the text source installed and
    // must remove it.
    SetFatalErrorTextSource(nullptr);
}

TEST_F(LocalStrTest, FirstSwitchSetsTheMaskEvenWhenItIsAlreadyInPlace) {
    // The archives start with mask 1, so switching to language 0 finds it in place.
    Mount({{"PCENGLISH", {{0, "hello"}}, 0x1}});
    ChooseLanguageFolder(fs->multi.get());
    // The language is still -1 before this call, so the switch has to load the table even though
    // the mask does not change.
    SetLanguage(kLanguageEnglish);
    EXPECT_EQ(fs->multi->GetLanguageMask(), 1u);
    EXPECT_STREQ(GetLocalStr(0), "hello");
}

TEST_F(LocalStrTest, MissingTableEndsTheProcessNamingItsPath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The one table lies in a folder that is not a candidate, so the choice falls back to
    // PCENGLISH and the load fails on that path.
    Mount({{"OTHER", {{0, "x"}}}});
    ChooseLanguageFolder(fs->multi.get());
    // Four backslashes in the literal are two in the pattern, which match one in the path.
    EXPECT_EXIT(LoadLocalizationTable(), FailedExit,
                "ERROR: Could Not Load Localization Table: PCENGLISH\\\\local\\\\locals\\.bin");
}

TEST_F(LocalStrTest, CorruptTableEndsTheProcessNamingItsPath) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<uint8_t> offsetPastEnd = BuildTextTable({{0, "fine"}, {1, "also fine"}});
    // The header takes 8 bytes and each offset 4, so entry 0 has bytes 8 to 11 and entry 1 starts
    // at 12. Setting its two low bytes makes the offset at least 65535.
    offsetPastEnd[12] = 0xFF;  // entry 1's offset now points far past the end
    offsetPastEnd[13] = 0xFF;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The header needs 8 bytes, so 5 are too few. In the last case the second word claims 65535
    // entries in a file that ends right after it.
    const Case cases[] = {
        {"text offset past the end", offsetPastEnd},
        {"header cut short", {1, 2, 3, 4, 5}},
        {"count beyond the file", {0, 0, 0, 0, 0xFF, 0xFF, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir caseDir;
        ArchiveWriter writer;
        writer.AddFile("PCENGLISH\\local\\locals.bin", c.bytes);
        ASSERT_TRUE(writer.WriteMultiPart(caseDir / "GAMEDATA.000"));
        // Everything is built inside the child. If the load came back, exit(0) would end it with
        // success, which FailedExit rejects, so a table wrongly accepted fails the test.
        EXPECT_EXIT(
            {
                FileSystems caseFs(caseDir.Path());
                ContentPackTable caseTable(caseFs.multi.get());
                MountArchives(caseTable, caseFs.disk.get());
                ChooseLanguageFolder(caseFs.multi.get());
                LoadLocalizationTable();
                std::exit(0);
            },
            FailedExit, "ERROR: Could Not Load Localization Table: PCENGLISH\\\\local\\\\locals\\.bin");
    }
}
