// Terrain resolve over arbitrary resource data, streamed in random chunks:
// words 1-3 are placed as the loader's fixups place them and every table
// entry names a stand-in material, then the terrain resolves. A terrain that
// comes out usable must never reach outside its data: every node's subtree
// stays inside the nodes, and every drawn entry's indices lie inside the index
// data and below its vertex buffer's vertex count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/arena.h"
#include "render/backend/formats/material_format.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_terrain.h"

namespace {

qel::PCMaterial* StandIn() {
    static qel::PCMaterial* material = [] {
        auto* record = static_cast<qel::MaterialRecord*>(qel::AllocMaterialData(sizeof(qel::MaterialRecord)));
        *record = qel::MaterialRecord{};
        record->passWord = 1u | (1u << 30);
        auto* m = new qel::PCMaterial();
        m->SetData(record, sizeof(qel::MaterialRecord));
        return m;
    }();
    return material;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    uint32_t seed = raw[0] | 1;
    const std::vector<uint8_t> bytes(raw + 1, raw + size);
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    auto* terrain = new qel::PCRenderTerrain(nullptr, total);
    uint32_t at = 0;
    while (at < total) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = std::min<uint32_t>(total - at, 1 + (seed >> 16) % 61);
        terrain->ReceiveData(bytes.data() + at, n, at);
        at += n;
    }
    const uint8_t extra[8] = {};
    terrain->ReceiveData(extra, 8, total - std::min<uint32_t>(total, 4));  // past the end: refused

    uint8_t* data = terrain->GetData();
    const uint32_t material = qel::ArenaOffsetOf(static_cast<qel::IMaterial*>(StandIn()));
    for (uint32_t w = 1; w < 4 && total >= 16; ++w) {
        uint32_t pos;
        std::memcpy(&pos, data + w * 4, 4);
        const uint32_t ref = pos < total ? qel::ArenaOffsetOf(data + pos) : 0;
        std::memcpy(data + w * 4, &ref, 4);
        // The material table's entries all name the stand-in.
        if (w == 3 && ref != 0 && pos % 4 == 0 && pos + 4 <= total) {
            uint32_t count;
            std::memcpy(&count, data + pos, 4);
            for (uint32_t i = 0; i < count && pos + 8 + uint64_t{i} * 4 <= total; ++i)
                std::memcpy(data + pos + 4 + i * 4, &material, 4);
        }
    }
    terrain->Resolve();
    terrain->Resolve();
    if (terrain->IsUsable()) {
        const qel::TerrainHeader* header = terrain->Header();
        const qel::TerrainNode* nodes = terrain->GetNodes();
        for (uint32_t n = 0; n < terrain->GetNodeCount(); ++n) {
            if (nodes[n].subtreeSize < 1 || nodes[n].subtreeSize > terrain->GetNodeCount() - n) __builtin_trap();
            const qel::TerrainDrawListHeader* list = terrain->DrawList(n);
            if (!list) continue;
            const auto* entries = reinterpret_cast<const qel::TerrainDrawEntry*>(list + 1);
            for (uint16_t e = 0; e < list->entryCount; ++e) {
                const qel::TerrainDrawEntry& entry = entries[e];
                if (entry.group >= header->groupCount) __builtin_trap();
                const qel::TerrainGroupRow& group = terrain->GroupRows()[entry.group];
                const uint32_t vertices = terrain->VertexBufferRows()[group.vertexBuffer].vertexCount;
                for (uint32_t i = 0; i < entry.indexCount; ++i) {
                    if (uint64_t{entry.firstIndex} + i >= header->indexCount) __builtin_trap();
                    if (terrain->Indices()[entry.firstIndex + i] >= vertices) __builtin_trap();
                }
            }
        }
        terrain->EnsureGroupOrder();
        const float value[4] = {1, 2, 3, 4};
        terrain->SetConstant(static_cast<int32_t>(seed % 10) - 1, value);
        terrain->SetGroupStateWord(static_cast<int32_t>(seed % 11) - 1, seed);
    }
    float lo[4], hi[4];
    terrain->GetBounds(lo, hi);
    terrain->Release();
    return 0;
}
