/*
 * Writes, reads and lists save files through the local-disk manager and checks the container's
 * bytes, checksums and error results. A Begin call or Enumerate starts the work on a request
 * record, Update is stepped until the manager is idle, and the result is read after that. Reading
 * has two stages on one record: the first brings in the header and part table, the second copies
 * out a part. Text cutting, slot types and the save folder are tested by direct calls; the last
 * two rest on state shared by the whole process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/util/crc32.h"
#include "net/userdata/pc_user_data_manager.h"
#include "net/userdata/user_data_file.h"
#include "net/userdata/user_data_slots.h"

namespace fs = std::filesystem;

namespace {

class UserDataTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vemra-userdata-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static void Run(PCUserDataManager& m) {
        // One hundred steps bound the loop, so a manager that never goes idle cannot hang the
        // test. No waiting is needed between steps, unlike with the remote storage's threads.
        for (int i = 0; i < 100 && m.Mode() != PCUserDataManager::kModeIdle; ++i) m.Update();
    }
    std::vector<uint8_t> ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(UserDataTest, WrittenFileHasItsLayoutAndChecksums) {
    const std::vector<uint8_t> part0(100, 0x11), part1(7, 0x22);
    const uint8_t thumb[5] = {1, 2, 3, 4, 5};
    const uint8_t guid[16] = {9, 8, 7};
    SaveFileRequest r;
    r.SetFileNameUtf8((dir / "a.vemrasave").c_str());
    r.header.gameMagic = 0x4B574F4A;
    r.header.gameDataVersion = 256;
    r.SetRichHeader("Game", "", "Level", "", guid, thumb, 5);
    r.SetPartCount(2);
    r.SetPart(0, part0.data(), 100);
    r.SetPart(1, part1.data(), 7);
    PCUserDataManager m;
    m.BeginWrite(&r);
    Run(m);
    ASSERT_EQ(m.Result(), UserDataResult::Ok);
    EXPECT_TRUE(r.complete);

    const std::vector<uint8_t> f = ReadFile(dir / "a.vemrasave");
    // The 8232-byte icon block, 28 bytes of header, two table rows of 12, the thumbnail and both
    // parts add up to 8396.
    ASSERT_EQ(f.size(), 8232u + 28 + 24 + 5 + 107);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RGMH");
    EXPECT_EQ(UserDataLoadU32(&f[12]), 28u + 24);  // thumbnail offset from the header's end
    EXPECT_EQ(UserDataLoadU32(&f[20]), 5u);
    EXPECT_EQ(f[24], 9);
    EXPECT_EQ(f[40], 'G');
    // The icon block has 40 bytes in front and then four texts of 2048 bytes: 40 + 2 × 2048 = 4136
    // is the third, and 40 + 4 × 2048 = 8232 is where the container's header starts.
    EXPECT_EQ(f[4136], 'L');
    const uint8_t* h = &f[8232];
    EXPECT_EQ(std::string(h, h + 4), "PCUD");
    // The number 0x4B574F4A is stored low byte first, so its bytes 4A 4F 57 4B read as JOWK.
    EXPECT_EQ(std::string(h + 8, h + 12), "JOWK");
    EXPECT_EQ(UserDataLoadU32(h + 16), 2u);
    EXPECT_EQ(UserDataLoadU32(h + 20), qel::ComputeCrc32(h + 28, 24));
    // This CRC covers the header's first 24 bytes, the table's CRC at 20 among them. A writer must
    // therefore sum the table first and the header after it.
    EXPECT_EQ(UserDataLoadU32(h + 24), qel::ComputeCrc32(h, 24));
    EXPECT_EQ(UserDataLoadU32(h + 28 + 4), 8232u + 28 + 24 + 5);   // absolute offset of part 0
    // Rows are 12 bytes, so the second is at 28 + 12 = 40. Part 0 starts at 8289 and is 100 bytes
    // long, which puts part 1 at 8389.
    EXPECT_EQ(UserDataLoadU32(h + 40 + 4), 8232u + 28 + 24 + 5 + 100);
    EXPECT_EQ(UserDataLoadU32(h + 40 + 8), qel::ComputeCrc32(part1.data(), 7));
    EXPECT_EQ(f[8232 + 52], 1);  // the thumbnail
    EXPECT_EQ(f.back(), 0x22);
    EXPECT_EQ(f, UserData_BuildFile(r));
    EXPECT_FALSE(fs::exists(dir / "a.vemrasave.tmp"));

    // Read back: header and table, then one part.
    SaveFileRequest back;
    back.SetFileNameUtf8((dir / "a.vemrasave").c_str());
    m.BeginFileOperation(&back);
    Run(m);
    ASSERT_EQ(m.Result(), UserDataResult::Ok);
    EXPECT_TRUE(back.complete);
    EXPECT_EQ(back.header.gameMagic, 0x4B574F4Au);
    ASSERT_EQ(back.parts.size(), 2u);
    std::vector<uint8_t> got(100);
    m.BeginReadEntry(&back, 0, got.data(), 100);
    Run(m);
    EXPECT_EQ(m.Result(), UserDataResult::Ok);
    EXPECT_EQ(got, part0);
    m.BeginReadEntry(&back, 0, got.data(), 99);  // too small a destination
    Run(m);
    EXPECT_EQ(m.Result(), UserDataResult::IoError);
}

TEST_F(UserDataTest, DamagedFilesAreRefusedWithTheirReason) {
    const std::vector<uint8_t> part(64, 0x5A);
    SaveFileRequest r;
    r.SetPartCount(1);
    r.SetPart(0, part.data(), 64);
    // The layout is 28 bytes of header, one 12-byte row at 28 and the part from 40 to 103. Offset
    // 60 is thus inside the part, and a cut to 50 bytes keeps the row but loses part data.
    const std::vector<uint8_t> good = UserData_BuildFile(r);  // no rich header: "PCUD" at 0
    struct Case {
        const char* name;
        size_t at;      // byte to change (SIZE_MAX: cut the file to `cut`)
        uint8_t value;
        size_t cut;
        UserDataResult header;   // result of the header read
        UserDataResult part;     // result of reading part 0 (when the header passed)
    };
    const Case cases[] = {
        {"magic", 0, 'X', 0, UserDataResult::NotContainer, UserDataResult::Ok},
        {"version", 4, 2, 0, UserDataResult::NotContainer, UserDataResult::Ok},
        {"header crc", 12, 1, 0, UserDataResult::CrcMismatch, UserDataResult::Ok},
        {"table crc", 28, 65, 0, UserDataResult::CrcMismatch, UserDataResult::Ok},
        {"part bytes", 60, 0, 0, UserDataResult::Ok, UserDataResult::CrcMismatch},
        {"cut part", SIZE_MAX, 0, 50, UserDataResult::IoError, UserDataResult::Ok},
        {"cut header", SIZE_MAX, 0, 10, UserDataResult::IoError, UserDataResult::Ok},
        {"empty", SIZE_MAX, 0, 0, UserDataResult::NotContainer, UserDataResult::Ok},
    };
    PCUserDataManager m;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        if (c.at == SIZE_MAX) bytes.resize(c.cut);
        else bytes[c.at] = c.value;
        WriteFile(dir / "x.vemrasave", bytes);
        SaveFileRequest back;
        back.SetFileNameUtf8((dir / "x.vemrasave").c_str());
        m.BeginFileOperation(&back);
        Run(m);
        // A part that runs past the file's end is refused at this first stage, but changed part
        // bytes pass it: a part's CRC is compared when the part is read.
        EXPECT_EQ(m.Result(), c.header) << c.name;
        EXPECT_EQ(back.complete, c.header == UserDataResult::Ok) << c.name;
        UserDataHeader h;
        std::vector<UserDataPart> parts;
        // Parsing the whole file in memory checks the parts as well, so it refuses even the case
        // whose header read passes.
        const UserDataResult whole = UserData_ParseFile(bytes.data(), bytes.size(), &h, &parts);
        EXPECT_NE(whole, UserDataResult::Ok) << c.name;
        if (c.header != UserDataResult::Ok) continue;
        std::vector<uint8_t> out(64);
        m.BeginReadEntry(&back, 0, out.data(), 64);
        Run(m);
        EXPECT_EQ(m.Result(), c.part) << c.name;
    }
    SaveFileRequest missing;
    missing.SetFileNameUtf8((dir / "none.vemrasave").c_str());
    m.BeginFileOperation(&missing);
    Run(m);
    EXPECT_EQ(m.Result(), UserDataResult::Missing);
}

TEST_F(UserDataTest, NamesAndTextsAreCutAtTheirLimits) {
    SaveFileRequest r;
    const std::string longName(300, 'n');
    r.SetFileNameUtf8(longName.c_str());
    EXPECT_EQ(std::u16string(r.fileName).size(), 259u);
    EXPECT_EQ(r.fileName[259], 0);

    // 1023 units of text, with a surrogate pair that would straddle the cut.
    std::string text(1022, 'a');
    // With the terminator, 1023 units are the most that fit, and 1022 + 2 is one too many. Half a
    // pair would be invalid UTF-16, so both units go and 1022 remain.
    text += "\xF0\x9F\x98\x80";  // U+1F600: two units
    char16_t out[1024];
    EXPECT_EQ(Utf8ToUtf16Cut(text.c_str(), out, 1024), 1022);
    EXPECT_EQ(out[1022], 0);
    // With one letter fewer the pair ends exactly at unit 1023 and is kept whole.
    std::string fits(1021, 'a');
    fits += "\xF0\x9F\x98\x80";
    EXPECT_EQ(Utf8ToUtf16Cut(fits.c_str(), out, 1024), 1023);
    EXPECT_EQ(Utf16ToUtf8(out).size(), fits.size());
    EXPECT_EQ(Utf8ToUtf16Cut("\xC3", out, 8), 1);  // a cut sequence becomes U+FFFD
    EXPECT_EQ(out[0], 0xFFFD);
}

TEST_F(UserDataTest, EnumerationReadsEachMatchingFilesHeaderAndTheCallbackCanStopIt) {
    const std::vector<uint8_t> part(10, 7);
    SaveFileRequest r;
    r.SetPartCount(1);
    r.SetPart(0, part.data(), 10);
    const std::vector<uint8_t> file = UserData_BuildFile(r);
    // B.VEMRASAVE and the b.vemrasave written next must be two files, so the test needs a file
    // system that tells upper from lower case.
    for (const char* name : {"a.vemrasave", "B.VEMRASAVE", "c.VemraSave.bak", "d.txt", "e.vemrasave"}) WriteFile(dir / name, file);
    WriteFile(dir / "b.vemrasave", {1});           // one byte: passed by
    WriteFile(dir / "c.vemrasave", {1, 2, 3, 4});  // no container
    fs::create_directories(dir / "f.vemrasave");
    struct Seen {
        std::vector<std::string> names;
        std::vector<UserDataResult> results;
        size_t stopAfter = 99;
    } seen;
    auto record = [](SaveFileRequest* file, UserDataResult result, void* data) {
        auto* s = static_cast<Seen*>(data);
        s->names.push_back(fs::path(Utf16ToUtf8(file->fileName)).filename().string());
        s->results.push_back(result);
        EXPECT_EQ(file->complete, result == UserDataResult::Ok);
        // The default of 99 is above the number of files here, so a listing runs to its end unless
        // the test lowers it.
        return s->names.size() < s->stopAfter;
    };
    PCUserDataManager m;
    ASSERT_EQ(m.Enumerate(dir.string(), "*.VEMRASave", record, &seen), UserDataResult::Ok);
    Run(m);
    // The pattern ignores case but the order does not: 'B' (0x42) sorts before 'a' (0x61). The
    // folder f.vemrasave matches the pattern and is still left out.
    EXPECT_EQ(seen.names, (std::vector<std::string>{"B.VEMRASAVE", "a.vemrasave", "c.vemrasave", "e.vemrasave"}));
    EXPECT_EQ(seen.results, (std::vector<UserDataResult>{UserDataResult::Ok, UserDataResult::Ok,
                                                         UserDataResult::NotContainer, UserDataResult::Ok}));
    seen = Seen{};
    seen.stopAfter = 2;
    m.Enumerate(dir.string(), "*.vemrasave", record, &seen);
    Run(m);
    EXPECT_EQ(seen.names.size(), 2u) << "a false answer ends the listing";
    EXPECT_EQ(m.Mode(), PCUserDataManager::kModeIdle);
    // A missing folder is reported by the return value, with no step of Update.
    EXPECT_EQ(m.Enumerate((dir / "missing").string(), "*.x", nullptr, nullptr), UserDataResult::Missing);
    EXPECT_TRUE(IsPlainFileName("autosave.vemrasave"));
    for (const char* bad : {"", ".", "..", "a/b", "..\\x"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST_F(UserDataTest, RegisteringAMatchingSlotTypeReplacesItsRow) {
    // The table of slot types is global, so it is emptied before and after to keep other rows out
    // of this count and these rows out of other tests.
    USERDATA_ClearSlotTypes();
    USERDATA_RegisterSlotType(0, "savegame%02d", ".sav", 2, 0xC0000, true);
    USERDATA_RegisterSlotType(2, "profile", ".pro", 0, 0xC0000, true);
    // Matches the row above by its extension, whatever the case, although key and name differ. The
    // new row takes the old one's place at index 1, so the count stays 2.
    USERDATA_RegisterSlotType(9, "other", ".PRO", 1, 16, false);
    const auto& rows = USERDATA_GetSlotTypes();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].key, 9);
    EXPECT_EQ(rows[1].slotSize, 16u);
    EXPECT_EQ(rows[0].slotState.size(), 2u * 170);
    USERDATA_ClearSlotTypes();
}

TEST_F(UserDataTest, SaveFolderComesFromTheEnvironment) {
    ::setenv("VEMRA_SAVE_DIR", "/tmp/somewhere", 1);
    EXPECT_EQ(UserDataSaveFolder(), "/tmp/somewhere/");
    ::unsetenv("VEMRA_SAVE_DIR");
    ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
    // The folder named by the first variable is used as it is, with a slash added; below
    // XDG_DATA_HOME, vemra/saves/ is appended too.
    EXPECT_EQ(UserDataSaveFolder(), "/tmp/xdg/vemra/saves/");
}

}  // namespace
