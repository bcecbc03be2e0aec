// The render demo's pieces (the demo square and its cells, the lights, the
// terrain strips) are laid out in the demo view's axes as the graphics
// device sees them (x right, y up on the screen, z forward, the eye at the
// origin: where they stood before the identity camera) and written into
// the world through the device's form of the demo camera
// (render/layer/demo_render_items.h), so the view shows them as before. A
// unit moved by an offset when it loads writes them less that offset.
#pragma once
#include <array>
#include <vector>

#include "core/math/matrix.h"
#include "datagen/scene_block_writer.h"

struct LevelLight;

namespace datagen {

// Whether the device's axes are a mirror of the world's (they are for a
// game camera): what is laid out in them and drawn keeps its winding on the
// screen only turned round, since a mirrored view culls the other winding.
bool DemoViewMirrors();
// A point of the view's axes in the world, less `unitOffset`.
std::array<float, 3> DemoViewPoint(const std::array<float, 3>& p, const std::array<float, 3>& unitOffset = {0, 0, 0});
// A plane {a, b, c, d} (a x + b y + c z - d the signed distance) likewise.
std::array<float, 4> DemoViewPlane(const std::array<float, 4>& plane,
                                   const std::array<float, 3>& unitOffset = {0, 0, 0});
// The world box holding a box of the view's axes (centre and half extents,
// fourth words kept).
void DemoViewBox(std::array<float, 4>& centre, std::array<float, 4>& halfExtents,
                 const std::array<float, 3>& unitOffset = {0, 0, 0});
ScenePortalSpec DemoViewPortal(ScenePortalSpec portal, const std::array<float, 3>& unitOffset = {0, 0, 0});
std::vector<SceneBspNodeSpec> DemoViewBsp(std::vector<SceneBspNodeSpec> nodes,
                                          const std::array<float, 3>& unitOffset = {0, 0, 0});
// A light's matrix (rows its axes, row 3 its position) in the world.
void DemoViewLight(LevelLight& light);
// The Euler angles an instance takes to face along the view (its rotation
// matrix, Rz Ry Rx, being the view's axes).
std::array<float, 3> DemoViewRotation();

}  // namespace datagen
