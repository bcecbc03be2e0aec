// A terrain for the scene tests: its node hierarchy and nothing else. Tests
// derive from it and override only the calls they watch.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "render/backend/pc_render_terrain.h"

class StubTerrain : public qel::IRenderTerrain {
public:
    explicit StubTerrain(std::vector<qel::TerrainNode> nodes) : m_nodes(std::move(nodes)) {}
    void Draw(qel::PCRenderLight* const*, int32_t, const qel::Matrix4*, const qel::TerrainNodeLights*, bool) override {}
    const qel::TerrainNode* GetNodes() const override { return m_nodes.data(); }
    uint32_t GetNodeCount() const override { return static_cast<uint32_t>(m_nodes.size()); }
    void SetWorldMatrix(const qel::Matrix4*) override {}
    void CaptureNode(qel::ITriangleCapture*, uint32_t) override {}
    void GetBounds(float[4], float[4]) const override {}
    void SetForeground(bool) override {}
    void SetConstant(int32_t, const float[4]) override {}
    void SetGroupStateWord(int32_t, uint32_t) override {}
    void SetUserWord(uint32_t) override {}
    uint32_t GetUserWord() const override { return 0; }

protected:
    std::vector<qel::TerrainNode> m_nodes;
};
