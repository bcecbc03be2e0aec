/*
 * Builds the bytes of a render resource and the section that carries them. StartRenderBlob
 * reserves the record slots, appends both id tables and fixes where the header starts; the caller
 * then appends from there. The slots are filled with the same three positions that the section's
 * fixups name, so both calls need the same firstSlot.
 */
#include "datagen/render_blob_writer.h"

#include <cstring>
#include <utility>

namespace datagen {

void PutBytes(Bytes& bytes, size_t offset, const void* value, size_t size) {
    if (bytes.size() < offset + size) bytes.resize(offset + size);
    // A null value with size 0 is allowed, so memcpy is not reached then.
    if (size) std::memcpy(bytes.data() + offset, value, size);
}

size_t AppendBytes(Bytes& bytes, const void* value, size_t size, size_t align) {
    // Rounds the end up to a multiple of align, which must not be 0: 13 bytes with align 4 become
    // 16.
    bytes.resize((bytes.size() + align - 1) / align * align);
    const size_t at = bytes.size();
    PutBytes(bytes, at, value, size);
    return at;
}

RenderBlob StartRenderBlob(size_t recordBytes, const std::vector<uint32_t>& textureIds,
                           const std::vector<uint32_t>& materialIds, size_t headerAlign) {
    RenderBlob blob;
    Bytes& d = blob.data;
    d.resize(recordBytes);
    auto table = [&](const std::vector<uint32_t>& ids) {
        const uint32_t count = static_cast<uint32_t>(ids.size());
        const size_t at = AppendBytes(d, &count, 4);
        for (uint32_t id : ids) AppendBytes(d, &id, 4);
        return static_cast<uint32_t>(at);
    };
    blob.textureTablePos = table(textureIds);
    blob.materialTablePos = table(materialIds);
    // With 16 record bytes, two textures, one material and headerAlign 16, the tables start at 16
    // and 28, the data ends at 36 and the header goes to 48.
    d.resize((d.size() + headerAlign - 1) / headerAlign * headerAlign);
    blob.headerPos = static_cast<uint32_t>(d.size());
    return blob;
}

void PutRenderBlobSlots(RenderBlob& blob, size_t firstSlot) {
    PutWord(blob.data, firstSlot, blob.headerPos);
    PutWord(blob.data, firstSlot + 4, blob.textureTablePos);
    PutWord(blob.data, firstSlot + 8, blob.materialTablePos);
}

ResSectionSpec BuildRenderBlobSection(RenderBlob blob, uint8_t subType, uint32_t id, uint32_t firstSlot,
                                      size_t textureCount, size_t materialCount) {
    ResSectionSpec section;
    section.type = 12;
    section.subType = subType;
    section.id = id;
    section.table0 = {{firstSlot, blob.headerPos}, {firstSlot + 4, blob.textureTablePos},
                      {firstSlot + 8, blob.materialTablePos}};
    // These fixups count in 4-byte words, unlike the byte offsets of table0, and the + 1 steps
    // over the count. A table at byte 16 has its first id at word 5, byte 20. The count passed in
    // must match the ids in the table.
    for (size_t i = 0; i < textureCount; ++i)
        section.table4.push_back({static_cast<uint32_t>(blob.textureTablePos / 4 + 1 + i), 12});
    for (size_t i = 0; i < materialCount; ++i)
        section.table4.push_back({static_cast<uint32_t>(blob.materialTablePos / 4 + 1 + i), 10});
    section.data = std::move(blob.data);
    return section;
}

}  // namespace datagen
