/*
 * Sends changed settings through the manager's Init on a running device with two adapters, then
 * reads the backend's log to see whether it set a gamma ramp, reset the device or created a new
 * one. Fault switches make the backend lose the device or refuse calls, and the tests check which
 * state and settings are left. The last test uses the plain fixture because it needs a manager
 * that has no device yet.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "null_system_fixture.h"
#include "core/options/game_options.h"
#include "render/backend/pc_internal_resource.h"

namespace {

using qel::PCDeviceManager;
using namespace qel::gfx;
using testing_gfx::NullSystemTest;
using testing_gfx::ValidSettings;

struct Tracker final : qel::PCInternalResource {
    Tracker() { CreateIfDeviceReady(); }
    bool OnCreateDevice() override {
        ++created;
        return true;
    }
    void OnDestroyDevice() override { ++destroyed; }
    int created = 0, destroyed = 0;
};

class SettingsChangeTest : public NullSystemTest {
protected:
    void SetUp() override {
        NullAdapter a = DefaultNullAdapter();
        NullAdapter b = DefaultNullAdapter("Second");
        Use({a, b});
        ASSERT_NE(Acquire(), nullptr);
        base = ValidSettings(*manager);
        ASSERT_TRUE(manager->Init(nullptr, base));
        ASSERT_EQ(manager->State(), PCDeviceManager::kStateRunning);
        // Startup has already logged a creation and a ramp; clearing them lets the counts in the
        // tests begin at zero.
        system_->Log().Clear();
    }
    PCDeviceManager::Settings base;
};

TEST_F(SettingsChangeTest, EachClassOfChangeTakesItsLeastDisruptivePath) {
    struct Case {
        const char* what;
        void (*change)(PCDeviceManager::Settings&);
        int creations, resets, gammas;  // a creation applies the ramp, then Init again
        bool resourcesRemade;
    } cases[] = {
        {"brightness only", [](PCDeviceManager::Settings& s) { s.brightness = 0.75f; }, 0, 0, 1, false},
        {"texture detail", [](PCDeviceManager::Settings& s) { s.textureDetail = 1; }, 0, 0, 1, true},
        {"vertical sync", [](PCDeviceManager::Settings& s) { s.enableVSync = 0; }, 0, 1, 1, true},
        {"adapter", [](PCDeviceManager::Settings& s) { s.adapterIndex = 1; }, 1, 0, 2, true},
        {"low-resolution depth of field", [](PCDeviceManager::Settings& s) { s.useLowResDepthOfField = 1; }, 1, 0, 2, true},
        {"identical record", [](PCDeviceManager::Settings&) {}, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // Going back to base undoes the previous row. The tracker is made after that and the log
        // cleared last, so neither counts the way back. The tracker's constructor accounts for one
        // creation, hence the check for more than one below.
        ASSERT_TRUE(manager->Init(nullptr, base)) << c.what;
        Tracker t;
        system_->Log().Clear();
        PCDeviceManager::Settings s = base;
        c.change(s);
        EXPECT_TRUE(manager->Init(nullptr, s)) << c.what;
        EXPECT_EQ(CountPrefix("CreateDevice "), c.creations) << c.what;
        EXPECT_EQ(CountPrefix("Reset "), c.resets) << c.what;
        EXPECT_EQ(CountPrefix("SetGammaRamp "), c.gammas) << c.what;
        EXPECT_EQ(t.created > 1, c.resourcesRemade) << c.what;
        EXPECT_TRUE(PCDeviceManager::SameSettings(manager->CurrentSettings(), s)) << c.what;
        EXPECT_EQ(manager->State(), PCDeviceManager::kStateRunning) << c.what;
    }
}

TEST_F(SettingsChangeTest, AFailedResetFallsBackByFullRecreation) {
    system_->Faults().failReset = 1;
    PCDeviceManager::Settings s = base;
    s.enableVSync = 0;
    EXPECT_TRUE(manager->Init(nullptr, s));
    EXPECT_EQ(CountPrefix("Reset "), 1);
    EXPECT_EQ(CountPrefix("CreateDevice "), 1);
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateRunning);
    // Init answers true because a device runs again, but the change is dropped: the manager ends
    // up on base, not on the settings whose reset failed.
    EXPECT_TRUE(PCDeviceManager::SameSettings(manager->CurrentSettings(), base));
}

TEST_F(SettingsChangeTest, InvalidSettingsAreRefusedAndFailedCreationsFallBack) {
    PCDeviceManager::Settings bad = base;
    bad.fullscreenModeId = 0;
    EXPECT_FALSE(manager->Init(nullptr, bad));
    EXPECT_TRUE(PCDeviceManager::SameSettings(manager->CurrentSettings(), base));
    PCDeviceManager::Settings other = base;
    other.adapterIndex = 1;
    // This refuses the fallback to base as well as the second adapter, so no device is left. Base
    // remains the current record, and RestoreDevice succeeds once creation is allowed again.
    system_->Faults().refuseCreate = true;
    EXPECT_FALSE(manager->Init(nullptr, other));
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLostNotRestorable);
    EXPECT_TRUE(PCDeviceManager::SameSettings(manager->CurrentSettings(), base));
    system_->Faults().refuseCreate = false;
    EXPECT_TRUE(manager->RestoreDevice());
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateRunning);
}

TEST_F(SettingsChangeTest, ChangesWhileLostWaitAndApplyByRecreation) {
    system_->Faults().lost = true;
    EXPECT_FALSE(manager->CheckDeviceLost());
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateLost);
    EXPECT_TRUE(manager->RestoreDevice());  // nothing to do while lost
    PCDeviceManager::Settings s = base;
    s.brightness = 0.25f;
    EXPECT_TRUE(manager->Init(nullptr, s));
    // On a running device a brightness change costs only a ramp. Here it is held until the device
    // may come back, and is then applied by a creation.
    EXPECT_TRUE(manager->SettingsPending());
    EXPECT_EQ(CountPrefix("CreateDevice "), 0);
    system_->Faults().lost = false;
    system_->Faults().notReset = true;
    // False means this frame is skipped, even though the device has been recreated and is running
    // by the time the call returns.
    EXPECT_FALSE(manager->CheckDeviceLost());
    EXPECT_FALSE(manager->SettingsPending());
    EXPECT_EQ(CountPrefix("CreateDevice "), 1);
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateRunning);
    EXPECT_FLOAT_EQ(manager->CurrentSettings().brightness, 0.25f);
    system_->Faults().notReset = false;
    EXPECT_TRUE(manager->CheckDeviceLost());
}

TEST_F(SettingsChangeTest, ALostDeviceIsResetWhenItMayBe) {
    Tracker t;
    system_->Faults().notReset = true;
    EXPECT_FALSE(manager->CheckDeviceLost());  // reset now, frame skipped
    EXPECT_EQ(CountPrefix("Reset "), 1);
    EXPECT_EQ(CountPrefix("CreateDevice "), 0);
    EXPECT_EQ(t.created, 2);
    EXPECT_EQ(manager->State(), PCDeviceManager::kStateRunning);
    // The test does not clear notReset by hand, so this passes only if the reset itself ended that
    // condition.
    EXPECT_TRUE(manager->CheckDeviceLost());
}

TEST_F(SettingsChangeTest, BrightnessAndContrastOptionsClampAndApplyTheRamp) {
    manager->SetBrightness(2.0f);
    EXPECT_FLOAT_EQ(manager->CurrentSettings().brightness, 1.0f);
    manager->SetContrast(-1.0f);
    EXPECT_FLOAT_EQ(manager->CurrentSettings().contrast, 0.0f);
    EXPECT_EQ(CountPrefix("SetGammaRamp "), 2);
    // Brightness 1, contrast 0.5: entry 0 is 16383, entry 255 is 65535.
    manager->SetContrast(0.5f);
    // The logged numbers are entries 0, 128 and 255. They fit 16383.75 + 0.75 x 257 i with the
    // fraction dropped: entry 128 gives 41055.75, logged as 41055.
    EXPECT_EQ(Log().back(), "SetGammaRamp 16383 41055 65535");
}

// Before the device exists the option is only kept; the device's first ramp
// is built from it.
TEST_F(NullSystemTest, TheContrastOptionWithoutADeviceIsKeptForTheFirstRamp) {
    Use({DefaultNullAdapter()});
    ASSERT_NE(Acquire(), nullptr);
    qel::PCDeviceManager_RegisterGameOptions();
    const std::pair<float, float> cases[] = {{-0.2f, 0.0f}, {1.7f, 1.0f}, {0.5f, 0.5f}};
    for (auto [set, stored] : cases) {
        SetGameOption(5, set, true);
        EXPECT_FLOAT_EQ(manager->CurrentSettings().contrast, stored) << set;
    }
    // The last case left 0.5 in the record, so the out-of-range value is set again to leave 1 for
    // the first ramp.
    SetGameOption(5, 1.7f, true);
    EXPECT_EQ(system_->Log().Lines().size(), 0u) << "no device, no ramp";
    ASSERT_TRUE(manager->RestoreDevice()) << "a device from the kept settings";
    // Contrast 1 and brightness 0.5: the ramp is 1.5 x 257 i, held to 65535.
    EXPECT_EQ(Log().back(), "SetGammaRamp 0 49344 65535");
}

}  // namespace
