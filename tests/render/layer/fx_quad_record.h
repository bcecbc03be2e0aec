// What the effect tests share: a clean effect state, a recorder of the
// screen quads the effect draws hand on (FX_SetScreenQuadHook), the bytes of
// a counted list, and an object whose effect tables hold one row table and
// its lists.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "datagen/object_writer.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_instance.h"

namespace testing_fx {

struct RecordedQuad {
    uint32_t state = 0;
    uint32_t texture = 0;
    FxScreenVertex v[4];
    bool queued = false;
};
inline std::vector<RecordedQuad>& RecordedQuads() {
    static std::vector<RecordedQuad> quads;
    return quads;
}
inline void RecordQuads(uint32_t state, uint32_t texture, const FxScreenVertex* vertices, int32_t quads,
                        bool queued) {
    for (int32_t q = 0; q < quads; ++q) {
        RecordedQuad s;
        s.state = state;
        s.texture = texture;
        std::memcpy(s.v, vertices + 4 * q, sizeof s.v);
        s.queued = queued;
        RecordedQuads().push_back(s);
    }
}

// A clean effect state for a test: an empty pool and active list, the quad
// recorder installed and the identity view.
inline void BeginEffectTest() {
    GetEffectPool().Reset();
    gActiveEffects = nullptr;
    RecordedQuads().clear();
    FX_SetScreenQuadHook(&RecordQuads);
    FX_SetViewMatrix(qel::Matrix4{});
}
// Frees every effect still in the active list and removes the recorder.
inline void EndEffectTest() {
    FreeActiveEffects();
    FX_SetScreenQuadHook(nullptr);
}

// {int32 count, words}: the count may claim more words than follow.
inline std::vector<uint8_t> ListBytes(int32_t count, const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out(4 + words.size() * 4);
    std::memcpy(out.data(), &count, 4);
    if (!words.empty()) std::memcpy(out.data() + 4, words.data(), words.size() * 4);
    return out;
}

using RowList = datagen::ObjectDefinitionSpec::EffectTables::RowList;
inline RowList TableList(int32_t table, uint32_t at, std::vector<uint8_t> bytes) {
    RowList list;
    list.table = table;
    list.at = at;
    list.bytes = std::move(bytes);
    return list;
}
// One model and effect tables whose row table `table` (datagen's order:
// trails, glows, beams, rings, pulses, lights, fades, spreads) holds `row`.
inline datagen::ObjectDefinitionSpec TableSpec(int32_t table, const void* row, size_t size,
                                               std::vector<RowList> lists = {}) {
    datagen::ObjectDefinitionSpec spec;
    spec.modelRecords = {datagen::ObjectModelSpec{}};
    spec.modelSlots = {0};
    spec.effects = datagen::ObjectDefinitionSpec::EffectTables{};
    spec.effects->rowTables[table].resize(size);
    std::memcpy(spec.effects->rowTables[table].data(), row, size);
    spec.effects->rowLists = std::move(lists);
    return spec;
}

}  // namespace testing_fx
