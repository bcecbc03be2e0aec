// The path-finding kit's debug renderer and collider, as the game gives them
// to it: lines and triangles drawn through the render device, text only
// placed, rays cast against the game's collision world. Main thread only.
#pragma once
#include <cstdint>

#include "platform/nav/nav_kit.h"

class QELRenderer final : public NavRenderer {
public:
    // Batches of at most kBatch primitives, drawn at once or, with the
    // queue flag 0x400, queued for the overlay pass; the render state comes
    // from the flags (DebugDrawStateFromFlags).
    static constexpr int32_t kBatch = 100;
    void DrawLines(const NavDebugVertex* vertices, int32_t lineCount, uint32_t flags) override;
    void DrawTriangles(const NavDebugVertex* vertices, int32_t triangleCount, uint32_t flags) override;
    // A point in front of the camera is projected onto the screen; nothing is drawn.
    void DrawWorldText(const float point[3], const char* text, uint32_t colour) override;
    // Moves the debug text's line position one text line down; nothing is drawn.
    void DrawScreenText(const char* text, uint32_t colour) override;
    ~QELRenderer() override = default;
};

class QELCollider final : public NavCollider {
public:
    static constexpr uint32_t kRayMask = 0x2C11EB;
    // A ray from `from` to `to` through the collision world: on a hit `to`
    // becomes the hit point and the answer is true.
    bool RayCast(const float from[3], float to[3]) override;
    ~QELCollider() override = default;
};
