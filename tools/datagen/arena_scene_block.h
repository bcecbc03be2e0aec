// A unit's scene block laid out in the engine arena with its references
// resolved, as a loaded level holds it, for benchmarks and tests that build
// scenes without a level.
#pragma once
#include <cstdint>

#include "datagen/scene_block_writer.h"

namespace datagen {

class ArenaSceneBlock {
public:
    explicit ArenaSceneBlock(const SceneBlockSpec& spec);
    ~ArenaSceneBlock();
    ArenaSceneBlock(const ArenaSceneBlock&) = delete;
    ArenaSceneBlock& operator=(const ArenaSceneBlock&) = delete;

    qel::CellGroupData* Data() const { return data; }

private:
    qel::CellGroupData* data = nullptr;
    uint8_t* m_block = nullptr;
};

}  // namespace datagen
