#include "ui/display_mode_natives.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/options/game_options.h"
#include "core/util/time_util.h"
#include "ui/game_data_options.h"
#include "ui/option_screen_texts.h"
#include "ui/ui_native_types.h"

namespace {

constexpr int32_t kAspectOption = 18, kAntialiasingOption = 25, kWidthOption = 29, kHeightOption = 30,
                  kRefreshOption = 31, kQualityOption = 159;
constexpr int32_t kConfirmSteps = 10;
constexpr int32_t kLargestAntialiasingBit = 128;
constexpr int32_t kQualityLevels[] = {0, 1, 2, 3, 4, 6, 10, 18};
constexpr int32_t kQualityLevelCount = 8;

struct DisplayOptionsState {
    DisplayModeList list;
    bool listTaken = false;
    DisplayModeSelection selection;
    std::optional<DisplayCaps> caps;
};

DisplayOptionsState& DisplayOptionsOf() {
    static DisplayOptionsState s_state;
    return s_state;
}

int32_t DisplayOptionNumber(int32_t option) { return GameOptionToInt(GetGameOption(option)); }

const DisplayModeList& DisplayModes() {
    DisplayOptionsState& s = DisplayOptionsOf();
    if (!s.listTaken) {
        s.list = GetDisplayModeList();
        s.listTaken = true;
    }
    return s.list;
}

int32_t DisplayModeCount() { return static_cast<int32_t>(DisplayModes().size()); }

const qel::PCDeviceManager::Resolution* DisplayModeAt(int32_t index) {
    return index >= 0 && index < DisplayModeCount() ? &DisplayModes()[static_cast<size_t>(index)] : nullptr;
}

int32_t DisplayRateAt(int32_t mode, int32_t refresh) {
    const qel::PCDeviceManager::Resolution* m = DisplayModeAt(mode);
    if (m == nullptr || refresh < 0 || refresh >= static_cast<int32_t>(m->modes.size())) return 0;
    return m->modes[static_cast<size_t>(refresh)].refreshRate & 0xFF;
}

// The entry of `mode` with that rate, else 0.
int32_t DisplayRefreshWithRate(int32_t mode, int32_t rate) {
    const qel::PCDeviceManager::Resolution* m = DisplayModeAt(mode);
    if (m == nullptr) return 0;
    for (size_t i = 0; i < m->modes.size(); ++i)
        if ((m->modes[i].refreshRate & 0xFF) == rate) return static_cast<int32_t>(i);
    return 0;
}

int32_t DisplayAspectTarget(int32_t choice) {
    return choice >= 0 && choice < kAspectChoiceCount ? kAspectTargets[choice] : kAspectTargets[0];
}

// Among the modes of `width`, the one whose truncated 10,000 x width /
// height is nearest the target (the first on a tie); -1 when none.
int32_t NearestDisplayModeOfWidth(int32_t width, int32_t target) {
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (int32_t i = 0; i < DisplayModeCount(); ++i) {
        const qel::PCDeviceManager::Resolution& m = DisplayModes()[static_cast<size_t>(i)];
        if (m.width != width) continue;
        const int64_t aspect = m.height != 0 ? int64_t{10000} * m.width / m.height : 0;
        const int64_t distance = std::llabs(aspect - target);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

DisplayModeSelection& DisplaySelection() {
    DisplayModeSelection& s = DisplayOptionsOf().selection;
    if (s.initialised) return s;
    s = DisplayModeSelection{};
    s.initialised = true;
    // The mode the options name, else the first.
    const int32_t width = DisplayOptionNumber(kWidthOption), height = DisplayOptionNumber(kHeightOption);
    for (int32_t i = 0; i < DisplayModeCount(); ++i) {
        const qel::PCDeviceManager::Resolution& m = DisplayModes()[static_cast<size_t>(i)];
        if (m.width == width && m.height == height) {
            s.mode = i;
            break;
        }
    }
    s.refresh = DisplayRefreshWithRate(s.mode, DisplayOptionNumber(kRefreshOption));
    const int32_t aspect = DisplayOptionNumber(kAspectOption);
    s.aspect = aspect >= 0 && aspect < kAspectChoiceCount ? aspect : 0;
    s.savedMode = s.mode;
    s.savedRefresh = s.refresh;
    s.savedAspect = s.aspect;
    return s;
}

// A resolution or height step to `mode`: the refresh rate follows.
void StepToDisplayMode(int32_t mode) {
    DisplayModeSelection& s = DisplaySelection();
    const int32_t rate = DisplayRateAt(s.mode, s.refresh);
    s.mode = mode;
    s.refresh = DisplayRefreshWithRate(mode, rate);
}

void DisplayResolutionStep(bool next) {
    DisplayModeSelection& s = DisplaySelection();
    const qel::PCDeviceManager::Resolution* current = DisplayModeAt(s.mode);
    if (current == nullptr) return;
    const int32_t w = current->width;
    int32_t width = -1;
    if (next) {
        for (int32_t i = 0; i < DisplayModeCount() && width < 0; ++i)
            if (DisplayModes()[static_cast<size_t>(i)].width > w) width = DisplayModes()[static_cast<size_t>(i)].width;
    } else {
        for (int32_t i = DisplayModeCount() - 1; i >= 0 && width < 0; --i)
            if (DisplayModes()[static_cast<size_t>(i)].width < w) width = DisplayModes()[static_cast<size_t>(i)].width;
    }
    if (width >= 0) {
        StepToDisplayMode(NearestDisplayModeOfWidth(width, DisplayAspectTarget(s.aspect)));
        return;
    }
    // Round the list: the refresh rate the options hold, else the first.
    const int32_t wrapped = next ? DisplayModes().front().width : DisplayModes().back().width;
    s.mode = NearestDisplayModeOfWidth(wrapped, DisplayAspectTarget(s.aspect));
    s.refresh = DisplayRefreshWithRate(s.mode, DisplayOptionNumber(kRefreshOption));
}

void DisplayHeightStep(bool next) {
    DisplayModeSelection& s = DisplaySelection();
    const qel::PCDeviceManager::Resolution* current = DisplayModeAt(s.mode);
    if (current == nullptr) return;
    const int32_t w = current->width;
    int32_t first = s.mode, last = s.mode;
    while (first > 0 && DisplayModes()[static_cast<size_t>(first - 1)].width == w) --first;
    while (last + 1 < DisplayModeCount() && DisplayModes()[static_cast<size_t>(last + 1)].width == w) ++last;
    int32_t to = next ? s.mode + 1 : s.mode - 1;
    if (to > last) to = first;
    if (to < first) to = last;
    StepToDisplayMode(to);
}

// Options 29-31 and 18 from `s`, then the rebuild of the display settings.
void ApplyDisplaySelection(const DisplayModeSelection& s) {
    if (const qel::PCDeviceManager::Resolution* m = DisplayModeAt(s.mode)) {
        SetGameOption(kWidthOption, static_cast<float>(m->width), true);
        SetGameOption(kHeightOption, static_cast<float>(m->height), true);
        SetGameOption(kRefreshOption, static_cast<float>(DisplayRateAt(s.mode, s.refresh)), true);
    }
    SetGameOption(kAspectOption, static_cast<float>(s.aspect), true);
    GameData_ApplyDisplaySettings();
}

void StopDisplayConfirm(DisplayModeSelection& s) {
    s.confirmSteps = 0;
    s.confirmRunning = false;
}

DisplayCaps CurrentDisplayCaps() {
    const std::optional<DisplayCaps>& set = DisplayOptionsOf().caps;
    return set ? *set : GetDisplayCaps();
}

bool AntialiasingSupported(int32_t bit) { return (CurrentDisplayCaps().antialiasingBits & static_cast<uint32_t>(bit)) != 0; }

void SetAndApplyDisplayOption(int32_t option, int32_t value) {
    SetGameOption(option, static_cast<float>(value), true);
    GameData_ApplyDisplaySettings();
}

// The position of the last listed quality level at or below `value` (-1:
// none), so an unlisted value steps to its listed neighbours.
int32_t QualityIndexAtOrBelow(int32_t value) {
    int32_t at = -1;
    for (int32_t i = 0; i < kQualityLevelCount; ++i)
        if (kQualityLevels[i] <= value) at = i;
    return at;
}
bool IsListedQualityLevel(int32_t value) {
    for (int32_t level : kQualityLevels)
        if (level == value) return true;
    return false;
}

}  // namespace

DisplayModeSelection& UI_GetDisplayModeSelection() { return DisplaySelection(); }
const DisplayModeList& UI_GetDisplayModeList() { return DisplayModes(); }

void UI_SetDisplayModeList(DisplayModeList list) {
    DisplayOptionsState& s = DisplayOptionsOf();
    s.list = std::move(list);
    s.listTaken = true;
    s.selection.initialised = false;
}

void DisplayMode_NextResolution() { DisplayResolutionStep(true); }
void DisplayMode_PrevResolution() { DisplayResolutionStep(false); }
void DisplayMode_NextHeight() { DisplayHeightStep(true); }
void DisplayMode_PrevHeight() { DisplayHeightStep(false); }

int32_t SelectPreviousDisplayMode() {
    DisplayResolutionStep(false);
    return DisplaySelection().refresh;
}

int32_t SelectNextDisplayMode() {
    DisplayHeightStep(true);
    return DisplaySelection().refresh;
}

void DisplayMode_NextRefresh() {
    DisplayModeSelection& s = DisplaySelection();
    const qel::PCDeviceManager::Resolution* m = DisplayModeAt(s.mode);
    const int32_t count = m != nullptr ? static_cast<int32_t>(m->modes.size()) : 0;
    s.refresh = s.refresh + 1 < count ? s.refresh + 1 : 0;
}

void DisplayMode_PrevRefresh() {
    DisplayModeSelection& s = DisplaySelection();
    const qel::PCDeviceManager::Resolution* m = DisplayModeAt(s.mode);
    const int32_t count = m != nullptr ? static_cast<int32_t>(m->modes.size()) : 0;
    s.refresh = s.refresh > 0 ? s.refresh - 1 : (count > 0 ? count - 1 : 0);
}

void DisplayMode_NextAspect() {
    DisplayModeSelection& s = DisplaySelection();
    s.aspect = (s.aspect + 1) % kAspectChoiceCount;
}

void DisplayMode_PrevAspect() {
    DisplayModeSelection& s = DisplaySelection();
    s.aspect = (s.aspect + kAspectChoiceCount - 1) % kAspectChoiceCount;
}

int32_t DisplayMode_Width() {
    const qel::PCDeviceManager::Resolution* m = DisplayModeAt(DisplaySelection().mode);
    return m != nullptr ? m->width : 0;
}
int32_t DisplayMode_Height() {
    const qel::PCDeviceManager::Resolution* m = DisplayModeAt(DisplaySelection().mode);
    return m != nullptr ? m->height : 0;
}
int32_t DisplayMode_Refresh() {
    const DisplayModeSelection& s = DisplaySelection();
    return DisplayRateAt(s.mode, s.refresh);
}

const char* DisplayMode_AspectText() {
    static const char* const kTexts[kAspectChoiceCount] = {"4:3", "16:9", "16:10"};
    return kTexts[DisplaySelection().aspect];
}

void DisplayMode_Apply(int32_t seconds) {
    DisplayModeSelection& s = DisplaySelection();
    ApplyDisplaySelection(s);
    s.confirmSteps = kConfirmSteps;
    s.confirmSeconds = seconds;
}

bool DisplayMode_UpdateConfirm() {
    DisplayModeSelection& s = DisplaySelection();
    if (s.confirmSteps > 0) {
        if (--s.confirmSteps == 0) {
            s.confirmRunning = true;
            s.confirmDeadlineMs = qel::GetTimeMilliseconds() + static_cast<uint64_t>(s.confirmSeconds) * 1000u;
        }
    }
    return s.confirmRunning || s.confirmSteps > 0;
}

int32_t DisplayMode_ConfirmSeconds() {
    const DisplayModeSelection& s = DisplaySelection();
    if (s.confirmSteps > 0) return s.confirmSeconds;
    if (!s.confirmRunning) return 0;
    const int64_t left = static_cast<int64_t>(s.confirmDeadlineMs) - static_cast<int64_t>(qel::GetTimeMilliseconds());
    return static_cast<int32_t>(left / 1000);
}

std::string DisplayMode_ConfirmText() {
    return UI_FormatNumberText(UI_OptionBankText(&GeneralDataBank::confirmCountdownTextId),
                               DisplayMode_ConfirmSeconds());
}

void DisplayMode_Save() {
    DisplayModeSelection& s = DisplaySelection();
    s.savedMode = s.mode;
    s.savedRefresh = s.refresh;
    s.savedAspect = s.aspect;
    StopDisplayConfirm(s);
}

void DisplayMode_Revert() {
    DisplayModeSelection& s = DisplaySelection();
    s.mode = s.savedMode;
    s.refresh = s.savedRefresh;
    s.aspect = s.savedAspect;
    ApplyDisplaySelection(s);
    StopDisplayConfirm(s);
}

void UI_SetDisplayCaps(const DisplayCaps* caps) {
    DisplayOptionsOf().caps = caps != nullptr ? std::optional<DisplayCaps>(*caps) : std::nullopt;
}

void DisplaySettings_NextAntialiasing() {
    const int32_t current = DisplayOptionNumber(kAntialiasingOption);
    int32_t bit = current <= 0 ? 1 : current * 2;
    while (bit <= kLargestAntialiasingBit && !AntialiasingSupported(bit)) bit *= 2;
    SetAndApplyDisplayOption(kAntialiasingOption, bit <= kLargestAntialiasingBit ? bit : 0);
}

void DisplaySettings_PrevAntialiasing() {
    const int32_t current = DisplayOptionNumber(kAntialiasingOption);
    int32_t bit = current <= 0 ? kLargestAntialiasingBit : current / 2;
    while (bit > 0 && !AntialiasingSupported(bit)) bit /= 2;
    SetAndApplyDisplayOption(kAntialiasingOption, bit);
}

void DisplaySettings_NextQualityLevel() {
    const int32_t current = DisplayOptionNumber(kQualityOption);
    const int32_t at = QualityIndexAtOrBelow(current);
    int32_t next = kQualityLevels[(at + 1) % kQualityLevelCount];
    if (next > CurrentDisplayCaps().maxQualityLevel) next = 0;
    SetAndApplyDisplayOption(kQualityOption, next);
}

void DisplaySettings_PrevQualityLevel() {
    const int32_t current = DisplayOptionNumber(kQualityOption);
    int32_t at = QualityIndexAtOrBelow(current);
    // An unlisted value steps to the listed one below it.
    if (!IsListedQualityLevel(current) && at >= 0) ++at;
    int32_t previous = kQualityLevels[at > 0 ? at - 1 : kQualityLevelCount - 1];
    if (previous > CurrentDisplayCaps().maxQualityLevel) previous = CurrentDisplayCaps().maxQualityLevel;
    SetAndApplyDisplayOption(kQualityOption, previous);
}

const char* DisplaySettings_AntialiasingText() {
    switch (DisplayOptionNumber(kAntialiasingOption)) {
    case 1: return "2x AA";
    case 2: return "4x AA";
    case 4: return "6x AA";
    case 8:
    case 16: return "8x AA";
    case 32: return "8xQ AA";
    case 64: return "16x AA";
    case 128: return "16xQ AA";
    default: return UI_OptionBankText(&GeneralDataBank::antialiasingOffTextId);
    }
}

const char* DisplaySettings_QualityLevelText() {
    const GeneralDataBank* bank = UI_OptionBank();
    if (bank == nullptr) return "";
    const int32_t level = DisplayOptionNumber(kQualityOption);
    // Levels 1, 2, 3, 4, 6, 10 and 18 have a text each; any other the last.
    for (int32_t i = 1; i < kQualityLevelCount; ++i)
        if (kQualityLevels[i] == level) return UI_OptionBankText(bank->qualityLevelTextIds[i - 1]);
    return UI_OptionBankText(bank->qualityLevelTextIds[7]);
}

namespace ui_display_option_natives {

using namespace qel;

void DisplayNumberText(Ref32<void> result, int32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(n));
    ResultStr(result, text);
}
void DisplayWidthText(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { DisplayNumberText(result, DisplayMode_Width()); }
void DisplayHeightText(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { DisplayNumberText(result, DisplayMode_Height()); }
void DisplayRefreshText(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    DisplayNumberText(result, DisplayMode_Refresh());
}
void DisplayConfirmText(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) {
    ResultStr(result, DisplayMode_ConfirmText().c_str());
}

const NativeRowList& DisplayModeRows() {
    static const NativeRowList rows = [] {
        const ImmediateNative table[18] = {
            UiRun<DisplayMode_NextResolution>,  // NextResolution
            UiRun<DisplayMode_PrevResolution>,  // PrevResolution
            UiRun<DisplayMode_NextHeight>,      // NextHeight
            UiRun<DisplayMode_PrevHeight>,      // PrevHeight
            UiRun<DisplayMode_NextRefresh>,     // NextRefresh
            UiRun<DisplayMode_PrevRefresh>,     // PrevRefresh
            UiRun<DisplayMode_NextAspect>,      // NextAspect
            UiRun<DisplayMode_PrevAspect>,      // PrevAspect
            DisplayWidthText,                          // GetWidthText
            DisplayHeightText,                         // GetHeightText
            DisplayRefreshText,                        // GetRefreshText
            UiGetText<DisplayMode_AspectText>,  // GetAspectText
            UiSetInt<DisplayMode_Apply>,        // ApplyMode
            UiGetBool<DisplayMode_UpdateConfirm>,  // UpdateConfirm
            UiGetInt<DisplayMode_ConfirmSeconds>,  // GetConfirmSeconds
            DisplayConfirmText,                        // GetConfirmText
            UiRun<DisplayMode_Save>,            // Save (its int argument is not read)
            UiRun<DisplayMode_Revert>,          // RevertMode
        };
        return UiRowsOf(table);
    }();
    return rows;
}

const NativeRowList& DisplaySettingsRows() {
    static const NativeRowList rows = [] {
        const ImmediateNative table[6] = {
            UiRun<DisplaySettings_NextAntialiasing>,    // NextAntialiasing
            UiRun<DisplaySettings_PrevAntialiasing>,    // PrevAntialiasing
            UiRun<DisplaySettings_NextQualityLevel>,    // NextQualityLevel
            UiRun<DisplaySettings_PrevQualityLevel>,    // PrevQualityLevel
            UiGetText<DisplaySettings_AntialiasingText>,  // GetAntialiasingText
            UiGetText<DisplaySettings_QualityLevelText>,  // GetQualityLevelText
        };
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_display_option_natives

void UI_RegisterDisplayOptionClasses() {
    qel::UI_RegisterWordValueClass("NtUIWinDisplayMode", &ui_display_option_natives::DisplayModeRows);
    qel::UI_RegisterWordValueClass("NtUIWinDisplaySettings", &ui_display_option_natives::DisplaySettingsRows);
}
