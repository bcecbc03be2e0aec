/*
 * Models the settings dialog as lists, checkboxes and tracks, apart from any window, so that one
 * object can serve a real window, a plain choice box or a headless run. It edits a working copy of
 * a device record: opening enumerates the adapters and fills the controls from the copy, choosing
 * an adapter or resolution refills what depends on it, and confirming reads the controls back.
 * Texts come from a shared table that must be filled before a dialog is built, or the built-in
 * defaults are shown. RunSetupDialog is the way in and hands over to a registered runner when
 * there is one.
 */
#include "app/settings/setup_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/settings/device_settings_store.h"
#include "app/settings/setup_dialog_window.h"

namespace {

// The item text of "no particular value": the antialiasing list's "none" and the
// refresh-rate list's "any rate".
constexpr const char* kNoValueText = "-";

// Key -1 marks a control's own label; any other key names the list item that carries that value.
struct LocalizedEntry {
    std::string text;
    int32_t control;
    int32_t key;
};

std::vector<LocalizedEntry> g_table;
std::string g_caption;
// In force until LocalizeSetupDialog replaces it.
std::string g_resolutionFormat = "%d x %d";
SetupDialogRunner g_runner = nullptr;
bool g_dialogOpen = false;

// The first match wins, so a later duplicate has no effect on list items. The pointer goes into
// the table's storage and is stale once the table grows or is cleared, so it must be used at once.
const LocalizedEntry* FindEntry(int32_t control, int32_t key) {
    for (const LocalizedEntry& e : g_table)
        if (e.control == control && e.key == key) return &e;
    return nullptr;
}

// The resolution format comes from the text table: only "%d" (width, then
// height) and "%%" are expanded, so no table text can act as a format string.
std::string FormatResolution(int32_t width, int32_t height) {
    std::string out;
    int used = 0;
    const std::string& f = g_resolutionFormat;
    for (size_t i = 0; i < f.size(); ++i) {
        // The count of two sends a third "%d" to the last branch, which copies it as plain text,
        // as it does a lone "%" at the end. With 800 and 600, "%d x %d" gives "800 x 600".
        if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == 'd' && used < 2) {
            out += std::to_string(used == 0 ? width : height);
            ++used;
            ++i;
        } else if (f[i] == '%' && i + 1 < f.size() && f[i + 1] == '%') {
            out.push_back('%');
            ++i;
        } else {
            out.push_back(f[i]);
        }
    }
    return out;
}

// Ties a checkbox id to the record byte it shows. The member pointer lets one loop fill all the
// boxes, whichever record is being edited.
struct DeveloperFlag {
    int32_t control;
    uint8_t qel::PCDeviceManager::Settings::*field;
};
const DeveloperFlag kDeveloperFlags[] = {
    {1012, &qel::PCDeviceManager::Settings::disableHardwareVP},
    {1020, &qel::PCDeviceManager::Settings::disablePureDevice},
    {1013, &qel::PCDeviceManager::Settings::disableHardwareDXTC},
    {1022, &qel::PCDeviceManager::Settings::useD3DFPUPreserve},
    {1014, &qel::PCDeviceManager::Settings::disableNonPow2Textures},
    {1015, &qel::PCDeviceManager::Settings::useRefDevice},
    {1030, &qel::PCDeviceManager::Settings::disable32BitTextures},
    {1033, &qel::PCDeviceManager::Settings::disableDriverManagement},
    {1017, &qel::PCDeviceManager::Settings::disableDynamicTextures},
    {1037, &qel::PCDeviceManager::Settings::disableHardwareShadowMaps},
    {1039, &qel::PCDeviceManager::Settings::dontDeferShaderCreation},
    {1038, &qel::PCDeviceManager::Settings::disableNullRenderTargets},
    {1040, &qel::PCDeviceManager::Settings::alwaysRenderZPassFirst},
    {1043, &qel::PCDeviceManager::Settings::useLowResDepthOfField},
    {1044, &qel::PCDeviceManager::Settings::createGameFourCC},
    {1051, &qel::PCDeviceManager::Settings::presentationIntervalTwo},
    {1054, &qel::PCDeviceManager::Settings::atiForceFetch4},
};

}  // namespace

// Labels are copied, so a dialog already built does not follow later changes to the table. If a
// control has two labels the last one wins here, the reverse of FindEntry.
SetupDialog::SetupDialog(qel::PCDeviceManager& manager, const Settings& record, bool extended)
    : m_manager(manager), m_working(record), m_extended(extended) {
    // The controls' own texts come from the table filled once at start.
    for (const LocalizedEntry& e : g_table)
        if (e.key == -1) m_texts[e.control] = e.text;
}

// A key that is not in the list leaves nothing selected (-1); a caller that needs a choice must
// supply its own, as SelectResolution does with the first rate.
void SetupDialog::SelectListItemByKey(ListControl& list, int32_t key) {
    list.selected = -1;
    for (size_t i = 0; i < list.items.size(); ++i)
        if (list.items[i].key == key) {
            list.selected = static_cast<int32_t>(i);
            return;
        }
}

// The upper check covers a selection left over from a longer list, which would otherwise read past
// the items.
int32_t SetupDialog::GetSelectedKey(const ListControl& list) {
    if (list.selected < 0 || list.selected >= static_cast<int32_t>(list.items.size())) return -1;
    return list.items[static_cast<size_t>(list.selected)].key;
}

void SetupDialog::AddListItem(int32_t control, const char* defaultText, int32_t key) {
    const LocalizedEntry* e = FindEntry(control, key);
    // An entry in the table wins even if its text is empty; the default serves only when there is
    // no entry. Selecting and saving go by the key, so the language has no effect on them.
    m_lists[control].items.push_back({e ? e->text : std::string(defaultText), key});
}

void SetupDialog::Open() {
    // Must come first, as filling the controls reads the adapters found here.
    m_manager.EnumerateAdapters();
    FillSettingsControls();
}

// Serves both opening and the reset to defaults, so lists are emptied before they are refilled;
// otherwise a reset would double their items.
void SetupDialog::FillSettingsControls() {
    ListControl& adapters = m_lists[kAdapterList];
    adapters = {};
    const auto& list = m_manager.Adapters();
    for (size_t i = 0; i < list.size(); ++i) adapters.items.push_back({list[i].description, static_cast<int32_t>(i)});
    SelectListItemByKey(adapters, m_working.adapterIndex);
    // Tracks count in hundredths: a brightness of 0.5 becomes 50, and Confirm divides by 100
    // again.
    m_tracks[kBrightness] = static_cast<int32_t>(m_working.brightness * 100.0f);
    m_tracks[kContrast] = static_cast<int32_t>(m_working.contrast * 100.0f);
    for (const DeveloperFlag& f : kDeveloperFlags) m_checks[f.control].checked = m_working.*f.field != 0;
    // Needs the adapter selection made above, since modes, filters and antialiasing are those of
    // the selected adapter.
    FillAdapterLists();
    // The full-screen group: always enabled in the compact layout and while
    // "Fullscreen" is ticked in the extended one.
    if (!m_extended) m_checks[kFullscreen].checked = true;
    else if (m_checks.find(kFullscreen) == m_checks.end()) m_checks[kFullscreen].checked = true;
    // Reads the tick, so it has to follow the lines that set it. A box that already exists in the
    // extended layout keeps its state, so a reset to defaults does not bring full screen back.
    ApplyFullscreenEnabling();
}

// Full-screen and window controls are opposites: one group is enabled exactly when the other is
// not. The compact layout counts as full screen whatever the box says.
void SetupDialog::ApplyFullscreenEnabling() {
    const bool fullscreen = !m_extended || m_checks[kFullscreen].checked;
    for (int32_t id : {kAdapterList, kResolutionList, kRefreshList}) m_lists[id].enabled = fullscreen;
    m_tracksEnabled = fullscreen;
    m_lists[kWindowResolutionList].enabled = !fullscreen;
    m_checks[kLockWindowResolution].enabled = !fullscreen;
    m_checks[kLockWindowAspect].enabled = !fullscreen;
    // Needs both window mode and a ticked resolution lock, so a tick left from earlier does not
    // enable it in full screen.
    m_checks[kLockWindowSize].enabled = !fullscreen && m_checks[kLockWindowResolution].checked;
}

void SetupDialog::SetChecked(int32_t id, bool checked) {
    CheckControl& c = m_checks[id];
    // A disabled box ignores the change, and the controls that depend on it stay as they are.
    if (!c.enabled) return;
    c.checked = checked;
    if (id == kFullscreen && m_extended) ApplyFullscreenEnabling();
    // The lock box passed the check above, and it is enabled only in window mode, so its own tick
    // is enough to decide.
    if (id == kLockWindowResolution) m_checks[kLockWindowSize].enabled = checked;
}

void SetupDialog::ToggleDeveloperBlock() {
    if (m_extended) m_developerShown = !m_developerShown;
}

const std::vector<int32_t>& SetupDialog::DeveloperControls() {
    // Built on the first call and kept from then on, so the returned reference stays valid.
    static const std::vector<int32_t> kIds = [] {
        std::vector<int32_t> ids;
        for (const DeveloperFlag& f : kDeveloperFlags) ids.push_back(f.control);
        return ids;
    }();
    return kIds;
}

// Fills what depends on the selected adapter from the working copy, so edits to these controls
// that were not yet confirmed are lost when the adapter changes. It can also change the copy: a
// missing mode id is filled in and an antialiasing mode the adapter lacks is cleared.
void SetupDialog::FillAdapterLists() {
    // No selection gives key -1, which is taken as the first adapter; this happens when the record
    // names an adapter that is not in the list.
    const int32_t adapterIndex = std::max(0, GetSelectedKey(m_lists[kAdapterList]));
    const auto& adapters = m_manager.Adapters();
    if (adapters.empty()) return;
    const qel::PCDeviceManager::Adapter& a = adapters[std::min(static_cast<size_t>(adapterIndex), adapters.size() - 1)];

    CheckControl& fx = m_checks[kFullscreenEffects];
    fx.enabled = (a.capabilityFlags & qel::PCDeviceManager::kCapsFullscreenEffects) != 0;
    // An adapter without the effects shows the box unticked and disabled whatever the record says,
    // and Confirm then stores them as off.
    fx.checked = fx.enabled && m_working.enableFullscreenEffects != 0;
    m_checks[kVSync].checked = m_working.enableVSync != 0;
    m_checks[kTripleBuffer].checked = m_working.enableTripleBuffer != 0;
    m_checks[kWaterEffects].checked = m_working.enableWaterFX != 0;
    m_checks[kVolumetricEffects].checked = m_working.enableVolumetricFX != 0;
    m_checks[kShadows].checked = m_working.enableShadows != 0;

    // Id 0 means no mode was chosen yet. The desktop's own size is looked up first, and 1024 x 768
    // serves when that size is unknown.
    if (m_working.fullscreenModeId == 0) {
        if (a.desktopWidth > 0 && a.desktopHeight > 0) {
            // Windows uses both 0 and 1 for a display's default rate, so both are passed on as 0,
            // "any rate".
            const int32_t rate = a.desktopRefreshRate < 2 ? 0 : a.desktopRefreshRate;
            m_working.fullscreenModeId = m_manager.FindDisplayMode(adapterIndex, a.desktopWidth, a.desktopHeight, rate);
            // Multiplying first keeps the fraction in whole numbers: 1280 x 1024 gives 12500,
            // where dividing first would give 10000.
            m_working.aspectRatio = a.desktopWidth * 10000 / a.desktopHeight;
        } else {
            m_working.fullscreenModeId = m_manager.FindDisplayMode(adapterIndex, 1024, 768, 0);
        }
    }

    ListControl& resolutions = m_lists[kResolutionList];
    resolutions.items.clear();
    resolutions.selected = -1;
    for (size_t i = 0; i < a.resolutions.size(); ++i) {
        const auto& r = a.resolutions[i];
        resolutions.items.push_back({FormatResolution(r.width, r.height), static_cast<int32_t>(i)});
        for (const auto& m : r.modes)
            if (m.modeId == m_working.fullscreenModeId) resolutions.selected = static_cast<int32_t>(i);
    }
    // A mode the adapter does not have falls back to the first resolution; an empty list stays at
    // -1.
    if (resolutions.selected < 0 && !resolutions.items.empty()) resolutions.selected = 0;
    SelectResolution(resolutions.selected);

    // Each key is the filter level it needs, so an item is offered only when the adapter's level
    // reaches its key: a level of 4 lists everything up to "2X Anisotropic".
    const int32_t c = a.maxFilterLevel;
    m_lists[kFilterList] = {};
    AddListItem(kFilterList, "Point", 0);
    if (c > 0) AddListItem(kFilterList, "Bilinear", 1);
    if (c > 1) AddListItem(kFilterList, "Trilinear", 2);
    if (c > 2) AddListItem(kFilterList, "1X Anisotropic", 3);
    if (c > 3) AddListItem(kFilterList, "2X Anisotropic", 4);
    if (c > 5) AddListItem(kFilterList, "4X Anisotropic", 6);
    if (c > 9) AddListItem(kFilterList, "8X Anisotropic", 10);
    if (c > 17) AddListItem(kFilterList, "16X Anisotropic", 18);
    // A wish above the adapter's level is lowered to it: a record with 18 on an adapter of level 4
    // selects key 4.
    SelectListItemByKey(m_lists[kFilterList], std::min(c, m_working.bestTextureFilter));

    static const char* kAntiAliasingNames[] = {"2x AA", "4x AA", "6x AA", "8x AA", "8x AA", "8xQ AA", "16x AA", "16XQ AA"};
    m_lists[kAntiAliasingList] = {};
    AddListItem(kAntiAliasingList, kNoValueText, 0);
    bool modeFound = m_working.antiAliasing == 0;
    // Bit n of the flags offers the item with key 1 << n, and the record stores that key, not the
    // sample count. Flags of 5 list "2x AA" with key 1 and "6x AA" with key 4.
    for (int32_t bit = 0; bit < 8; ++bit) {
        if (!(a.multisampleFlags & (1u << bit))) continue;
        AddListItem(kAntiAliasingList, kAntiAliasingNames[bit], 1 << bit);
        if (m_working.antiAliasing == (1 << bit)) modeFound = true;
    }
    // Falling back to 0 makes sure the selection below finds an item. As the copy itself changes,
    // going back to the earlier adapter does not restore the mode.
    if (!modeFound) m_working.antiAliasing = 0;
    SelectListItemByKey(m_lists[kAntiAliasingList], m_working.antiAliasing);

    m_lists[kAspectList] = {};
    static const struct {
        const char* name;
        int32_t key;
    } kAspects[] = {{"4:3", 13333}, {"16:9", 17778}, {"16:10", 16000}};
    // The record may hold a ratio worked out from the desktop size, which need not equal any key,
    // so the nearest is selected: 12500 is 833 away from 13333 and shows as 4:3.
    int64_t bestDiff = -1;
    int32_t bestKey = kAspects[0].key;
    for (const auto& asp : kAspects) {
        AddListItem(kAspectList, asp.name, asp.key);
        const int64_t diff = std::llabs(static_cast<int64_t>(m_working.aspectRatio) - asp.key);
        if (bestDiff < 0 || diff < bestDiff) {
            bestDiff = diff;
            bestKey = asp.key;
        }
    }
    SelectListItemByKey(m_lists[kAspectList], bestKey);

    m_lists[kTextureDetailList] = {};
    AddListItem(kTextureDetailList, "High", 0);
    AddListItem(kTextureDetailList, "Medium", 1);
    AddListItem(kTextureDetailList, "Low", 2);
    SelectListItemByKey(m_lists[kTextureDetailList], m_working.textureDetail);
}

void SetupDialog::SelectAdapter(int32_t index) {
    m_lists[kAdapterList].selected = index;
    FillAdapterLists();
}

// Runs both for a user's choice and from FillAdapterLists, and refills the refresh rates to suit.
// The working copy is not changed until Confirm.
void SetupDialog::SelectResolution(int32_t index) {
    ListControl& resolutions = m_lists[kResolutionList];
    resolutions.selected = index;
    ListControl& rates = m_lists[kRefreshList];
    rates.items.clear();
    rates.selected = -1;
    const int32_t adapterIndex = std::max(0, GetSelectedKey(m_lists[kAdapterList]));
    const qel::PCDeviceManager::Resolution* r = m_manager.GetMode(adapterIndex, GetSelectedKey(resolutions));
    if (!r) return;
    // Rate 0 is "any rate": shown as the lists show no particular value.
    for (const auto& m : r->modes)
        rates.items.push_back({m.refreshRate != 0 ? std::to_string(m.refreshRate) : std::string(kNoValueText),
                               static_cast<int32_t>(m.modeId)});
    // A rate item's key is the full mode id, so another resolution has no match and takes its
    // first rate, while going back to the original resolution finds the recorded rate again.
    SelectListItemByKey(rates, static_cast<int32_t>(m_working.fullscreenModeId));
    if (rates.selected < 0 && !rates.items.empty()) rates.selected = 0;
}

// Only the working copy is reset; the caller's record keeps its values until the dialog is
// accepted.
void SetupDialog::SetToDefault() {
    InitDeviceSettings(m_working);
    FillSettingsControls();
}

// Returns a reference to the dialog's own copy, so the caller must copy the record before the
// dialog goes away.
const SetupDialog::Settings& SetupDialog::Confirm() {
    m_working.aspectRatio = GetSelectedKey(m_lists[kAspectList]);
    m_working.textureDetail = GetSelectedKey(m_lists[kTextureDetailList]);
    m_working.bestTextureFilter = GetSelectedKey(m_lists[kFilterList]);
    m_working.antiAliasing = GetSelectedKey(m_lists[kAntiAliasingList]);
    m_working.enableVSync = m_checks[kVSync].checked ? 1 : 0;
    m_working.enableFullscreenEffects = m_checks[kFullscreenEffects].checked ? 1 : 0;
    m_working.enableShadows = m_checks[kShadows].checked ? 1 : 0;
    m_working.enableTripleBuffer = m_checks[kTripleBuffer].checked ? 1 : 0;
    m_working.enableWaterFX = m_checks[kWaterEffects].checked ? 1 : 0;
    m_working.enableVolumetricFX = m_checks[kVolumetricEffects].checked ? 1 : 0;
    const int32_t adapter = GetSelectedKey(m_lists[kAdapterList]);
    m_working.adapterIndex = adapter;
    const auto& adapters = m_manager.Adapters();
    // With no adapter selected the index is -1, which must not reach the vector; the earlier
    // identifier then stays.
    if (adapter >= 0 && static_cast<size_t>(adapter) < adapters.size())
        std::memcpy(m_working.adapterIdentifier, adapters[static_cast<size_t>(adapter)].identifier, 16);
    // The rate's key already names size and rate together, so the resolution list is not read
    // here.
    m_working.fullscreenModeId = static_cast<uint32_t>(GetSelectedKey(m_lists[kRefreshList]));
    m_working.contrast = static_cast<float>(m_tracks[kContrast]) / 100.0f;
    m_working.brightness = static_cast<float>(m_tracks[kBrightness]) / 100.0f;
    return m_working;
}

// Gives the choice box a text view of the lists, as it has no controls of its own; a list without
// a valid selection shows "-".
std::string SetupDialog::Summary() {
    auto selected = [&](int32_t id) {
        const ListControl& l = m_lists[id];
        return l.selected >= 0 && l.selected < static_cast<int32_t>(l.items.size()) ? l.items[static_cast<size_t>(l.selected)].text
                                                                                     : std::string("-");
    };
    std::string s;
    s += selected(kAdapterList) + "\n";
    s += selected(kResolutionList) + " @ " + selected(kRefreshList) + " Hz, " + selected(kAspectList) + "\n";
    s += selected(kFilterList) + ", " + selected(kAntiAliasingList) + ", " + selected(kTextureDetailList) + "\n";
    return s;
}

// Appends without looking for an earlier entry. A null text is stored as empty, since a
// std::string must not be built from null.
void AddLocalizedText(int32_t control, const char* text, int32_t key) {
    g_table.push_back({text ? text : "", control, key});
}

// Clears the table first, so entries added separately must be added again after this call. getText
// must return a real string for 5100 and 5101, which go straight into std::string; shortVersion
// may be null.
void LocalizeSetupDialog(const char* (*getText)(int32_t id), const char* shortVersion) {
    g_table.clear();
    g_caption = std::string(getText(5100)) + " " + (shortVersion ? shortVersion : "");
    g_resolutionFormat = getText(5101);
    static const int32_t kControls[][2] = {
        {1042, 5102}, {2, 5103},    {1029, 5104}, {1025, 5105}, {1041, 5106}, {1016, 5108}, {1035, 5110},
        {1007, 5111}, {1046, 5112}, {1, 5114},    {1027, 5115}, {1031, 5116}, {1026, 5117}, {3, 5118},
        {1055, 5119}, {1056, 5120}, {1057, 5121}, {1058, 5122}, {1052, 5123}, {1053, 5124},
    };
    for (const auto& c : kControls) AddLocalizedText(c[0], getText(c[1]), -1);
    // Text ids run against the keys: 5127 belongs to key 0 ("High") and 5125 to key 2 ("Low").
    AddLocalizedText(SetupDialog::kTextureDetailList, getText(5127), 0);
    AddLocalizedText(SetupDialog::kTextureDetailList, getText(5126), 1);
    AddLocalizedText(SetupDialog::kTextureDetailList, getText(5125), 2);
    // These must be the keys FillAdapterLists uses, or an item falls back to its default text. The
    // ids are consecutive but the keys are not: i = 5 pairs text 5133 with key 6.
    static const int32_t kFilterKeys[] = {0, 1, 2, 3, 4, 6, 10, 18};
    for (int32_t i = 0; i < 8; ++i) AddLocalizedText(SetupDialog::kFilterList, getText(5128 + i), kFilterKeys[i]);
}

const std::string& SetupDialogCaption() { return g_caption; }

// Tries three ways in order: headless accepts the filled-in values without asking, then comes the
// real window, then a choice box if no window was to be had. The record is left untouched on a
// false return.
bool ShowSetupDialog(qel::PCDeviceManager::Settings& record, qel::WindowHandle parent, bool compact) {
    qel::PCDeviceManager* manager = qel::GetDeviceManager();
    if (!manager) return false;
    SetupDialog dialog(*manager, record, !compact);
    dialog.Open();
    if (qel::IsHeadless()) {
        record = dialog.Confirm();
        return true;
    }
    const SetupWindowOutcome outcome = RunSetupDialogWindow(dialog, g_caption.empty() ? "Settings" : g_caption.c_str());
    // NoWindow goes on to the choice box below; any other outcome except Ok counts as a cancel.
    if (outcome != SetupWindowOutcome::NoWindow) {
        if (outcome != SetupWindowOutcome::Ok) return false;
        record = dialog.Working();
        return true;
    }
    auto text = [&](int32_t id, const char* fallback) {
        const std::string& t = dialog.ControlText(id);
        return t.empty() ? std::string(fallback) : t;
    };
    const std::vector<std::string> buttons = {text(SetupDialog::kOk, "OK"), text(SetupDialog::kCancel, "Cancel"),
                                              text(SetupDialog::kSetToDefault, "Set To Default")};
    const std::string caption = g_caption.empty() ? std::string("Settings") : g_caption;
    // Answers follow the order of the buttons: 0 accepts, 2 resets and shows the box again with
    // the new summary, and anything else cancels.
    for (;;) {
        const int32_t choice = qel::ShowChoiceBox(caption.c_str(), dialog.Summary().c_str(), buttons, 0, parent);
        if (choice == 0) {
            record = dialog.Confirm();
            return true;
        }
        if (choice != 2) return false;
        dialog.SetToDefault();
    }
}

// Null brings back the built-in dialog.
void SetSetupDialogRunner(SetupDialogRunner runner) { g_runner = runner; }

bool RunSetupDialog(qel::PCDeviceManager::Settings& record, qel::WindowHandle parent, bool compact) {
    // Set around the whole call, so code that runs while the dialog waits can ask
    // IsSetupDialogOpen.
    g_dialogOpen = true;
    const bool confirmed = g_runner ? g_runner(record, parent, compact) : ShowSetupDialog(record, parent, compact);
    g_dialogOpen = false;
    return confirmed;
}

// A registered runner can answer even when headless; without one, a headless dialog would accept
// the record with nobody asked.
bool SetupDialogCanAsk() { return g_runner != nullptr || !qel::IsHeadless(); }

bool IsSetupDialogOpen() { return g_dialogOpen; }
