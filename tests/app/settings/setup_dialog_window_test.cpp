// The settings dialog's window: every control drawn for both layouts through
// Dear ImGui without a display (the window itself: tests/platform/gui).
#include <gtest/gtest.h>

#include "app/settings/device_settings_store.h"
#include "app/settings/setup_dialog_window.h"
#include "datagen/demo_data.h"
#include "imgui.h"

namespace {

using Settings = qel::PCDeviceManager::Settings;

// Holds the device manager and a default settings record that every dialog here is built from. A
// test can use both as soon as SetUp has passed its assertion.
class SetupWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = qel::AcquireDeviceManager();
        ASSERT_NE(manager, nullptr);
        qel::GfxAdapterInfo info;
        info.description = "Test adapter";
        info.desktop = {1280, 720, 60};
        info.rect = {0, 0, 1280, 720};
        // The desktop size is the second mode, which is why the drawing test expects index 1 to be
        // selected in the resolution list.
        info.modes = {{800, 600, 60}, {1280, 720, 60}};
        manager->SetAdapters({qel::DescribeAdapter(info)});
        InitDeviceSettings(record);
    }
    // Releases until the global getter returns null, however many references a test has left, so
    // the next test acquires a new manager.
    void TearDown() override {
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
    }

    qel::PCDeviceManager* manager = nullptr;
    Settings record;
};

// A frame of an ImGui context with no window behind it.
void DrawFrames(SetupDialog& dialog, int frames) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither loads nor writes its layout file, so no run depends on an
    // earlier one.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(560, 720);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // NewFrame needs a built font atlas. There is no renderer backend to build it, so asking for
    // the pixels does; the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    for (int i = 0; i < frames; ++i) {
        ImGui::NewFrame();
        ImGui::Begin("dialog");
        bool done = false;
        // Cancel is also the outcome of a frame in which nothing was pressed; done tells whether
        // the dialog has ended.
        EXPECT_EQ(DrawSetupDialogFrame(dialog, &done), SetupWindowOutcome::Cancel);
        EXPECT_FALSE(done) << "no button was pressed";
        ImGui::End();
        ImGui::Render();
    }
    ImGui::DestroyContext(context);
}

TEST_F(SetupWindowTest, EveryControlOfBothLayoutsDraws) {
    for (bool extended : {false, true}) {
        SetupDialog dialog(*manager, record, extended);
        // The lists are filled before the first frame, so the selection checked below was there
        // before drawing.
        dialog.FillSettingsControls();
        dialog.ToggleDeveloperBlock();
        DrawFrames(dialog, 3);
        // Drawing changes nothing the user did not choose.
        EXPECT_EQ(dialog.List(SetupDialog::kResolutionList).selected, 1) << extended;
    }
}

// With the demo text table, every list and slider is labelled with its own
// name; without a table, with the built-in one.
TEST_F(SetupWindowTest, EachLabelNamesItsOwnControl) {
    using D = SetupDialog;
    struct Case {
        int32_t control;
        const char* label;
    };
    const Case cases[] = {
        {D::kAdapterList, "Display adapter"}, {D::kResolutionList, "Resolution"},
        {D::kRefreshList, "Refresh rate"},    {D::kBrightness, "Brightness"},
        {D::kContrast, "Contrast"},           {D::kFilterList, "Texture filtering"},
        {D::kAspectList, "Aspect ratio"},     {D::kAntiAliasingList, "Antialiasing"},
        {D::kTextureDetailList, "Texture detail"},
    };
    // An id that the table lacks gives an empty string, never null.
    LocalizeSetupDialog(
        [](int32_t id) -> const char* {
            const auto& texts = datagen::ShellTexts();
            auto it = texts.find(id);
            return it != texts.end() ? it->second.c_str() : "";
        },
        "v1.00");
    SetupDialog localised(*manager, record, false);
    for (const Case& c : cases) EXPECT_EQ(SetupControlLabel(localised, c.control), c.label) << c.control;

    // An empty answer for every id stands for a missing table. The same cases are checked again,
    // so the built-in names must equal the demo table's wording.
    LocalizeSetupDialog([](int32_t) -> const char* { return ""; }, "");
    SetupDialog plain(*manager, record, false);
    for (const Case& c : cases) EXPECT_EQ(SetupControlLabel(plain, c.control), c.label) << c.control;
    // The text source outlives the dialogs, so this call decides what later ones get.
    LocalizeSetupDialog([](int32_t) -> const char* { return "%d x %d"; }, "");
}

}  // namespace
