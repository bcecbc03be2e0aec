/*
 * Checks lobbies kept as small text files in a shared folder, from the text format up to whole
 * files, and the user ids made from names. The format tests hand text straight to the parser and
 * touch no disk. The file tests go through paths built from the environment, so each holds a
 * ScopedOnlineFolder before its first file call, which puts those paths under the test's own root.
 * One valid text serves both groups: the refusal cases extend or rewrite it, and the file tests
 * write it to disk as the good file.
 */
#include "platform/online/lobby_directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/online/online_client.h"
#include "support/online_clients.h"

namespace {

using stm::LobbyFileState;
using stm::LobbyRecord;

// The upper half, 0x01800001, marks a lobby id, and the parser refuses an id without it. User ids
// have 0x01100001 there instead.
constexpr uint64_t kLobby = 0x0180000112345678ull;
constexpr uint64_t kAlice = 0x0110000100000a11ull;
constexpr uint64_t kBob = 0x0110000100000b0bull;

// The smallest useful record: its only member is also its owner, and the limit of 2 leaves one
// place free. The ids are kLobby and kAlice as 16 hex digits, and the text ends with a newline so
// that cases can append lines.
std::string GoodText() {
    return "vemra-lobby 1\n"
           "id 0180000112345678\n"
           "owner 0110000100000a11\n"
           "limit 2\n"
           "type 2\n"
           "member 0110000100000a11 40000 alice\n"
           "data gametype standard\n";
}

// Writes the text as it is, without the record formatter, so that files no writer would produce
// can be put in place. The stream is a temporary and closes at the end of its statement, so the
// file is complete on return.
void WriteRaw(uint64_t id, const std::string& text) {
    std::filesystem::create_directories(stm::LobbyFolder());
    std::ofstream(stm::LobbyFilePath(id), std::ios::binary) << text;
}

TEST(LobbyRecordFormat, WrittenRecordsReadBackWithEscapedNamesAndValues) {
    LobbyRecord record;
    record.id = kLobby;
    record.owner = kAlice;
    record.type = stm::LobbyType::kFriendsOnly;
    // A space, a backslash and a newline would each break a format that splits lines into words,
    // so they survive only if they are escaped on writing and restored on reading.
    record.members = {{kAlice, 40000, "al ice\\"}, {kBob, 40001, "b\nob"}};
    record.SetData("lobbyname", "alice's lobby = fun");
    record.SetData("empty", "");
    LobbyRecord back;
    std::string why;
    ASSERT_TRUE(stm::ParseLobbyRecord(stm::FormatLobbyRecord(record), &back, &why)) << why;
    EXPECT_EQ(back.id, kLobby);
    EXPECT_EQ(back.owner, kAlice);
    EXPECT_EQ(back.type, stm::LobbyType::kFriendsOnly);
    ASSERT_EQ(back.members.size(), 2u);
    EXPECT_EQ(back.members[0].name, "al ice\\");
    EXPECT_EQ(back.members[1].name, "b\nob");
    EXPECT_EQ(back.members[1].port, 40001);
    EXPECT_EQ(back.Data("lobbyname"), "alice's lobby = fun");
    EXPECT_EQ(back.Data("empty"), "");
}

// Lobby files are outside data: each of these is refused whole.
TEST(LobbyRecordFormat, FilesThatCannotBeRightAreRefused) {
    // Header and size faults are covered as well as wrong fields. substr(14) cuts off the good
    // header line, "vemra-lobby 1" and its newline, so only the version differs. The last case
    // adds a value of 71680 bytes: an overlong value alone is merely cut, as the next test shows,
    // so here it is the size of the text that counts.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no header", "id 0180000112345678\n"},
        {"wrong header", "vemra-lobby 2\n" + GoodText().substr(14)},
        {"three members", GoodText() + "member 0110000100000b0b 40001 bob\nmember 0110000100000c0c 40002 carol\n"},
        {"owner is no member", "vemra-lobby 1\nid 0180000112345678\nowner 0110000100000b0b\nlimit 2\ntype 2\n"
                               "member 0110000100000a11 40000 alice\n"},
        {"limit above 2", "vemra-lobby 1\nid 0180000112345678\nowner 0110000100000a11\nlimit 3\ntype 2\n"
                          "member 0110000100000a11 40000 alice\n"},
        {"members above the limit", "vemra-lobby 1\nid 0180000112345678\nowner 0110000100000a11\nlimit 1\ntype 2\n"
                                    "member 0110000100000a11 40000 alice\nmember 0110000100000b0b 40001 bob\n"},
        {"member twice", GoodText() + "member 0110000100000a11 40001 alice\n"},
        {"id without the lobby bits", "vemra-lobby 1\nid 0000000012345678\nowner 0110000100000a11\nlimit 2\ntype 2\n"
                                      "member 0110000100000a11 40000 alice\n"},
        {"short id", "vemra-lobby 1\nid 12345678\nowner 0110000100000a11\nlimit 2\ntype 2\n"},
        {"port 0", "vemra-lobby 1\nid 0180000112345678\nowner 0110000100000a11\nlimit 2\ntype 2\n"
                   "member 0110000100000a11 0 alice\n"},
        {"broken escape", GoodText() + "data key va\\x4\n"},
        {"unknown line", GoodText() + "path ../../etc\n"},
        {"missing type", "vemra-lobby 1\nid 0180000112345678\nowner 0110000100000a11\nlimit 2\n"
                         "member 0110000100000a11 40000 alice\n"},
        {"too large", GoodText() + "data big " + std::string(70 * 1024, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        LobbyRecord record;
        std::string why;
        EXPECT_FALSE(stm::ParseLobbyRecord(c.text, &record, &why)) << c.what;
        // A refusal has to give its reason as well.
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(LobbyRecordFormat, DataValuesAreCutAt255Bytes) {
    LobbyRecord record;
    std::string why;
    // The parser cuts a value of 300 bytes to 255 and accepts the record. SetData does the same
    // with 400 bytes and still returns true.
    ASSERT_TRUE(stm::ParseLobbyRecord(GoodText() + "data hostname " + std::string(300, 'h') + "\n", &record, &why))
        << why;
    EXPECT_EQ(record.Data("hostname"), std::string(255, 'h'));
    EXPECT_TRUE(record.SetData("levelname", std::string(400, 'l')));
    EXPECT_EQ(record.Data("levelname").size(), 255u);
    // Keys are treated more strictly than values: an empty one or one of 256 bytes is refused, not
    // cut.
    EXPECT_FALSE(record.SetData("", "x"));
    EXPECT_FALSE(record.SetData(std::string(256, 'k'), "x"));
}

TEST(LobbyFiles, LiveInTheOnlineFolderUnderNamesMadeOfTheirIds) {
    ScopedOnlineFolder folder;
    EXPECT_EQ(stm::OnlineFolder(), folder.Root() + "/vemra/online");
    EXPECT_EQ(stm::LobbyFilePath(kLobby), folder.Root() + "/vemra/online/lobbies/0180000112345678.lobby");
    // Copied into a string because the pointer from getenv need not stay valid after unsetenv. The
    // variable must be set here, since a string can't be made from a null pointer.
    const std::string saved = std::getenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Without XDG_DATA_HOME the folder falls back to .local/share under HOME, which can only be
    // compared where HOME is set.
    if (home != nullptr) EXPECT_EQ(stm::OnlineFolder(), std::string(home) + "/.local/share/vemra/online");
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(LobbyFiles, ReadingTellsGoodMissingAndBadFilesApart) {
    ScopedOnlineFolder folder;
    LobbyRecord record;
    EXPECT_EQ(stm::ReadLobbyFile(kLobby, &record), LobbyFileState::kMissing);
    WriteRaw(kLobby, GoodText());
    ASSERT_EQ(stm::ReadLobbyFile(kLobby, &record), LobbyFileState::kGood);
    EXPECT_EQ(record.Data("gametype"), "standard");
    // A good record under another lobby's name is not that lobby.
    WriteRaw(kLobby + 1, GoodText());
    EXPECT_EQ(stm::ReadLobbyFile(kLobby + 1, &record), LobbyFileState::kBad);
    // The header is right, but the owner is not a hex id and the other lines are absent: bad, as
    // opposed to missing.
    WriteRaw(kLobby, "vemra-lobby 1\nowner nobody\n");
    EXPECT_EQ(stm::ReadLobbyFile(kLobby, &record), LobbyFileState::kBad);
    // A link in the folder leads nowhere outside it.
    const std::string outside = folder.Root() + "/outside.lobby";
    // The target's text is a good record for this very id, so a refusal can only be due to the
    // link.
    std::ofstream(outside) << GoodText();
    // create_symlink fails if the name is already taken, so the earlier file has to go first.
    std::filesystem::remove(stm::LobbyFilePath(kLobby));
    std::filesystem::create_symlink(outside, stm::LobbyFilePath(kLobby));
    EXPECT_EQ(stm::ReadLobbyFile(kLobby, &record), LobbyFileState::kBad);
    // The owner's write replaces the link, never the file it points at.
    LobbyRecord owned;
    ASSERT_TRUE(stm::ParseLobbyRecord(GoodText(), &owned, nullptr));
    owned.SetData("gametype", "ranked");
    ASSERT_TRUE(stm::WriteLobbyFile(owned));
    EXPECT_EQ(stm::ReadLobbyFile(kLobby, &record), LobbyFileState::kGood);
    LobbyRecord untouched;
    // Reads the link's old target directly: it must still say "standard", although the lobby was
    // just written with "ranked".
    std::ifstream in(outside);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(stm::ParseLobbyRecord(text, &untouched, nullptr));
    EXPECT_EQ(untouched.Data("gametype"), "standard");
}

TEST(LobbyFiles, CreatedLobbiesGetFreshIdsAndTheListingSkipsOtherFiles) {
    ScopedOnlineFolder folder;
    LobbyRecord a, b;
    // The ids are left out on purpose: CreateLobbyFile picks one and stores it in the record it is
    // given.
    a.owner = b.owner = kAlice;
    a.members = b.members = {{kAlice, 40000, "alice"}};
    ASSERT_TRUE(stm::CreateLobbyFile(&a));
    ASSERT_TRUE(stm::CreateLobbyFile(&b));
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.id >> 32, stm::kLobbyIdHighBits);
    EXPECT_NE(a.id & 0xFFFFFFFFull, 0u);
    // Three names the listing must pass over: a foreign file, a lobby name with something after
    // its ending, and one whose last digit, g, is not hex.
    std::ofstream(stm::LobbyFolder() + "/notes.txt") << "x";
    std::ofstream(stm::LobbyFolder() + "/0180000112345678.lobby.tmp1") << "x";
    std::ofstream(stm::LobbyFolder() + "/018000011234567g.lobby") << "x";
    const std::vector<uint64_t> ids = stm::ListLobbyFiles();
    ASSERT_EQ(ids.size(), 2u);
    // The listing is in ascending order, whichever lobby was created first.
    EXPECT_EQ(ids[0], std::min(a.id, b.id));
    stm::RemoveLobbyFile(a.id);
    EXPECT_EQ(stm::ListLobbyFiles().size(), 1u);
}

TEST(OnlineUser, IdsCarryTheIndividualBitsAndTheNamesCrc) {
    const uint64_t id = stm::UserIdForName("alice");
    EXPECT_EQ(id >> 32, 0x01100001u);
    EXPECT_NE(id & 0xFFFFFFFFull, 0u);
    // The id depends on nothing but the name, so two processes using the same name get the same
    // id.
    EXPECT_EQ(id, stm::UserIdForName("alice"));
    EXPECT_NE(id, stm::UserIdForName("bob"));
    // The CRC-32 of the empty name is 0: the account part becomes 1.
    EXPECT_EQ(stm::UserIdForName(""), 0x0110000100000001ull);
    // The check value of the CRC-32 used.
    EXPECT_EQ(stm::UserIdForName("123456789") & 0xFFFFFFFFull, 0xCBF43926ull);
}

}  // namespace
