// Rumble: the library file, effect slots and shocks, and the per-frame update
// onto a device's motors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "datagen/padshock_writer.h"
#include "input/input_device.h"
#include "input/padshock.h"
#include "render/layer/padshock_play.h"

namespace {

// A device with the given motors (feedback kinds) that keeps what it is sent.
class MotorDevice : public InputDevice {
public:
    explicit MotorDevice(std::vector<int32_t> kinds) : kinds(std::move(kinds)), strength(this->kinds.size(), -1.0f) {}
    const char* GetName() override { return "motors"; }
    bool IsXInput() override { return false; }
    void AssignPad(bool, const PadId*) override {}
    const PadId* GetAssignedPadId() override { return nullptr; }
    bool IsAvailable() override { return true; }
    int32_t PollEvents(InputEvent*, int32_t, bool) override { return 0; }
    uint32_t GetTime() override { return 0; }
    int32_t GetButtonCount() override { return 0; }
    int32_t GetAxisCount() override { return 0; }
    void SetStickOptions(int32_t, uint8_t, uint8_t) override {}
    const qel::Utf8String* GetButtonName(int32_t) override { return nullptr; }
    const qel::Utf8String* GetAxisName(int32_t) override { return nullptr; }
    int32_t GetMotorCount() override { return static_cast<int32_t>(kinds.size()); }
    int32_t GetFeedbackKind(int32_t m) override { return kinds[static_cast<size_t>(m)]; }
    void SetMotorStrength(int32_t m, float s) override { strength[static_cast<size_t>(m)] = s; }
    void ApplyVibration() override { ++applied; }

    std::vector<int32_t> kinds;
    std::vector<float> strength;
    int applied = 0;
};

constexpr float kFrame = 1.0f / 30.0f;

class Rumble : public ::testing::Test {
protected:
    void SetUp() override {
        PadshockStopAll(false);
        for (RumbleRecord& r : gRumble) r = RumbleRecord{};
        library.fileName = "test";
        const std::vector<uint8_t> bytes = datagen::BuildPadshockLibrary(datagen::DemoPadshockEffects());
        std::string why;
        ASSERT_TRUE(padshock::ParseLibrary(bytes.data(), static_cast<uint32_t>(bytes.size()), &library.effects, &why))
            << why;
    }
    void TearDown() override {
        PadshockStopAll(false);
        for (RumbleRecord& r : gRumble) r = RumbleRecord{};
        PadshockSetEnabled(true);
    }
    void Run(MotorDevice& d, float seconds, float dt = kFrame) {
        gRumble[0].device = &d;
        for (float t = 0.0f; t < seconds - dt * 0.5f; t += dt) PadshockUpdateRecord(gRumble[0], dt);
    }
    PadshockLibrary library;
};

TEST_F(Rumble, TheSecondShockRunsItsMotorForItsDuration) {
    MotorDevice pad({2, 2});
    PadshockStartShock1(0, 255, 30);
    Run(pad, 29 * kFrame);
    EXPECT_EQ(pad.strength[1], 1.0f);
    EXPECT_EQ(pad.strength[0], 0.0f);
    Run(pad, 2 * kFrame);
    EXPECT_EQ(pad.strength[1], 0.0f);
    EXPECT_EQ(gRumble[0].shock1Duration, 0.0f);

    // Both shocks: shock 0 on motor 0 at full.
    PadshockStartShock(0, true, 3, 128, 3);
    Run(pad, kFrame);
    EXPECT_EQ(pad.strength[0], 1.0f);
    EXPECT_NEAR(pad.strength[1], 128.0f / 255.0f, 1e-6f);
    PadshockStartShock(-1, true, 3, 128, 3);  // no pad: nothing
    PadshockStartShock(5, true, 3, 128, 3);
    // A shock with no time gives nothing, rather than running for ever.
    PadshockStartShock(0, true, 0, 255, 0);
    Run(pad, 10 * kFrame);
    EXPECT_EQ(pad.strength[0], 0.0f);
    EXPECT_EQ(pad.strength[1], 0.0f);
}

TEST_F(Rumble, ASeventeenthEffectTakesTheSlotOfLowestPriority) {
    std::vector<uint32_t> handles;
    for (int i = 0; i < 16; ++i) handles.push_back(PadshockPlay(0, "engine_loop", &library));
    for (size_t i = 1; i < handles.size(); ++i) EXPECT_EQ(handles[i], handles[i - 1] + 2);
    const uint32_t all = PadshockPlay(0, "Bump", &library);  // all equal: the first slot
    EXPECT_EQ(gRumble[0].slots[0].handle, all);
    EXPECT_FALSE(PadshockIsActive(handles[0]));
    gRumble[0].slots[5].priority = 10;
    const uint32_t low = PadshockPlay(0, "Hit", &library);
    EXPECT_EQ(gRumble[0].slots[5].handle, low);
    EXPECT_EQ(PadshockPlay(0, "missing", &library), 0u);
    EXPECT_EQ(PadshockPlay(2, "Hit", &library), 0u);
    EXPECT_EQ(PadshockPlay(0, "hit", nullptr), 0u);  // no default library
    // Every slot busy at the top priority: nothing plays and nothing is cut.
    for (PadshockSlot& slot : gRumble[0].slots) slot.priority = 255;
    EXPECT_EQ(PadshockPlay(0, "Hit", &library), 0u);
    EXPECT_TRUE(PadshockIsActive(low));
}

TEST_F(Rumble, SoftAndHardStops) {
    MotorDevice pad({2, 2});
    const uint32_t loop = PadshockPlay(0, "ENGINE_LOOP", &library);  // found without regard to case
    ASSERT_NE(loop, 0u);
    EXPECT_TRUE(PadshockIsLooping(loop));
    // Looping: the time stays within the loop however long it runs.
    Run(pad, 20.0f);
    const PadshockSlot* slot = PadshockFindSlot(loop);
    ASSERT_NE(slot, nullptr);
    EXPECT_GE(slot->time, 0.5f);
    EXPECT_LT(slot->time, 1.5f);
    // Released: it runs past the loop to its last key (2.0 s) and ends there.
    PadshockStop(loop, true);
    Run(pad, 0.5f);
    EXPECT_TRUE(PadshockIsActive(loop));
    Run(pad, 1.0f);
    EXPECT_FALSE(PadshockIsActive(loop));

    const uint32_t once = PadshockPlay(0, "Hit", &library);
    PadshockStop(once, true);  // changes nothing on a one-shot effect
    EXPECT_FALSE(PadshockFindSlot(once)->releasing);
    PadshockStop(once, false);
    EXPECT_FALSE(PadshockIsActive(once));
    PadshockStop(once, false);  // no longer active: nothing
}

TEST_F(Rumble, TracksFindTheirMotors) {
    // Linear track 0 of the loop: 0 to 0.4 over 0.5 s; step track 1: 0.2.
    MotorDevice two({2, 2});
    const uint32_t h = PadshockPlay(0, "engine_loop", &library);
    Run(two, 0.25f, 0.25f);
    EXPECT_NEAR(two.strength[0], 0.2f, 1e-5f);
    EXPECT_NEAR(two.strength[1], 0.2f, 1e-5f);
    PadshockSetScale(h, 0.5f);
    Run(two, 0.25f, 0.25f);  // at 0.5 s: 0.4 and 0.2, halved
    EXPECT_NEAR(two.strength[0], 0.2f, 1e-5f);
    EXPECT_NEAR(two.strength[1], 0.1f, 1e-5f);

    // One motor plays the first track.
    PadshockStopAll(false);
    MotorDevice one({2});
    PadshockPlay(0, "engine_loop", &library);
    Run(one, 0.25f, 0.25f);
    EXPECT_NEAR(one.strength[0], 0.2f, 1e-5f);
    // A motor of kind 1 takes only step tracks: track 1 first, track 0 none.
    PadshockStopAll(false);
    MotorDevice stepOnly({1});
    PadshockPlay(0, "engine_loop", &library);
    Run(stepOnly, 0.25f, 0.25f);
    EXPECT_NEAR(stepOnly.strength[0], 0.2f, 1e-5f);

    // The rumble switch off: motors at 0 while the effect goes on.
    PadshockSetEnabled(false);
    Run(two, 0.25f, 0.25f);
    EXPECT_EQ(two.strength[0], 0.0f);
    EXPECT_EQ(two.strength[1], 0.0f);
    EXPECT_GT(two.applied, 0);
}

TEST_F(Rumble, EffectsEndOnADeviceWithoutMotors) {
    MotorDevice none({});
    const uint32_t hit = PadshockPlay(0, "Hit", &library);
    Run(none, 0.3f);
    EXPECT_TRUE(PadshockIsActive(hit));
    Run(none, 0.2f);
    EXPECT_FALSE(PadshockIsActive(hit));

    // A loop that ends where it starts does not loop.
    PadshockLibrary odd;
    odd.effects.push_back(padshock::Effect{
        "odd", 1, 1.0f, 1.0f, {padshock::Track{padshock::kTrackStep, 0.0f, 1.0f, {{0.0f, 1.0f}, {2.0f, 0.0f}}}}});
    const uint32_t h = PadshockPlay(0, "odd", &odd);
    Run(none, 2.1f);
    EXPECT_FALSE(PadshockIsActive(h));
}

TEST_F(Rumble, StopAllAndThePause) {
    const uint32_t loop = PadshockPlay(1, "engine_loop", &library);
    const uint32_t hit = PadshockPlay(0, "Hit", &library);
    PadshockStopAll(true);
    EXPECT_TRUE(PadshockFindSlot(loop)->releasing);
    EXPECT_FALSE(PadshockFindSlot(hit)->releasing);
    PadshockStopAll(false);
    EXPECT_FALSE(PadshockIsActive(loop));
    EXPECT_FALSE(PadshockIsActive(hit));

    PadshockStartShock(1, true, 30, 200, 60);
    PadshockPause();
    EXPECT_EQ(gRumble[1].shock0Duration, 0.0f);
    EXPECT_EQ(gRumble[1].shock1Duration, 0.0f);
    PadshockResume();
    EXPECT_FLOAT_EQ(gRumble[1].shock0Duration, 1.0f);
    EXPECT_FLOAT_EQ(gRumble[1].shock1Duration, 2.0f);
    EXPECT_EQ(gRumble[1].shock0On, 1.0f);
}

TEST(PadshockLibraryFile, TheWritersLibraryReadsBack) {
    const std::vector<padshock::Effect> demo = datagen::DemoPadshockEffects();
    const std::vector<uint8_t> bytes = datagen::BuildPadshockLibrary(demo);
    std::vector<padshock::Effect> read;
    std::string why;
    ASSERT_TRUE(padshock::ParseLibrary(bytes.data(), static_cast<uint32_t>(bytes.size()), &read, &why)) << why;
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].name, "Bump");
    EXPECT_EQ(read[1].name, "engine_loop");
    EXPECT_EQ(read[2].name, "Hit");
    EXPECT_EQ(read[1].loopMode, 1u);
    EXPECT_FLOAT_EQ(read[1].loopStart, 0.5f);
    EXPECT_FLOAT_EQ(read[1].loopEnd, 1.5f);
    ASSERT_EQ(read[1].tracks.size(), 2u);
    EXPECT_EQ(read[1].tracks[0].keys.size(), 4u);
    EXPECT_FLOAT_EQ(read[1].tracks[0].keys[1].value, 0.4f);
    // The layout the format header gives: count at 4, the first record after
    // the directory, its name at 8 and its track count at 72.
    EXPECT_EQ(bytes[4], 3);
    const uint32_t first = bytes[12] | bytes[13] << 8;
    EXPECT_EQ(first, 8u + 3u * 8u);
    EXPECT_EQ(std::memcmp(&bytes[first + 8], "Bump", 5), 0);
    EXPECT_EQ(bytes[first + 72], 1);
    PadshockLibrary lib{"x", read};
    EXPECT_EQ(PadshockFindEffect(&lib, "bump"), &lib.effects[0]);
    EXPECT_EQ(PadshockFindEffect(&lib, "HIT"), &lib.effects[2]);
    EXPECT_EQ(PadshockFindEffect(&lib, "Engine"), nullptr);
}

TEST(PadshockLibraryFile, CorruptLibrariesAreRefusedWithAReason) {
    const std::vector<uint8_t> good = datagen::BuildPadshockLibrary(datagen::DemoPadshockEffects());
    auto refused = [](std::vector<uint8_t> bytes) {
        std::vector<padshock::Effect> read;
        std::string why;
        const bool ok = padshock::ParseLibrary(bytes.data(), static_cast<uint32_t>(bytes.size()), &read, &why);
        return !ok && !why.empty() && read.empty();
    };
    // Every cut short of the whole file is refused.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_TRUE(refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)))) << cut;
    std::vector<uint8_t> bad = good;
    bad[12] = 0xF0;  // the first record's offset past the end
    bad[13] = 0xFF;
    EXPECT_TRUE(refused(bad));
    bad = good;
    bad[4] = 0xFF;  // more effects than the directory has room for
    EXPECT_TRUE(refused(bad));
    bad = good;
    const uint32_t first = good[12];
    bad[first + 72] = 9;  // nine tracks
    EXPECT_TRUE(refused(bad));
    bad = good;
    std::memset(&bad[first + 8], 'x', 64);  // a name without its end
    EXPECT_TRUE(refused(bad));
    bad = good;
    bad[first + 96] = 0xFF;  // a key count past the end
    bad[first + 97] = 0xFF;
    EXPECT_TRUE(refused(bad));
}

// A library that cannot be read is not kept and changes nothing.
TEST(PadshockLibraryFile, AMissingLibraryStoresNothing) {
    PadshockLibrary* before = gDefaultPadshockLibrary;
    EXPECT_EQ(PadshockLoadLibrary("absent.tfb", true), nullptr);
    EXPECT_EQ(gDefaultPadshockLibrary, before);
    EXPECT_EQ(PadshockLoadLibrary(nullptr, true), nullptr);
}

}  // namespace

namespace {

// The library read through the file system under the data folder prefix:
// kept in the first empty slot, the default when asked; a third finds no slot.
TEST(PadshockLibraryFile, LoadsThroughTheFileSystemIntoTheSlots) {
    char dir[] = "/tmp/vemra-padshock-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string folder = std::string(dir) + "/LANG/padshock";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    const std::vector<uint8_t> bytes = datagen::BuildPadshockLibrary(datagen::DemoPadshockEffects());
    FILE* f = std::fopen((folder + "/padshocklib.tfb").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    f = std::fopen((folder + "/broken.tfb").c_str(), "wb");
    std::fwrite(bytes.data(), 1, 40, f);
    std::fclose(f);

    qel::MSFileSystem disk(dir);
    qel::MultiFileSystem multi;
    multi.AddLayer(&disk, true);
    qel::SetMultiFileSystem(&multi);
    INPUT_SetDataPrefixSource([] { return "LANG\\"; });
    PadshockUnloadAllLibraries();

    PadshockLibrary* first = PadshockLoadLibrary("padshocklib.tfb", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->effects.size(), 3u);
    EXPECT_EQ(gPadshockLibraries[0], first);
    EXPECT_EQ(gDefaultPadshockLibrary, first);
    EXPECT_EQ(PadshockLoadLibrary("broken.tfb", true), nullptr);  // refused: nothing changes
    EXPECT_EQ(gPadshockLibraries[1], nullptr);
    EXPECT_EQ(gDefaultPadshockLibrary, first);
    PadshockLibrary* second = PadshockLoadLibrary("padshocklib.tfb", false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(gPadshockLibraries[1], second);
    EXPECT_EQ(gDefaultPadshockLibrary, first);
    EXPECT_EQ(PadshockLoadLibrary("padshocklib.tfb", true), nullptr);  // both slots taken
    EXPECT_EQ(gDefaultPadshockLibrary, first);

    // Unloading the default forgets it and the effects playing from it.
    const uint32_t h = PadshockPlay(0, "Bump", nullptr);
    EXPECT_TRUE(PadshockIsActive(h));
    PadshockUnloadLibrary(first);
    EXPECT_FALSE(PadshockIsActive(h));
    EXPECT_EQ(gDefaultPadshockLibrary, nullptr);
    EXPECT_EQ(gPadshockLibraries[0], nullptr);
    PadshockUnloadAllLibraries();
    EXPECT_EQ(gPadshockLibraries[1], nullptr);

    INPUT_SetDataPrefixSource(nullptr);
    qel::SetMultiFileSystem(nullptr);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

}  // namespace
