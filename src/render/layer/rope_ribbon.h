// The grapple-rope ribbon: a textured ribbon of constant view width along a
// polyline from the grapple end through the rope's anchors to the hand that
// holds it, or, in lightning mode, a jittering curve through a random
// midpoint. Drawn once per drawn view for every player holding a rope.
// Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/backend/pc_primitive.h"

class Player;
struct Instance;

// The builder state: the two stored points and the new one (view-space
// position beside the world position), the current quad's corners (near
// two, then far two), and the ribbon's look.
struct RopeRibbon {
    struct Point {
        qel::Vector3 view;
        qel::Vector4 world;
    };
    Point points[3];
    qel::PrimitiveVertex corners[4] = {};
    int32_t count = 0;
    uint32_t material = 0;          // material resource id (0: drawn in its colour alone)
    float width = 0.0f;
    float texturePosition = 0.0f;
    float textureLength = 1.0f;     // world units per texture repeat
    uint32_t colour = 0;            // effect colour (red lowest)
};

// What the player code tells the render layer of one rope (its own object
// stays with the player code): flags (kRopeActive, kRopeLightning), the
// grapple end's start point (its marker 1, else its position) and ribbon
// definition, the holder's position (the start when the holder's flag bit 2
// is set: `holderAtStart`), the hand point chosen at the start (none when
// the player data allows no hand), the anchors in walking order, the last
// holder's hand point, the texture length the attach models report (0:
// the definition's) and the jitter offset kept between frames.
inline constexpr uint32_t kRopeActive = 0x1;
inline constexpr uint32_t kRopeLightning = 0x2;
struct RopeDrawInput {
    uint32_t flags = 0;
    bool hasGrappleEnd = false;
    bool hasHolder = false;
    qel::Vector3 start;
    qel::Vector3 holder;
    bool holderAtStart = false;
    bool hasHand = false;
    qel::Vector3 hand;
    std::vector<qel::Vector3> anchors;
    bool hasLastHand = false;
    qel::Vector3 lastHand;
    float width = 8.0f;
    float textureLength = 100.0f;
    float attachTextureLength = 0.0f;
    uint32_t material = 0;
    uint32_t colour = 0x80FFFFFFu;
    qel::Vector3* jitter = nullptr;       // the rope's kept offset (null: none kept)
    qel::Vector4* lastEndPoint = nullptr; // written every draw when given
};

// The texture length the current models of the chain's two ends report
// (GetModelScalar): the smaller of those that report a usable one (finite,
// above 0); 0 when neither does (the definition's length then stands).
// Either end may be null.
float RopeAttachTextureLength(const Instance* first, const Instance* second);

// The rope of a player, filled by the player code (installed at start-up);
// false (or no source): the player holds no rope.
using RopeSource = bool (*)(const Player* player, RopeDrawInput& out);
void RENDER_SetRopeSource(RopeSource source);

// The rope step of a view: every player's rope drawn with the view matrix
// of the view's player.
void ROPES_DrawPlayersRopes(const Player* viewPlayer);
// Builds and draws one rope through `view` (the camera's view matrix); null:
// nothing. Returns the quads drawn.
int32_t DrawRope(const RopeDrawInput& rope, const qel::Matrix4* view);
// Adds a world point; from the third point on draws the quad between the two
// points stored before it. `last` marks the closing point. Returns the quads
// drawn (0 or 1).
int32_t RopeRibbon_AddPoint(const qel::Vector4& point, RopeRibbon& ribbon, bool last);
// The two corners beside `corner` across the direction from the ribbon's
// first stored point to `direction` (view-space x and y), at whole-unit
// offsets; nothing is written when the scale is 0.
void RibbonEdgeOffsets(const RopeRibbon& ribbon, const qel::Vector3& direction, const qel::Vector3& corner,
                       qel::Vector3& left, qel::Vector3& right, float halfWidth);
// The point at t of the quadratic through p0 (t 0), p1 (t 0.5) and p2 (t 1).
void QuadraticThroughThree(const qel::Vector3& p0, const qel::Vector3& p1, qel::Vector3& out, float t,
                           const qel::Vector3& p2);
// A texture position after a segment: position + length / repeat, wrapped by
// fmod 1 once past 3.
float RopeRibbon_NextTexturePosition(float position, float segmentLength, float textureLength);
// The whole-unit offset of a product: truncated, moved one away from zero
// (0 becomes 1), then halved towards zero.
int32_t RibbonOffsetUnits(float product);
// Told of every ribbon quad (tests and traces); the quads still go on.
using RopeQuadHook = void (*)(const qel::PrimitiveVertex* corners, uint32_t material, uint32_t colour);
void RENDER_SetRopeQuadHook(RopeQuadHook hook);
