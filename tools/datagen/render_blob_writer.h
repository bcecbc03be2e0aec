// What the render-resource writers with reference tables share (models and
// terrain): the byte helpers, the texture and material id tables before the
// header, and the section whose fixups relocate the record slots and resolve
// the table entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "datagen/res_writer.h"

namespace datagen {

// `size` bytes of `value` at `offset`, growing the bytes when needed.
void PutBytes(Bytes& bytes, size_t offset, const void* value, size_t size);
// Appends `size` bytes of `value` at the next multiple of `align`; returns
// where they start (a null value with size 0 only aligns).
size_t AppendBytes(Bytes& bytes, const void* value, size_t size, size_t align = 4);

// The data and where its parts are; the record slots hold data positions and
// the table entries the ids (the loader's fixups replace both).
struct RenderBlob {
    Bytes data;
    uint32_t headerPos = 0;
    uint32_t textureTablePos = 0;
    uint32_t materialTablePos = 0;
};

// Starts a blob: `recordBytes` of record slots, the texture and the material id
// table (each a count, then the ids), and the header's place at the next
// multiple of `headerAlign` (the data then ends there).
RenderBlob StartRenderBlob(size_t recordBytes, const std::vector<uint32_t>& textureIds,
                           const std::vector<uint32_t>& materialIds, size_t headerAlign);
// Writes the three positions into the record slots from `firstSlot` (a byte offset).
void PutRenderBlobSlots(RenderBlob& blob, size_t firstSlot);

// A render-resource section (type 12) of the blob: fixups pointing the record
// slots from `firstSlot` at the header and the two tables, and each table
// entry at the texture (type 12) or material (type 10) of its id.
ResSectionSpec BuildRenderBlobSection(RenderBlob blob, uint8_t subType, uint32_t id, uint32_t firstSlot,
                                      size_t textureCount, size_t materialCount);

}  // namespace datagen
