// The global UI state: the top-level widgets, the global timeline and
// animation lists the UI tick updates, the screen focus stack, the pointer
// state, the layer flags the draw pass reads, the UI-hidden flag, the UI
// clock, the two UI cameras with the views the draw pass hands to the render
// device, the viewport record and the UI's scale values, the per-player
// UI-input bytes. One record for the program; it owns the nodes of its
// lists, not the widgets, timelines or animations they name. Main thread
// only.
#pragma once
#include <cstdint>

#include "render/scene/render_view_desc.h"
#include "ui/widgets/pointer_list.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_space.h"
#include "ui/widgets/widget_base.h"

namespace qel {
class UIAnimation;
class UIColorTimeLine;
class UIFloatTimeLine;
class UIIntTimeLine;
class UIVec2TimeLine;
class UIVec3TimeLine;
}  // namespace qel

// The UI's mouse-cursor position, in the UI's units (NDC, y down).
struct UICursorPosition {
    float x = -2.0f;
    float y = -2.0f;
};

struct UIScaleValues {
    // The height-based width of the UI screen; its scaled width is this base
    // times the UI aspect.
    float baseWidth = 720.0f;
    float aspect = 1.3333334f;
    float scaledWidth = 960.0f;
    float virtualWidth = 960.0f;
};

struct WidgetTree {
    static constexpr int32_t kLayerCount = 3;
    // Containers without a parent, newest first.
    qel::PointerList<qel::UISuperWidget> roots;
    bool layerActive[kLayerCount] = {};
    // Set and cleared by the UI code; while set no UI layer is drawn.
    bool uiHidden = false;
    // The views of the perspective camera (0, layer 1) and the flat camera
    // (1, layers 0 and 2), rebuilt from the cameras by UI_SetScreenAspect.
    qel::RenderViewDesc views[2];
    UIScaleValues scale;
    // The UI cameras and the viewport record; their start values are those
    // of ui_space.h.
    qel::UIPerspectiveCamera perspective;
    qel::UIFlatCamera flat;
    qel::UIViewport viewport;

    // The timelines and animations the tick updates.
    qel::PointerList<qel::UIFloatTimeLine> floatTimelines;
    qel::PointerList<qel::UIIntTimeLine> intTimelines;
    qel::PointerList<qel::UIVec2TimeLine> vec2Timelines;
    qel::PointerList<qel::UIVec3TimeLine> vec3Timelines;
    qel::PointerList<qel::UIColorTimeLine> colourTimelines;
    qel::PointerList<qel::UIAnimation> animations;
    // The top-level widgets that take pointer and button input; the first
    // is the top. The screens push and remove their roots.
    qel::PointerList<qel::UISuperWidget> focusStack;
    // The UI cursor in NDC, stored by the tick when the mouse moves:
    // outside the screen at first, so the first frame with a pointer runs
    // the hover step.
    UICursorPosition cursor;
    float pressPointer[2] = {0.0f, 0.0f};
    float clickPointer[2] = {0.0f, 0.0f};
    uint8_t forceRefresh = 0;
    // Seconds, wrapping every 8192; and the 2-bit frame counter.
    float clock = 0.0f;
    uint8_t frameCounter = 0;
    // Per player: whether its buttons go to the widgets.
    uint8_t uiInput[2] = {1, 0};
    // Player 1's device's last answer to whether it is an XInput pad.
    uint8_t inputKind = 0;
    // The network status byte as read in the last frame without UI input.
    uint8_t lastQuiet = 0;
};
WidgetTree& GetWidgetTree();

// The draw pass's per-frame set-up: 16/9 and a virtual screen 1280 wide on a
// display wider than 4:3, else 4/3 and 960; both cameras take the aspect, the
// flat camera's width its height times it, the viewport the width, and the
// two views are built from the cameras. The flat view's depth range is set so
// the device's parallel projection equals BuildFlatProjection.
void UI_SetScreenAspect(bool wide);

// What the UI tick needs of the screen layer above it, installed by that
// layer at start-up; a hook left null does nothing.
struct UIScreenLayerHooks {
    // The timed screen events of the named objects, at `nowMs`.
    void (*timedScreenEvents)(uint64_t nowMs) = nullptr;
    // The network manager's status byte of the pointer-hiding rule.
    uint8_t (*networkStatus)() = nullptr;
};
void UI_SetScreenLayerHooks(const UIScreenLayerHooks& hooks);

// The UI clock from the system timer: (milliseconds modulo 8,192,000) /
// 1000. Returns the milliseconds.
uint64_t UI_UpdateClock();
// The per-frame UI tick: input kind, clock, frame counter, pointer, layer
// flags, timelines, finished animations, widget updates, timed screen
// events, buttons and typed characters. Nothing while no top-level widget
// exists.
void UpdateWidgets();
// Pad and keyboard buttons of the active players with UI input, and one
// typed character, to the top root widget; pointer hiding.
void DispatchButtonsToWidgets();
