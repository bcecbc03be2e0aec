/*
 * Checks how game-style names, with backslashes and any letter case, are mapped to real files, and
 * how wildcard search and deletion treat them. Each file-system test builds its own small tree in
 * a temporary folder, calls the function under test and compares the result with the spelling on
 * disk. The folder is removed when the test's local object goes out of scope. The wildcard matcher
 * is tested on strings alone.
 */
#include "platform/os/path.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Owns one temporary folder for the length of a test. Declare it before anything that uses its
// paths, since they are gone once it is destroyed.
class PathDir {
public:
    PathDir() {
        m_root = MakeTempDir("/tmp/vemra-path-XXXXXX");
    }
    ~PathDir() {
        // The error_code overload reports failure instead of throwing, which matters in a
        // destructor; a folder that can't be removed is simply left behind.
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    // Creates the missing parent folders, then writes size bytes of 'x'. Opening with "wb" cuts an
    // existing file to nothing first, so a second call replaces the content.
    void Touch(const std::string& rel, size_t size = 1) const {
        const std::filesystem::path p = m_root + "/" + rel;
        std::filesystem::create_directories(p.parent_path());
        FILE* f = std::fopen(p.c_str(), "wb");
        for (size_t i = 0; i < size; ++i) std::fputc('x', f);
        std::fclose(f);
    }
    const std::string& Root() const { return m_root; }
    // Joins text only and does not look at the disk, so it can also spell expected paths that do
    // not exist.
    std::string operator/(const std::string& rel) const { return m_root + "/" + rel; }

private:
    std::string m_root;
};

TEST(MapPath, FindsEachComponentIgnoringCaseAndTakesBackslashes) {
    PathDir dir;
    dir.Touch("English/Image/Title.RAW");
    const char* names[] = {"english\\image\\title.raw", "ENGLISH/IMAGE/TITLE.RAW", "English\\Image/Title.RAW",
                           "english//image\\\\title.raw"};
    // The last name doubles its separators; a run of them has to count as one.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(qel::MapPath(dir.Root(), name), dir / "English/Image/Title.RAW");
    }
}

TEST(MapPath, PrefersTheExactSpellingThenTheFirstCaseVariant) {
    PathDir dir;
    // Needs a file system that tells case apart: on one that doesn't, the second Touch would
    // rewrite this file and there would be no choice to make.
    dir.Touch("data.bin");
    dir.Touch("DATA.bin");
    EXPECT_EQ(qel::MapPath(dir.Root(), "data.bin"), dir / "data.bin");
    EXPECT_EQ(qel::MapPath(dir.Root(), "DATA.bin"), dir / "DATA.bin");
    // Neither file is spelled this way, so order decides: 'D' (0x44) comes before 'd' (0x64).
    EXPECT_EQ(qel::MapPath(dir.Root(), "Data.Bin"), dir / "DATA.bin");  // sorts first
}

TEST(MapPath, KeepsWhatDoesNotExistAsWrittenAndSeesFilesCreatedLater) {
    PathDir dir;
    dir.Touch("Sounds/a.wav");
    // The folder exists and takes its stored spelling, while the missing last part keeps the
    // caller's.
    EXPECT_EQ(qel::MapPath(dir.Root(), "sounds\\New.WAV"), dir / "Sounds/New.WAV");
    EXPECT_EQ(qel::MapPath(dir.Root(), "nothing/here/x"), dir / "nothing/here/x");
    dir.Touch("Sounds/new.wav");  // the cached listing of Sounds is now stale
    // The same query as before, now with another answer. A miss taken from the old listing would
    // return New.WAV again.
    EXPECT_EQ(qel::MapPath(dir.Root(), "sounds\\New.WAV"), dir / "Sounds/new.wav");
}

TEST(MapPath, PlacesNamesUnderTheRootOnce) {
    PathDir dir;
    dir.Touch("a/b.txt");
    struct Case {
        std::string root;
        std::string name;
        std::string expected;
    };
    // A name counts as under the root only if the match ends at a separator. In the last row the
    // name merely begins with the root's letters, so the root is put in front; in the row before
    // it, the root is followed by a slash and isn't added twice.
    const Case cases[] = {
        {dir.Root(), "A/B.TXT", dir / "a/b.txt"},
        {dir.Root() + "/", "a\\b.txt", dir / "a/b.txt"},
        {dir.Root(), dir / "A/B.TXT", dir / "a/b.txt"},          // already under the root
        {dir / "a", dir / "a/B.txt", dir / "a/b.txt"},           // already under the root
        {dir / "a", "B.TXT", dir / "a/b.txt"},                   // relative to the root
        {"", dir / "A/b.txt", dir / "a/b.txt"},                  // no root, absolute name
        {dir / "elsewhere", dir / "a/b.txt", dir / "a/b.txt"},   // absolute names stay
        {"vemra-no-such-root", "vemra-no-such-root/x", "vemra-no-such-root/x"},      // under it
        {"vemra-no-such-root", "vemra-no-such-rootx/y", "vemra-no-such-root/vemra-no-such-rootx/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root + " + " + c.name);
        EXPECT_EQ(qel::MapPath(c.root, c.name), c.expected);
    }
}

TEST(MatchWildcard, MatchesStarsAndQuestionMarksIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A question mark takes exactly one character, so "PACK?.000" fits pack3 but not pack10. A
    // star takes any run, even an empty one, and the whole name must be used up: "a*b*c" fails on
    // "aXXbYY" for want of a final c.
    const Case cases[] = {
        {"*", "anything", true},          {"*", "", true},
        {"PACK?.000", "pack3.000", true}, {"PACK?.000", "pack10.000", false},
        {"*.000", "GAMEDATA.000", true},  {"*.000", "GAMEDATA.001", false},
        {"a*b*c", "aXXbYYc", true},       {"a*b*c", "aXXbYY", false},
        {"", "", true},                   {"", "x", false},
        {"**x", "abx", true},             {"save?.*", "SAVE1.dat", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(qel::MatchWildcard(c.pattern, c.name), c.match);
    }
}

TEST(FindFiles, ListsMatchingEntriesOfAFolderFoundIgnoringCase) {
    PathDir dir;
    dir.Touch("Saves/Slot1.SAV", 10);
    dir.Touch("Saves/slot2.sav", 20);
    dir.Touch("Saves/notes.txt");
    dir.Touch("Saves/Slot3.sav.d/inner");

    // Slot3.sav.d is left out because the pattern has to match to the end of the name, and ".d" is
    // left over.
    const auto found = qel::FindFiles(dir.Root(), "saves\\slot*.sav");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "Slot1.SAV");
    EXPECT_EQ(found[0].size, 10u);
    EXPECT_FALSE(found[0].isDirectory);
    EXPECT_EQ(found[1].name, "slot2.sav");

    // The stored order is Slot1.SAV, Slot3.sav.d, notes.txt, slot2.sav, as 'S' < 'n' < 's' in byte
    // order. The folder is listed, but not the file inside it.
    const auto all = qel::FindFiles(dir / "Saves", "*");
    ASSERT_EQ(all.size(), 4u);
    // Sorted by name as stored: capitals first.
    EXPECT_EQ(all[1].name, "Slot3.sav.d");
    EXPECT_TRUE(all[1].isDirectory);
    EXPECT_EQ(all[2].name, "notes.txt");
    // A folder that does not exist gives an empty list, the same as a folder without matches.
    EXPECT_TRUE(qel::FindFiles(dir.Root(), "missing/*").empty());
}

}  // namespace

namespace {
// Turns each byte into one UTF-16 unit, which is right for ASCII only. The two UTF-8 bytes of an
// accented letter would become two wrong units, so the accented name below is added as a u""
// literal.
std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
}  // namespace

TEST(DeleteFileW, RemovesRegularFilesOnlyAndTakesNonAsciiNames) {
    PathDir dir;
    dir.Touch("save one.vemrasave");
    dir.Touch("folder/inner");
    const std::u16string plain = Utf16(dir / "save one.vemrasave");
    EXPECT_TRUE(qel::DeleteFileW(plain.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "save one.vemrasave"));
    EXPECT_FALSE(qel::DeleteFileW(plain.c_str()));             // already gone
    // A folder is refused, and the next line checks that its content was left alone.
    EXPECT_FALSE(qel::DeleteFileW(Utf16(dir / "folder").c_str()));
    EXPECT_TRUE(std::filesystem::exists(dir / "folder/inner"));
    EXPECT_FALSE(qel::DeleteFileW(u""));

    dir.Touch("\xC3\xA9t\xC3\xA9.vemrasave");   // "été" in UTF-8
    const std::u16string accented = Utf16(dir.Root() + "/") + u"\u00E9t\u00E9.vemrasave";
    // The letter is one unit, U+00E9, in the argument and two bytes, C3 A9, on disk, so the delete
    // succeeds only if the name is converted to UTF-8.
    EXPECT_TRUE(qel::DeleteFileW(accented.c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir / "\xC3\xA9t\xC3\xA9.vemrasave"));
}
