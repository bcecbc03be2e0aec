// The global UI state: the top-level widgets, the layer flags the draw pass
// reads, the UI-hidden flag, the two UI cameras with the views the draw pass
// hands to the render device, the viewport record and the UI's scale values.
// One record for the program. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "render/scene/render_view_desc.h"
#include "ui/widgets/ui_space.h"
#include "ui/widgets/widget_base.h"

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
    std::vector<qel::UIWidgetBase*> roots;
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
};
WidgetTree& GetWidgetTree();

// The draw pass's per-frame set-up: 16/9 and a virtual screen 1280 wide on a
// display wider than 4:3, else 4/3 and 960; both cameras take the aspect, the
// flat camera's width its height times it, the viewport the width, and the
// two views are built from the cameras. The flat view's depth range is set so
// the device's parallel projection equals BuildFlatProjection.
void UI_SetScreenAspect(bool wide);
