/*
 * Checks the setup dialog's logic without a window: how a settings record and an adapter's
 * abilities fill the lists and boxes, and how Confirm turns the controls back into a record. The
 * fixture acquires the global device manager and gives it one made-up adapter, against which
 * dialogs and ValidateSettings are then tested. Tests that go through RunSetupDialog or
 * ChooseDeviceSettings install a runner function that plays the user. FillSettingsControls has to
 * come before any look at the controls, since it builds their contents.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/settings/device_settings_store.h"
#include "app/settings/registry_settings.h"
#include "app/settings/setup_dialog.h"
#include "temp_folder.h"

namespace {

using Settings = qel::PCDeviceManager::Settings;

// Builds an adapter with a fixed list of modes. 1024 x 768 appears at 60 and 75, so one resolution
// has a choice of rates. The filter and multisample limits are set after DescribeAdapter, which
// creates the adapter they belong to.
qel::PCDeviceManager::Adapter MakeAdapter(int32_t maxFilter, uint32_t multisample, int32_t desktopW, int32_t desktopH) {
    qel::GfxAdapterInfo info;
    info.description = "Test adapter";
    info.desktop = {desktopW, desktopH, 60};
    info.rect = {0, 0, desktopW, desktopH};
    info.modes = {{800, 600, 60}, {1024, 768, 60}, {1024, 768, 75}, {1680, 1050, 60}, {1920, 1080, 60}};
    qel::PCDeviceManager::Adapter a = qel::DescribeAdapter(info);
    a.maxFilterLevel = maxFilter;
    a.multisampleFlags = multisample;
    return a;
}

// Sets up the manager with one adapter for each test and takes down what is global afterwards, so
// that no adapter list or runner reaches the next test.
class SetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = qel::AcquireDeviceManager();
        ASSERT_NE(manager, nullptr);
        UseAdapter(MakeAdapter(18, 0x3, 1680, 1050));
    }
    // Releases until no manager is left, however many references the test took, so the next SetUp
    // starts with a new one.
    void TearDown() override {
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        SetSetupDialogRunner(nullptr);
    }
    // Replaces the whole list, which leaves index 0 as the only valid adapter index.
    void UseAdapter(const qel::PCDeviceManager::Adapter& a) { manager->SetAdapters({a}); }
    // A dialog that keeps the adapter the test chose (Open would re-read the display).
    SetupDialog Dialog(const Settings& record) {
        // The false picks the compact layout; the extended one is built directly by the test that
        // needs it.
        SetupDialog d(*manager, record, false);
        d.FillSettingsControls();
        return d;
    }
    // Returns the keys in the order the list shows them, so the comparisons cover order as well as
    // content.
    static std::vector<int32_t> Keys(const SetupDialog::ListControl& list) {
        std::vector<int32_t> keys;
        for (const auto& item : list.items) keys.push_back(item.key);
        return keys;
    }

    qel::PCDeviceManager* manager = nullptr;
};

}  // namespace

TEST_F(SetupDialogTest, FilterListFollowsTheAdaptersMaximumLevel) {
    // The levels on offer are 0 to 4, then 6, 10 and 18, cut off at the adapter's maximum. A
    // maximum of 5 therefore ends the list at 4.
    const struct {
        int32_t maxLevel, stored;
        std::vector<int32_t> keys;
        int32_t selected;
    } cases[] = {
        {4, 6, {0, 1, 2, 3, 4}, 4},
        {0, 2, {0}, 0},
        {18, 18, {0, 1, 2, 3, 4, 6, 10, 18}, 18},
        {5, 6, {0, 1, 2, 3, 4}, -1},  // min(5, 6) names no item
    };
    for (const auto& c : cases) {
        // The adapter has to be in place before the dialog is made, because the list is filled
        // from it.
        UseAdapter(MakeAdapter(c.maxLevel, 0x3, 1680, 1050));
        Settings record;
        record.bestTextureFilter = c.stored;
        SetupDialog d = Dialog(record);
        EXPECT_EQ(Keys(d.List(SetupDialog::kFilterList)), c.keys) << c.maxLevel;
        // The selection looks for the smaller of the stored and the maximum level: stored 6 with
        // maximum 4 selects 4, and stored 2 with maximum 0 selects 0.
        EXPECT_EQ(SetupDialog::GetSelectedKey(d.List(SetupDialog::kFilterList)), c.selected) << c.maxLevel;
    }
}

TEST_F(SetupDialogTest, AntiAliasingModeTheAdapterLacksBecomesNone) {
    UseAdapter(MakeAdapter(18, 0x7, 1680, 1050));  // bits 0-2: 2x, 4x, 6x
    Settings record;
    record.antiAliasing = 8;
    SetupDialog d = Dialog(record);
    EXPECT_EQ(Keys(d.List(SetupDialog::kAntiAliasingList)), (std::vector<int32_t>{0, 1, 2, 4}));
    // Mode 8 is not listed, so the selection falls back to key 0. The filter list differs here: it
    // is left without a selection when its level has no item.
    EXPECT_EQ(SetupDialog::GetSelectedKey(d.List(SetupDialog::kAntiAliasingList)), 0);
    EXPECT_EQ(d.List(SetupDialog::kAntiAliasingList).items[0].text, "-");
    record.antiAliasing = 4;
    EXPECT_EQ(SetupDialog::GetSelectedKey(Dialog(record).List(SetupDialog::kAntiAliasingList)), 4);
}

TEST_F(SetupDialogTest, FirstRunPreselectsTheDesktopModeAndItsAspect) {
    SetupDialog d = Dialog(Settings{});
    const auto& res = d.List(SetupDialog::kResolutionList);
    // Stops the test when nothing is selected; -1 cast to size_t would index far outside the list.
    ASSERT_GE(res.selected, 0);
    EXPECT_EQ(res.items[static_cast<size_t>(res.selected)].text, "1680 x 1050");
    const auto& aspect = d.List(SetupDialog::kAspectList);
    EXPECT_EQ(aspect.items[static_cast<size_t>(aspect.selected)].text, "16:10");
    const Settings& chosen = d.Confirm();
    EXPECT_EQ(chosen.fullscreenModeId, qel::MakeFullscreenModeId(1680, 1050, 60));
    // 1680 / 1050 is 1.6, and ratios are kept times 10000, so this is 16:10.
    EXPECT_EQ(chosen.aspectRatio, 16000);
    EXPECT_TRUE(manager->ValidateSettings(chosen));
}

TEST_F(SetupDialogTest, WithoutDesktopSettingsTheDialogTakes1024By768) {
    // A desktop of 0 by 0 gives the dialog no mode to preselect.
    UseAdapter(MakeAdapter(18, 0x3, 0, 0));
    SetupDialog d = Dialog(Settings{});
    const Settings& chosen = d.Confirm();
    // The adapter has this resolution at 60 and 75; the dialog settles on 60, the first of them.
    EXPECT_EQ(chosen.fullscreenModeId, qel::MakeFullscreenModeId(1024, 768, 60));
}

TEST_F(SetupDialogTest, ResolutionChangeRefillsTheRefreshRates) {
    Settings record;
    // Uses the second of the two rates, so a dialog that simply took the first would be noticed.
    record.fullscreenModeId = qel::MakeFullscreenModeId(1024, 768, 75);
    SetupDialog d = Dialog(record);
    const auto& rates = d.List(SetupDialog::kRefreshList);
    ASSERT_EQ(rates.items.size(), 2u);
    EXPECT_EQ(rates.items[static_cast<size_t>(rates.selected)].text, "75");
    d.SelectResolution(0);  // 800 x 600: one rate, the first is taken
    // The list is fetched again after the change, and 75 must not linger, as 800 x 600 has only
    // the rate 60.
    ASSERT_EQ(d.List(SetupDialog::kRefreshList).items.size(), 1u);
    EXPECT_EQ(d.Confirm().fullscreenModeId, qel::MakeFullscreenModeId(800, 600, 60));
}

TEST_F(SetupDialogTest, AnyRateShowsAsTheListsShowNoParticularValue) {
    qel::GfxAdapterInfo info;
    info.description = "Test adapter";
    info.desktop = {1024, 768, 0};
    info.rect = {0, 0, 1024, 768};
    // Built by hand because MakeAdapter has no mode with rate 0. The mode list holds such a mode
    // beside a normal one at the same resolution.
    info.modes = {{1024, 768, 0}, {1024, 768, 60}};
    UseAdapter(qel::DescribeAdapter(info));
    Settings record;
    record.fullscreenModeId = qel::MakeFullscreenModeId(1024, 768, 0);
    SetupDialog d = Dialog(record);
    const auto& rates = d.List(SetupDialog::kRefreshList);
    ASSERT_EQ(rates.items.size(), 2u);
    // Compared with the anti-aliasing list's first text, so the two lists cannot come to show
    // different marks.
    EXPECT_EQ(rates.items[0].text, d.List(SetupDialog::kAntiAliasingList).items[0].text);
    EXPECT_EQ(rates.items[0].text, "-");
    EXPECT_EQ(rates.items[1].text, "60");
    EXPECT_EQ(rates.selected, 0);
    // Rate 0 goes through Confirm unchanged and is not replaced by the 60 that is also on offer.
    EXPECT_EQ(d.Confirm().fullscreenModeId, qel::MakeFullscreenModeId(1024, 768, 0));
}

TEST_F(SetupDialogTest, ConfirmReadsTheControlsBackButNotTheDeveloperOptions) {
    Settings record;
    record.fullscreenModeId = qel::MakeFullscreenModeId(1920, 1080, 60);
    record.disableHardwareVP = 1;
    SetupDialog d = Dialog(record);
    d.Check(SetupDialog::kShadows).checked = false;
    d.Check(1012).checked = false;  // a developer option: shown, never read back
    // The track bar counts in hundredths, so position 80 comes back as 0.8.
    d.SetTrackPosition(SetupDialog::kBrightness, 80);
    // Selects by key, not by position in the list.
    SetupDialog::SelectListItemByKey(d.List(SetupDialog::kTextureDetailList), 2);
    const Settings& out = d.Confirm();
    EXPECT_EQ(out.enableShadows, 0);
    // The record's value survives although a developer box was cleared above.
    EXPECT_EQ(out.disableHardwareVP, 1);
    EXPECT_FLOAT_EQ(out.brightness, 0.8f);
    EXPECT_EQ(out.textureDetail, 2);
    // Confirm stamps the record with the chosen adapter's identifier, the field by which
    // ValidateSettings can notice a different adapter.
    EXPECT_EQ(std::memcmp(out.adapterIdentifier, manager->Adapters()[0].identifier, 16), 0);
}

TEST_F(SetupDialogTest, SetToDefaultThenCancelLeavesTheCallersRecordUnchanged) {
    Settings record;
    record.fullscreenModeId = qel::MakeFullscreenModeId(800, 600, 60);
    record.enableShadows = 0;
    const Settings before = record;
    // The runner never assigns to r, so whatever the dialog changes stays within d.
    SetSetupDialogRunner([](Settings& r, qel::WindowHandle, bool) {
        SetupDialog d(*qel::GetDeviceManager(), r, false);
        d.FillSettingsControls();
        d.SetToDefault();
        // The record has shadows off, so a ticked box proves that the defaults did reach the
        // controls.
        EXPECT_TRUE(d.Check(SetupDialog::kShadows).checked);
        return false;  // cancelled: the working copy is dropped
    });
    EXPECT_FALSE(RunSetupDialog(record, nullptr, true));
    EXPECT_EQ(record, before);
}

TEST_F(SetupDialogTest, LocalisedTextsReplaceListItemsAndTheResolutionFormatIsNeverAFormatString) {
    LocalizeSetupDialog(
        [](int32_t id) -> const char* {
            if (id == 5101) return "%s%n %d by %d %d %%";  // only the first two %d expand
            if (id == 5127) return "Haut";
            return "";
        },
        "v1.00");
    // The dialog is made after the texts are set, because filling the lists is what uses them.
    SetupDialog d(*manager, Settings{}, false);
    d.FillSettingsControls();
    EXPECT_EQ(d.List(SetupDialog::kTextureDetailList).items[0].text, "Haut");
    // Traced through: %s and %n are copied as they stand, the first two %d become 800 and 600, the
    // third %d stays, and %% becomes a single percent sign.
    EXPECT_EQ(d.List(SetupDialog::kResolutionList).items[0].text, "%s%n 800 by 600 %d %");
    EXPECT_EQ(SetupDialogCaption(), " v1.00");
    // The texts outlive this test, so the resolution format has to go back to "%d x %d", on which
    // texts such as "1680 x 1050" depend.
    LocalizeSetupDialog([](int32_t) -> const char* { return "%d x %d"; }, "");
}

TEST_F(SetupDialogTest, ChooseDeviceSettingsForcesTheDialogForAnInvalidRecord) {
    TempFolder dir;
    OpenSettingsStores(dir.File("user.txt"), dir.File("machine.txt"));
    // Static, so that the runner can count without capturing anything. It is reset on the next
    // line because a repeated run in the same process would keep the old count.
    static int dialogs;
    dialogs = 0;
    SetSetupDialogRunner([](Settings& r, qel::WindowHandle, bool) {
        ++dialogs;
        SetupDialog d(*qel::GetDeviceManager(), r, false);
        d.FillSettingsControls();
        // Writing to r is how the runner hands the accepted record back; returning true alone
        // would not change it.
        r = d.Confirm();
        return true;
    });
    RegistrySettings& settings = GetRegistrySettings();
    SetDefaultSettings();
    settings.device.adapterIndex = 3;  // no such adapter
    // The false means the dialog is not asked for; it appears because the record does not
    // validate.
    EXPECT_TRUE(ChooseDeviceSettings(false));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(settings.device.adapterIndex, 0);
    EXPECT_TRUE(manager->ValidateSettings(settings.device));
    // Now valid: no dialog unless asked, and the record is stored confirmed.
    EXPECT_TRUE(ChooseDeviceSettings(false));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(ChooseDeviceSettings(true));
    EXPECT_EQ(dialogs, 2);
    // Opens the stores again from their files. A true result then shows that the confirmed record
    // was really saved.
    OpenSettingsStores(dir.File("user.txt"), dir.File("machine.txt"));
    EXPECT_TRUE(ReadRegistrySettings());

    SetSetupDialogRunner([](Settings&, qel::WindowHandle, bool) { return false; });
    // A cancelled dialog makes the whole choice fail, even though the record is valid by now.
    EXPECT_FALSE(ChooseDeviceSettings(true));
}

TEST_F(SetupDialogTest, ValidationRejectsWhatTheAdapterCannotDo) {
    Settings good;
    good.fullscreenModeId = qel::MakeFullscreenModeId(1024, 768, 75);
    // The starting record has to pass, or the rejections below would prove nothing.
    ASSERT_TRUE(manager->ValidateSettings(good));
    const struct {
        const char* name;
        void (*change)(Settings&);
    } cases[] = {
        {"adapter index", [](Settings& s) { s.adapterIndex = 1; }},
        {"negative adapter", [](Settings& s) { s.adapterIndex = -1; }},
        {"other adapter id", [](Settings& s) { s.adapterIdentifier[3] ^= 0xFF; }},
        {"unknown mode", [](Settings& s) { s.fullscreenModeId = qel::MakeFullscreenModeId(1024, 768, 85); }},
        {"filter above maximum", [](Settings& s) { s.bestTextureFilter = 19; }},
    };
    for (const auto& c : cases) {
        Settings s = good;
        // The real identifier goes in before the change is applied. The other way round, this copy
        // would undo the case that flips byte 3 of it.
        std::memcpy(s.adapterIdentifier, manager->Adapters()[0].identifier, 16);
        c.change(s);
        EXPECT_FALSE(manager->ValidateSettings(s)) << c.name;
    }
    Settings filter256 = good;
    filter256.bestTextureFilter = 256;
    // 256 is accepted although 19 is refused for being above the maximum of 18, so this value is
    // not measured against the adapter's limit.
    EXPECT_TRUE(manager->ValidateSettings(filter256));
}

TEST_F(SetupDialogTest, ExtendedLayoutRulesFollowTheFullscreenAndLockBoxes) {
    Settings record;
    InitDeviceSettings(record);
    // The true picks the extended layout, which has the windowed group and the developer block.
    SetupDialog d(*manager, record, true);
    d.FillSettingsControls();
    EXPECT_TRUE(d.Check(SetupDialog::kFullscreen).checked);
    EXPECT_TRUE(d.List(SetupDialog::kResolutionList).enabled);
    EXPECT_TRUE(d.TracksEnabled());
    EXPECT_FALSE(d.List(SetupDialog::kWindowResolutionList).enabled);
    EXPECT_FALSE(d.Check(SetupDialog::kLockWindowResolution).enabled);

    // Windowed: the fullscreen group and the track bars go, the windowed group comes.
    d.SetChecked(SetupDialog::kFullscreen, false);
    for (int32_t id : {SetupDialog::kAdapterList, SetupDialog::kResolutionList, SetupDialog::kRefreshList})
        EXPECT_FALSE(d.List(id).enabled) << id;
    EXPECT_FALSE(d.TracksEnabled());
    EXPECT_TRUE(d.List(SetupDialog::kWindowResolutionList).enabled);
    EXPECT_TRUE(d.Check(SetupDialog::kLockWindowResolution).enabled);
    EXPECT_TRUE(d.Check(SetupDialog::kLockWindowAspect).enabled);
    // This box depends on two others: the dialog must be windowed and the resolution lock ticked.
    EXPECT_FALSE(d.Check(SetupDialog::kLockWindowSize).enabled) << "follows the lock box, unticked";
    d.SetChecked(SetupDialog::kLockWindowResolution, true);
    EXPECT_TRUE(d.Check(SetupDialog::kLockWindowSize).enabled);
    // Unticks the box again; the check for a disabled box further down relies on it being clear.
    d.SetChecked(SetupDialog::kLockWindowResolution, false);
    EXPECT_FALSE(d.Check(SetupDialog::kLockWindowSize).enabled);

    d.SetChecked(SetupDialog::kFullscreen, true);
    EXPECT_TRUE(d.List(SetupDialog::kResolutionList).enabled);
    EXPECT_FALSE(d.Check(SetupDialog::kLockWindowResolution).enabled);
    // A disabled box does not change.
    d.SetChecked(SetupDialog::kLockWindowResolution, true);
    // The box was clear when fullscreen disabled it, so it would be ticked now if the call had got
    // through.
    EXPECT_FALSE(d.Check(SetupDialog::kLockWindowResolution).checked);

    // The developer block opens and closes in the extended layout only.
    EXPECT_FALSE(d.DeveloperBlockShown());
    d.ToggleDeveloperBlock();
    EXPECT_TRUE(d.DeveloperBlockShown());
    d.ToggleDeveloperBlock();
    EXPECT_FALSE(d.DeveloperBlockShown());
    SetupDialog compact = Dialog(record);
    // The same call that opened the block in the extended layout has no effect here.
    compact.ToggleDeveloperBlock();
    EXPECT_FALSE(compact.DeveloperBlockShown());
    EXPECT_TRUE(compact.TracksEnabled()) << "the compact layout is always fullscreen";
    // Fixes the number of developer controls, so adding or removing one means changing this line
    // too.
    EXPECT_EQ(SetupDialog::DeveloperControls().size(), 17u);
}
