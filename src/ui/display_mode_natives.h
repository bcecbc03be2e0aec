// The display option screens' natives: NtUIWinDisplayMode steps through the
// adapter's display modes (resolution by width and aspect, height, refresh
// rate, aspect choice) and applies one with a timed confirmation that the
// script reverts when the player does not keep it; NtUIWinDisplaySettings
// steps the antialiasing mode over the adapter's supported bits and the
// quality level (best texture filter) up to the adapter's maximum. Both work
// on global state and apply through the display settings rebuild. Main
// thread only.
#pragma once
#include <cstdint>
#include <string>

#include "render/backend/display_caps.h"

// The aspect choices and their targets (display aspect x 10,000).
constexpr int32_t kAspectChoiceCount = 3;
constexpr int32_t kAspectTargets[kAspectChoiceCount] = {13333, 17777, 16000};

// What the display-mode screen has chosen, and the last applied and kept
// choice (the saved copies).
struct DisplayModeSelection {
    int32_t mode = 0;     // index into the mode list
    int32_t refresh = 0;  // index into the mode's refresh rates
    int32_t aspect = 0;   // 0 4:3, 1 16:9, 2 16:10
    int32_t savedMode = 0;
    int32_t savedRefresh = 0;
    int32_t savedAspect = 0;
    // The confirmation: ten countdown steps, then the seconds run out.
    int32_t confirmSteps = 0;
    int32_t confirmSeconds = 0;
    bool confirmRunning = false;
    uint64_t confirmDeadlineMs = 0;
    bool initialised = false;
};

// The screen's state over the current adapter's modes. The first use takes
// the list from the device and the selection from the options (29 width,
// 30 height, 31 refresh rate, 18 aspect), which are also the saved copies.
DisplayModeSelection& UI_GetDisplayModeSelection();
const DisplayModeList& UI_GetDisplayModeList();
// Replaces the list and selects from the options again (tests; the device
// code after a mode change).
void UI_SetDisplayModeList(DisplayModeList list);

// The steps. Resolution steps take the next wider (narrower) width, wrapping
// to the first (last) mode's, and among the modes of that width the one
// nearest the aspect choice's target.
void DisplayMode_NextResolution();
void DisplayMode_PrevResolution();
void DisplayMode_NextHeight();
void DisplayMode_PrevHeight();
void DisplayMode_NextRefresh();
void DisplayMode_PrevRefresh();
void DisplayMode_NextAspect();
void DisplayMode_PrevAspect();
// The video options' stepping of the same selection: the next narrower
// resolution (as DisplayMode_PrevResolution) and the next mode of the same
// width (as DisplayMode_NextHeight); each returns the new refresh index.
int32_t SelectPreviousDisplayMode();
int32_t SelectNextDisplayMode();
// The current mode's width, height and refresh rate (0 without a mode).
int32_t DisplayMode_Width();
int32_t DisplayMode_Height();
int32_t DisplayMode_Refresh();
const char* DisplayMode_AspectText();
// Options 29-31 and 18 from the selection, the display settings applied, and
// a confirmation of `seconds` after ten steps.
void DisplayMode_Apply(int32_t seconds);
// One frame of the confirmation; true while it runs or steps remain.
bool DisplayMode_UpdateConfirm();
int32_t DisplayMode_ConfirmSeconds();
std::string DisplayMode_ConfirmText();
// Keeps the current choice as the saved one; the confirmation stops.
void DisplayMode_Save();
// Back to the saved choice, applied (no new countdown); the confirmation stops.
void DisplayMode_Revert();

// Antialiasing (option 25: one bit 1-128, 0 off) and quality level (option
// 159) steps; each applies the display settings.
// The adapter's caps the steps read; a set copy stands in for them (tests;
// null: the device's again).
void UI_SetDisplayCaps(const DisplayCaps* caps);
void DisplaySettings_NextAntialiasing();
void DisplaySettings_PrevAntialiasing();
void DisplaySettings_NextQualityLevel();
void DisplaySettings_PrevQualityLevel();
const char* DisplaySettings_AntialiasingText();
const char* DisplaySettings_QualityLevelText();

void UI_RegisterDisplayOptionClasses();
