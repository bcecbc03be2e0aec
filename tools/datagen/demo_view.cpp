#include "datagen/demo_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "data/stream/level_record.h"
#include "render/layer/demo_render_items.h"

namespace datagen {

namespace {

const qel::Matrix4& View() {
    static const qel::Matrix4 view = demo_render::DemoViewDeviceFrame();
    return view;
}

const qel::Matrix4& Camera() {
    static const qel::Matrix4 camera = demo_render::DemoViewFrame();
    return camera;
}

// A direction of the view's axes in the world.
std::array<float, 3> Direction(const std::array<float, 3>& d) {
    const qel::Matrix4& m = View();
    std::array<float, 3> out{};
    for (int k = 0; k < 3; ++k) out[k] = d[0] * m.m[0][k] + d[1] * m.m[1][k] + d[2] * m.m[2][k];
    return out;
}

}  // namespace

bool DemoViewMirrors() {
    const qel::Matrix4& m = View();
    const float det = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                      m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                      m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
    return det < 0.0f;
}

std::array<float, 3> DemoViewPoint(const std::array<float, 3>& p, const std::array<float, 3>& unitOffset) {
    const std::array<float, 3> d = Direction(p);
    const qel::Matrix4& m = View();
    return {d[0] + m.m[3][0] - unitOffset[0], d[1] + m.m[3][1] - unitOffset[1], d[2] + m.m[3][2] - unitOffset[2]};
}

std::array<float, 4> DemoViewPlane(const std::array<float, 4>& plane, const std::array<float, 3>& unitOffset) {
    const std::array<float, 3> n = Direction({plane[0], plane[1], plane[2]});
    const std::array<float, 3> origin = DemoViewPoint({0, 0, 0}, unitOffset);
    // n' . (p R + t) - d' = n . p - d: the offset grows by n' . t.
    const float d = plane[3] + n[0] * origin[0] + n[1] * origin[1] + n[2] * origin[2];
    return {n[0], n[1], n[2], d};
}

void DemoViewBox(std::array<float, 4>& centre, std::array<float, 4>& halfExtents,
                 const std::array<float, 3>& unitOffset) {
    const std::array<float, 3> c = DemoViewPoint({centre[0], centre[1], centre[2]}, unitOffset);
    const qel::Matrix4& m = View();
    std::array<float, 3> h{};
    for (int k = 0; k < 3; ++k)
        h[k] = std::fabs(m.m[0][k]) * halfExtents[0] + std::fabs(m.m[1][k]) * halfExtents[1] +
               std::fabs(m.m[2][k]) * halfExtents[2];
    for (int k = 0; k < 3; ++k) {
        centre[k] = c[k];
        halfExtents[k] = h[k];
    }
}

ScenePortalSpec DemoViewPortal(ScenePortalSpec portal, const std::array<float, 3>& unitOffset) {
    portal.plane = DemoViewPlane(portal.plane, unitOffset);
    for (std::array<float, 3>& v : portal.vertices) v = DemoViewPoint(v, unitOffset);
    // A polygon clockwise as seen from its cell in the mirrored axes runs the
    // other way in the world, and the views clip through a portal only when
    // it runs clockwise there.
    if (DemoViewMirrors()) std::reverse(portal.vertices.begin(), portal.vertices.end());
    return portal;
}

std::vector<SceneBspNodeSpec> DemoViewBsp(std::vector<SceneBspNodeSpec> nodes, const std::array<float, 3>& unitOffset) {
    for (SceneBspNodeSpec& node : nodes) {
        // A plane at infinity (an open side of a box) stays one.
        if (!std::isfinite(node.plane[3])) continue;
        node.plane = DemoViewPlane(node.plane, unitOffset);
    }
    return nodes;
}

void DemoViewLight(LevelLight& light) {
    for (int r = 0; r < 3; ++r) {
        const std::array<float, 3> axis = Direction({light.matrix[r][0], light.matrix[r][1], light.matrix[r][2]});
        for (int k = 0; k < 3; ++k) light.matrix[r][k] = axis[k];
    }
    const std::array<float, 3> at = DemoViewPoint({light.matrix[3][0], light.matrix[3][1], light.matrix[3][2]});
    for (int k = 0; k < 3; ++k) light.matrix[3][k] = at[k];
}

std::array<float, 3> DemoViewRotation() {
    // Rz(pi) Rx(x) gives rows (-1, 0, 0), (0, -cos x, -sin x), (0, -sin x,
    // cos x): the game camera looking along -y, which the demo's is. An
    // instance turns by a rotation, so it takes the game camera's axes (the
    // device's mirror its up row): the pieces placed so are symmetric about
    // the view's horizontal axis.
    const qel::Matrix4& m = Camera();
    if (std::fabs(m.m[0][0] + 1.0f) > 1e-4f || std::fabs(m.m[0][1]) > 1e-4f || std::fabs(m.m[0][2]) > 1e-4f) {
        std::fprintf(stderr, "vemra-datagen: the demo view must look along -y\n");
        std::abort();
    }
    return {std::atan2(-m.m[1][2], -m.m[1][1]), 0.0f, 3.14159265f};
}

}  // namespace datagen
