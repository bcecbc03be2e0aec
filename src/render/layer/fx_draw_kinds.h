// The per-view draw of the effects that draw themselves (kind byte with
// FX_KIND_DRAWN): the walk over the active effects that hands each live one
// to the renderer of its kind, the screen sprites and screen quads those
// renderers share, the projection of effect points onto the effect screen and
// the colour helpers of effect colour words (red in the lowest byte, alpha in
// the highest). Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Instance;
class Player;

// The screen scale of the effect system: the effect screen is 512 x 448 at
// this scale.
extern float gFxScreenScale;
// Points nearer than this are not divided by their depth.
inline constexpr float kFxNearDistance = 16.0f;
// Draw-mode bit that defers screen quads to the overlay pass.
inline constexpr uint32_t kFxDrawQueued = 0x400;

// One corner of a screen quad: screen x, y, depth, colour, u, v and two words
// the sprites leave alone; four make a quad. Field for field the device's
// primitive vertex.
struct FxScreenVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t colour = 0;
    float u = 0.0f, v = 0.0f;
    uint32_t spare[2] = {0, 0};
};
static_assert(sizeof(FxScreenVertex) == 32);

// The walk of one view: every effect of the active list whose kind is drawn
// (each one's successor read before its renderer runs), skipping ending ones,
// those whose owner's serial changed and those whose owner is hidden (first
// flag word 0x200). `viewer` is the instance of the player whose view is
// drawn, or null. Sets the view matrix FX_ProjectToScreen uses.
void FX_DrawKinds(const qel::Matrix4& viewMatrix, const Instance* viewer);
// The renderer of a drawn kind FX_DrawKinds has no renderer of its own for
// (rings, beams, pulses, model spreads, point trails): installed by the kind's
// code; kinds without one draw nothing.
class FXInstance;
using FxKindRenderer = void (*)(FXInstance* effect, const qel::Matrix4& viewMatrix, const Instance* viewer);
void FX_SetKindRenderer(uint8_t kind, FxKindRenderer renderer);
// The view matrix of the view being drawn (identity before the first).
const qel::Matrix4& FX_GetViewMatrix();
void FX_SetViewMatrix(const qel::Matrix4& viewMatrix);

// The point through the current effect view: x and y on the effect screen
// (x * (S / 512) * 2 / depth, y * (S / 448) * 2 / depth with S the screen
// scale) when the depth is not below kFxNearDistance, else the view-space x
// and y; z is the depth. Callers reject points by depth: a point behind the
// camera has a negative depth and is near.
void FX_ProjectToScreen(qel::Vector3& out, const qel::Vector3& point);

// A quad of half size a x b turned by `angle` around `centre` at `depth`, in
// one colour, with texture coordinates 0..1; with `aspect` its offsets are
// corrected by the view's aspect. Queued quads wait for the overlay pass.
void FX_SubmitSprite(const qel::Vector3& centre, float depth, float halfWidth, float halfHeight, float angle,
                     uint32_t colour, uint32_t texture, bool aspect, uint32_t drawMode, bool queued);
// Draws `quads` quads (4 vertices each) of a texture id (0 or unknown: none)
// with the render-state word of the draw mode; the first vertex's depth sorts
// them. With kFxDrawQueued in the mode they are copied into the overlay
// pass's queue instead. Vertex colours are effect colours: the device (and
// the queue) get them through COLOUR_ToDevice; the hook sees them as given.
// Returns the quads handed on.
// Fills a screen quad's four vertices from its corners (in FX_SubmitScreenQuads'
// corner order), one depth and one colour, with the whole texture mapped on.
void FX_FillScreenQuad(FxScreenVertex v[4], const float xy[4][2], float depth, uint32_t colour);
int32_t FX_SubmitScreenQuads(uint32_t drawMode, uint32_t texture, const FxScreenVertex* vertices, int32_t quads);
int32_t FX_QueueScreenQuads(uint32_t drawMode, uint32_t texture, const FxScreenVertex* vertices, int32_t quads);
// What the screen quads were since the last reset: quads drawn at once and
// quads queued.
struct FxScreenQuadCounts {
    int64_t drawn = 0;
    int64_t queued = 0;
};
FxScreenQuadCounts& FX_GetScreenQuadCounts();
// The texture of an id in the render resource section; null for 0, an id
// not there or not a texture.
namespace qel {
class PCTexture;
}
const qel::PCTexture* FX_TextureById(uint32_t id);
// Told of every screen-quad submission with the render-state word it got
// (tests and traces); the quads still go on. Null: none.
using FxScreenQuadHook = void (*)(uint32_t state, uint32_t texture, const FxScreenVertex* vertices, int32_t quads,
                                  bool queued);
void FX_SetScreenQuadHook(FxScreenQuadHook hook);

// True when the sphere lies inside the camera frustum of `player`'s view (the
// first player's for null), in the view space of `view` when given, else of
// that player's view matrix. Without a field of view to test with, true.
bool FX_IsSphereInPlayerView(const qel::Vector3& centre, float radius, const Player* player,
                             const qel::Matrix4* view);

// Red, green and blue times factor / 4096 (0..4096); alpha kept.
uint32_t COLOUR_Scale(int32_t factor, uint32_t colour);
// Per channel (b * factor + a * (4096 - factor)) >> 12.
uint32_t COLOUR_Lerp(int32_t factor, uint32_t a, uint32_t b);
// Alpha times factor >> 12 (factor 0..4096); the colour kept.
uint32_t COLOUR_ScaleAlpha(int32_t factor, uint32_t colour);
// Far - near <= 0: the colour; depth below near: alpha 0; below far: alpha
// times (depth - near) / (far - near); else the colour.
uint32_t COLOUR_FadeByDepth(uint32_t colour, float depth, float far, float near);
// Effect colours keep red in the lowest byte; the device's vertex colour is
// A8R8G8B8 (blue lowest). Red and blue exchanged, alpha and green kept: the
// one conversion every effect path makes where it hands colours to the
// device, and (being its own inverse) the way a device-order colour, such as
// a particle's, becomes an effect colour.
constexpr uint32_t COLOUR_ToDevice(uint32_t colour) {
    return (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
}
