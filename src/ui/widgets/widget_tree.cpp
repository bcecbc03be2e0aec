#include "ui/widgets/widget_tree.h"

namespace {
WidgetTree s_tree;

// The UI looks along +z from the origin, x right and y up.
void BuildViews(WidgetTree& tree) {
    qel::RenderViewDesc& perspective = tree.views[0];
    perspective.fieldOfView = tree.perspective.fieldOfView;
    perspective.aspect = tree.perspective.aspect;
    perspective.nearPlane = tree.perspective.nearZ;
    perspective.farPlane = tree.perspective.farZ;
    perspective.camera = qel::Matrix4{};
    // Layer 1 is the first UI scene: the world's depth must not hide it.
    perspective.clearMode = 2;
    qel::RenderViewDesc& flat = tree.views[1];
    flat.fieldOfView = 0.0f;
    flat.aspect = tree.perspective.aspect;
    flat.parallelWidth = tree.flat.width;
    flat.parallelHeight = tree.flat.height;
    // The device's parallel projection takes m32 = n / (n - f); the UI's
    // takes +near / (far - near), which is the device's with n = -near and
    // f = far - 2 near.
    flat.nearPlane = -tree.flat.nearZ;
    flat.farPlane = tree.flat.farZ - 2.0f * tree.flat.nearZ;
    flat.camera = qel::Matrix4{};
    // The draw pass clears depth in whichever UI scene comes first.
    flat.clearMode = 0;
}
}  // namespace

WidgetTree& GetWidgetTree() { return s_tree; }

void UI_SetScreenAspect(bool wide) {
    WidgetTree& tree = s_tree;
    tree.scale.virtualWidth = wide ? 1280.0f : 960.0f;
    tree.scale.aspect = wide ? qel::kUIAspect16x9 : qel::kUIAspect4x3;
    tree.scale.scaledWidth = tree.scale.baseWidth * tree.scale.aspect;
    tree.perspective.aspect = tree.scale.aspect;
    tree.flat.width = tree.flat.height * tree.scale.aspect;
    tree.viewport.width = wide ? 1280 : 960;
    BuildViews(tree);
}
