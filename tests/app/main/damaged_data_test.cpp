// The real game on damaged copies of the demo data and its saves: each run
// must end by itself, quickly, with a clean exit code and a message that
// names what is wrong. The damaged file is laid over the demo archive in a
// patch archive ("PATCH.000"), as a patch would replace it.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/util/crc32.h"
#include "data/fs/archive_format.h"
#include "datagen/archive_writer.h"
#include "net/userdata/user_data_file.h"
#include "support/game_process.h"
#include "support/temp_dir.h"
#include "demo_data_copy.h"
#include "stored_save.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing_game::ChildProcess;

// A run that has not ended by then hangs: nothing below takes more than a few
// seconds, but a loaded sanitizer stage can slow a run many times over.
constexpr int kRunBoundSeconds = 120;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The container of the stored save; written back, it is the older plain form.
Bytes ReadSaveBytes(const fs::path& path) {
    const std::string file = ReadSaveContainer(path);
    return Bytes(file.begin(), file.end());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t Load32(const Bytes& b, size_t at) { return qel::LoadArchiveWord(b.data() + at); }
void Store32(Bytes& b, size_t at, uint32_t v) { qel::StoreArchiveWord(b.data() + at, v); }

class DamagedDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir((fs::temp_directory_path() / "vemra-damaged-XXXXXX").string());
        data = m_dir / "data";
        ASSERT_TRUE(demo_data::CopyDemoData(data));
        fs::create_directories(m_dir / "runtime");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // The demo archive's file at `path`, as the data builder wrote it.
    Bytes DemoFile(const std::string& path) {
        const Bytes archive = ReadBytes(data / "GAMEDATA.000");
        qel::ArchiveIndex index;
        EXPECT_EQ(index.Parse(archive.data(), archive.size()), "");
        const qel::ArchiveLookup hit = index.Find(qel::ArchivePathHash(path.c_str()), qel::kArchiveAllLanguages);
        if (hit.index < 0) {
            ADD_FAILURE() << path << " is not in the demo archive";
            return {};
        }
        const qel::ArchiveEntry& e = index.EntryAt(static_cast<uint32_t>(hit.index));
        const size_t at = static_cast<size_t>(e.location) * qel::kArchiveSectorSize;
        return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(at),
                     archive.begin() + static_cast<std::ptrdiff_t>(at + e.size));
    }
    // Lays `bytes` over the demo file at `path`.
    void Patch(const std::string& path, Bytes bytes) {
        datagen::ArchiveWriter patch;
        patch.AddFile(path, std::move(bytes));
        std::string error;
        ASSERT_TRUE(patch.WriteSinglePart(data / "PATCH.000", &error)) << error;
    }

    // Starts the game headless in the data folder, on the null device unless
    // `env` says otherwise.
    std::unique_ptr<ChildProcess> Start(std::map<std::string, std::string> env) {
        std::map<std::string, std::string> all = {
            {"VEMRA_HEADLESS", "1"},
            {"SDL_VIDEODRIVER", "dummy"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"VEMRA_GFX", "null"},
            {"VEMRA_FRAMES", "30"},
            {"VEMRA_CONFIG_DIR", (m_dir / "config").string()},
            {"XDG_RUNTIME_DIR", (m_dir / "runtime").string()},
            {"XDG_STATE_HOME", (m_dir / "state").string()},
            {"VEMRA_SAVE_DIR", (m_dir / "saves").string()},
            {"VEMRA_DATA", ""},
            {"VEMRA_ONLINE", ""},
            {"VEMRA_LOG", ""},
        };
        for (const auto& [k, v] : env) all[k] = v;
        return std::make_unique<ChildProcess>(VEMRA_EXE, std::vector<std::string>{}, all, data,
                                              m_dir / ("stderr-" + std::to_string(++m_runs) + ".txt"));
    }
    int Run(std::map<std::string, std::string> env, std::string* errors) {
        auto game = Start(std::move(env));
        const int code = game->Wait(kRunBoundSeconds);
        *errors = game->Errors();
        return code;
    }
    // A fatal exit is reported, never a crash: no sanitizer report, no crash log.
    void ExpectCleanFatalExit(int code, const std::string& errors, const std::string& message) {
        EXPECT_EQ(code, 3) << errors;
        EXPECT_NE(errors.find(message), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(m_dir / "state" / "vemra")) << "a crash log was written";
    }

    fs::path SaveFile() const { return m_dir / "saves" / "autosave.vemrasave"; }

    fs::path data;

private:
    fs::path m_dir;
    int m_runs = 0;
};

// The main thread fails while the submission job is still presenting the last
// frame into the window (every present waits 200 ms first): the device and
// the window go only once the job is done.
TEST_F(DamagedDataTest, AFatalErrorDuringAFrameSubmissionEndsCleanly) {
    Patch("PCENGLISH\\demo_player.res", Bytes(400, 0x6A));
    std::string errors;
    const int code = Run({{"VEMRA_GFX", "gl"}, {"VEMRA_GFX_FAULT", "slowpresent:200"}}, &errors);
    ExpectCleanFatalExit(code, errors, "PCENGLISH\\demo_player.res");
}

// Ten bytes of a vertex shader's first instructions changed: the library's
// table still checks, the OpenGL device refuses the shader.
TEST_F(DamagedDataTest, AShaderTheDeviceRefusesEndsTheGameNamingItsLibrary) {
    Bytes library = DemoFile("PCENGLISH\\shaderlib.res");
    const uint8_t version[4] = {0x00, 0x03, 0xFE, 0xFF};   // vs_3_0
    auto found = std::search(library.begin(), library.end(), std::begin(version), std::end(version));
    ASSERT_NE(found, library.end());
    size_t at = static_cast<size_t>(found - library.begin()) + 4;
    const uint32_t comment = Load32(library, at);
    if ((comment & 0xFFFF) == 0xFFFE) at += 4 + 4 * ((comment >> 16) & 0x7FFF);
    ASSERT_LT(at + 10, library.size());
    for (size_t i = 0; i < 10; ++i) library[at + i] ^= 0xA5;
    Patch("PCENGLISH\\shaderlib.res", library);
    std::string errors;
    const int code = Run({{"VEMRA_GFX", "gl"}}, &errors);
    ExpectCleanFatalExit(code, errors, "Corrupt shader library PCENGLISH\\shaderlib.res");
}

TEST_F(DamagedDataTest, AnEmptyStreamGroupFileEndsTheLevelLoadNamingIt) {
    Patch("PCENGLISH\\StreamGroups\\obn_1_aa_beginning_main.res", {});
    std::string errors;
    const int code = Run({}, &errors);
    ExpectCleanFatalExit(code, errors, "PCENGLISH\\StreamGroups\\obn_1_aa_beginning_main.res is missing or damaged");
}

TEST_F(DamagedDataTest, APlayerStartObjectThatCannotBeReadEndsTheLevelLoadNamingIt) {
    Patch("PCENGLISH\\demo_player.res", {});
    std::string errors;
    const int code = Run({}, &errors);
    ExpectCleanFatalExit(code, errors, "PCENGLISH\\demo_player.res is missing or damaged");
}

// The device is lost from the fifth present on and never comes back: the
// message pump holds the frame (100 ms sleeps) until a quit request, here the
// system's SIGTERM, ends the hold and then the game.
TEST_F(DamagedDataTest, AQuitRequestEndsTheHoldOfADeviceThatStaysLost) {
    auto game = Start({{"VEMRA_GFX_FAULT", "lost:5:100000000"}, {"VEMRA_FRAMES", "100000"}, {"VEMRA_LOG", "1"}});
    ASSERT_TRUE(game->WaitForError("[Gameloop::_WaitOnLoad()] start waiting", kRunBoundSeconds)) << game->Errors();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    game->Signal(SIGTERM);
    const int code = game->Wait(kRunBoundSeconds);
    const std::string errors = game->Errors();
    EXPECT_EQ(code, 0) << errors;
    EXPECT_NE(errors.find("vemra: passes "), std::string::npos) << errors;
}

// The part of a save file, and where its table entry lies.
struct SavePart {
    size_t tableAt = 0;
    size_t offset = 0;
    size_t size = 0;
};

SavePart FindPart(const Bytes& file) {
    SavePart p;
    const size_t header = Load32(file, 0) == kRichHeaderMagic ? kRichHeaderSize : 0;
    p.tableAt = header + kUserDataHeaderSize;
    p.size = Load32(file, p.tableAt);
    p.offset = Load32(file, p.tableAt + 4);
    return p;
}

// Writes the CRCs of a save file again after its one part changed: the part,
// the part table and the header, so that the container itself is sound.
void Reseal(Bytes& file) {
    const SavePart p = FindPart(file);
    const size_t header = p.tableAt - kUserDataHeaderSize;
    Store32(file, p.tableAt + 8, qel::ComputeCrc32(file.data() + p.offset, p.size));
    Store32(file, header + 20, qel::ComputeCrc32(file.data() + p.tableAt, kUserDataPartEntrySize));
    Store32(file, header + 24, qel::ComputeCrc32(file.data() + header, 24));
}

// The saved per-object records are checked before they are restored. The
// uber object's record (its one script-data record) gets a position that is
// no number in its first section, the container's CRCs made sound again: a
// value the restore used to take without a word. The record is refused with a
// diagnostic and nothing of it is applied: the object restarts as placed, its
// hinged section in state 0 (the save held it in state 1).
TEST_F(DamagedDataTest, ASavedObjectRecordOutOfRangeIsRefusedWholeWithADiagnostic) {
    std::string errors;
    ASSERT_EQ(Run({{"VEMRA_AUTOSAVE_AT", "200"}, {"VEMRA_FRAMES", "205"}}, &errors), 0) << errors;
    Bytes file = ReadSaveBytes(SaveFile());
    ASSERT_GT(file.size(), 8232u + 40 + 0x180000u) << errors;
    const SavePart part = FindPart(file);
    // The first save area holds the committed progression: the records start
    // after the two profiles and the progression record.
    constexpr size_t kProfile = 26064, kProgress = 848, kUsedAt = 0xB57F4;
    const size_t used = Load32(file, part.offset + kUsedAt);
    size_t record = 0;
    for (size_t at = 2 * kProfile + kProgress; at < used;) {
        const uint32_t word = Load32(file, part.offset + at);
        const size_t size = static_cast<size_t>(word >> 8) * 4;
        if (size == 0) break;
        if ((word & 0xFF) == 2) record = part.offset + at;
        at += size;
    }
    ASSERT_NE(record, 0u) << "no script-data record";
    // The composite's stream after the record's 12 bytes: intro id base,
    // fired bits, the first link block, then section 0's present flag and its
    // position.
    size_t at = record + 12 + 8;
    const uint16_t links = static_cast<uint16_t>(file[at] | file[at + 1] << 8);
    at += 2;
    for (uint16_t n = 0; n < links; ++n) {
        const uint16_t joint = static_cast<uint16_t>(file[at] | file[at + 1] << 8);
        at += 2;
        if (joint == 0xFFFF) continue;
        const uint16_t watches = static_cast<uint16_t>(file[at + 6] | file[at + 7] << 8);
        at += 8 + 5u * watches;
    }
    ASSERT_EQ(file[at], 1) << "section 0 saved present";
    Store32(file, at + 1, 0x7FC00000u);
    Reseal(file);
    WriteBytes(SaveFile(), file);

    ASSERT_EQ(Run({{"VEMRA_LOAD_SAVE", "autosave"}, {"VEMRA_FRAMES", "40"}, {"VEMRA_LOG", "1"},
                   {"VEMRA_TRACE", "family=demo_uber"}},
                  &errors),
              0)
        << errors;
    EXPECT_NE(errors.find("restoring the loaded one-player game"), std::string::npos) << errors;
    const size_t refused = errors.find("UberObject demo_uber: its saved state is refused: a section offset out of range");
    ASSERT_NE(refused, std::string::npos) << errors;
    // The hinged section's first line after the restore: as placed.
    const size_t section = errors.find(" sec 2 state ", refused);
    ASSERT_NE(section, std::string::npos) << errors;
    EXPECT_EQ(errors.compare(section, 15, " sec 2 state 0 "), 0) << errors.substr(section, 40);
}

// A save whose container is sound but whose content is not says what is
// wrong with it, not "(result 0)".
TEST_F(DamagedDataTest, ARefusedSaveSaysWhy) {
    std::string errors;
    ASSERT_EQ(Run({{"VEMRA_AUTOSAVE_AT", "2"}, {"VEMRA_FRAMES", "10"}}, &errors), 0) << errors;
    Bytes file = ReadSaveBytes(SaveFile());
    const SavePart part = FindPart(file);
    Store32(file, part.offset, 0x12345678);   // the first profile record's header
    Reseal(file);
    WriteBytes(SaveFile(), file);
    ASSERT_EQ(Run({{"VEMRA_LOAD_SAVE", "autosave"}, {"VEMRA_FRAMES", "10"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find("load of " + SaveFile().string() + " refused: "), std::string::npos) << errors;
    EXPECT_EQ(errors.find("(result 0)"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("] loaded "), std::string::npos) << errors;
}

// Without any VEMRA_LOG the game says that its pads will not rumble.
TEST_F(DamagedDataTest, ADamagedPadEffectLibraryIsReportedWhateverTheLogLevel) {
    Patch("PCENGLISH\\padshock\\padshocklib.tfb", Bytes(64, 0x6A));
    std::string errors;
    EXPECT_EQ(Run({{"VEMRA_FRAMES", "5"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find("vemra: pad effect library PCENGLISH\\padshock\\padshocklib.tfb refused: "), std::string::npos)
        << errors;
}

}  // namespace
