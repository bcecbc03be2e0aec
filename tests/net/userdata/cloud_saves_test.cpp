// Saved games in the online layer's remote storage: the blob form, the
// reader and writer threads, and files of the plain form written before.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/userdata/steam_user_data_manager.h"
#include "net/userdata/user_data_blob.h"
#include "platform/online/online_hub.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own storage folder and a client that is current while the test runs. Members
// are destroyed in reverse order, so `current` goes before the `client` it points to, even when a
// test ends early.
class CloudSaves : public ::testing::Test {
protected:
    fs::path dir;
    stm::OnlineClient client{"clouduser"};
    std::unique_ptr<stm::ScopedCurrentClient> current;
    void SetUp() override {
        // Process id and test name keep parallel runs and sibling tests out of the same folder. It
        // is cleared first because a crashed run may have left files, and the listing test
        // compares the exact set of names.
        dir = fs::temp_directory_path() / ("vemra-cloud-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        client.RemoteStorage().SetFolder(dir.string());
        current = std::make_unique<stm::ScopedCurrentClient>(&client);
    }
    void TearDown() override {
        current.reset();
        fs::remove_all(dir);
    }
    // Steps the manager until it is idle, waiting for its threads by the clock.
    static void Run(PCUserDataManager& m) {
        // The file work happens on threads, so the limit is 20 seconds of clock time and not a
        // number of steps. A stuck operation then fails the assertion below and does not hang the
        // run. That assertion returns from Run alone; the calling test carries on with its next
        // line.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m.Mode() != PCUserDataManager::kModeIdle && std::chrono::steady_clock::now() < deadline) {
            m.Update();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_EQ(m.Mode(), PCUserDataManager::kModeIdle);
    }
    std::vector<uint8_t> ReadFile(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Undoes the blob form with zlib directly, so stored bytes are checked without the manager's
    // own decoder. The first four bytes hold the inflated size and the rest is a zlib stream, so
    // the caller must pass more than four bytes. `uncompress` takes the room in `size` and leaves
    // the real length there for the resize.
    static std::vector<uint8_t> Inflate(const std::vector<uint8_t>& blob) {
        std::vector<uint8_t> out(UserDataLoadU32(blob.data()));
        uLongf size = static_cast<uLongf>(out.size());
        EXPECT_EQ(uncompress(out.data(), &size, blob.data() + 4, static_cast<uLong>(blob.size() - 4)), Z_OK);
        out.resize(size);
        return out;
    }
};

// Builds a one-part request. With `rich` an icon block of 8232 bytes comes in front of the
// container's header; without it the header is at the start of the file.
SaveFileRequest Record(const char* name, const std::vector<uint8_t>& part, bool rich) {
    SaveFileRequest r;
    r.SetFileNameUtf8(name);
    r.header.gameMagic = 0x4B574F4A;
    if (rich) {
        static const uint8_t thumb[3] = {1, 2, 3};
        r.SetRichHeader("Game", "Save", "Level", "", nullptr, thumb, 3);
    }
    r.SetPartCount(1);
    r.SetPart(0, part.data(), static_cast<uint32_t>(part.size()));
    return r;
}

TEST_F(CloudSaves, AnIncompressibleSaveIsStoredAsABlobAndReadsBackWhole) {
    // 64 KiB that deflate cannot shrink: the blob is larger than the file.
    std::vector<uint8_t> part(64 * 1024);
    // A fixed seed gives the same bytes on every run, so whether the blob outgrows the file cannot
    // vary.
    std::mt19937 random(7);
    for (uint8_t& b : part) b = static_cast<uint8_t>(random());
    SaveFileRequest r = Record("/some/folder/slot1.vemrasave", part, false);
    SteamUserDataManager m;
    m.BeginWrite(&r);
    Run(m);
    ASSERT_EQ(m.Result(), UserDataResult::Ok);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(m.RemoteName(), "slot1.vemrasave") << "remote storage is flat";
    EXPECT_EQ(m.QuotaTotal(), stm::ISteamRemoteStorage::kQuotaBytes);
    EXPECT_LT(m.QuotaAvailable(), m.QuotaTotal());
    const std::vector<uint8_t> blob = ReadFile("slot1.vemrasave");
    ASSERT_GT(blob.size(), 4u);
    EXPECT_EQ(UserDataLoadU32(blob.data()), r.FileSize());
    // For noise, deflate's framing comes on top of the data, and the four size bytes are added to
    // that.
    EXPECT_GT(blob.size(), r.FileSize()) << "it did not compress, and was stored all the same";
    EXPECT_EQ(Inflate(blob), UserData_BuildFile(r));

    SaveFileRequest back;
    back.SetFileNameUtf8("slot1.vemrasave");
    m.BeginFileOperation(&back);
    Run(m);
    ASSERT_EQ(m.Result(), UserDataResult::Ok);
    EXPECT_TRUE(back.complete);
    EXPECT_FALSE(back.hasRichHeader);
    std::vector<uint8_t> got(part.size());
    // Parts are read through the record that the header read completed, since it holds the part
    // table.
    m.BeginReadEntry(&back, 0, got.data(), static_cast<uint32_t>(got.size()));
    Run(m);
    EXPECT_EQ(m.Result(), UserDataResult::Ok);
    EXPECT_EQ(got, part);
}

// Files of the plain form (written before saves were blobs) read as they are,
// the icon block's header at 8232 and its table at 8260.
TEST_F(CloudSaves, PlainContainersReadTheirHeaderAndTableWhereTheIconBlockPutsThem) {
    const std::vector<uint8_t> part(40, 0x33);
    SaveFileRequest plain = Record("old", part, true);
    const std::vector<uint8_t> file = UserData_BuildFile(plain);
    struct Case {
        const char* name;
        size_t at;   // byte to flip (SIZE_MAX: none)
        UserDataResult result;
    } cases[] = {
        {"whole", SIZE_MAX, UserDataResult::Ok},
        {"header tag at 8232", 8232, UserDataResult::NotContainer},
        {"header crc at 8256", 8256, UserDataResult::CrcMismatch},
        {"table at 8260", 8260, UserDataResult::CrcMismatch},
    };
    SteamUserDataManager m;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = file;
        // XOR with a nonzero value changes the byte whatever it held, so a damage case cannot
        // leave the file intact by chance.
        if (c.at != SIZE_MAX) bytes[c.at] ^= 0x40;
        WriteFile("old.vemrasave", bytes);
        SaveFileRequest back;
        back.SetFileNameUtf8("old.vemrasave");
        m.BeginFileOperation(&back);
        Run(m);
        EXPECT_EQ(m.Result(), c.result) << c.name;
        EXPECT_EQ(back.complete, c.result == UserDataResult::Ok) << c.name;
    }
    // A header whose CRC does not match stops before the table: a file cut
    // right after its header still says 5, not a short read.
    std::vector<uint8_t> cut(file.begin(), file.begin() + 8232 + 28);
    // Byte 8240 lies within the 24 bytes that the header's CRC covers, and the CRC itself is among
    // the 28 bytes kept. The table would start at 8260, where this file ends, so a reader that
    // went for the table first would report a short read.
    cut[8232 + 8] ^= 1;
    WriteFile("old.vemrasave", cut);
    SaveFileRequest back;
    back.SetFileNameUtf8("old.vemrasave");
    m.BeginFileOperation(&back);
    Run(m);
    EXPECT_EQ(m.Result(), UserDataResult::CrcMismatch);
    // Loading never rewrites the plain file.
    WriteFile("old.vemrasave", file);
    m.BeginFileOperation(&back);
    Run(m);
    EXPECT_EQ(ReadFile("old.vemrasave"), file);
}

TEST_F(CloudSaves, TheListingReadsEveryStoredFileAndPassesByOneByteFiles) {
    const std::vector<uint8_t> part(16, 1);
    SaveFileRequest plain = Record("plain", part, true);
    WriteFile("a-plain.vemrasave", UserData_BuildFile(plain));
    SaveFileRequest blob = Record("b-blob.vemrasave", part, false);
    SteamUserDataManager m;
    m.BeginWrite(&blob);
    Run(m);
    ASSERT_EQ(m.Result(), UserDataResult::Ok);
    WriteFile("c-tiny.vemrasave", {9});
    // No container tag opens this file, so it is taken for a blob and fails in decoding. That is
    // why the listing expects IoError for it and not NotContainer.
    WriteFile("d-junk.vemrasave", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    WriteFile("e-last.vemrasave", UserData_BuildFile(plain));

    struct Seen {
        std::vector<std::string> names;
        std::vector<UserDataResult> results;
        bool stopAtJunk = false;
    } seen;
    // Captures nothing, so it can be passed as a plain function with its state behind `data`;
    // `seen` therefore has to outlive the Run that follows. Returning true asks for the next file.
    auto list = [](SaveFileRequest* record, UserDataResult result, void* data) {
        auto* s = static_cast<Seen*>(data);
        s->names.push_back(Utf16ToUtf8(record->fileName));
        s->results.push_back(result);
        return !(s->stopAtJunk && s->names.back() == "d-junk.vemrasave");
    };
    ASSERT_EQ(m.Enumerate("ignored", "*.ignored", list, &seen), UserDataResult::Ok);
    Run(m);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"a-plain.vemrasave", "b-blob.vemrasave", "d-junk.vemrasave",
                                                    "e-last.vemrasave"}));
    EXPECT_EQ(seen.results, (std::vector<UserDataResult>{UserDataResult::Ok, UserDataResult::Ok,
                                                         UserDataResult::IoError, UserDataResult::Ok}));
    seen = Seen{};
    seen.stopAtJunk = true;
    m.Enumerate("", "", list, &seen);
    Run(m);
    // The three are a-plain, b-blob and d-junk; c-tiny never reaches the callback, and e-last
    // comes after the stop.
    EXPECT_EQ(seen.names.size(), 3u) << "the callback's false ends the listing";

    // A file of one byte counts as missing.
    SaveFileRequest tiny;
    tiny.SetFileNameUtf8("c-tiny.vemrasave");
    m.BeginFileOperation(&tiny);
    Run(m);
    EXPECT_EQ(m.Result(), UserDataResult::Missing);

    // Without remote storage nothing is read or listed.
    current.reset();
    // With no current client the listing is refused at once by the return value, while a read
    // still starts and ends as Missing.
    EXPECT_EQ(m.Enumerate("", "", list, &seen), UserDataResult::IoError);
    m.BeginFileOperation(&tiny);
    Run(m);
    EXPECT_EQ(m.Result(), UserDataResult::Missing);
}

TEST_F(CloudSaves, DamagedBlobsFailTheReadWithResultThree) {
    const std::vector<uint8_t> part(100, 5);
    SaveFileRequest r = Record("x", part, false);
    const std::vector<uint8_t> file = UserData_BuildFile(r);
    std::vector<uint8_t> good;
    ASSERT_TRUE(UserData_EncodeBlob(file.data(), file.size(), &good));
    // Keeps the stream of the good blob and replaces the size in front of it. The container is 140
    // bytes (28 of header, 12 of table, 100 of part), so the two near misses below claim 139 and
    // 141.
    auto withSize = [&](uint32_t size) {
        std::vector<uint8_t> b = good;
        UserDataStoreU32(b.data(), size);
        return b;
    };
    // Six bytes take away the four-byte checksum that ends a zlib stream and two bytes of the data
    // before it.
    std::vector<uint8_t> cut(good.begin(), good.end() - 6);
    std::vector<uint8_t> garbage = good;
    // Offset 10 is past the four size bytes and the two-byte zlib header, so the compressed data
    // itself is hit.
    garbage[10] ^= 0xFF;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"size above the largest container", withSize(kUserDataMaxFileSize + 1)},
        {"size 0xFFFFFFFF", withSize(0xFFFFFFFFu)},
        {"stream longer than its size", withSize(static_cast<uint32_t>(file.size() - 1))},
        {"stream shorter than its size", withSize(static_cast<uint32_t>(file.size() + 1))},
        {"cut stream", cut},
        {"damaged stream", garbage},
    };
    SteamUserDataManager m;
    for (const auto& c : cases) {
        std::vector<uint8_t> decoded;
        EXPECT_FALSE(UserData_DecodeStoredFile(c.bytes.data(), c.bytes.size(), &decoded)) << c.name;
        // A failed decode must leave no partial output, even where inflating had already produced
        // bytes.
        EXPECT_TRUE(decoded.empty()) << c.name;
        WriteFile("x.vemrasave", c.bytes);
        SaveFileRequest back;
        back.SetFileNameUtf8("x.vemrasave");
        m.BeginFileOperation(&back);
        Run(m);
        EXPECT_EQ(m.Result(), UserDataResult::IoError) << c.name;
        EXPECT_FALSE(back.complete) << c.name;
    }
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(UserData_DecodeStoredFile(good.data(), good.size(), &decoded));
    EXPECT_EQ(decoded, file);
    // The first word tells the two forms apart: here it is the size 140, where a plain file has a
    // tag.
    EXPECT_LT(UserDataLoadU32(good.data()), kUserDataMagic) << "a blob's first word is never a tag";
}

TEST_F(CloudSaves, RemoteNamesAreWindows1252WithAQuestionMarkForOtherCharacters) {
    EXPECT_EQ(UserData_ToWindows1252(u"caf\u00e9 \u20ac\u0153"), "caf\xe9 \x80\x9c");
    // The second character is a surrogate pair, two UTF-16 units, and still gives a single
    // question mark.
    EXPECT_EQ(UserData_ToWindows1252(u"\u65e5\U0001F600x"), "??x");
    // 0x80 is the euro sign, but 0x81 has no character in Windows-1252 and comes back as a
    // question mark.
    EXPECT_EQ(UserData_Windows1252ToUtf8("caf\xe9 \x80\x81"), "caf\xc3\xa9 \xe2\x82\xac?");
    const std::u16string longName(300, u'n');
    EXPECT_EQ(UserData_ToWindows1252(longName.c_str()).size(), 259u);
}

}  // namespace
