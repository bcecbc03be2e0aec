// Terrain resources as the resource section makes them: for now only the
// streamed bytes are kept (the terrain's own drawing is not built yet).
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/backend/pc_internal_resource.h"

namespace qel {

class PCTerrain final : public RenderResource {
public:
    explicit PCTerrain(uint32_t size);
    ~PCTerrain() override;
    // Lives in the engine arena, like every resource others refer to.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    uint32_t GetMemorySize() const override { return m_size; }
    // Bytes past the data size are refused.
    void ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) override;
    uint8_t* GetData() override { return m_data; }

private:
    uint32_t m_size;
    uint8_t* m_data;
};

}  // namespace qel
