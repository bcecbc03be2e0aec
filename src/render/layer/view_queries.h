// What the render layer knows of the views that the gameplay code asks: view
// matrices, projection scale, display aspect and whether a view is under water.
// Least form: one shared view whose values the camera and device code set.
#pragma once
#include "core/math/matrix.h"
#include "core/math/vector.h"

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

// A world point seen through an instance's view on the 512 x 448 virtual
// screen: x and y from the screen centre (x right, y down) and the depth along
// the view. In front of the view (depth > 0) x and y are the projected point;
// at or behind it they are the point's view-space x and y, which still tell
// the direction from the screen centre.
struct ViewScreenPoint {
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
};
ViewScreenPoint ProjectWorldPointToScreen(const Instance* viewer, const qel::Vector3& world);

// 6 when the player's camera manager (the global one in cinematic mode)
// reports its first special state, 11 for its second, else -1, also without
// a manager. The camera behaviours that enter those states are not built, so
// no manager reports one yet.
int32_t GetPlayerCameraStateCode(int32_t player);
