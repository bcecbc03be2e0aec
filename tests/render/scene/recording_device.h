// A render device that records the light sets and probes it is handed and,
// when asked to, makes captured models (which the test releases).
#pragma once
#include <array>
#include <cstring>
#include <vector>

#include "render/backend/pc_captured_model.h"
#include "render/backend/pc_light.h"
#include "render/backend/render_device.h"

// Stands in for a real render device so that tests can inspect what the scene code submits.
// SetLightLists and SetAmbientProbe append to public vectors in call order, and CaptureModel
// follows a public flag. The other overrides do nothing or return fixed answers, so no call
// changes what a later query reports. Nothing here clears the records: they build up over the
// device's lifetime unless the test empties them.
class RecordingDevice final : public qel::RenderDevice {
public:
    using PCRenderLight = qel::PCRenderLight;
    // Filled by position in SetLightLists, so the field order must match the braces there. The
    // vectors copy the pointers, not the lights, so an entry is readable only while its light
    // lives.
    struct LightSet {
        bool visible;
        std::vector<PCRenderLight*> lights;
        std::vector<PCRenderLight*> shadows;
        uint32_t split;
        bool keeps;
    };
    void Release() override {}
    bool IsReady() const override { return true; }
    bool BeginFrame(float) override { return true; }
    void EndFrame() override {}
    bool IsInFrame() const override { return true; }
    uint32_t GetFrameNumber() const override { return 0; }
    uint32_t GetTotalTime() const override { return 0; }
    // Refuses each scene although IsInScene() stays true; the two answers are not linked.
    bool BeginScene(const qel::RenderViewDesc&, qel::PCBaseRenderTarget*, qel::PCBaseRenderTarget*,
                    qel::PCBaseRenderTarget*) override {
        return false;
    }
    const qel::RenderViewDesc* GetViewParams() const override { return nullptr; }
    void EndScene() override {}
    bool BeginSubScene(const qel::RenderViewDesc&, qel::PCBaseRenderTarget*, qel::PCBaseRenderTarget*,
                       qel::PCBaseRenderTarget*) override {
        return false;
    }
    bool IsInScene() const override { return true; }
    void ProjectPoint(float[4]) const override {}
    void DrawLines(const qel::Matrix4&, const qel::LinePoint*, int32_t, uint32_t) override {}
    void SetSceneFloats(float, float, float) override {}
    void SetIrradiance(const float[9][4]) override {}
    void SetAmbientProbe(const float coefficients[9][4]) override {
        probes.emplace_back();
        // The size is spelled out because an array parameter is really a pointer, so
        // sizeof(coefficients) would be a pointer's size. Rows are laid end to end:
        // coefficients[8][3] lands at index 8 * 4 + 3 = 35.
        std::memcpy(probes.back().data(), coefficients, sizeof(float) * 36);
    }
    void SetLightLists(bool colorPass, PCRenderLight* const* lights, int32_t count, PCRenderLight* const* shadowLights,
                       int32_t shadowCount, uint32_t split, bool keeps) override {
        // A count of 0 gives an empty vector; a negative count is not allowed.
        sets.push_back({colorPass, std::vector<PCRenderLight*>(lights, lights + count),
                        std::vector<PCRenderLight*>(shadowLights, shadowLights + shadowCount), split, keeps});
    }
    void SetFogParams(float, float, float, float, float, bool) override {}
    void SetDistanceOverride(float, float, float) override {}
    void SetConstants(int32_t, int32_t, const float*) override {}
    void SetConstantWord(int32_t, uint32_t) override {}
    void* AllocResourceData(size_t, uint32_t, qel::MemTag) override { return nullptr; }
    void FreeResourceData(void*) override {}
    void* AllocFrame(size_t) override { return nullptr; }
    uint8_t* CaptureBackBuffer(uint32_t&, uint32_t&) override { return nullptr; }
    qel::PCRenderContext* GetDefaultContext() const override { return nullptr; }
    qel::PCRenderContext* GetCurrentContext() const override { return nullptr; }
    qel::PCRenderContext* GetOverrideContext() const override { return nullptr; }
    void SetOverrideContext(qel::PCRenderContext*) override {}
    void ProjectLightsToSH(const qel::SHLight*, int32_t, const float[4], float[9][4]) override {}
    void Resize(uint32_t, uint32_t) override {}

    qel::CapturedModel* CaptureModel(const qel::Matrix4& projection) override {
        // A refused capture is not counted.
        if (!captures) return nullptr;
        ++capturedModels;
        // The device keeps no pointer to the model, so the caller must release it.
        return new qel::CapturedModel(projection);
    }

    bool captures = false;
    // Models made so far; releasing one does not lower it.
    int capturedModels = 0;
    std::vector<LightSet> sets;
    std::vector<std::array<float, 36>> probes;
};

