/*
 * Simulates water ripples on a height grid and turns the heights into a slope texture for drawing.
 * AddDisturbances copies the caller's splashes into frame memory and queues them on the render
 * device; Simulate later takes such a record and runs Splat, Step and Upload in that order. The
 * three share the height buffers and the dynamic texture that OnCreateDevice makes and
 * OnDestroyDevice drops. When ripples are off or unsupported, no texture exists and a plain white
 * one stands in.
 */
#include "render/backend/pc_water_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/backend/formats/texture_format.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_device_texture.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_texture.h"

namespace qel {

namespace {
constexpr uint32_t kRippleTextureCount = 3;
// Two 16-bit halves of 0x8000, the value Upload writes for a slope of zero.
constexpr uint32_t kFlatSlope = 0x80008000u;

float Clamp1(float v) { return std::min(1.0f, std::max(-1.0f, v)); }

// At most 0.25; a negative or NaN scale is held to the same bound (0 for
// NaN), so that every slope converts to a 16-bit value.
float SlopeScale(float s) { return s >= -0.25f ? std::min(s, 0.25f) : (s < 0.0f ? -0.25f : 0.0f); }

bool RippleFormatUsable(PCDeviceManager* dm) {
    return dm->CheckFormatSupport(kTexFmtG16R16, gfx::kRtypeTexture, 0);
}
}  // namespace

PCWaterSurface::PCWaterSurface(PCRenderDevice* device, const float size[4], float damping, float speed,
                               float disturbanceScale)
    : PCExternalResource(device ? device->ExternalResourceList() : nullptr),
      m_device(device),
      m_damping(damping * 0.001f),
      m_speed(speed * 5.0f),
      m_disturbanceScale(disturbanceScale * 0.5f) {
    // A null size becomes zeros, which GridSide turns into no grid, so no ripple texture is made.
    for (int i = 0; i < 4; ++i) m_size[i] = size ? size[i] : 0.0f;
    CreateIfDeviceReady();
}

PCWaterSurface::~PCWaterSurface() { OnDestroyDevice(); }

void PCWaterSurface::Release() {
    // The submission job may still simulate this frame's records of it.
    if (m_device) m_device->DeferRelease(this);
    else delete this;
}

PCTexture* PCWaterSurface::GetRippleTexture() {
    // The ripple texture stays owned by this surface, and it is deleted by OnDestroyDevice.
    if (m_texture) return m_texture;
    return m_device ? m_device->GetBuiltinTexture(PCRenderDevice::kWhite) : nullptr;
}

void PCWaterSurface::AddDisturbances(const WaterDisturbance* disturbances, int32_t count, const float origin[4]) {
    if (!m_device || !disturbances || count <= 0 || !origin) return;
    auto* record = static_cast<WaterDisturbanceRecord*>(
        m_device->AllocFrame(sizeof(WaterDisturbanceRecord), alignof(WaterDisturbanceRecord)));
    if (!record) return;
    const size_t bytes = sizeof(WaterDisturbance) * static_cast<size_t>(count);
    auto* copy = static_cast<WaterDisturbance*>(m_device->AllocFrame(bytes, alignof(WaterDisturbance)));
    if (!copy) return;  // the record stays unused in the heap: nothing is queued this frame
    // Copied because the record is simulated later, when the caller's array may have changed or
    // gone.
    std::memcpy(copy, disturbances, bytes);
    record->surface = this;
    record->disturbances = copy;
    record->count = count;
    std::memcpy(record->origin, origin, sizeof record->origin);
    m_device->QueueWaterRecord(record);
}

int32_t PCWaterSurface::GridSide(float extent) {
    // One cell per 50 units: an extent of 220 gives 4.4, cut to 4 cells, and 40 gives 0.8, which
    // is refused as 0.
    const float side = extent * 0.02f;
    // Also refuses NaN; the cap keeps the conversion in range.
    if (!(side >= 1.0f)) return 0;
    return static_cast<int32_t>(std::min(side, static_cast<float>(kMaxGridSide)));
}

bool PCWaterSurface::OnCreateDevice() {
    PCDeviceManager* dm = GetDeviceManager();
    if (m_texture) return true;
    // Having no ripples by choice or for lack of format support counts as success, so that it
    // isn't taken for a device failure.
    if (!dm || !dm->CurrentSettings().enableWaterFX || !RippleFormatUsable(dm)) return true;
    const int32_t width = GridSide(m_size[0]);
    const int32_t height = GridSide(m_size[1]);
    // A surface under one cell a side has nothing to ripple.
    if (width == 0 || height == 0) return true;
    auto* dynamic = new (std::nothrow) PCDynamicTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                        kTexFmtG16R16, 1, kRippleTextureCount);
    if (!dynamic) return false;
    // Made now also inside the device manager's creation walk (it finds it made).
    dynamic->OnCreateDevice();
    // From here the wrapper owns the dynamic texture, so OnDestroyDevice frees both by deleting
    // the wrapper. Before this point the dynamic texture must be destroyed directly.
    m_texture = new PCTexture(dynamic, 0);
    if (!m_texture) {
        dynamic->Destroy();
        return false;
    }
    m_dynamic = dynamic;
    // Creating the texture may have left the device not running or no texture to draw; either way
    // the half-made state is undone.
    if (dm->State() != PCDeviceManager::kStateRunning || !dynamic->Current()) {
        OnDestroyDevice();
        return false;
    }
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    // One zeroed block holds three grids of heights: previous, current and output. Step swaps the
    // pointers, so m_buffers alone owns the memory.
    m_buffers.reset(new (std::nothrow) float[cells * 3]());
    m_slopes.reset(new (std::nothrow) uint32_t[cells]);
    if (!m_buffers || !m_slopes) {
        OnDestroyDevice();
        return false;
    }
    m_previous = m_buffers.get();
    m_current = m_previous + cells;
    m_output = m_current + cells;
    std::fill(m_slopes.get(), m_slopes.get() + cells, kFlatSlope);
    m_width = width;
    m_height = height;
    return true;
}

void PCWaterSurface::OnDestroyDevice() {
    m_buffers.reset();
    m_slopes.reset();
    // These point into the block freed above and must not outlive it.
    m_previous = m_current = m_output = nullptr;
    m_width = m_height = 0;
    delete m_texture;  // destroys the dynamic texture it wraps
    m_texture = nullptr;
    m_dynamic = nullptr;
}

// Runs at most one fixed step per call, however much time has passed, and returns whether the
// texture was updated.
bool PCWaterSurface::Simulate(const WaterDisturbanceRecord& record, uint32_t totalTimeMs) {
    if (!m_texture || !m_buffers) return false;
    const float now = static_cast<float>(totalTimeMs);
    // A second record of this surface in the same frame finds no advance:
    // its disturbances are dropped.
    if (!(now - m_lastStepTime > kStepTime)) return false;
    m_lastStepTime = now;
    Splat(record);
    Step();
    Upload();
    return true;
}

// Adds each disturbance to the current heights, spread over the four cells around its position.
void PCWaterSurface::Splat(const WaterDisturbanceRecord& record) {
    const float kx = static_cast<float>(m_width) / m_size[0];
    const float ky = static_cast<float>(m_height) / m_size[1];
    // The record's origin is the centre of the surface, so half the size is taken off to get the
    // corner where cell 0 starts. With size 200 and origin 100 the corner is at 0.
    const float originX = record.origin[0] - m_size[0] * 0.5f;
    const float originY = record.origin[1] - m_size[1] * 0.5f;
    // The outer ring of cells is never written, which keeps it at height 0 and lets Step and
    // Upload read neighbours of inner cells without bounds checks.
    auto interior = [&](int32_t i, int32_t j) { return i >= 1 && i <= m_width - 2 && j >= 1 && j <= m_height - 2; };
    auto add = [&](int32_t i, int32_t j, float v) {
        if (!interior(i, j)) return;
        float& h = m_current[static_cast<size_t>(j) * static_cast<size_t>(m_width) + static_cast<size_t>(i)];
        h = Clamp1(h + v);
    };
    for (int32_t n = 0; n < record.count; ++n) {
        const WaterDisturbance& d = record.disturbances[n];
        const float gx = (d.x - originX) * kx;
        const float gy = (d.y - originY) * ky;
        // Checked before truncation: a non-finite or far-off position has no
        // cell (and would not convert to one). Truncation toward zero puts
        // positions just below 0 into cell 0, as it does for any caller.
        if (!(gx > -1.0f && gx < static_cast<float>(m_width) && gy > -1.0f && gy < static_cast<float>(m_height)))
            continue;
        const float amount = d.strength / m_disturbanceScale;
        // A zero scale or a bad strength gives infinity or NaN, which would spread through the
        // grid with later steps.
        if (!std::isfinite(amount)) continue;
        const int32_t i = static_cast<int32_t>(gx);
        const int32_t j = static_cast<int32_t>(gy);
        const float fx = gx - static_cast<float>(i);
        const float fy = gy - static_cast<float>(j);
        // The four weights add up to 1. With amount 1, fx 0.25 and fy 0.5 the cells get 0.375,
        // 0.125, 0.375 and 0.125.
        add(i, j, amount * (1.0f - fx) * (1.0f - fy));
        add(i + 1, j, amount * fx * (1.0f - fy));
        add(i, j + 1, amount * (1.0f - fx) * fy);
        add(i + 1, j + 1, amount * fx * fy);
    }
}

// Advances the wave equation by one explicit step: the new height comes from the current cell, its
// four neighbours and the height one step earlier, then is scaled by the damping factor.
void PCWaterSurface::Step() {
    const float kx = static_cast<float>(m_width) / m_size[0];
    const float ky = static_cast<float>(m_height) / m_size[1];
    // The share of height kept per step, held to 0..1 so that damping can't add energy. A
    // constructor damping of 20 is stored as 0.02 and keeps 0.98.
    const float keep = std::min(1.0f, std::max(0.0f, 1.0f - m_damping));
    const float travel = m_speed * kStepTime;
    const float c = travel * travel;
    const float cellX = 1.0f / kx, cellY = 1.0f / ky;
    // Above 0.5 the explicit scheme is unstable; 0.49 keeps it bounded.
    float cx = std::min(c / (cellX * cellX), 0.49f);
    float cy = std::min(c / (cellY * cellY), 0.49f);
    // NaN speed: no propagation rather than NaN heights.
    if (!(cx >= 0.0f)) cx = 0.0f;
    if (!(cy >= 0.0f)) cy = 0.0f;
    // With cx and cy at 0.25 the weight is 1: a lone height of 1 over flat water, with previous
    // heights 0, stays 1 and gives each side neighbour 0.25, before damping.
    const float centreWeight = 2.0f - 2.0f * (cx + cy);
    const size_t w = static_cast<size_t>(m_width);
    // The border is skipped and stays 0 in each grid, so waves bounce back from a fixed edge.
    // Sides under 3 cells have no inner cells to update.
    for (int32_t y = 1; y <= m_height - 2; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (int32_t x = 1; x <= m_width - 2; ++x) {
            const size_t at = row + static_cast<size_t>(x);
            float v = ((m_current[at - 1] + m_current[at + 1]) * cx + (m_current[at - w] + m_current[at + w]) * cy +
                       centreWeight * m_current[at] - m_previous[at]) *
                      keep;
            // Fading waves would otherwise shrink into denormal floats, which are slow on many
            // processors.
            if (std::fabs(v) < 1e-30f) v = 0.0f;
            m_output[at] = Clamp1(v);
        }
    }
    // Rotates the three grids without copying. The oldest becomes the next output, whose inner
    // cells are all overwritten before it is read as heights.
    float* oldPrevious = m_previous;
    m_previous = m_current;
    m_current = m_output;
    m_output = oldPrevious;
}

void PCWaterSurface::Upload() {
    const float kx = static_cast<float>(m_width) / m_size[0];
    const float ky = static_cast<float>(m_height) / m_size[1];
    const float sx = SlopeScale(m_disturbanceScale * 0.75f / (2.0f * kx));
    const float sy = SlopeScale(m_disturbanceScale * 0.75f / (2.0f * ky));
    const size_t w = static_cast<size_t>(m_width);
    uint32_t* out = m_slopes.get();
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            const size_t at = static_cast<size_t>(y) * w + static_cast<size_t>(x);
            // Border cells lack a neighbour on some side, so they are written flat instead of
            // reading outside the grid.
            if (x == 0 || y == 0 || x == m_width - 1 || y == m_height - 1) {
                out[at] = kFlatSlope;
                continue;
            }
            const float dx = m_current[at - 1] - m_current[at + 1];
            const float dy = m_current[at - w] - m_current[at + w];
            // Slope 0 maps to 32768. Heights lie in -1..1, so a difference is at most 2, and with
            // the scale held to 0.25 the result stays within 16 bits: the largest is 32768 +
            // 16383.5, cut to 49151.
            const auto low = static_cast<uint32_t>(static_cast<int32_t>(32768.0f + 32767.0f * sx * dx)) & 0xFFFFu;
            const auto high = static_cast<uint32_t>(static_cast<int32_t>(32768.0f + 32767.0f * sy * dy)) & 0xFFFFu;
            // The x slope goes in the low half and the y slope in the high half of the G16R16
            // texel.
            out[at] = low | (high << 16);
        }
    }
    // The next of the three textures: the one drawn last frame is left alone.
    m_dynamic->NextTexture();
    m_dynamic->Upload(reinterpret_cast<const uint8_t*>(out));
}

}  // namespace qel
