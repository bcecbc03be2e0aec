/*
 * Converts a unit's scene block in place between stored offsets or indices and live references,
 * and reads names, cell bounds and grid boxes from it. Resolve once before lookups or tree walks:
 * a second resolve would take references for offsets. The unresolve functions restore the stored
 * form.
 */
#include "render/scene/cell_group_data.h"

#include <cstring>

namespace qel {

void CellGroupData_ResolveNames(CellGroupData& data) {
    const uint32_t count = data.header->nameCount;
    Ref32<char>* entries = data.names.Get();
    // Offsets count from the first byte after the table.
    char* strings = reinterpret_cast<char*>(entries + count);
    for (uint32_t i = 0; i < count; ++i) entries[i] = strings + entries[i].Offset();
}

void CellGroupData_UnresolveNames(CellGroupData& data) {
    const uint32_t count = data.header->nameCount;
    Ref32<char>* entries = data.names.Get();
    // The same base as in ResolveNames, as an offset: a table at 1000 with 3 entries has its
    // strings at 1012, so a reference to 1020 returns to 8.
    const uint32_t strings = data.names.Offset() + count * 4;
    for (uint32_t i = 0; i < count; ++i) entries[i] = Ref32<char>::FromOffset(entries[i].Offset() - strings);
}

const char* CellGroupData_Name(const CellGroupData& data, uint32_t entry) { return data.names.Get()[entry].Get(); }

const char* CellGroupData_PortalTargetName(const CellGroupData& data, int32_t target) {
    return CellGroupData_Name(data, static_cast<uint32_t>(target) & ~kPortalTargetByName);
}

bool CellGroupData_FindCellName(const CellGroupData& data, const char* text, uint32_t* cellIndex, uint16_t* second) {
    const uint32_t bound = data.header->nameSearchBound;
    // Entry k has its children at 2k and 2k + 1, smaller names on the left. With bound 8 a search
    // may visit 1, 3, 6 and stop at 12.
    for (uint32_t k = 1; k < bound;) {
        const char* entry = CellGroupData_Name(data, k);
        const int order = CellNameCompare(text, entry);
        if (order == 0) {
            uint32_t word;
            // The word follows the string's terminator at any alignment, hence the copy.
            // 0x00030007 means cell 7 and second value 3.
            std::memcpy(&word, entry + std::strlen(entry) + 1, 4);
            *cellIndex = word & 0xFFFFu;
            *second = static_cast<uint16_t>(word >> 16);
            return true;
        }
        k = order < 0 ? 2 * k : 2 * k + 1;
    }
    return false;
}

void CellBsp_Resolve(CellBspNode* nodes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        for (Ref32<CellBspNode>* slot : {&nodes[i].front, &nodes[i].back}) {
            const int32_t child = BspChildIndex(*slot);
            if (child != kBspNoChild) *slot = &nodes[child];
        }
    }
}

void CellBsp_Unresolve(CellBspNode* nodes, uint32_t count) {
    if (nodes == nullptr) return;
    const uint32_t base = Ref32<CellBspNode>(nodes).Offset();
    for (uint32_t i = 0; i < count; ++i) {
        for (Ref32<CellBspNode>* slot : {&nodes[i].front, &nodes[i].back}) {
            // Skipped before the arithmetic, which would turn the -1 marker into a bogus index.
            if (BspChildIndex(*slot) == kBspNoChild) continue;
            *slot = Ref32<CellBspNode>::FromOffset((slot->Offset() - base) / sizeof(CellBspNode));
        }
    }
}

bool CellDesc_IsBounded(const CellDesc& desc) {
    constexpr float kTiny = 1.0f / 16384.0f;
    // One extent outside the tiny range is enough; a NaN extent also counts as bounded.
    for (int k = 0; k < 3; ++k)
        if (!(desc.halfExtents[k] > -kTiny && desc.halfExtents[k] < kTiny)) return true;
    return false;
}

uint32_t CellDesc_GridBoxCount(const CellDesc& desc) {
    return 1u << (uint32_t{desc.grid[0]} + desc.grid[1] + desc.grid[2]);
}

void CellDesc_GridBox(const CellDesc& desc, uint32_t j, float centre[4], float halfExtents[4]) {
    const uint32_t a = desc.grid[0], b = desc.grid[1], c = desc.grid[2];
    // With grid (1, 1, 1, 2), box 6 is x 0, y 1, z 1. The z index is not masked, so j must stay
    // below the box count.
    const uint32_t index[3] = {j & ((1u << a) - 1u), (j >> a) & ((1u << b) - 1u), j >> desc.grid[3]};
    const uint32_t split[3] = {1u << a, 1u << b, 1u << c};
    for (int k = 0; k < 3; ++k) {
        const float size = desc.halfExtents[k] / static_cast<float>(split[k]);
        // Extent 8 about 0 split in two gives half size 4 and centres -4 and 4.
        centre[k] = desc.centre[k] - desc.halfExtents[k] + static_cast<float>(2 * index[k] + 1) * size;
        halfExtents[k] = size;
    }
    centre[3] = desc.centre[3] - desc.halfExtents[3];
    halfExtents[3] = 0.0f;
}

}  // namespace qel
