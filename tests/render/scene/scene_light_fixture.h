// A light resource that is only its record (the scene's device, when it has
// one, makes no render light of it), and a translation matrix.
#pragma once
#include <cstring>

#include "core/math/matrix.h"
#include "render/backend/pc_light.h"
#include "render/scene/drawable.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene_entity.h"

class RecordResource final : public qel::ILightResource {
public:
    explicit RecordResource(uint32_t kind, float range, float outer = 0.0f, float source = 0.0f) {
        std::memset(&record, 0, sizeof record);
        record.kind = kind;
        record.range = range;
        record.spotInner = outer * 0.5f;
        record.spotOuter = outer;
        record.sourceRadius = source;
    }
    const qel::LightDataRecord& Record() const override { return record; }
    void SetProjectedTexture(qel::PCTexture*) override {}
    void Release() override {}
    qel::LightDataRecord record;
};

// A sphere-bounded drawable of light mask 1 that counts its draws.
class LitBall final : public qel::IDrawable {
public:
    explicit LitBall(float radius, uint32_t drawFlags = qel::kDrawFlagLit) : radius(radius), drawFlags(drawFlags) {}
    void Release() override { delete this; }
    bool GetBoundingSphere(qel::Vector4& c, float& r) override {
        c = qel::Vector4(0, 0, 0, 0);
        r = radius;
        return true;
    }
    bool GetBoundingBox(qel::Vector4&, qel::Vector4&) override { return false; }
    uint32_t GetDrawFlags() override { return drawFlags; }
    uint32_t GetLightMask() override { return 1; }
    uint32_t GetViewMask() override { return 0; }
    void Draw(const qel::Matrix4&, int32_t) override { ++draws; }
    float radius;
    uint32_t drawFlags;
    int draws = 0;
};

inline qel::Matrix4 At(float x, float y, float z) {
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// The render layer's fixed view: the camera at the origin looking along +z.
inline qel::RenderViewDesc FixedLightView(float farPlane = 10000.0f) {
    qel::RenderViewDesc view;
    view.fieldOfView = 1.0471976f;
    view.aspect = 4.0f / 3.0f;
    view.nearPlane = 1.0f;
    view.farPlane = farPlane;
    return view;
}
