// Render models from arbitrary resource data, streamed in random chunks: the
// record slots are placed as the loader's fixups place them, then the model
// resolves unless its check reports data that does not fit (the fatal path,
// covered by death tests). A usable model must never reach outside its data:
// every drawn group's indices lie inside the index data and its row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/arena.h"
#include "render/backend/pc_render_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    uint32_t seed = raw[0] | 1;
    const std::vector<uint8_t> bytes(raw + 1, raw + size);
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    auto* model = new qel::PCRenderModel(nullptr, total);
    uint32_t at = 0;
    while (at < total) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = std::min<uint32_t>(total - at, 1 + (seed >> 16) % 61);
        std::vector<uint8_t> chunk(bytes.begin() + at, bytes.begin() + at + n);
        model->ReceiveData(chunk.data(), n, at);
        at += n;
    }
    const uint8_t extra[8] = {};
    model->ReceiveData(extra, 8, total - std::min<uint32_t>(total, 4));  // past the end: refused

    // Slots holding a position inside the data point there, as fixups do.
    uint8_t* data = model->GetData();
    for (uint32_t w = 0; w < 3 && total >= 16; ++w) {
        uint32_t pos;
        std::memcpy(&pos, data + w * 4, 4);
        const uint32_t ref = pos < total ? qel::ArenaOffsetOf(data + pos) : 0;
        std::memcpy(data + w * 4, &ref, 4);
    }
    std::string why;
    if (model->CheckData(&why) != qel::MeshVerdict::kCorrupt) {
        model->Resolve();
        model->Resolve();
        if (model->IsUsable()) {
            const qel::MeshHeader* mesh = model->GetMesh();
            uint32_t group = 0;
            for (uint16_t r = 0; r < model->VertexRowCount(); ++r) {
                const qel::MeshVertexRow& row = model->VertexRows()[r];
                for (uint32_t g = 0; g < row.groupCount; ++g, ++group) {
                    const qel::MeshGroupRow& grp = model->GroupRows()[group];
                    for (uint64_t i = 0; i < uint64_t{grp.triangleCount} * 3; ++i) {
                        if (grp.firstIndex + i >= mesh->indexCount) __builtin_trap();
                        if (model->IndexData()[grp.firstIndex + i] >= row.vertexCount) __builtin_trap();
                    }
                }
            }
        }
        float centre[4], radius, lo[4], hi[4];
        model->GetBoundingSphere(centre, &radius);
        model->GetBoundingBox(lo, hi);
        for (uint32_t b = 0; b < model->GetBoneCount() && (model->GetMesh()->flags & qel::kMeshSkinned); ++b)
            model->GetBoneId(b);
    }
    model->Release();
    return 0;
}
