// The frame's scratch vertex area: 16,384 bytes and the count of bytes in use,
// shared by the per-frame users that build vertices on the CPU before they
// hand them to the render device (which copies them into its frame pool at
// once). A user appends behind the used part, aligned as it needs, and puts
// the count back when it is done. Main thread only.
#pragma once
#include <cstdint>

namespace qel {

struct FrameVertexBuffer {
    static constexpr uint32_t kBytes = 16384;
    alignas(128) uint8_t bytes[kBytes];
    uint32_t used = 0;
};
FrameVertexBuffer& GetFrameVertexBuffer();

}  // namespace qel
