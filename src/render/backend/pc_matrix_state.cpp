/*
 * Keeps a 16-byte header with the count, then the matrices, then the vectors in one frame-heap
 * block, and works out every offset from that stored count. Allocate has to come before the
 * setters, which clip against the count and write nothing while no block is held.
 */
#include "render/backend/pc_matrix_state.h"

#include <cstring>

#include "render/backend/pc_render_device.h"

namespace qel {

void PCMatrixState::Allocate(uint32_t count) {
    if (count == 0) count = 1;
    // Each entry takes 80 bytes, so 2 entries need 16 + 160 = 176. The sum is 64-bit so that it
    // cannot wrap before the check against UINT32_MAX.
    const uint64_t bytes = kHeaderBytes + static_cast<uint64_t>(count) * (kMatrixBytes + kVectorBytes);
    m_block = bytes > UINT32_MAX ? nullptr : static_cast<uint8_t*>(m_device->AllocFrame(bytes, 16));
    m_frame = m_device->GetFrameNumber();
    if (m_block) std::memcpy(m_block, &count, sizeof count);
}

bool PCMatrixState::Clip(uint32_t first, uint32_t* count) const {
    const uint32_t allocated = Count();
    if (first >= allocated) return false;
    // With 10 allocated, first 8 and count 5, this leaves 2. The test above keeps the subtraction
    // from wrapping.
    if (*count > allocated - first) *count = allocated - first;
    return *count > 0;
}

float* PCMatrixState::MatrixAt(uint32_t index) const {
    return reinterpret_cast<float*>(m_block + kHeaderBytes + static_cast<size_t>(index) * kMatrixBytes);
}

float* PCMatrixState::VectorAt(uint32_t index) const {
    return reinterpret_cast<float*>(m_block + kHeaderBytes + static_cast<size_t>(Count()) * kMatrixBytes +
                                    static_cast<size_t>(index) * kVectorBytes);
}

void PCMatrixState::SetMatrices(const float* source, uint32_t first, uint32_t count) {
    if (!source || !Clip(first, &count)) return;
    std::memcpy(MatrixAt(first), source, static_cast<size_t>(count) * kMatrixBytes);
}

void PCMatrixState::SetVectors(const float* source, uint32_t first, uint32_t count) {
    if (!Clip(first, &count)) return;
    if (source)
        std::memcpy(VectorAt(first), source, static_cast<size_t>(count) * kVectorBytes);
    else
        std::memset(VectorAt(first), 0, static_cast<size_t>(count) * kVectorBytes);
}

bool PCMatrixState::IsCurrent() const {
    return m_frame == static_cast<int64_t>(m_device->GetFrameNumber());
}

const float* PCMatrixState::Vectors() const { return m_block ? VectorAt(0) : nullptr; }

}  // namespace qel
