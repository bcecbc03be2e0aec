// The render device's shader tables: its built-in tables, the registry of
// tables that PrecreateShaders walks, and the solid-colour fallback.
#include <algorithm>

#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/pc_state_manager.h"

namespace qel {

// Builds the device's built-in shader tables, keeps the lists of registered pixel and vertex
// tables, and turns a level's usage list into warm-up work. The device owns the built-in tables,
// while the two lists and the warm-up queue hold plain pointers, so a table has to be unregistered
// before it is destroyed. Precreation walks only registered tables: it drops their device shaders,
// empties the queue and refills it from the usage data. The solid-colour fallback reads the
// built-in tables directly, so it works whether or not they were registered.
void PCRenderDevice::CreateBuiltinShaderTables() {
    PCDeviceManager* dm = GetDeviceManager();
    const bool registerTables = dm && dm->CurrentSettings().dontDeferShaderCreation;
    // The post effects build the four-tap and post-effect tables themselves.
    for (uint32_t i = 0; i < kFourTapPixelTable; ++i) {
        const BuiltinShaderTableData d = GetBuiltinShaderTableData(static_cast<BuiltinShaderTable>(i));
        // Registered by hand: the device is not yet the run's device while it starts.
        if (d.pixel)
            m_builtinTables[i] = std::make_unique<PCPixelShaderTable>(d.data, d.size, 0, true);
        else
            m_builtinTables[i] = std::make_unique<PCVertexShaderTable>(d.data, d.size, 0, true);
        if (registerTables) RegisterShaderTable(m_builtinTables[i].get());
    }
    // Primitives' pixel stage: made here, not registered (no level lists it).
    const BuiltinShaderTableData p = GetBuiltinShaderTableData(kPrimitivePixelTable);
    m_builtinTables[kPrimitivePixelTable] = std::make_unique<PCPixelShaderTable>(p.data, p.size, 0, true);
}

PCShaderLib* PCRenderDevice::CreateShaderLib(uint32_t dataSize, uint32_t resourceId) {
    return new (std::nothrow) PCShaderLib(dataSize, resourceId);
}

PCMaterial* PCRenderDevice::CreateMaterial() { return new (std::nothrow) PCMaterial(); }

void PCRenderDevice::ReleaseBuiltinShaderTables() {
    // Unregistering comes before the reset because it reads the table's shader array to find its
    // queued warm-ups. Slots that were never filled are skipped.
    for (auto& table : m_builtinTables) {
        if (table) UnregisterShaderTable(table.get());
        table.reset();
    }
    // Library tables still alive forget their registration with this run.
    m_vertexTables.clear();
    m_pixelTables.clear();
}

void PCRenderDevice::RegisterShaderTable(PCShaderTable* table) {
    if (!table) return;
    auto& list = table->IsPixel() ? m_pixelTables : m_vertexTables;
    // A table registered twice is kept once, so a single removal is enough to forget it.
    if (std::find(list.begin(), list.end(), table) == list.end()) list.push_back(table);
}

void PCRenderDevice::UnregisterShaderTable(PCShaderTable* table) {
    if (PCPixelShader* const* shaders = table ? table->PixelShaders() : nullptr) {
        // A queued warm-up must not outlive the table it points into.
        std::lock_guard<std::mutex> lock(m_warmUpLock);
        std::erase_if(m_warmUpQueue, [shaders](const ShaderWarmUpEntry& e) { return e.table == shaders; });
    }
    // The last entry fills the gap, so removal does not keep registration order. A null or
    // unregistered table matches nothing and changes neither list.
    for (auto* list : {&m_pixelTables, &m_vertexTables}) {
        auto it = std::find(list->begin(), list->end(), table);
        if (it == list->end()) continue;
        *it = list->back();
        list->pop_back();
    }
}

void PCRenderDevice::ClearShaderWarmUp() {
    std::lock_guard<std::mutex> lock(m_warmUpLock);
    m_warmUpQueue.clear();
}

void PCRenderDevice::PrecreateShaders(const uint8_t* usage, size_t size) {
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!sm) return;
    // A null usage list is passed with size 0, whatever size the caller gave.
    sm->LoadShaderUsage(usage, usage ? size : 0);
    // The job may be drawing with these shaders.
    dm->WaitForSubmission();
    for (PCShaderTable* table : m_pixelTables)
        for (uint32_t i = 0; i < table->VariantCount(); ++i)
            if (PCPixelShader* s = table->GetPixelShaderVariant(i)) s->OnDestroyDevice();
    for (PCShaderTable* table : m_vertexTables)
        for (uint32_t i = 0; i < table->VariantCount(); ++i)
            if (PCVertexShader* s = table->GetVertexShaderVariant(i)) s->OnDestroyDevice();
    // Entries queued for the previous usage list go before the new ones are added, so the queue
    // does not mix two levels.
    ClearShaderWarmUp();
    const uint32_t selector = dm->CurrentSettings().enableShadows ? kShadowVariant : 0;
    for (PCShaderTable* table : m_pixelTables)
        for (uint32_t i = 0; i < table->VariantCount(); ++i) {
            // The mask 6 picks bits 1-2 of the index. With shadows on the selector is 2, so
            // variants 2, 3, 10 and 11 pass while 4 (bits 4) and 6 (bits 6) do not; with shadows
            // off 0, 1, 8 and 9 pass. Empty variant slots are skipped.
            if ((i & 6) != selector || !table->GetPixelShaderVariant(i)) continue;
            if (sm->FindUsage(table->VariantFamilyId(i)))
                QueueShaderWarmUp(table->PixelShaders(), static_cast<int32_t>(i));
        }
}

void PCRenderDevice::BindSolidColorShaders(uint32_t vertexVariant, const float color[4]) {
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!sm) return;
    const PCShaderTable* vs = m_builtinTables[kSolidColorVertexTable].get();
    const PCShaderTable* ps = m_builtinTables[kSolidColorPixelTable].get();
    // A missing table binds a null shader instead of leaving the previous one in place.
    sm->SetVertexShader(vs ? vs->GetVertexShaderVariant(vertexVariant) : nullptr);
    sm->SetPixelShader(ps ? ps->GetPixelShaderVariant(0) : nullptr);
    sm->SetPixelConstant(5, color[0], color[1], color[2], color[3]);
}

}  // namespace qel
