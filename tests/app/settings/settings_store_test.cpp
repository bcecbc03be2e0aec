/*
 * Checks the text store that keeps typed values under named keys: its file format, its handling of
 * names, and how it loads and saves. Tests fill a store through writes, Parse or a prepared file,
 * then look at it through the typed reads, Serialize or a second store. A bad line costs only the
 * value it would have set, while a failed save must leave existing files as they were. The path
 * test works on environment variables, which belong to the whole process, and puts them back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/os/settings_store.h"
#include "temp_folder.h"

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, which none of the comparisons expects.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a store loads it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(SettingsStore, ValuesOfEveryTypeSurviveASaveAndLoad) {
    TempFolder dir;
    qel::SettingsStore store;
    // Neither folder exists yet, so Save has to create the whole path.
    store.SetPath(dir.File("nested/folder/settings.txt"));
    store.WriteDword("K", "Number", 0xFFFFFFFBu);
    // Holds what a line-based format could lose: outer spaces, a backslash, a line break, and the
    // equals sign and brackets that the format itself uses.
    store.WriteString("K", "Text", " a\\b\nc = [d] ");
    store.WriteBinary("K\\Sub", "Bytes", {0x00, 0xAB, 0xFF});
    store.CreateKey("Empty");
    ASSERT_TRUE(store.Save());

    qel::SettingsStore back;
    ASSERT_TRUE(back.Load(dir.File("nested/folder/settings.txt")));
    uint32_t n = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(back.ReadDword("k", "NUMBER", n));  // names ignore case
    EXPECT_EQ(n, 0xFFFFFFFBu);
    EXPECT_TRUE(back.ReadString("K", "Text", text));
    EXPECT_EQ(text, " a\\b\nc = [d] ");
    EXPECT_TRUE(back.ReadBinary("K\\Sub", "Bytes", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xAB, 0xFF}));
    EXPECT_TRUE(back.HasKey("Empty"));
    EXPECT_FALSE(back.HasKey("Missing"));
    // The folder was made private to the user.
    struct stat st;
    ASSERT_EQ(::stat(dir.File("nested/folder").c_str(), &st), 0);
    // The mask drops the file type bits, leaving only the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SettingsStore, GarbageWrongTypesAndOutOfRangeNumbersReadAsMissing) {
    TempFolder dir;
    // Position matters for some lines. "Lost" follows a header without its closing bracket and
    // must not end up in K, while the second [K] reopens the key and its lines end in a carriage
    // return that must not become part of the name or number.
    WriteFile(dir.File("s.txt"),
              "stray = dword:1\n"           // outside any key
              "[K]\n"
              "Good = dword:42\n"
              "Negative = dword:-5\n"
              "Hex = dword:0x10\n"
              "TooBig = dword:4294967296\n"
              "TooNegative = dword:-2147483649\n"
              "NotNumber = dword:12abc\n"
              "Empty = dword:\n"
              "Text = sz:hello\n"
              "BadEscape = sz:a\\qb\n"
              "OddHex = binary:abc\n"
              "Unknown = qword:5\n"
              "no equals sign\n"
              "\x01\x02\xff garbage \x7f bytes\n"
              "[unterminated\n"
              "Lost = dword:7\n"
              "[K]\r\n"
              "Late = dword:8\r\n");
    qel::SettingsStore s;
    // Bad lines do not make the load fail; it returns true and keeps what it could read.
    ASSERT_TRUE(s.Load(dir.File("s.txt")));
    uint32_t v = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(s.ReadDword("K", "Good", v));
    EXPECT_EQ(v, 42u);
    EXPECT_TRUE(s.ReadDword("K", "Negative", v));
    // Negative numbers are kept as 32-bit two's complement, so -5 reads as 0xFFFFFFFB.
    EXPECT_EQ(v, 0xFFFFFFFBu);
    EXPECT_TRUE(s.ReadDword("K", "Hex", v));
    EXPECT_EQ(v, 16u);
    EXPECT_TRUE(s.ReadDword("K", "Late", v));
    EXPECT_EQ(v, 8u);
    // 4294967296 and -2147483649 are each one past the limit on their side, and are refused
    // instead of wrapped.
    for (const char* missing : {"TooBig", "TooNegative", "NotNumber", "Empty", "Unknown", "Lost", "stray"})
        EXPECT_FALSE(s.ReadDword("K", missing, v)) << missing;
    EXPECT_FALSE(s.ReadDword("K", "Text", v));  // a string is not a number
    EXPECT_FALSE(s.ReadString("K", "Good", text));
    EXPECT_FALSE(s.ReadString("K", "BadEscape", text));
    // Three hex digits do not make whole bytes, so the value is refused as a whole.
    EXPECT_FALSE(s.ReadBinary("K", "OddHex", bytes));
}

TEST(SettingsStoreDeathTest, AMegabyteOfDistinctNamesLoadsWithoutStalling) {
    // In this style the child runs the test program afresh instead of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Half the text is distinct keys, half distinct values in one key: a store
    // that compares every name with every other one takes minutes over this,
    // and the watchdog's signal fails the expectation.
    std::string text;
    for (int i = 0; text.size() < (1u << 19); ++i) text += "[k" + std::to_string(i) + "]\n";
    text += "[Values]\n";
    // Stopping 32 short of the megabyte leaves room for the last line, which is 21 characters long
    // with five-digit numbers.
    for (int i = 0; text.size() < (1u << 20) - 32; ++i) text += "v" + std::to_string(i) + " = dword:" + std::to_string(i) + "\n";
    // The child asks for names in a different case than the text has, so the timed lookups include
    // case folding. std::_Exit ends it at once with the result as its code, without running exit
    // handlers.
    EXPECT_EXIT(
        {
            alarm(20);
            qel::SettingsStore store;
            store.Parse(text);
            uint32_t last = 0;
            const bool ok = store.HasKey("K77") && store.ReadDword("values", "V1234", last) && last == 1234;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SettingsStore, LaterLinesReplaceEarlierOnesOfTheSameName) {
    qel::SettingsStore store;
    // The second header differs only in case, so its lines join the first key. The key keeps its
    // first spelling, while the replaced value takes the later one, "width", in its old place.
    store.Parse("[Graphics]\nWidth = dword:640\n[graphics]\nwidth = dword:800\nHeight = dword:480\n");
    uint32_t v = 0;
    ASSERT_TRUE(store.ReadDword("GRAPHICS", "WIDTH", v));
    EXPECT_EQ(v, 800u);
    // One key, two values, in the order first seen.
    EXPECT_EQ(store.Serialize(), "# vemra settings: rewritten by the game\n[Graphics]\nwidth = dword:800\nHeight = dword:480\n");
}

TEST(SettingsStore, LoadingAgainForgetsEveryName) {
    TempFolder dir;
    const std::string path = dir.File("s.txt");
    {
        // The inner block closes the stream, so the text is on disk before the first load.
        std::ofstream out(path);
        out << "[Graphics]\nWidth = dword:640\n";
    }
    qel::SettingsStore store;
    store.WriteDword("Input", "Pad", 1);
    ASSERT_TRUE(store.Load(path));
    EXPECT_FALSE(store.HasKey("Input"));
    // Puts the forgotten name back, so the second load has to remove it again.
    store.WriteDword("Input", "Pad", 2);
    ASSERT_TRUE(store.Load(path));
    // This write must find the key that was just loaded: Width still reads 640 beside the new
    // Height.
    store.WriteDword("Graphics", "Height", 480);
    uint32_t v = 0;
    EXPECT_TRUE(store.ReadDword("graphics", "width", v));
    EXPECT_EQ(v, 640u);
    EXPECT_FALSE(store.ReadDword("Input", "Pad", v));
}

TEST(SettingsStore, MissingFileIsAnEmptyStore) {
    TempFolder dir;
    qel::SettingsStore s;
    EXPECT_FALSE(s.Load(dir.File("none.txt")));
    EXPECT_FALSE(s.HasKey("K"));
    // A failed load still remembers the path, so the store knows where to save later.
    EXPECT_EQ(s.Path(), dir.File("none.txt"));
}

TEST(SettingsStore, SaveReplacesTheFileWholeAndLeavesNoTemporaryBehind) {
    TempFolder dir;
    const std::string path = dir.File("s.txt");
    WriteFile(path, "[K]\nOld = dword:1\n");
    qel::SettingsStore s;
    ASSERT_TRUE(s.Load(path));
    s.WriteDword("K", "New", 2);
    ASSERT_TRUE(s.Save());
    const std::string text = ReadFile(path);
    // The save writes the whole store, so the loaded value is still there beside the new one.
    EXPECT_NE(text.find("Old = dword:1"), std::string::npos);
    EXPECT_NE(text.find("New = dword:2"), std::string::npos);
    int files = 0;
    // Counts every entry in the folder; a leftover temporary file would make it two.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(SettingsStore, FailedSaveKeepsThePreviousFile) {
    TempFolder dir;
    const std::string path = dir.File("s.txt");
    WriteFile(path, "[K]\nOld = dword:1\n");
    // The target's name is taken by a folder that is not empty: the rename fails.
    qel::SettingsStore s;
    s.SetPath(dir.File("taken"));
    std::filesystem::create_directories(dir.File("taken/inside"));
    s.WriteDword("K", "V", 1);
    EXPECT_FALSE(s.Save());
    EXPECT_EQ(ReadFile(path), "[K]\nOld = dword:1\n");
    // A path below a plain file cannot be made.
    s.SetPath(dir.File("s.txt/below"));
    EXPECT_FALSE(s.Save());
    // Here s.txt stands where a folder would be needed. It must stay a plain file with its old
    // text.
    EXPECT_EQ(ReadFile(path), "[K]\nOld = dword:1\n");
}

TEST(SettingsStore, UserFolderFollowsTheOverrideThenTheConfigHome) {
    const char* oldOverride = std::getenv("VEMRA_CONFIG_DIR");
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // Copies are taken because a later setenv may invalidate the pointers from getenv. From here
    // on the pointers only tell whether a variable was set.
    const std::string savedOverride = oldOverride ? oldOverride : "";
    const std::string savedXdg = oldXdg ? oldXdg : "";
    ::setenv("VEMRA_CONFIG_DIR", "/tmp/over", 1);
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    // The override is used as the folder itself; the config home gets a vemra folder added.
    EXPECT_EQ(qel::UserSettingsPath(), "/tmp/over/settings.txt");
    ::unsetenv("VEMRA_CONFIG_DIR");
    EXPECT_EQ(qel::UserSettingsDirectory(), "/tmp/xdg/vemra");
    // The override has already been unset, so it needs work only if it existed before. The checks
    // above do not return on failure, so this restoring is reached either way.
    if (oldOverride) ::setenv("VEMRA_CONFIG_DIR", savedOverride.c_str(), 1);
    if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}
