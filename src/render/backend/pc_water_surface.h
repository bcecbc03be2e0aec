// Interactive ripples on a water surface: a small height field simulated on
// the CPU from the disturbances objects leave in the water, uploaded as a
// two-channel 16-bit slope texture that the water shader samples.
//
// Threads: AddDisturbances runs on the thread building the frame; Simulate
// runs on the render device's submission job, which owns the height buffers.
#pragma once
#include <cstdint>
#include <memory>

#include "render/backend/pc_internal_resource.h"

namespace qel {

class PCDynamicTexture;
class PCRenderDevice;
class PCTexture;
class PCWaterSurface;

// One touch of the water: world position and strength (16 bytes).
struct WaterDisturbance {
    float x, y, z;
    float strength;
};
static_assert(sizeof(WaterDisturbance) == 16);

// The disturbances one surface received in a frame; lives in the frame heap
// and is simulated by that frame's submission job.
struct WaterDisturbanceRecord {
    PCWaterSurface* surface;
    const WaterDisturbance* disturbances;
    int32_t count;
    float origin[4];
    WaterDisturbanceRecord* next;
};

class IRippleMap {
public:
    virtual ~IRippleMap() = default;
    virtual void Release() = 0;
    // The ripple texture, else the render device's default texture.
    virtual PCTexture* GetRippleTexture() = 0;
    // Copies the disturbances and the surface origin into this frame's list.
    virtual void AddDisturbances(const WaterDisturbance* disturbances, int32_t count, const float origin[4]) = 0;
};

class PCWaterSurface final : public IRippleMap, public PCInternalResource, public PCExternalResource {
public:
    static constexpr int32_t kMaxGridSide = 384;
    // Simulated steps are this far apart at least (seconds as single precision).
    static constexpr float kStepTime = 1.0f / 30.0f;

    // `size`: the surface's x and y extent in world units, then two floats
    // kept for the owner. Damping, speed and disturbance scale are the
    // owner's units (x 0.001, x 5, x 0.5).
    PCWaterSurface(PCRenderDevice* device, const float size[4], float damping, float speed, float disturbanceScale);
    ~PCWaterSurface() override;

    // IRippleMap.
    void Release() override;
    PCTexture* GetRippleTexture() override;
    // Nothing is kept when the count is not above 0 or the frame heap cannot
    // hold the record and the copy (that frame's disturbances are dropped).
    void AddDisturbances(const WaterDisturbance* disturbances, int32_t count, const float origin[4]) override;

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;

    // Submission job: one simulation step for a record of this surface at
    // the device's total time (milliseconds), then the slope upload.
    // Returns whether a step ran.
    bool Simulate(const WaterDisturbanceRecord& record, uint32_t totalTimeMs);

    // The grid side a surface extent gives: extent x 0.02, at most 384; 0
    // when that is under one cell (also for negative or non-finite extents).
    static int32_t GridSide(float extent);

    int32_t GridWidth() const { return m_width; }
    int32_t GridHeight() const { return m_height; }
    // The heights the last step produced (null without ripples).
    const float* CurrentHeights() const { return m_current; }
    float Damping() const { return m_damping; }
    float Speed() const { return m_speed; }
    float DisturbanceScale() const { return m_disturbanceScale; }
    // Texels of the last upload (two 16-bit slopes a texel), kept for tests
    // and the null device.
    const uint32_t* LastSlopes() const { return m_slopes.get(); }

private:
    void Splat(const WaterDisturbanceRecord& record);
    void Step();
    void Upload();

    PCRenderDevice* m_device;
    PCTexture* m_texture = nullptr;
    PCDynamicTexture* m_dynamic = nullptr;  // owned by m_texture
    std::unique_ptr<float[]> m_buffers;     // three grids, one block
    float* m_previous = nullptr;
    float* m_current = nullptr;
    float* m_output = nullptr;
    std::unique_ptr<uint32_t[]> m_slopes;
    float m_damping;
    float m_speed;
    float m_disturbanceScale;
    float m_lastStepTime = 0.0f;
    float m_size[4];
    int32_t m_width = 0;
    int32_t m_height = 0;
};

}  // namespace qel
