// The monitor and mirror pictures: at the start of each drawn view, every
// monitor the scene drew in an earlier view gets one small picture of the
// world rendered into its own target, which its display model then shows.
// A camera monitor looks through its camera instance; a mirror renders the
// view reflected in its surface, clipped at its plane. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

struct Instance;

namespace qel {

class IRenderTarget;
class MonitorDrawable;
struct RenderViewDesc;

// 75 x 75 pixels: colour, depth, held (without the device's percent-of-
// context bit, which would make it three quarters of the screen).
inline constexpr uint32_t kMonitorTargetSize = 75;
inline constexpr uint32_t kMonitorTargetFlags = 11;
// The display's markers whose positions are a mirror's corners a, b and c
// (the fourth is c - b + a).
inline constexpr int32_t kMirrorCornerMarkers[3] = {1, 2, 3};
// Picture words start here, one a monitor, given when its target is made.
inline constexpr uint32_t kMonitorPictureWordBase = 0x4D000001u;

// Releases the queued targets of destroyed monitors, then destroys the
// monitors whose owner instance is gone (out of the drawn list and the
// registry; their targets go to the queue) and resolves mirrors' displays.
void UpdateMonitorRegistry();

// The pass: the forced monitor while a cinematic is on, the registry
// update, one picture for each monitor drawn, then the drawn list emptied.
// Returns the pictures rendered.
int32_t DrawMonitorPictures(const Instance* viewer);

struct RenderToTargetRecord {
    RenderViewDesc* view;
    IRenderTarget* target;
    float clipPlane[4];
    bool clip;
};
// Renders the world scene for the record's view into its target with a
// black clear, fog off and the mirror view-mask preset; the view's colour,
// clip plane and flag are as they were afterwards. False when nothing could
// be begun (no device, scene or target).
bool RenderSceneToTarget(const RenderToTargetRecord& record);

// The camera instance's matrix (its root bone, else its position) with its
// stream unit's offset added to the position; false, `out` untouched, when
// the camera instance is gone.
bool MonitorCameraMatrix(const MonitorDrawable& monitor, Matrix4& out);
// The camera a camera monitor's picture is taken from as the graphics device
// takes it: the camera instance's matrix is a game camera's (rows right,
// down, forward), turned as the views turn every game camera (right, up,
// forward). False, `out` untouched, when the camera instance is gone.
bool MonitorDeviceCamera(const MonitorDrawable& monitor, Matrix4& out);
// From the display's three corner markers: the mirror's matrix (x along
// a - b, z the unit normal of the two edges, position the quad's centre),
// its plane (n, -n . position) and the rebuilt picture quad. False when the
// display or a marker is missing or the corners are in line.
bool MirrorGeometry(MonitorDrawable& monitor, float plane[4], float normal[3], Matrix4& out);
// `matrix` becomes the view's camera mirrored about the plane, and
// `textureMatrix` maps the world to the mirrored picture.
void ReflectViewMatrix(Matrix4& matrix, Matrix4& textureMatrix, const float plane[4], const RenderViewDesc& view);
// The mirror's fade at the viewer: 0 nearer than the near distance, 1 past
// the far one, linear between.
float MirrorFade(const MonitorDrawable& monitor, const float normal[3], const Matrix4& mirror, const Instance* viewer);
// The display model's parameters (0-3 the texture matrix rows, 4 the
// viewer's position, 5 ((1 - fade) x strength, plane x, y, z), 6 the normal)
// and its picture. Returns the fade.
float ApplyMirrorParameters(MonitorDrawable& monitor, const Matrix4& mirror, const float normal[3],
                            const float plane[4], const Instance* viewer);

// Pictures rendered since start.
uint64_t MONITOR_PicturesRendered();

}  // namespace qel
