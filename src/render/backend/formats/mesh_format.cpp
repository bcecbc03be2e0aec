/*
 * Checks that a mesh's header, tables and indices stay inside its data before anything relies on
 * them. CheckMeshLayout proves each range before reading from it: first the header, then the
 * tables it names, then what each vertex row names, and last the indices of each group. Ranges
 * that leave the data or overlap a rewritten area make the mesh corrupt; a bad kind, a zero stride
 * or bad indices only make it unusable. The rewritten areas are collected on the way, each tested
 * against those before it.
 */
#include "render/backend/formats/mesh_format.h"

#include <cstring>

namespace qel {

namespace {

template <class T>
T LoadAt(const uint8_t* data, uint64_t pos) {
    // Copied out because `pos` may not be aligned for T.
    T value;
    std::memcpy(&value, data + pos, sizeof(T));
    return value;
}

MeshVerdict Fail(MeshVerdict verdict, std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return verdict;
}

}  // namespace

// Ranges are half-open, so [0, 8) and [8, 16) do not clash. An empty range is clear of everything,
// and an area whose begin equals its end is ignored.
bool MeshRewrittenAreas::Clear(uint64_t b, uint64_t e) const {
    if (b == e) return true;
    for (int i = 0; i < 3; ++i)
        if (begin[i] != end[i] && b < end[i] && begin[i] < e) return false;
    return true;
}

MeshVerdict CheckMeshLayout(const uint8_t* data, uint32_t size, uint32_t headerPos, std::string* why,
                            MeshRewrittenAreas* areasOut) {
    const uint64_t h = headerPos;
    if (!MeshRangeFits(h, 1, kMeshHeaderBytes, size) || (h & 3) != 0)
        return Fail(MeshVerdict::kCorrupt, why, "the header lies outside the data");
    MeshHeader header{};
    std::memcpy(&header, data + h, kMeshHeaderBytes);
    if (header.magic != kMeshMagic) return Fail(MeshVerdict::kCorrupt, why, "no \"Mesh\" magic");
    // Accepted on the header alone: the tables are not looked at and `areasOut` is not written.
    if (header.kind == kMeshKindUnusable) return MeshVerdict::kUsable;

    // Everything the header names, in the data: offsets are from the header.
    const uint64_t room = size - h;
    // Bounds shrink with the base: a header at 64 in 1,000 bytes leaves a room of 936 for its
    // offsets.
    const uint8_t* base = data + h;
    auto aligned = [](uint64_t offset) { return (offset & 3) == 0; };
    // An empty table may carry any offset, since nothing is read through it. The vertex rows,
    // indices and bones follow the same rule.
    if (header.groupCount != 0 &&
        (!MeshRangeFits(header.groupRows, header.groupCount, sizeof(MeshGroupRow), room) || !aligned(header.groupRows)))
        return Fail(MeshVerdict::kCorrupt, why, "the group rows lie outside the data");
    if (header.rowCount != 0 &&
        (!MeshRangeFits(header.vertexRows, header.rowCount, sizeof(MeshVertexRow), room) || !aligned(header.vertexRows)))
        return Fail(MeshVerdict::kCorrupt, why, "the vertex rows lie outside the data");
    if (header.indexCount != 0 &&
        (!MeshRangeFits(header.indexData, header.indexCount, 2, room) || (header.indexData & 1) != 0))
        return Fail(MeshVerdict::kCorrupt, why, "the index data lies outside the data");
    const bool skinned = (header.flags & kMeshSkinned) != 0;
    if (skinned && header.boneCount != 0 &&
        (!MeshRangeFits(header.boneTable, header.boneCount, 4, room) || !aligned(header.boneTable)))
        return Fail(MeshVerdict::kCorrupt, why, "the bone table lies outside the data");

    // The rewritten parts may not overlap each other, nor anything read.
    MeshRewrittenAreas areas;
    areas.begin[0] = h;
    areas.end[0] = h + kMeshHeaderBytes;
    // Each table is tested before it is added to the areas; added first, it would overlap itself.
    if (!areas.Clear(h + header.groupRows, h + header.groupRows + uint64_t{header.groupCount} * sizeof(MeshGroupRow)))
        return Fail(MeshVerdict::kCorrupt, why, "the group rows overlap the header");
    areas.begin[1] = h + header.groupRows;
    areas.end[1] = areas.begin[1] + uint64_t{header.groupCount} * sizeof(MeshGroupRow);
    if (!areas.Clear(h + header.vertexRows, h + header.vertexRows + uint64_t{header.rowCount} * sizeof(MeshVertexRow)))
        return Fail(MeshVerdict::kCorrupt, why, "the vertex rows overlap the header or the group rows");
    areas.begin[2] = h + header.vertexRows;
    areas.end[2] = areas.begin[2] + uint64_t{header.rowCount} * sizeof(MeshVertexRow);
    // Index data and bones are tested but not added, as only the three areas are rewritten;
    // read-only data may share bytes.
    if (!areas.Clear(h + header.indexData, h + header.indexData + uint64_t{header.indexCount} * 2))
        return Fail(MeshVerdict::kCorrupt, why, "the index data overlaps the header or rows");
    if (skinned && !areas.Clear(h + header.boneTable, h + header.boneTable + uint64_t{header.boneCount} * 4))
        return Fail(MeshVerdict::kCorrupt, why, "the bone table overlaps the header or rows");
    // Filled before the rows are checked, so the areas can be set although the verdict turns out
    // bad.
    if (areasOut) *areasOut = areas;

    uint64_t groupsSeen = 0;
    // Holds the first zero stride instead of returning at once, so that corruption in a later row
    // still takes precedence.
    std::string unusable;
    for (uint32_t r = 0; r < header.rowCount; ++r) {
        const auto row = LoadAt<MeshVertexRow>(base, header.vertexRows + uint64_t{r} * sizeof(MeshVertexRow));
        const std::string at = "vertex row " + std::to_string(r) + ": ";
        groupsSeen += row.groupCount;
        // Keeps the group numbers of the last loop inside the group table. The rows may claim
        // fewer groups than the header has; the remaining ones are not examined.
        if (groupsSeen > header.groupCount)
            return Fail(MeshVerdict::kCorrupt, why, at + "its groups run past the group count");
        if (!MeshRangeFits(row.layout, 1, kMeshLayoutHeaderBytes, room) || !aligned(row.layout))
            return Fail(MeshVerdict::kCorrupt, why, at + "the vertex layout lies outside the data");
        // Readable only now that the layout's header is known to fit; the count then bounds the
        // elements behind it.
        const uint16_t elements = LoadAt<uint16_t>(base, row.layout + 8);
        if (!MeshRangeFits(row.layout + kMeshLayoutHeaderBytes, elements, kMeshLayoutElementBytes, room))
            return Fail(MeshVerdict::kCorrupt, why, at + "the vertex layout's elements lie outside the data");
        const uint8_t stride = base[row.layout + kMeshLayoutStrideByte];
        if (!MeshRangeFits(row.vertexData, row.vertexCount, stride, room))
            return Fail(MeshVerdict::kCorrupt, why, at + "the vertex data lies outside the data");
        if (skinned && row.paletteSize != 0 &&
            (!MeshRangeFits(row.palette, row.paletteSize, 4, room) || !aligned(row.palette)))
            return Fail(MeshVerdict::kCorrupt, why, at + "the bone palette lies outside the data");
        const uint64_t layoutEnd = row.layout + kMeshLayoutHeaderBytes + uint64_t{elements} * kMeshLayoutElementBytes;
        // Tested against the rewritten areas only, so several rows may share one layout or one
        // block of vertices.
        if (!areas.Clear(h + row.layout, h + layoutEnd) ||
            !areas.Clear(h + row.vertexData, h + row.vertexData + uint64_t{row.vertexCount} * stride) ||
            (skinned && !areas.Clear(h + row.palette, h + row.palette + uint64_t{row.paletteSize} * 4)))
            return Fail(MeshVerdict::kCorrupt, why, at + "its data overlaps the header or rows");
        if (stride == 0 && unusable.empty()) unusable = at + "a vertex stride of 0";
    }

    // Waits until the rows have passed, so a mesh that is both corrupt and of an unknown kind is
    // reported as corrupt.
    if (header.kind < kMeshKindUnusable || header.kind > kMeshKindMax)
        return Fail(MeshVerdict::kUnusable, why, "mesh kind " + std::to_string(header.kind) + " is outside -1..7");
    if (!unusable.empty()) return Fail(MeshVerdict::kUnusable, why, unusable);

    // Each drawn group's triangles: inside the index data and its row's vertices.
    uint32_t group = 0;
    // Groups belong to rows in sequence, so `group` is not reset: rows with 2 and 3 groups own
    // groups 0 to 1 and 2 to 4.
    for (uint32_t r = 0; r < header.rowCount; ++r) {
        const auto row = LoadAt<MeshVertexRow>(base, header.vertexRows + uint64_t{r} * sizeof(MeshVertexRow));
        for (uint32_t g = 0; g < row.groupCount; ++g, ++group) {
            const auto rowOf = LoadAt<MeshGroupRow>(base, header.groupRows + uint64_t{group} * sizeof(MeshGroupRow));
            const uint64_t first = rowOf.firstIndex;
            // Widened before the multiplication, as three times a large 32-bit count would wrap
            // and pass the range test.
            const uint64_t count = uint64_t{rowOf.triangleCount} * 3;
            // A group without triangles is skipped, whatever its first index says.
            if (count == 0) continue;
            const std::string at = "group " + std::to_string(group) + ": ";
            // Counted in indices, not bytes: first index 6 with 2 triangles needs an index count
            // of at least 12.
            if (!MeshRangeFits(first, count, 1, header.indexCount))
                return Fail(MeshVerdict::kUnusable, why, at + "its indices run past the index count");
            for (uint64_t i = 0; i < count; ++i) {
                // Indices count from the start of the row's own vertices: a row of 100 accepts 0
                // to 99.
                if (LoadAt<uint16_t>(base, header.indexData + (first + i) * 2) >= row.vertexCount)
                    return Fail(MeshVerdict::kUnusable, why, at + "an index reaches past its row's vertices");
            }
        }
    }
    return MeshVerdict::kUsable;
}

}  // namespace qel
