// A drawable's bone matrices and vectors for one frame, in the render
// device's frame heap: the count, then count 4x4 float matrices (from a
// 16-byte boundary), then count float4 vectors. A block belongs to the frame
// it was allocated in.
#pragma once
#include <cstdint>
#include <cstring>

namespace qel {

class PCRenderDevice;

class IMatrixState {
public:
    virtual ~IMatrixState() = default;
    virtual void Allocate(uint32_t count) = 0;
    virtual void SetMatrices(const float* source, uint32_t first, uint32_t count) = 0;
    virtual void SetVectors(const float* source, uint32_t first, uint32_t count) = 0;
    virtual bool IsCurrent() const = 0;
    virtual void Release() = 0;
};

class PCMatrixState final : public IMatrixState {
public:
    explicit PCMatrixState(PCRenderDevice* device) : m_device(device) {}

    // A block for `count` matrices and vectors (0 counts as 1) from this
    // frame's heap; without room the state holds no block.
    void Allocate(uint32_t count) override;
    // Copies matrices [first, first + count), cut to the allocated count;
    // nothing without a block.
    void SetMatrices(const float* source, uint32_t first, uint32_t count) override;
    // Copies vectors likewise; a null source zeroes them.
    void SetVectors(const float* source, uint32_t first, uint32_t count) override;
    // Allocated in the render device's current frame.
    bool IsCurrent() const override;
    void Release() override { delete this; }

    // Inline: every model draw reads both.
    uint32_t Count() const {
        if (!m_block) return 0;
        uint32_t count;
        std::memcpy(&count, m_block, sizeof count);
        return count;
    }
    const float* Matrices() const { return m_block ? reinterpret_cast<const float*>(m_block + kHeaderBytes) : nullptr; }
    const float* Vectors() const;
    const void* Block() const { return m_block; }

    static constexpr uint32_t kHeaderBytes = 16;  // the count, padded to the matrices' alignment
    static constexpr uint32_t kMatrixBytes = 64;
    static constexpr uint32_t kVectorBytes = 16;

private:
    // Clips [first, first + count) to the allocated count; false when nothing is left.
    bool Clip(uint32_t first, uint32_t* count) const;
    float* MatrixAt(uint32_t index) const;
    float* VectorAt(uint32_t index) const;

    uint8_t* m_block = nullptr;
    int64_t m_frame = -1;
    PCRenderDevice* m_device;
};

}  // namespace qel
