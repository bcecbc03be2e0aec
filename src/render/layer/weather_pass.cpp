/*
 * Draws the pool's live weather items for one view, as flakes or as streaks but not both in one
 * FX_DrawWeather call. That entry point asks the installed source where the table is and picks a
 * branch; the branch asks the source again, walks the table until it has met the announced number
 * of live items, and turns them into screen quads. Flakes gather in a vector and go out as one
 * batch, while streaks are written into the locked weather vertex buffer and drawn with up to two
 * textures. The flake frame counter, the last camera position and the drawn total carry over
 * between passes.
 */
#include "render/layer/weather_pass.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/math/sine_table.h"
#include "instance/record/instance.h"
#include "render/backend/blend_state.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/weather_vertex_buffer.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_textures.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"

namespace {

constexpr float kFlakeMinDepth = 16.0f;
constexpr float kFlakeMaxDepth = 12288.0f;
// The screen runs from -1 to 1, so a flake whose centre is slightly past the edge is still drawn.
constexpr float kFlakeScreenLimit = 1.1f;
// The life of a fresh drop: kFlakeLife - life is its age, which the flake pass uses to fade it in.
constexpr int32_t kFlakeLife = 300;
constexpr uint32_t kFlakeDrawMode = 2;   // additive: drops only add light
constexpr uint32_t kStreakDrawMode = 2;
constexpr uint32_t kStreakQuadStateBits = 0x811000;   // as the effect screen quads: given depth, quads
// A width factor of 1 spreads a streak one world unit to each side: the
// effect screen's scale at depth 1.
constexpr float kStreakWidthScale = 2.0f;

WeatherSourceFn s_source = nullptr;
int64_t s_itemsDrawn = 0;
uint32_t s_flakePasses = 0;   // picks the frame of the flake frame set
// Camera position of the last streak pass that got its buffer lock; it counts only while
// s_haveLastCamera is set.
qel::Vector3 s_lastCamera;
bool s_haveLastCamera = false;

const Player* PlayerOf(const Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagPlayer) == 0) return nullptr;
    return INSTANCE_GetPlayer(instance);
}

// Without an installed callback the default source has null items, which every pass takes as no
// weather.
WeatherDrawSource Source() { return s_source != nullptr ? s_source() : WeatherDrawSource{}; }

// A width or height from its shaping byte.
float FlakeExtent(uint8_t b, float depth, float f) {
    // Byte 0 leaves the size unshaped. Above 127 the byte is mirrored, so 200 counts as 55. Closer
    // than depth 1536 the value grows: at depth 1024 that 55 gains 32 and gives f * 87 / 128. The
    // bounds 16 and 128 keep a shaped size between an eighth of f and f.
    if (b == 0) return f;
    float v = b > 127 ? static_cast<float>(255 - b) : static_cast<float>(b);
    if (depth < 1536.0f) v = std::min(v + (1536.0f - depth) * 0.0625f, 128.0f);
    v = std::max(v, 16.0f);
    return f * v / 128.0f;
}

qel::Vector3 ToEffectScreen(const qel::Vector3& view) {
    // Maps the 512 by 448 screen to two units each way; the view depth stays in z, because the
    // streak width and fade still need it.
    const float scale = gFxScreenScale;
    const ViewScreenPoint p = ProjectViewPointToScreen(view, scale / 512.0f * 2.0f, scale / 448.0f * 2.0f, kFxNearDistance);
    return qel::Vector3(p.x, p.y, p.depth);
}

uint32_t ScaleChannels(uint32_t colour, uint32_t scales, float factor) {
    // Alpha passes through unscaled and the top byte of scales is ignored. A channel of 128 with
    // scale 255 and factor 0.5 becomes 64.
    uint32_t out = colour & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const float c = static_cast<float>((colour >> shift) & 0xFFu) * static_cast<float>((scales >> shift) & 0xFFu) /
                        255.0f * factor;
        out |= static_cast<uint32_t>(std::clamp(c, 0.0f, 255.0f)) << shift;
    }
    return out;
}

uint32_t WeightAlpha(uint32_t colour, float weight) {
    // The clamp keeps the product within a byte before the shift: alpha 0x80 at weight 0.25
    // becomes 0x20.
    const float a = static_cast<float>(colour >> 24) * std::clamp(weight, 0.0f, 1.0f);
    return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
}

// The band of an intensity: its texture, the next band's (0 in the last) and
// the fraction of the intensity between the band's bounds.
struct StreakBand {
    uint32_t first = 0;
    uint32_t second = 0;
    float fraction = 0.0f;
};
StreakBand BandOf(const WeatherStreakSetting& s, float intensity) {
    // Stopping at band 2 keeps band + 1 inside the four bounds. With the default bounds, intensity
    // 1.5 lands in band 1 with fraction 0.5, between textures 1 and 2; intensity 4 stays in band 2
    // with fraction 1.
    int32_t band = 0;
    while (band < 2 && intensity >= s.bands[band + 1]) ++band;
    StreakBand out;
    out.first = s.textures[band];
    out.second = band < 2 ? s.textures[band + 1] : 0;
    const float span = s.bands[band + 1] - s.bands[band];
    // A band of zero width yields fraction 0 instead of a division by zero.
    out.fraction = span > 0.0f ? std::clamp((intensity - s.bands[band]) / span, 0.0f, 1.0f) : 0.0f;
    return out;
}

}  // namespace

void FX_SetWeatherSource(WeatherSourceFn source) { s_source = source; }

int64_t FX_WeatherItemsDrawn() { return s_itemsDrawn; }
void FX_ResetWeatherItemsDrawn() {
    s_itemsDrawn = 0;
    // Forgetting the camera makes the next streak pass start with zero motion, so no streak is
    // stretched by a jump from an old position.
    s_haveLastCamera = false;
    s_flakePasses = 0;
}

void TransformByCurrentView(qel::Vector3& out, float x, float y, float z) {
    qel::Matrix4TransformPoint(out, FX_GetViewMatrix(), qel::Vector3(x, y, z));
}
void TransformByCurrentView(qel::Vector3& out, const qel::Vector3& point) {
    qel::Matrix4TransformPoint(out, FX_GetViewMatrix(), point);
}

int32_t AcceptWhenZero(uint8_t flag) { return flag == 0 ? 1 : 0; }

void FX_DrawWeather(ParticleSystem*, const qel::Matrix4& viewMatrix, const Instance* viewInstance) {
    // Set ahead of the early returns, so the matrix becomes current even when nothing is drawn.
    FX_SetViewMatrix(viewMatrix);
    const Player* player = PlayerOf(viewInstance);
    if (player != nullptr && IsPlayerViewUnderWater(player)) return;
    const WeatherDrawSource source = Source();
    if (source.items == nullptr) return;
    if (source.flakeCount != 0) {
        FX_DrawWeatherFlakes(viewInstance);
    } else if (source.streakCount != 0) {
        FX_DrawWeatherStreaks(viewInstance);
    }
}

int32_t FX_DrawWeatherFlakes(const Instance* viewInstance) {
    const WeatherDrawSource source = Source();
    if (source.items == nullptr || source.flakeCount <= 0) return 0;
    float k = 12.0f;
    const Player* player = PlayerOf(viewInstance);
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    // The hook's ratio only scales k, the part of the flake size that shrinks with depth; the
    // constant 0.5 is unaffected.
    if (player != nullptr && hooks.ratio192 != nullptr) k = 12.0f * hooks.ratio192(player);
    FX_SetViewMatrix(GetInstanceViewMatrix(viewInstance));
    const float aspect = GetAspectCorrection();
    FX_RefreshDefaultEffectTextures();
    uint32_t texture = gFxDefaultTextures.frames[kFxDefaultGlowFrame];
    // With three frames successive passes use 0, 1, 2, 0. The counter is unsigned, so its wrap is
    // well defined.
    if (source.flakeFrames != nullptr && source.flakeFrameCount > 0)
        texture = source.flakeFrames[s_flakePasses++ % static_cast<uint32_t>(source.flakeFrameCount)];
    // One batch of quads per view, sorted by its first quad's depth.
    thread_local std::vector<FxScreenVertex> quads;
    // Clearing keeps the vector's storage, so later passes seldom allocate.
    quads.clear();
    int32_t seen = 0;
    for (int32_t i = 0; i < kWeatherPoolSize && seen < source.flakeCount; ++i) {
        WeatherParticle& item = source.items[i];
        if (item.kind != kWeatherDrop || item.life == 0) continue;
        // Counted before the visibility test, since flakeCount covers live drops whether or not
        // they show.
        ++seen;
        // 1. Its screen point, swaying on its phase, through the view's own
        // projection (the one the weather code spawns drops on screen
        // points with), on the -1..1 effect screen.
        const float s = static_cast<float>(qel::CosTable(item.velocity[0] & 0xFFF)) / 128.0f;
        // A drop's velocity[0] serves as its sway phase, masked to 0..4095. The same offset is
        // added to x and taken from y, so it sways along a horizontal diagonal.
        const ViewScreenPoint screen = ProjectWorldPointThroughCamera(
            viewInstance, qel::Vector3(static_cast<float>(item.position[0]) + s, static_cast<float>(item.position[1]) - s,
                                       static_cast<float>(item.position[2])));
        const qel::Vector3 p(screen.x / 256.0f, screen.y / 224.0f, screen.depth);
        const float depth = p.z;
        // 2. Off the screen or out of range: it lands.
        if (!(std::fabs(p.x) <= kFlakeScreenLimit && std::fabs(p.y) <= kFlakeScreenLimit && depth >= kFlakeMinDepth &&
              depth <= kFlakeMaxDepth)) {
            // Written back to the shared table, so this pass does more than read it. The negated
            // range test also sends a NaN coordinate here.
            item.position[2] = item.floor;
            continue;
        }
        // The divisor never drops below 1024, so size stops growing closer than that. With k = 12,
        // depth 1024 gives about 0.512 and far flakes approach 0.5; the 2.5 cap matters only for a
        // large hook ratio.
        const float f = std::min(depth < 1024.0f ? k / 1024.0f + 0.5f : k / depth + 0.5f, 2.5f);
        // 3. Size, 4. the quad.
        const float w = FlakeExtent(item.alpha[0], depth, f) * 2.0f * aspect / 512.0f;
        const float h = FlakeExtent(item.alpha[1], depth, f) * 2.0f / 448.0f;
        // 5. Brightness: dimmer near its ground and at both ends of its life.
        int32_t m = 64;
        // Widened to 64 bits so the difference of two int32 heights cannot overflow.
        const int64_t above = static_cast<int64_t>(item.position[2]) - item.floor;
        // A drop 64 units above its floor gets 32, half brightness; one at or below it gets 0.
        if (item.floor != kWeatherNoFloor && above < 128) m = static_cast<int32_t>(std::max<int64_t>(above, 0) * 64 / 128);
        if (item.life < 2) m = item.life * m / 2;
        // At life 296 the age is 4 and brightness is halved; at 300 it is 0, so a new drop starts
        // black, which adds no light.
        if (kFlakeLife - item.life < 8) m = std::max(kFlakeLife - item.life, 0) * m / 8;
        const uint32_t grey = static_cast<uint32_t>(std::clamp(m, 0, 255));
        // Alpha stays at 0x80 and the grey carries the fade: full brightness 64 gives 0x80404040.
        const uint32_t colour = 0x80000000u | grey | (grey << 8) | (grey << 16);
        FxScreenVertex v[4] = {};
        const float xy[4][2] = {{p.x - w, p.y + h}, {p.x + w, p.y + h}, {p.x - w, p.y - h}, {p.x + w, p.y - h}};
        FX_FillScreenQuad(v, xy, depth, colour);
        quads.insert(quads.end(), v, v + 4);
    }
    const auto drawn = static_cast<int32_t>(quads.size() / 4);
    FX_SubmitScreenQuads(kFlakeDrawMode, texture, quads.data(), drawn);
    s_itemsDrawn += drawn;
    return drawn;
}

int32_t FX_DrawWeatherStreaks(const Instance* viewInstance) {
    const WeatherDrawSource source = Source();
    if (source.items == nullptr || source.streakCount <= 0 || source.setting == nullptr) return 0;
    const WeatherStreakSetting& setting = *source.setting;
    const StreakBand band = BandOf(setting, static_cast<float>(source.intensity) / 1024.0f);
    const int32_t count = source.streakCount;
    // How many go with the first texture, and each batch's alpha weight.
    int32_t firstCount = count;
    float weights[2] = {1.0f, 1.0f};
    // In the last band there is no texture to blend towards, so all streaks fade together:
    // fraction 0.25 leaves them at three quarters of their alpha.
    if (band.second == 0) {
        weights[0] = 1.0f - band.fraction;
    } else if (setting.flags & kWeatherStreakSplitHalf) {
        // Both halves stay on screen and cross-fade through their weights; an odd count gives the
        // extra streak to the second texture.
        firstCount = count / 2;
        weights[0] = 1.0f - band.fraction;
        weights[1] = band.fraction;
    } else {
        // Here the blend is by number, with full alpha: 200 streaks at fraction 0.25 split into
        // 150 and 50.
        firstCount = static_cast<int32_t>((1.0f - band.fraction) * static_cast<float>(count));
    }
    FX_SetViewMatrix(GetInstanceViewMatrix(viewInstance));
    qel::Matrix4 camera;
    // The inverse of the view matrix holds the camera's world position in its fourth row.
    qel::Matrix4Invert(camera, FX_GetViewMatrix());
    const qel::Vector3 cameraAt(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
    const qel::Vector3 motion = s_haveLastCamera ? cameraAt - s_lastCamera : qel::Vector3();

    qel::WeatherVertexBuffer& buffer = qel::GetWeatherVertexBuffer();
    auto* vertices = static_cast<qel::PrimitiveVertex*>(buffer.Lock(qel::WeatherVertexBuffer::kBytes, 0));
    // Returning here leaves s_lastCamera untouched, so the next motion spans the skipped pass as
    // well.
    if (vertices == nullptr) return 0;
    // The quads that fit the lock: 512 at 4 vertices of 32 bytes.
    const int32_t capacity = static_cast<int32_t>(qel::WeatherVertexBuffer::kBytes / (4 * qel::WeatherVertexBuffer::kVertexBytes));
    // The second batch starts at this slot, fixed before the loop so that its place does not
    // depend on how many first-batch streaks survive clipping.
    const int32_t firstCapacity = std::min(firstCount, capacity);
    int32_t quads[2] = {0, 0};
    int32_t seen = 0;
    for (int32_t i = 0; i < kWeatherPoolSize && seen < count; ++i) {
        const WeatherParticle& item = source.items[i];
        if (item.kind != kWeatherStreak || item.life == 0 || item.velocity[2] == 0) continue;
        // The batch follows from the order among live streaks, not visible ones, so clipping one
        // streak does not move the others to another texture.
        const int32_t batch = seen < firstCount ? 0 : 1;
        ++seen;
        const int32_t slot = batch == 0 ? quads[0] : firstCapacity + quads[1];
        // A full batch skips its streak but the loop goes on, as the other batch may still have
        // room.
        if (slot >= (batch == 0 ? firstCapacity : capacity)) continue;
        const qel::Vector3 at(static_cast<float>(item.position[0]), static_cast<float>(item.position[1]),
                              static_cast<float>(item.position[2]));
        const qel::Vector3 velocity(item.velocity[0], item.velocity[1], item.velocity[2]);
        qel::Vector3 nearView, farView;
        TransformByCurrentView(nearView, at);
        // The far end lies back along the fall. Adding the camera's displacement makes streaks
        // slant when the viewer moves: a camera 10 units further along x shifts the far end 10
        // along x.
        TransformByCurrentView(farView, at - velocity * setting.lengthFactor + motion);
        // These tests come before the projection and the division by fadeDistance. Their negated
        // form also rejects NaN depths.
        if (!(farView.z > setting.nearLimit) || !(setting.fadeDistance > 0.0f) || !(nearView.z >= kFxNearDistance) ||
            !(farView.z >= kFxNearDistance))
            continue;
        const qel::Vector3 nearScreen = ToEffectScreen(nearView), farScreen = ToEffectScreen(farView);
        float dx = farScreen.x - nearScreen.x, dy = farScreen.y - nearScreen.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Ends that meet on one screen point have no direction; a vertical one is used so the
        // normalisation does not divide by zero.
        if (length > 0.0f) {
            dx /= length;
            dy /= length;
        } else {
            dx = 0.0f;
            dy = 1.0f;
        }
        const auto halfWidth = [&](float depth) {
            // Width shrinks with depth to a minimum: factor 1 gives 0.01 at depth 200, while
            // 0.0005 at depth 4000 is raised to the default 0.001.
            return std::max(setting.widthFactor * kStreakWidthScale / depth, setting.minHalfWidth);
        };
        const float hn = halfWidth(nearScreen.z), hf = halfWidth(farScreen.z);
        // Streaks close to the viewer are dimmer: with fadeDistance 4096, a far end at depth 1024
        // scales the channels by 0.25, and full colour starts at 4096.
        const uint32_t colour = COLOUR_ToDevice(WeightAlpha(
            ScaleChannels(setting.colour, setting.channelScales[batch], std::min(farScreen.z / setting.fadeDistance, 1.0f)),
            weights[batch]));
        const qel::Vector3 ends[4] = {nearScreen, nearScreen, farScreen, farScreen};
        const float side[4] = {-hn, hn, -hf, hf};
        qel::PrimitiveVertex* q = vertices + 4 * slot;
        for (int32_t c = 0; c < 4; ++c) {
            // (-dy, dx) is the screen normal of the streak, so the side offsets widen it evenly
            // about its axis.
            q[c].x = ends[c].x - dy * side[c];
            q[c].y = ends[c].y + dx * side[c];
            q[c].z = ends[c].z;
            q[c].color = colour;
            q[c].u = (c & 1) ? 1.0f : 0.0f;
            q[c].v = c >= 2 ? 1.0f : 0.0f;
            q[c].u2 = 0.0f;
            q[c].v2 = 0.0f;
        }
        // Raised only once a quad is written, so clipped streaks leave no holes in the batch.
        ++quads[batch];
    }
    buffer.Unlock();
    const uint32_t state = qel::BlendStateOfDrawMode(kStreakDrawMode) | kStreakQuadStateBits;
    // The start argument counts vertices, four to a quad: with firstCapacity 150 the second batch
    // begins at vertex 600.
    buffer.DrawQuadList(FX_TextureById(band.first), 0, static_cast<uint32_t>(quads[0]), AcceptWhenZero, 0, state);
    if (quads[1] > 0)
        buffer.DrawQuadList(FX_TextureById(band.second), static_cast<uint32_t>(4 * firstCapacity),
                            static_cast<uint32_t>(quads[1]), AcceptWhenZero, 0, state);
    s_lastCamera = cameraAt;
    s_haveLastCamera = true;
    s_itemsDrawn += quads[0] + quads[1];
    return quads[0] + quads[1];
}
