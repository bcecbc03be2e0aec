// The UI widget tree as the overlay pass draws it: the root widgets, each
// drawing its share of three layers, the layers' active flags, the
// UI-hidden flag, the two UI views and the UI's scale values. Main thread
// only.
#pragma once
#include <cstdint>
#include <vector>

#include "render/scene/render_view_desc.h"

class UIWidget {
public:
    virtual ~UIWidget() = default;
    virtual void DrawLayer0() {}
    virtual void DrawLayer1() {}
    virtual void DrawLayer2() {}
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
    std::vector<UIWidget*> roots;
    bool layerActive[kLayerCount] = {};
    // Set and cleared by the UI code; while set no UI layer is drawn.
    bool uiHidden = false;
    qel::RenderViewDesc views[2];
    UIScaleValues scale;
};
WidgetTree& GetWidgetTree();

// Draws the UI texts the widgets queued inside the current UI scene. No font
// draws glyphs yet: the call is counted.
void DrawQueuedUIText();
uint64_t UIText_DrawCalls();
