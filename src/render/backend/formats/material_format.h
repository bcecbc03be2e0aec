// The material record as resource files store it (little-endian, 32-bit
// layout). Pointer slots are Ref32: the loader's fix-ups fill them, the slot
// blocks, texture bindings and constants pointing into the record itself and
// the four shader libraries pointing at library objects (by resource id).
// Written by tools/datagen and read by the material object; the pass set-up
// gives the other fields their meaning.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "render/backend/material_slot_block.h"

namespace qel {

class PCShaderLib;

struct MaterialTextureBinding {
    uint32_t words[4];
};
static_assert(sizeof(MaterialTextureBinding) == 16);

struct MaterialRecord {
    static constexpr uint32_t kSlotCount = 8;

    uint32_t word0;
    uint32_t id;
    Ref32<MaterialSlotBlock> slots[kSlotCount];  // by mesh kind; each may be null
    Ref32<PCShaderLib> depthPixelLib;
    Ref32<PCShaderLib> shadowPixelLib;
    Ref32<PCShaderLib> colorPixelLib;
    Ref32<PCShaderLib> vertexLib;
    int32_t blendMode;
    uint32_t detailMode;
    uint32_t flags;
    uint32_t passWord;
    uint32_t extraBlendMode;
    uint8_t alphaRef;
    uint8_t pad4D[3];
    uint8_t groupBindingCount;
    uint8_t fixedBindingCount;
    uint8_t globalBindingCount;
    uint8_t pad53;
    Ref32<MaterialTextureBinding> bindings;
    uint32_t pixelConstantCount;
    Ref32<float> pixelConstants;  // vec4 each
    uint32_t word60;
    uint32_t word64;
    uint32_t vertexConstantCount;
    Ref32<float> vertexConstants;  // vec4 each
    uint8_t instancePixelFirst;
    uint8_t instancePixelCount;
    uint8_t instanceVertexFirst;
    uint8_t instanceVertexCount;
    uint32_t stencil[11];  // the last word's bytes 0 and 1: front and two-sided switches

    uint32_t BindingCount() const {
        return uint32_t{groupBindingCount} + fixedBindingCount + globalBindingCount;
    }
};
static_assert(sizeof(MaterialRecord) == 0xA0);
static_assert(offsetof(MaterialRecord, id) == 0x04 && offsetof(MaterialRecord, slots) == 0x08);
static_assert(offsetof(MaterialRecord, depthPixelLib) == 0x28 && offsetof(MaterialRecord, shadowPixelLib) == 0x2C &&
              offsetof(MaterialRecord, colorPixelLib) == 0x30 && offsetof(MaterialRecord, vertexLib) == 0x34);
static_assert(offsetof(MaterialRecord, blendMode) == 0x38 && offsetof(MaterialRecord, detailMode) == 0x3C &&
              offsetof(MaterialRecord, flags) == 0x40 && offsetof(MaterialRecord, passWord) == 0x44 &&
              offsetof(MaterialRecord, extraBlendMode) == 0x48 && offsetof(MaterialRecord, alphaRef) == 0x4C);
static_assert(offsetof(MaterialRecord, groupBindingCount) == 0x50 && offsetof(MaterialRecord, bindings) == 0x54 &&
              offsetof(MaterialRecord, pixelConstantCount) == 0x58 && offsetof(MaterialRecord, pixelConstants) == 0x5C &&
              offsetof(MaterialRecord, vertexConstantCount) == 0x68 &&
              offsetof(MaterialRecord, vertexConstants) == 0x6C);
static_assert(offsetof(MaterialRecord, instancePixelFirst) == 0x70 &&
              offsetof(MaterialRecord, instanceVertexCount) == 0x73 && offsetof(MaterialRecord, stencil) == 0x74);

// Byte offsets of the pointer slots, for writers that place fix-ups.
constexpr uint32_t kMaterialSlotOffset = 0x08;
constexpr uint32_t kMaterialDepthLibOffset = 0x28;
constexpr uint32_t kMaterialShadowLibOffset = 0x2C;
constexpr uint32_t kMaterialColorLibOffset = 0x30;
constexpr uint32_t kMaterialVertexLibOffset = 0x34;
constexpr uint32_t kMaterialBindingsOffset = 0x54;
constexpr uint32_t kMaterialPixelConstantsOffset = 0x5C;
constexpr uint32_t kMaterialVertexConstantsOffset = 0x6C;

}  // namespace qel
