// Vertex layouts: which attribute sits where in a vertex, in one or two
// streams, with the strides and a 64-bit hash that names the layout (stream
// declarations are cached by it). Attribute keys are the CRC-32 of fixed
// names, computed once. A layout is one block of 16 + 8 x count bytes, laid
// out as the mesh data stores it (little-endian).
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

// The attribute names whose CRC-32 are the keys, in this order.
enum VertexAttribute : uint32_t {
    kAttrPosition, kAttrNormal, kAttrTangent, kAttrBinormal, kAttrPackedNTB, kAttrSkinWeights, kAttrSkinIndices,
    kAttrColor1, kAttrColor2, kAttrTexcoord1, kAttrTexcoord2, kAttrTexcoord3, kAttrTexcoord4,
    kAttrPBPosition, kAttrPBNormal, kAttrPBTangent, kAttrPBBinormal, kAttrPBSkinWeights, kAttrPBSkinIndices,
    kAttrPBColor1, kAttrPBColor2, kAttrPBTexcoord1, kAttrPBTexcoord2, kAttrPBTexcoord3, kAttrPBTexcoord4,
    kAttrCount
};

const char* VertexAttributeName(VertexAttribute attribute);
// The key of an attribute (the CRC-32 of its name).
uint32_t VertexAttributeKey(VertexAttribute attribute);

struct VertexLayoutElement {
    uint32_t key;
    uint16_t offset;  // in its stream
    uint8_t type;
    uint8_t stream;   // 0 or 1
};
static_assert(sizeof(VertexLayoutElement) == 8);

struct VertexLayout {
    uint64_t hash;     // 0 until finalised
    uint16_t count;
    uint8_t stride0;   // 0: computed when finalised
    uint8_t stride1;
    uint32_t zero;

    VertexLayoutElement* Elements() { return reinterpret_cast<VertexLayoutElement*>(this + 1); }
    const VertexLayoutElement* Elements() const { return reinterpret_cast<const VertexLayoutElement*>(this + 1); }
    size_t Size() const { return sizeof(VertexLayout) + sizeof(VertexLayoutElement) * count; }
};
static_assert(sizeof(VertexLayout) == 16);
static_assert(offsetof(VertexLayout, count) == 8 && offsetof(VertexLayout, stride0) == 10 &&
              offsetof(VertexLayout, stride1) == 11 && offsetof(VertexLayout, zero) == 12);

// Bytes of a data type: 4, 8, 12 or 16; types above 20 take none.
uint32_t VertexTypeSize(uint32_t type);

// Zeroed, with the count and stream 0's stride set.
VertexLayout* CreateVertexLayout(uint16_t count, uint8_t stride);
// Create, copy the elements, finalise. Null when the elements are invalid.
VertexLayout* BuildVertexLayout(const VertexLayoutElement* elements, uint16_t count, uint8_t stride);
// Lays the elements out one after the other in their streams, fills computed
// strides and hashes bytes 8 onward. Nothing when the hash is already set.
// False (and the layout stays unhashed) when an element names a stream other
// than 0 or 1.
bool FinaliseVertexLayout(VertexLayout* layout);
// Null is ignored.
void FreeVertexLayout(VertexLayout* layout);

// The render device's own layouts (all stream 0): A Position, Color1,
// Texcoord1, Texcoord2; B Position, Color1; C Position, Texcoord1, Normal;
// D Position, Color1, Texcoord1, Normal with a given stride of 48.
enum BuiltinVertexLayout { kLayoutA, kLayoutB, kLayoutC, kLayoutD };
VertexLayout* BuildBuiltinVertexLayout(BuiltinVertexLayout which);

}  // namespace qel
