// What the render layer tells the game of its views: view matrices,
// projection scale, display aspect, the camera kind and whether a view is
// under water. Players and cameras are reached through the view hooks
// (render_view.h).
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class Player;
struct Instance;

// The debug view matrix in debug-camera mode; else the view matrix of the
// player's camera block, the first player's for null (and for any player
// while the views share one camera); the identity without players.
const qel::Matrix4* GetPlayerViewMatrix(const Player* player);
// The same for the player a player instance belongs to, else as for null.
qel::Matrix4 GetInstanceViewMatrix(const Instance* instance);
// 192 / the projection value of the instance's player (the first player's
// for other instances); 0 without players.
float GetInstanceViewProjectionScale(const Instance* instance);
// 4/3 / the display aspect ratio of the device settings, rounded to floats
// as the settings keep it (ratio x 10,000).
float GetAspectCorrection();
// The particle draw's horizontal scale: `GetInverseAspectRatio`, which it
// multiplies screen x offsets by, so that its quads keep their shape on any
// display.
float PLAYER_GetInverseFrameTime();
// Whether the view's camera is under water: at or below the water level.
// Fills the camera's height above the water, its tilt from world up and
// whether the player is in a water volume.
bool ViewWaterState(float* heightAboveWater, float* tilt, bool* hasWaterVolume, const Player* player);
bool IsPlayerViewUnderWater(const Player* player);
bool IsViewUnderWater(const Instance* instance);
// 6 while the view's camera manager has its model-view camera current, 11
// its gameplay camera, else -1 (also without a camera manager).
int32_t GetViewCameraKind(const Player* player);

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
// The same through the viewing camera's own view matrix (not the player's
// screen-scaled one), x widened by the aspect correction: the exact inverse
// of the weather's screen-to-world step, which spawns drops on screen points.
ViewScreenPoint ProjectWorldPointThroughCamera(const Instance* viewer, const qel::Vector3& world);
// The perspective step both the view queries and the effects take: x and y
// of a view-space point times xScale / depth and yScale / depth when the
// depth is not below `nearDepth`, else the view-space x and y. Depths are
// compared as floats, so a point behind the view is near.
ViewScreenPoint ProjectViewPointToScreen(const qel::Vector3& local, float xScale, float yScale, float nearDepth);

// 6 when the player's camera manager (the global one in cinematic mode)
// reports its first special state, 11 for its second, else -1, also without
// a manager. The camera behaviours that enter those states are not built, so
// no manager reports one yet.
int32_t GetPlayerCameraStateCode(int32_t player);

// 10,000 / the display aspect ratio of the device settings (ratio x
// 10,000; 4:3 without a device manager); 1 for a ratio of 0 or less.
float GetInverseAspectRatio();
// The projection the player's screen positions use: while a render view is
// active, the perspective of its field of view, aspect and planes; else the
// first player's field of view, the display aspect of the device settings
// (ratio x 10,000 / 10,000) and the current view's planes.
void GetPlayerProjectionMatrix(qel::Matrix4& out);
// `world` seen through `view` on the 512 x 448 virtual screen, corner-based
// (the centre is (256, 224)); out.z is the clip z while a render view is
// active, else the view depth. A w (or depth) of 0 leaves out.x and out.y as
// the caller set them. Returns out.
qel::Vector3& ProjectWorldPointToScreen(const qel::Matrix4& view, const qel::Vector3& world, qel::Vector3& out);
// The same through the render layer's current view matrix.
qel::Vector3& ProjectWorldPointToScreen(const qel::Vector3& world, qel::Vector3& out);
