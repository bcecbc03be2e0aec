/*
 * Draws the dialog model with Dear ImGui and writes every edit back to it, so no control's state
 * is kept here between frames. RunSetupDialogWindow hands WindowFrame to the GUI window as its
 * callback; that runs DrawSetupDialogFrame, which goes through the controls with the small widget
 * helpers and reports through its done flag when a button ends the dialog. The model must be
 * opened first, because the combo boxes can offer just the items its lists already hold.
 */
#include "app/settings/setup_dialog_window.h"

#include <string>

#include "imgui.h"
#include "platform/gui/gui_window.h"

namespace {

// The control's localised text, else its built-in one.
std::string Label(SetupDialog& dialog, int32_t id, const char* fallback) {
    // ControlText looks the id up with the map's operator[], so an id without a text gives an
    // empty string (and gains an empty entry), which selects the fallback.
    const std::string& text = dialog.ControlText(id);
    return text.empty() ? std::string(fallback) : text;
}

// A list control as a combo box; true when the user picked another item.
bool ListCombo(SetupDialog& dialog, int32_t id, const char* label) {
    SetupDialog::ListControl& list = dialog.List(id);
    const bool enabled = list.enabled;
    if (!enabled) ImGui::BeginDisabled();
    // A selection of -1 (none) or one past the end of the list shows "-" instead of indexing the
    // items.
    const char* preview = list.selected >= 0 && list.selected < static_cast<int32_t>(list.items.size())
                              ? list.items[static_cast<size_t>(list.selected)].text.c_str()
                              : "-";
    bool changed = false;
    // ImGui hides what follows "##" but counts it towards the widget's identity, so
    // "Resolution##1004" shows as "Resolution" and stays distinct from another control with the
    // same label.
    const std::string tag = std::string(label) + "##" + std::to_string(id);
    if (ImGui::BeginCombo(tag.c_str(), preview)) {
        for (size_t i = 0; i < list.items.size(); ++i) {
            const bool selected = static_cast<int32_t>(i) == list.selected;
            const std::string item = list.items[i].text + "##" + std::to_string(i);
            // Clicking the item that is already selected also returns true; the second test keeps
            // that from counting as a change, so the caller doesn't run its selection handling
            // again.
            if (ImGui::Selectable(item.c_str(), selected) && !selected) {
                list.selected = static_cast<int32_t>(i);
                changed = true;
            }
            if (selected) ImGui::SetItemDefaultFocus();
        }
        // EndCombo belongs inside the branch: ImGui allows it only when BeginCombo returned true.
        ImGui::EndCombo();
    }
    if (!enabled) ImGui::EndDisabled();
    return changed;
}

void CheckBox(SetupDialog& dialog, int32_t id, const char* label) {
    SetupDialog::CheckControl& c = dialog.Check(id);
    if (!c.enabled) ImGui::BeginDisabled();
    // ImGui edits this copy, so the model's value changes only through SetChecked, which also
    // applies the rules that tie check boxes together.
    bool checked = c.checked;
    const std::string tag = std::string(label) + "##" + std::to_string(id);
    if (ImGui::Checkbox(tag.c_str(), &checked)) dialog.SetChecked(id, checked);
    if (!c.enabled) ImGui::EndDisabled();
}

void Track(SetupDialog& dialog, int32_t id, const char* label) {
    if (!dialog.TracksEnabled()) ImGui::BeginDisabled();
    int position = dialog.TrackPosition(id);
    const std::string tag = std::string(label) + "##" + std::to_string(id);
    if (ImGui::SliderInt(tag.c_str(), &position, 0, 100)) dialog.SetTrackPosition(id, position);
    if (!dialog.TracksEnabled()) ImGui::EndDisabled();
}

struct DeveloperOption {
    int32_t id;
    const char* text;
};
// Drawn from top to bottom in this order, which isn't numeric. The texts are fixed: these boxes
// are not looked up in the text table.
const DeveloperOption kDeveloperOptions[] = {
    {1012, "Disable Hardware Vertexshaders"}, {1020, "Disable Pure Device"}, {1013, "Disable Hardware DXTC"},
    {1022, "D3D FPU Preserve"}, {1014, "Disable Non Pow2 Support"}, {1015, "Use D3D Reference Device"},
    {1030, "Disable 32bit Textures"}, {1033, "Disable Driver Management"}, {1017, "No Dynamic Textures"},
    {1037, "Disable Hardware Shadow Maps"}, {1039, "Dont Defer Shader Creation"},
    {1038, "Disable Null Render Targets"}, {1040, "Always Render Z-pass First"}, {1043, "LowRes Depth of Field"},
    {1044, "Create Game FourCC"}, {1051, "Set PresentationInterval to Two"}, {1054, "Force Fetch4 Shadow Maps"},
};

struct WindowRun {
    SetupDialog* dialog;
    SetupWindowOutcome outcome;
};

// Returns true to keep the window running. The outcome is overwritten every frame, so the one that
// remains is that of the last frame drawn.
bool WindowFrame(void* context) {
    auto* run = static_cast<WindowRun*>(context);
    bool done = false;
    run->outcome = DrawSetupDialogFrame(*run->dialog, &done);
    return !done;
}

}  // namespace

std::string SetupControlLabel(SetupDialog& dialog, int32_t control) {
    using D = SetupDialog;
    // Each list and track bar with the static text control that names it (the
    // antialiasing list carries its own text) and its name without a text table.
    struct Named {
        int32_t control;
        int32_t label;
        const char* fallback;
    };
    // Most rows look the text up under another control's id: for the resolution list (1004) the
    // text of 1029 is used, or "Resolution" when that is empty.
    static const Named kNamed[] = {
        {D::kAdapterList, 1042, "Display adapter"},   {D::kResolutionList, 1029, "Resolution"},
        {D::kRefreshList, 1025, "Refresh rate"},      {D::kBrightness, 1027, "Brightness"},
        {D::kContrast, 1031, "Contrast"},             {D::kFilterList, 1026, "Texture filtering"},
        {D::kAspectList, 1055, "Aspect ratio"},       {D::kAntiAliasingList, D::kAntiAliasingList, "Antialiasing"},
        {D::kTextureDetailList, 1056, "Texture detail"},
    };
    for (const Named& n : kNamed)
        if (n.control == control) return Label(dialog, n.label, n.fallback);
    return std::string();
}

// The order of the calls is the layout. A handler runs as soon as its widget reports an edit, so
// the controls below it already show what the model changed in the same frame.
SetupWindowOutcome DrawSetupDialogFrame(SetupDialog& dialog, bool* done) {
    using D = SetupDialog;
    *done = false;
    if (dialog.IsExtended()) CheckBox(dialog, D::kFullscreen, "Fullscreen");
    // Returns a temporary string; each c_str() taken from it below lasts until the end of the full
    // expression, which covers the call it is passed to.
    auto label = [&dialog](int32_t control) { return SetupControlLabel(dialog, control); };
    if (ListCombo(dialog, D::kAdapterList, label(D::kAdapterList).c_str()))
        dialog.SelectAdapter(dialog.List(D::kAdapterList).selected);
    if (ListCombo(dialog, D::kResolutionList, label(D::kResolutionList).c_str()))
        dialog.SelectResolution(dialog.List(D::kResolutionList).selected);
    // The result is dropped because ListCombo has already stored the new selection in the model.
    ListCombo(dialog, D::kRefreshList, label(D::kRefreshList).c_str());
    Track(dialog, D::kBrightness, label(D::kBrightness).c_str());
    Track(dialog, D::kContrast, label(D::kContrast).c_str());
    if (dialog.IsExtended()) {
        ImGui::Separator();
        CheckBox(dialog, D::kLockWindowResolution, "Lock Window Resolution to");
        ListCombo(dialog, D::kWindowResolutionList, "Window resolution");
        CheckBox(dialog, D::kLockWindowSize, "Lock Window Size");
        CheckBox(dialog, D::kLockWindowAspect, "Lock Window Aspect Ratio");
    }
    ImGui::Separator();
    ListCombo(dialog, D::kFilterList, label(D::kFilterList).c_str());
    ListCombo(dialog, D::kAspectList, label(D::kAspectList).c_str());
    ListCombo(dialog, D::kAntiAliasingList, label(D::kAntiAliasingList).c_str());
    ListCombo(dialog, D::kTextureDetailList, label(D::kTextureDetailList).c_str());
    CheckBox(dialog, D::kVSync, Label(dialog, D::kVSync, "Enable VSync").c_str());
    CheckBox(dialog, D::kFullscreenEffects, Label(dialog, D::kFullscreenEffects, "Enable Fullscreen Effects").c_str());
    CheckBox(dialog, D::kShadows, Label(dialog, D::kShadows, "Enable Shadows").c_str());
    CheckBox(dialog, D::kTripleBuffer, Label(dialog, D::kTripleBuffer, "Enable Triple Buffering").c_str());
    CheckBox(dialog, D::kWaterEffects, Label(dialog, D::kWaterEffects, "Enable Water Effects").c_str());
    CheckBox(dialog, D::kVolumetricEffects, Label(dialog, D::kVolumetricEffects, "Enable Volumetric Effects").c_str());
    if (dialog.IsExtended()) {
        ImGui::Separator();
        if (ImGui::SmallButton(dialog.DeveloperBlockShown() ? "<<##1011" : ">>##1011")) dialog.ToggleDeveloperBlock();
        // Asked again after the button, so a click shows or hides the block within this frame.
        if (dialog.DeveloperBlockShown()) {
            ImGui::TextUnformatted("DevTech Options");
            for (const DeveloperOption& o : kDeveloperOptions) CheckBox(dialog, o.id, o.text);
        }
    }
    ImGui::Separator();
    // Cancel is also the value of a frame in which nothing ended the dialog; only *done tells the
    // two apart.
    SetupWindowOutcome outcome = SetupWindowOutcome::Cancel;
    // Confirm runs before Ok is reported, so the working record holds the controls' values by the
    // time the caller sees the outcome.
    if (ImGui::Button((Label(dialog, D::kOk, "OK") + "##1").c_str())) {
        dialog.Confirm();
        outcome = SetupWindowOutcome::Ok;
        *done = true;
    }
    ImGui::SameLine();
    if (ImGui::Button((Label(dialog, D::kCancel, "Cancel") + "##2").c_str())) *done = true;
    ImGui::SameLine();
    // Leaves *done false: the dialog stays open, and the controls, already drawn by now, show the
    // defaults from the next frame.
    if (ImGui::Button((Label(dialog, D::kSetToDefault, "Set To Default") + "##3").c_str())) dialog.SetToDefault();
    return outcome;
}

SetupWindowOutcome RunSetupDialogWindow(SetupDialog& dialog, const char* caption, int32_t maxFrames) {
    WindowRun run{&dialog, SetupWindowOutcome::Cancel};
    const int32_t height = dialog.IsExtended() ? 720 : 520;
    const qel::GuiWindowResult result = qel::RunGuiWindow(caption, 560, height, &WindowFrame, &run, maxFrames);
    if (!result.shown) return SetupWindowOutcome::NoWindow;
    // Closing the window counts as Cancel whatever the last frame returned. A run ended by
    // maxFrames falls through to that frame's outcome, Cancel unless OK was pressed in it.
    if (result.closed) return SetupWindowOutcome::Cancel;
    return run.outcome;
}
