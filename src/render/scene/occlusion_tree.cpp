#include "render/scene/occlusion_tree.h"

namespace qel {

void OcclusionTree::Destroy() {
    if (m_allocator != nullptr) {
        for (int32_t i = 0; i < m_blocks.count; ++i) {
            CullingArrayRecord block{m_blocks[i], kNodesPerBlock};
            m_allocator->Free(block);
        }
        m_blocks.Release(*m_allocator);
    }
    m_blocks.Forget();
    m_currentBlock = 0;
    m_nodesUsed = 0;
    m_root = nullptr;
}

}  // namespace qel
