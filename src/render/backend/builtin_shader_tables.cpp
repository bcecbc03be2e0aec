/*
 * Maps a table id to its embedded shader bytes, their size and whether they hold pixel shaders.
 * Nothing is copied: the result points at static data, so callers must not free it.
 */
#include "render/backend/builtin_shader_tables.h"

namespace qel::builtin_shaders {
// Spelled extern because a const object at namespace scope is otherwise private to its source
// file. The arrays have no bound here, so sizeof cannot be used and each length comes from its own
// constant.
extern const uint8_t kModulateVsTable[], kPrimitiveVsTable[], kWarmupVsTable[], kSolidColorVsTable[],
    kDepthPsTable[], kShadowPsTable[], kFarPsTable[], kSolidColorPsTable[], kFourTapPsTable[], kPostEffectPsTable[], kPrimitivePsTable[];
extern const uint32_t kModulateVsTableSize, kPrimitiveVsTableSize, kWarmupVsTableSize, kSolidColorVsTableSize,
    kDepthPsTableSize, kShadowPsTableSize, kFarPsTableSize, kSolidColorPsTableSize, kFourTapPsTableSize,
    kPostEffectPsTableSize, kPrimitivePsTableSize;
}  // namespace qel::builtin_shaders

namespace qel {

BuiltinShaderTableData GetBuiltinShaderTableData(BuiltinShaderTable table) {
    using namespace builtin_shaders;
    // With no default label, compilers that check enum switches can report a table added without a
    // case.
    switch (table) {
        case kModulateVertexTable: return {kModulateVsTable, kModulateVsTableSize, false};
        case kPrimitiveVertexTable: return {kPrimitiveVsTable, kPrimitiveVsTableSize, false};
        case kWarmUpVertexTable: return {kWarmupVsTable, kWarmupVsTableSize, false};
        case kSolidColorVertexTable: return {kSolidColorVsTable, kSolidColorVsTableSize, false};
        case kDefaultDepthPixelTable: return {kDepthPsTable, kDepthPsTableSize, true};
        case kDefaultShadowPixelTable: return {kShadowPsTable, kShadowPsTableSize, true};
        case kFarPixelTable: return {kFarPsTable, kFarPsTableSize, true};
        case kSolidColorPixelTable: return {kSolidColorPsTable, kSolidColorPsTableSize, true};
        case kFourTapPixelTable: return {kFourTapPsTable, kFourTapPsTableSize, true};
        case kPostEffectPixelTable: return {kPostEffectPsTable, kPostEffectPsTableSize, true};
        case kPrimitivePixelTable: return {kPrimitivePsTable, kPrimitivePsTableSize, true};
        case kBuiltinShaderTableCount: break;
    }
    // Reached for the count and for values outside the enum. Test data for null, since pixel is
    // false for vertex tables too.
    return {nullptr, 0, false};
}

}  // namespace qel
