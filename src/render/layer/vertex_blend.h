// The global vertex blend: one per game, a byte per vertex of one of an
// instance's alternate models (the 4th in mode 1, the 5th in mode 2) that
// its drawing blends by, started, marked and restarted by effect
// instructions 45 and 46. Game thread only.
#pragma once
#include <cstdint>

#include "render/layer/model_spread.h"

struct Instance;

// The vertex data of an instance's model `modelIndex` (0-based): null when
// the instance has fewer models or that model has no vertex data. By
// default the models of the instance's object (FX_ModelMeshOf); a source
// installed here answers instead.
using BlendModelSource = const SpreadMesh* (*)(const Instance* owner, int32_t modelIndex);
void FX_SetBlendModelSource(BlendModelSource source);

struct GlobalVertexBlend {
    int32_t mode = 0;               // 0 off, 1 (4th model), 2 (5th model)
    bool busy = false;
    bool locked = false;
    Instance* target = nullptr;
    uint32_t targetSerial = 0;
    const SpreadMesh* mesh = nullptr;
    uint8_t* states = nullptr;      // one byte per vertex of the model
    int32_t stateCount = 0;
    uint8_t* work = nullptr;        // 64 bytes per segment
    int32_t workSize = 0;
    int32_t remaining = 0;
    int32_t limit = 0;
    int32_t count = 0;
    int32_t restartTimer = 0;
};
const GlobalVertexBlend& FX_GlobalVertexBlend();

// Starts the blend on `owner`: 0 (nothing started) while one is busy or
// when the owner lacks the mode's model, which also clears the blend.
int32_t FX_StartGlobalVertexBlend(Instance* owner, int32_t group, int32_t value, int32_t count, int32_t limit,
                                  int32_t mode);
// Instruction 45: marks the blend at `group` by `delta` (starting a mode-2
// blend when none runs and it is not locked); the limit rises to `limit`.
void FX_MarkGlobalVertexBlend(Instance* owner, int32_t group, int32_t delta, int32_t limit);
// Instruction 46: restarts the blend in mode 1 on `owner`; `keep` leaves
// the restart timer at 0.
void FX_RestartGlobalVertexBlend(Instance* owner, bool keep);
// Frees both buffers; the target loses its spread type; busy and lock off.
void FX_ClearGlobalVertexBlend();
// A random vertex of the first run of segment `key`'s vertices is lowered
// by `delta` (clamped to 0..127).
void FX_MarkVertexRange(const SpreadMesh& mesh, uint8_t* states, int32_t stateCount, int32_t key, int32_t delta);
