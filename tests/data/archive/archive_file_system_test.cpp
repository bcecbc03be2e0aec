// The archive file system over real part files in a temporary folder: reads,
// part boundaries, language masks, the not-found diagnostic and every way a
// broken archive must end the process cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <functional>
#include <string>

#include "archive_test_support.h"
#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "data/fs/archive_file_system.h"
#include "datagen/archive_writer.h"

using archive_test::Bytes;
using archive_test::CollectingReceiver;
using archive_test::FileSystems;
using archive_test::ReadWhole;
using archive_test::RunToEnd;
using archive_test::TempDir;
using datagen::ArchiveWriter;
using qel::ArchiveFileSystem;

namespace {

// Each byte depends on its position, so bytes read from a wrong offset show up as a mismatch. The
// i * 7 term alone repeats after 256 bytes; i / 251 breaks that. With seed 'a', s[0] is 'a' but
// s[256] is 'a' + 1792 + 1, which in 8 bits is 'b'. Data shifted by a 2048-byte sector therefore
// differs too.
std::string Pattern(size_t size, char seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
    return s;
}

// Gives each test its own folder and file systems, so archives written by one test are not seen by
// another.
class ArchiveFileSystemTest : public ::testing::Test {
protected:
    // Must stay declared before fs: fs is built from this path, and members are destroyed in
    // reverse order, so the file systems go before the folder they read.
    TempDir dir;
    FileSystems fs{dir.Path()};

    // Opens `name` from the temporary folder as the only layer.
    std::unique_ptr<ArchiveFileSystem> Mount(const char* name, bool multiPart) {
        // The archive reads its parts through the disk layer and is then searched through
        // fs.multi. fs.multi gets a raw pointer while the caller holds the returned owner, so a
        // test must keep the result in a variable for as long as it reads.
        auto archive = std::make_unique<ArchiveFileSystem>(fs.disk.get());
        // EXPECT, not ASSERT: the ASSERT macros return without a value and would not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(archive->OpenArchive(name, multiPart));
        fs.multi->AddLayer(archive.get(), false);
        return archive;
    }
};

}  // namespace

TEST_F(ArchiveFileSystemTest, ReadsFilesFromEveryPartAcrossTheBoundary) {
    ArchiveWriter writer;
    // Three sizes for three paths: 10 bytes fit in a fraction of a sector, 200000 span many
    // sectors, and 5000 lie wholly in the second part.
    const std::string small = Pattern(10, 'a');
    const std::string large = Pattern(200000, 'b');  // several disk reads long
    const std::string second = Pattern(5000, 'c');
    writer.AddFile("\\zev\\small.txt", Bytes(small));
    writer.AddFile("\\zev\\large.bin", Bytes(large));
    // Linear offset 0x7FF00000: the first byte of part 1.
    writer.AddFileAt("\\zev\\second.bin", Bytes(second), 0x000FFE00);
    ASSERT_TRUE(writer.WriteMultiPart(dir / "GAMEDATA.000"));
    // Without a second part file the reads below would not cross any boundary, so the test stops
    // here rather than pass for the wrong reason.
    ASSERT_TRUE(std::filesystem::exists(dir / "GAMEDATA.001"));

    auto archive = Mount("GAMEDATA.000", true);
    // The part count comes from where the entries lie: the one file placed at part 1 raises it to
    // 2.
    EXPECT_EQ(archive->GetPartCount(), 2u);
    struct Case {
        const char* name;
        const std::string* bytes;
    };
    // The third name differs in case from the one written. It is still found because the path hash
    // lowers A-Z before hashing.
    for (const Case& c : {Case{"\\zev\\small.txt", &small}, Case{"\\zev\\large.bin", &large},
                          Case{"\\ZEV\\Second.BIN", &second}}) {
        std::string read;
        ASSERT_TRUE(ReadWhole(fs.multi.get(), c.name, &read)) << c.name;
        EXPECT_EQ(read, *c.bytes) << c.name;
        // The size comes from the table entry, so it must match the bytes delivered and not the
        // sectors they occupy.
        EXPECT_EQ(archive->GetFileSize(c.name), c.bytes->size());
    }
    EXPECT_FALSE(archive->FileExists("/zev/small.txt")) << "separators are part of the name";
}

TEST_F(ArchiveFileSystemTest, ReadFromAnOffsetStopsAtTheEndOfTheFile) {
    ArchiveWriter writer;
    writer.AddText("first", "0123456789");
    writer.AddText("neighbour", "NEIGHBOUR-BYTES");
    // An entry of size 0 is stored in the table like any other, which makes it different from a
    // file that is absent.
    writer.AddFile("empty", {});
    ASSERT_TRUE(writer.WriteSinglePart(dir / "PATCH.000"));
    auto archive = Mount("PATCH.000", false);

    CollectingReceiver receiver;
    // No size is set on the request, so it covers the rest of the file: 10 bytes minus offset 4
    // leaves 6. The neighbour is there to make an overrun visible in the received bytes.
    qel::FileRequest* request = archive->RequestRead(&receiver, "first", 4);
    ASSERT_NE(request, nullptr);
    // RequestRead only creates the request; the bytes reach the receiver while the request is run
    // to its end.
    RunToEnd(archive.get(), request);
    EXPECT_TRUE(receiver.completed);
    EXPECT_EQ(receiver.bytes, "456789") << "no byte of the next file may follow";

    // Nothing is left to read at or past the end, and an empty file has no bytes:
    // a read of size 0 would run to the end of the part, through other files.
    EXPECT_EQ(archive->RequestRead(&receiver, "first", 10), nullptr);
    // The largest offset guards against wrapping. In 32 bits 0xFFFFFFFF + 10 is 9, so a bounds
    // check that adds to the offset could take this for a position inside the file.
    EXPECT_EQ(archive->RequestRead(&receiver, "first", 0xFFFFFFFFu), nullptr);
    // A null request does not mean the file is missing. Callers that need to tell an empty file
    // from an absent one have to ask FileExists.
    EXPECT_TRUE(archive->FileExists("empty"));
    EXPECT_EQ(archive->GetFileSize("empty"), 0u);
    EXPECT_EQ(archive->RequestRead(&receiver, "empty", 0), nullptr);
}

TEST_F(ArchiveFileSystemTest, OpenedFileReadsItsOwnBytes) {
    ArchiveWriter writer;
    writer.AddText("a", "alpha-bytes");
    writer.AddText("b", "beta");
    ASSERT_TRUE(writer.WriteMultiPart(dir / "GAMEDATA.000"));
    auto archive = Mount("GAMEDATA.000", true);

    // OpenFile hands over a File that the caller must delete, hence the unique_ptr. It is declared
    // after the archive, so it is destroyed first.
    std::unique_ptr<qel::File> file(archive->OpenFile("a"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 11u);
    CollectingReceiver whole;
    // "alpha-bytes" has 11 characters, and offset 6 is just past the dash, leaving "bytes". The
    // request is made by the file but run by the archive that serves it.
    RunToEnd(archive.get(), file->RequestRead(&whole, "a", 6));
    EXPECT_EQ(whole.bytes, "bytes");
    CollectingReceiver part;
    qel::FileRequest* request = file->RequestRead(&part, "a", 0);
    // The size has to be cut before the request runs. From offset 0 it would otherwise deliver all
    // 11 bytes instead of the first 5.
    request->SetSize(5);
    RunToEnd(archive.get(), request);
    EXPECT_EQ(part.bytes, "alpha");
    EXPECT_EQ(archive->OpenFile("missing"), nullptr);
}

TEST_F(ArchiveFileSystemTest, LanguageMaskSelectsTheVersionOfAFile) {
    ArchiveWriter writer;
    // Both versions share one name and so one hash. The table holds them as two neighbouring
    // entries that differ in their language mask.
    writer.AddText("\\text\\greeting.txt", "hello", 0x1);
    writer.AddText("\\text\\greeting.txt", "bonjour", 0x2);
    writer.AddText("\\text\\common.txt", "same", qel::kArchiveAllLanguages);
    ASSERT_TRUE(writer.WriteMultiPart(dir / "GAMEDATA.000"));
    auto archive = Mount("GAMEDATA.000", true);
    EXPECT_EQ(archive->GetLanguageMask(), 1u) << "a new archive serves language 0";

    struct Case {
        uint32_t mask;
        const char* greeting;  // null: no version serves the mask
    };
    // An entry serves a request only if it has every bit of the requested mask. Mask 3 asks for
    // bits 0x1 and 0x2 together; "hello" has just the first and "bonjour" just the second, so
    // neither is chosen. Mask 4 matches no bit of either.
    for (const Case& c : {Case{1, "hello"}, Case{2, "bonjour"}, Case{4, nullptr}, Case{3, nullptr}}) {
        // Set on the multi file system and then read back from the archive, which shows that the
        // mask is passed down to the layers.
        fs.multi->SetLanguageMask(c.mask);
        EXPECT_EQ(archive->GetLanguageMask(), c.mask);
        std::string read;
        EXPECT_EQ(ReadWhole(fs.multi.get(), "\\text\\greeting.txt", &read), c.greeting != nullptr);
        if (c.greeting) {
            EXPECT_EQ(read, c.greeting);
        }
        // The file stored for all languages must stay readable under each mask, including 3 and 4,
        // where the greeting has no version.
        EXPECT_TRUE(ReadWhole(fs.multi.get(), "\\text\\common.txt", &read));
    }
}

namespace {
// The sink is a plain function with no object to write to, so the captured text goes into a global
// that the test clears before each step.
std::string g_diagnostics;
// Diagnostics of the root channel come out as they are; others carry their name.
void CaptureDiagnostic(const qel::DebugChannel* channel, const char* text) {
    // The prefix makes a message on a wrong channel fail the exact comparison in the test. A null
    // channel is written as "[?] ".
    if (channel != &g_dcRoot) g_diagnostics += std::string("[") + (channel ? channel->m_name : "?") + "] ";
    g_diagnostics += text;
}
}  // namespace

TEST_F(ArchiveFileSystemTest, MissingFileIsReportedOnlyWhenItsHashIsAbsent) {
    ArchiveWriter writer;
    writer.AddText("\\zev\\french.txt", "oui", 0x2);
    ASSERT_TRUE(writer.WriteMultiPart(dir / "GAMEDATA.000"));
    auto archive = Mount("GAMEDATA.000", true);

    // Sink and threshold belong to the whole process, so the old values are kept and put back.
    // Until then only EXPECT checks are used: a failing ASSERT would leave the test early with the
    // capture still installed.
    const qel::DebugSink previous = qel::SetDebugSink(&CaptureDiagnostic);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    g_diagnostics.clear();
    EXPECT_FALSE(archive->FileExists("\\zev\\nothing.txt"));
    // The null receiver is never needed, since no request is created for a missing file. This
    // second lookup adds its own message, which is why the expected text holds the line twice.
    EXPECT_EQ(archive->RequestRead(nullptr, "\\zev\\nothing.txt", 0), nullptr);
    const std::string missing = g_diagnostics;
    g_diagnostics.clear();
    // The hash is in the table but its entry has mask 0x2 while the archive asks for 0x1. Such a
    // file counts as not existing, yet no message is written.
    EXPECT_FALSE(archive->FileExists("\\zev\\french.txt")) << "language 0 has no version";
    const std::string otherLanguage = g_diagnostics;
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(previous);

    EXPECT_EQ(missing, "* Archived file '\\zev\\nothing.txt' NOT found *\n"
                       "* Archived file '\\zev\\nothing.txt' NOT found *\n");
    EXPECT_EQ(otherLanguage, "");
}

TEST_F(ArchiveFileSystemTest, EmptyArchiveMountsAndFindsNothing) {
    ArchiveWriter writer;
    ASSERT_TRUE(writer.WriteMultiPart(dir / "GAMEDATA.000"));
    // The table of no files is just the count word: 4 bytes, with no hashes or entries after it.
    EXPECT_EQ(std::filesystem::file_size(dir / "GAMEDATA.000"), 4u);
    auto archive = Mount("GAMEDATA.000", true);
    EXPECT_EQ(archive->GetIndex().Count(), 0u);
    EXPECT_FALSE(archive->FileExists("anything"));
    // A missing file reports size 0, the same as an empty one, so the size alone cannot show
    // whether a file exists.
    EXPECT_EQ(archive->GetFileSize("anything"), 0u);
    std::string read;
    EXPECT_FALSE(ReadWhole(fs.multi.get(), "anything", &read));
}

namespace {
// A process killed by a signal does not count. The archive code has to end through an exit with a
// nonzero status, so a crash while parsing fails the test.
bool FailedExit(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }
}  // namespace

// A damaged archive on disk ends the process with a message naming the file.
// Each case writes a good archive, damages it, and opens it in a child process.
TEST(ArchiveFileSystemDeathTest, BrokenArchiveEndsTheProcessNamingTheFile) {
    // In this style the child starts the test program afresh and runs this test again up to the
    // checked statement, so it writes and damages its own copy of the archive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
        const char* message;
    };
    auto truncateTo = [](const std::filesystem::path& file, uintmax_t size) {
        std::filesystem::resize_file(file, size);
    };
    auto patchWord = [](const std::filesystem::path& file, long offset, uint32_t value) {
        // "r+b" changes bytes in place and keeps the file length. A "w" mode would empty the file
        // and turn each patch into a truncation.
        FILE* f = std::fopen(file.string().c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        uint8_t bytes[4];
        qel::StoreArchiveWord(bytes, value);
        std::fseek(f, offset, SEEK_SET);
        std::fwrite(bytes, 1, 4, f);
        std::fclose(f);
    };
    // Two files, "a" in part 0 and "b" at the start of part 1. The table holds
    // the count, two hashes, then the entries {size, location, mask, extra} in
    // hash order.
    const bool aFirst = qel::ArchivePathHash("a") < qel::ArchivePathHash("b");
    // The table is sorted by hash, so which entry comes first depends on the hashes of "a" and
    // "b". The entries start at 4 + 8 = 12; the first is at 12 and the second, 16 bytes on, at 28.
    const long entryA = 4 + 2 * 4 + (aFirst ? 0 : 16);
    const long entryB = 4 + 2 * 4 + (aFirst ? 16 : 0);
    // The whole table is 4 + 2 * 20 = 44 bytes, so a cut at 20 falls inside the first entry. A
    // count of 0x40000000 times 20 is 0 in 32 bits, so the length check needs wider arithmetic to
    // refuse it. Moving "b" by 8 sectors asks for 8 * 2048 + 4000 = 20384 bytes in part 1. The
    // messages are regular expressions, hence the escaped parentheses.
    const std::vector<Case> cases = {
        {"part 0 shorter than its header", [&](auto& d) { truncateTo(d / "GAMEDATA.000", 3); },
         "Archive GAMEDATA.000 is corrupt"},
        {"table of contents cut short", [&](auto& d) { truncateTo(d / "GAMEDATA.000", 20); },
         "Archive GAMEDATA.000 is corrupt"},
        {"entry count far beyond the file", [&](auto& d) { patchWord(d / "GAMEDATA.000", 0, 0x40000000u); },
         "Archive GAMEDATA.000 is corrupt"},
        {"hashes out of order", [&](auto& d) { patchWord(d / "GAMEDATA.000", 4, 0xFFFFFFFFu); },
         "Archive GAMEDATA.000 is corrupt"},
        {"entry running past the end of its part",
         [&](auto& d) { patchWord(d / "GAMEDATA.000", entryA, 1u << 20); },
         "Archive GAMEDATA.000 isn't large enough! \\(should be at least 1050624 bytes\\)"},
        {"entry placed in a part that is too short",
         [&](auto& d) { patchWord(d / "GAMEDATA.000", entryB + 4, 0x000FFE00u + 8); },
         "Archive GAMEDATA.001 isn't large enough! \\(should be at least 20384 bytes\\)"},
        {"last part cut short", [&](auto& d) { truncateTo(d / "GAMEDATA.001", 100); },
         "Archive GAMEDATA.001 isn't large enough! \\(should be at least 4000 bytes\\)"},
        {"missing part", [&](auto& d) { std::filesystem::remove(d / "GAMEDATA.001"); }, "GAMEDATA.001"},
        {"missing first part", [&](auto& d) { std::filesystem::remove(d / "GAMEDATA.000"); }, "GAMEDATA.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps one kind of damage from reaching the next.
        TempDir dir;
        ArchiveWriter writer;
        // The table takes sector 0 and "a" starts at sector 1. With its size patched to 1 << 20,
        // part 0 must hold 2048 + 1048576 = 1050624 bytes, the number in the expected message.
        writer.AddText("a", "first file");
        writer.AddFileAt("b", Bytes(std::string(4000, 'b')), 0x000FFE00);
        ASSERT_TRUE(writer.WriteMultiPart(dir / "GAMEDATA.000"));
        c.damage(dir.Path());
        // If the damaged archive opens without complaint, the child reaches exit(0), which
        // FailedExit refuses. The message is matched against what the child wrote to stderr.
        EXPECT_EXIT(
            {
                FileSystems fs(dir.Path());
                ArchiveFileSystem archive(fs.disk.get());
                archive.OpenArchive("GAMEDATA.000", true);
                std::exit(0);
            },
            FailedExit, c.message);
    }
}
