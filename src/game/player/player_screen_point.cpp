#include "game/player/player_screen_point.h"

#include <algorithm>
#include <cmath>

#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "render/layer/view_queries.h"

namespace {

constexpr float kHalfWidth = 256.0f;
constexpr float kHalfHeight = 224.0f;
// Nearer than this along the view the point counts as behind the camera.
constexpr float kNearDepth = 16.0f;
// The on-screen indicator's size: a point on the border keeps it whole.
constexpr float kIndicatorSize = 32.0f;

}  // namespace

void PLAYER_GetScreenPoint(const Player* player, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    if (instance == nullptr) return;
    const ViewScreenPoint p = ProjectWorldPointToScreen(instance, instance->position);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    if (p.depth >= kNearDepth && std::fabs(p.x) <= kHalfWidth && std::fabs(p.y) <= kHalfHeight) {
        out[0] = p.x;
        out[1] = p.y;
        return;
    }
    // Along the line from the centre to the border, less the indicator; a
    // point straight behind the view goes to the bottom edge.
    float dx = p.x, dy = p.y;
    if (dx == 0.0f && dy == 0.0f) dy = 1.0f;
    const float limitX = kHalfWidth - kIndicatorSize, limitY = kHalfHeight - kIndicatorSize;
    float scale = INFINITY;
    if (dx != 0.0f) scale = limitX / std::fabs(dx);
    if (dy != 0.0f) scale = std::min(scale, limitY / std::fabs(dy));
    out[0] = std::clamp(dx * scale, -kHalfWidth, kHalfWidth);
    out[1] = std::clamp(dy * scale, -kHalfHeight, kHalfHeight);
}
