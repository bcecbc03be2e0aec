// The settings dialog: a model of its controls over a working copy of the
// device settings record, and its front end. With a display the front end is a
// window with every control (setup_dialog_window.h); where no such window can
// be made, a message box that shows the chosen settings with "OK", "Cancel" and
// "Set To Default". Headless it confirms what the dialog pre-selects.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/window/window_system.h"
#include "render/backend/pc_device_manager.h"

class SetupDialog {
public:
    using Settings = qel::PCDeviceManager::Settings;

    struct ListItem {
        std::string text;
        int32_t key;
    };
    struct ListControl {
        std::vector<ListItem> items;
        int32_t selected = -1;
        bool enabled = true;
    };
    struct CheckControl {
        bool checked = false;
        bool enabled = true;
    };

    // Control ids.
    static constexpr int32_t kOk = 1, kCancel = 2, kSetToDefault = 3;
    static constexpr int32_t kFullscreen = 1002, kAdapterList = 1003, kResolutionList = 1004, kRefreshList = 1005;
    static constexpr int32_t kVSync = 1007, kLockWindowResolution = 1008, kWindowResolutionList = 1009;
    static constexpr int32_t kDeveloperToggle = 1011, kFullscreenEffects = 1016, kFilterList = 1019;
    static constexpr int32_t kContrast = 1021, kBrightness = 1028, kShadows = 1035, kAntiAliasingList = 1041;
    static constexpr int32_t kWaterEffects = 1046, kAspectList = 1047, kTextureDetailList = 1048;
    static constexpr int32_t kLockWindowSize = 1049, kLockWindowAspect = 1050, kTripleBuffer = 1052;
    static constexpr int32_t kVolumetricEffects = 1053;

    SetupDialog(qel::PCDeviceManager& manager, const Settings& record, bool extended);

    // What the dialog does when it opens: refreshes the adapters, sets the
    // localised texts and fills every control from the working record.
    void Open();
    void FillSettingsControls();
    void FillAdapterLists();
    // Selection changes of the adapter and resolution lists.
    void SelectAdapter(int32_t index);
    void SelectResolution(int32_t index);
    void SetToDefault();
    // A check box the user clicked: "Fullscreen" re-applies the fullscreen
    // enabling, "Lock Window Resolution to" enables "Lock Window Size".
    void SetChecked(int32_t id, bool checked);
    // The developer options block (extended layout): shown or hidden by 1011.
    void ToggleDeveloperBlock();
    bool DeveloperBlockShown() const { return m_developerShown; }
    bool IsExtended() const { return m_extended; }
    // Developer option controls in their order.
    static const std::vector<int32_t>& DeveloperControls();
    // OK: the working record takes the controls' values; returns it.
    const Settings& Confirm();

    ListControl& List(int32_t id) { return m_lists[id]; }
    CheckControl& Check(int32_t id) { return m_checks[id]; }
    int32_t TrackPosition(int32_t id) { return m_tracks[id]; }
    void SetTrackPosition(int32_t id, int32_t pos) { m_tracks[id] = pos; }
    const Settings& Working() const { return m_working; }
    const std::string& ControlText(int32_t id) { return m_texts[id]; }
    // A one-screen summary of the current selections (the front end shows it).
    std::string Summary();

    // Selects the first item whose key equals `key`; none when absent.
    static void SelectListItemByKey(ListControl& list, int32_t key);
    static int32_t GetSelectedKey(const ListControl& list);

    // Whether the brightness and contrast track bars can be moved.
    bool TracksEnabled() const { return m_tracksEnabled; }

private:
    void AddListItem(int32_t control, const char* defaultText, int32_t key);
    void ApplyFullscreenEnabling();

    qel::PCDeviceManager& m_manager;
    Settings m_working;
    bool m_extended;
    bool m_developerShown = false;
    bool m_tracksEnabled = true;
    std::map<int32_t, ListControl> m_lists;
    std::map<int32_t, CheckControl> m_checks;
    std::map<int32_t, int32_t> m_tracks;
    std::map<int32_t, std::string> m_texts;
};

// Fills the dialog's localisation table and caption from the text table
// (`getText` returns the UTF-8 text of an id) and the short version text.
void LocalizeSetupDialog(const char* (*getText)(int32_t id), const char* shortVersion);
// One table entry: key -1 names the control's own text, any other key the
// list item with that key.
void AddLocalizedText(int32_t control, const char* text, int32_t key);
const std::string& SetupDialogCaption();

// Runs the dialog on `record`: on OK the record takes the working copy and
// the result is true. `compact` picks the compact layout.
bool ShowSetupDialog(qel::PCDeviceManager::Settings& record, qel::WindowHandle parent, bool compact);
// What the start-up and the message pump call: ShowSetupDialog, or the runner
// a test installed.
using SetupDialogRunner = bool (*)(qel::PCDeviceManager::Settings& record, qel::WindowHandle parent, bool compact);
void SetSetupDialogRunner(SetupDialogRunner runner);
bool RunSetupDialog(qel::PCDeviceManager::Settings& record, qel::WindowHandle parent, bool compact);
// Whether RunSetupDialog can ask anybody: false without a display (where the
// dialog confirms the settings it was given) unless a runner is installed.
bool SetupDialogCanAsk();
// Raised while the dialog runs.
bool IsSetupDialogOpen();
