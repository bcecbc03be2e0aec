// A light resource that is only its record (the scene's device, when it has
// one, makes no render light of it), and a translation matrix.
#pragma once
#include <cstring>

#include "core/math/matrix.h"
#include "render/backend/pc_light.h"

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

inline qel::Matrix4 At(float x, float y, float z) {
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}
