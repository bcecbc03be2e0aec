// The vertex attribute names and keys: shared by the renderer and the data
// writers, which store keys in layouts and material slot blocks.
#include <cstring>

#include "core/util/crc32.h"
#include "render/backend/vertex_layout.h"

namespace qel {

namespace {

constexpr const char* kNames[kAttrCount] = {
    "Position",    "Normal",      "Tangent",      "Binormal",      "PackedNTB",     "SkinWeights", "SkinIndices",
    "Color1",      "Color2",      "Texcoord1",    "Texcoord2",     "Texcoord3",     "Texcoord4",   "PBPosition",
    "PBNormal",    "PBTangent",   "PBBinormal",   "PBSkinWeights", "PBSkinIndices", "PBColor1",    "PBColor2",
    "PBTexcoord1", "PBTexcoord2", "PBTexcoord3",  "PBTexcoord4"};

struct Keys {
    uint32_t key[kAttrCount];
    Keys() {
        for (uint32_t i = 0; i < kAttrCount; ++i) key[i] = ComputeCrc32(kNames[i], std::strlen(kNames[i]));
    }
};

const Keys& AttributeKeys() {
    static const Keys keys;
    return keys;
}

}  // namespace

const char* VertexAttributeName(VertexAttribute attribute) {
    return attribute < kAttrCount ? kNames[attribute] : "";
}

uint32_t VertexAttributeKey(VertexAttribute attribute) {
    return attribute < kAttrCount ? AttributeKeys().key[attribute] : 0;
}

}  // namespace qel
