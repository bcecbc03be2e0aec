/*
 * Decodes a level's usage list into one 128-bit mask per shader family. ForEachShaderUsage does
 * the parsing, and Load feeds its results into the table, counting distinct bits.
 */
#include "render/backend/shader_usage.h"

namespace qel {
namespace {

uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kRecordEnd = 255;

}  // namespace

void ForEachShaderUsage(const uint8_t* data, size_t size, const std::function<void(uint32_t, uint32_t)>& visit) {
    if (!data) return;
    size_t pos = 0;
    // pos never passes size, so the unsigned subtraction cannot wrap. The values 7, 3, 130, 255, 0
    // give one visit, (7, 3).
    while (size - pos >= 4) {
        const uint32_t id = LoadU32(data + pos);
        pos += 4;
        if (id == 0) return;
        // Inside a record 0 is mask number 0, not the end of the list.
        while (size - pos >= 4) {
            const uint32_t v = LoadU32(data + pos);
            pos += 4;
            if (v == kRecordEnd) break;
            if (v < 128) visit(id, v);
        }
    }
}

ShaderUsageTable::ShaderUsageTable() { m_table.InitBuckets(100); }

void ShaderUsageTable::Load(const uint8_t* data, size_t size) {
    // Families from an earlier load stay in the table with empty masks, so Find can return
    // non-null for a family the new list lacks.
    for (auto& entry : m_table) entry.value = ShaderUsageMask{};
    m_bitCount = 0;
    ForEachShaderUsage(data, size, [&](uint32_t id, uint32_t bit) {
        if (FindOrAdd(id).Set(bit)) ++m_bitCount;
    });
}

ShaderUsageMask* ShaderUsageTable::Find(uint32_t familyId) { return m_table.Find(familyId); }

ShaderUsageMask& ShaderUsageTable::FindOrAdd(uint32_t familyId) {
    return *m_table.Insert(familyId, ShaderUsageMask{}).first;
}

}  // namespace qel
