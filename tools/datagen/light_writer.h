// Writes light definitions: the 5,348-byte light record and the data-table
// item (section type 7, sub-type 17) that carries it.
#pragma once
#include <cstdint>

#include "datagen/res_writer.h"
#include "render/backend/formats/light_format.h"
#include "render/layer/demo_render_items.h"

namespace datagen {

// A light of `kind` with a colour, intensity and range, a falloff curve of
// all 1.0, and no flicker, motion, projected texture or shadows.
qel::LightDataRecord PlainLightRecord(uint32_t kind, uint8_t red, uint8_t green, uint8_t blue, float intensity,
                                      float range);
// A shadow-casting spot light: a plain record of kind spot with the cone
// (inner and outer angles, radians) and the shadow-map size it asks for.
qel::LightDataRecord ShadowSpotLightRecord(uint8_t red, uint8_t green, uint8_t blue, float intensity, float range,
                                           float inner, float outer, uint32_t shadowMapSize);
// The record's bytes, little-endian, field by field.
Bytes BuildLightRecord(const qel::LightDataRecord& record);
// The data-table item of a light record.
ResSectionSpec BuildLightItemSection(uint32_t id, const qel::LightDataRecord& record);

// The demo's omni light item: red (255, 0, 0), intensity 0.5, range 1,000.
constexpr uint32_t kDemoLightItemId = demo_render::kOmniLightItem;
// The demo's shadow-casting spot light item: red, intensity 0.5, cone 1.0 /
// 1.2 rad, range 1,000, a 1,024 shadow map.
constexpr uint32_t kDemoSpotLightItemId = demo_render::kSpotLightItem;

}  // namespace datagen
