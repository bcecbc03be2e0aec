// What one Render of the scene hands from step to step: the start cells, the
// view's occlusion tree and eye, the cell the walk starts from, and the cells
// the camera walk and the light pass reached. Built on the render's stack;
// every list lives in the scene's frame heap and dies with the render.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/scene/culling_allocator.h"

namespace qel {

class OcclusionTree;
class SceneCell;
class SceneCellGroup;
class SceneEntity;

struct ViewTraversal {
    SceneCell* const* startCells = nullptr;  // the caller's, may be null
    int32_t startCount = 0;
    OcclusionTree* tree = nullptr;           // null when the frame heap was full
    Vector4 eye;
    SceneCellGroup* currentGroup = nullptr;
    SceneCell* startCell = nullptr;
    bool fallbackUsed = false;
    FrameArray<SceneCell*> visitedCells;     // cells the camera walk visited
    FrameArray<SceneEntity*> lightCasters;
    FrameArray<SceneCell*> lightCells;       // cells lights reached, visited or not
};

}  // namespace qel
