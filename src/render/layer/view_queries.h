// What the render layer knows of the views that the gameplay code asks: view
// matrices, projection scale, display aspect and whether a view is under water.
// Least form: one shared view whose values the camera and device code set.
#pragma once
#include "core/math/matrix.h"

struct Instance;

struct RenderViewState {
    qel::Matrix4 view = qel::kMatrix4Identity;
    // The view's projection value (projection scale = 192 / it); 0 = no view.
    // 1 gives the 192-unit focal length of a 512-wide screen.
    float projection = 1.0f;
    float displayAspect = 4.0f / 3.0f;
    bool cameraUnderWater = false;
};
// The shared view.
RenderViewState& GetRenderViewState();

// Its player's view matrix (the shared view's here).
qel::Matrix4 GetInstanceViewMatrix(const Instance* instance);
// 192 / the projection value of the instance's view; 0 without a view.
float GetInstanceViewProjectionScale(const Instance* instance);
// 4/3 / the display aspect ratio (1 for a bad aspect).
float GetAspectCorrection();
bool IsViewUnderWater(const Instance* instance);
