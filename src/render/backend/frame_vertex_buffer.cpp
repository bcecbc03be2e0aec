/*
 * Builds the one shared scratch buffer on the first call.
 */
#include "render/backend/frame_vertex_buffer.h"

namespace qel {

FrameVertexBuffer& GetFrameVertexBuffer() {
    static FrameVertexBuffer buffer;
    return buffer;
}

}  // namespace qel
