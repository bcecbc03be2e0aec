// Materials: which shader libraries shade a primitive group, its slot blocks
// (the vertex input signature per mesh kind), blend and pass settings and
// constants. The object owns its record once SetData has it, checks it once
// and hashes its slot blocks. Main thread only.
#pragma once
#include <cstdint>
#include <new>

#include "render/backend/formats/material_format.h"
#include "render/backend/pc_internal_resource.h"

namespace qel {

struct LightSet;
struct ModelInstanceParams;
struct PrimGroupState;

class IMaterial {
public:
    virtual void SetData(void* record, uint32_t size) = 0;
    virtual uint32_t GetId() const = 0;
    virtual void Release() = 0;
    virtual ~IMaterial() = default;
};

class CommonMaterial : public IMaterial {
public:
    // The record's id word; 0 without a record.
    uint32_t GetId() const override;

protected:
    MaterialRecord* m_record = nullptr;
    uint32_t m_size = 0;
};

// Lives in the engine arena, so that model records can point at it.
class PCMaterial final : public CommonMaterial, public PCExternalResource {
public:
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p);

    // Joins the started render device's resource list.
    PCMaterial();
    ~PCMaterial() override;

    // Takes `record` (`size` bytes of resource data, its fix-ups applied);
    // a record held before is freed. A record shorter than the layout, or
    // whose pointers or counts reach outside it, or that names something that
    // is not a loaded shader library, loses its libraries, texture bindings
    // and constants (it is drawn with the solid-colour fallback). A library
    // without variants drops all four library references.
    void SetData(void* record, uint32_t size) override;
    // Deleted two frames later by the started render device; at once without one.
    void Release() override;

    // Null until SetData, and for a record shorter than the layout.
    const MaterialRecord* Record() const { return m_size >= sizeof(MaterialRecord) ? m_record : nullptr; }
    // The slot block of a mesh kind (0-7), or null.
    const MaterialSlotBlock* SlotBlock(uint32_t meshKind) const;
    PCShaderLib* VertexLibrary() const;
    PCShaderLib* ColorPixelLibrary() const;
    PCShaderLib* DepthPixelLibrary() const;
    PCShaderLib* ShadowPixelLibrary() const;

    // Pass set-up before a drawable of this material draws (drawing thread
    // only). `params` is the instance's parameter block or null. Variant
    // flags: bit 1 the alternate vertex variants, bit 2 the far variant.
    // Consecutive set-ups with the same material, key, parameters and group
    // state skip their work (see ResetMaterialSetupCache).
    void SetupDepthPass(const PrimGroupState& state, const ModelInstanceParams* params, uint32_t meshKind,
                        bool useSceneVariant, uint32_t variantFlags) const;
    void SetupShadowPass(const PrimGroupState& state, const ModelInstanceParams* params, uint32_t meshKind,
                         uint32_t variantFlags = 0) const;
    void SetupColorPass(const PrimGroupState& state, const ModelInstanceParams* params, const LightSet* lights,
                        uint32_t meshKind, uint32_t variantFlags, bool translucent) const;
    // False without a depth-pass library: the drawable then draws nothing.
    bool SetupExtraPass(const PrimGroupState& state, const ModelInstanceParams* params, uint32_t meshKind,
                        uint32_t variantFlags = 0) const;
    // Shared steps. Full: also the material's own constants and its fixed and
    // global textures.
    void BindMaterialTextures(const PrimGroupState& state, const ModelInstanceParams* params, bool full) const;
    void LoadMaterialVertexConstants(const ModelInstanceParams* params, bool full) const;
    static void ApplyDepthBias(const PrimGroupState& state);
    void ApplyStencilAndCull(const PrimGroupState& state, bool twoSidedPass) const;

private:
    bool Check();
    void DropLibraries();
};

// Moves on whenever any material takes data: what was worked out from a
// material record before may be stale (main thread).
extern uint32_t g_materialDataGeneration;

// Forgets the last pass set-up, so the next one does all of its work
// (drawing thread).
void ResetMaterialSetupCache();
// The depth bias render flag bit 29 selects, as float bits.
constexpr uint32_t kMaterialSetupDepthBiasBits = 0xB7000080u;  // -7.6295e-6

// Resource data blocks: through the started render device, else the default
// allocator (tests without a device).
void* AllocMaterialData(uint32_t size);
void FreeMaterialData(void* block);

}  // namespace qel
