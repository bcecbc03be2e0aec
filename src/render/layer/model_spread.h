// Model spreads: a change that creeps over an instance's model from vertex
// to vertex through the owner's vertex-state bytes (read by its drawing),
// pass after pass, leaving points in two point buffers; when nothing changes
// any more and the points have faded the owner takes the spread's end state.
// Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

#include "core/math/vector.h"
#include "data/objects/object_definition.h"
#include "render/layer/fx_instance.h"
#include "render/layer/point_buffer.h"

struct FxSpreadRow;

// The vertex data of a model a spread walks: the model's vertex and
// triangle records (object_definition.h), the scale of x, y and z and the
// default triangles per frame.
using SpreadVertex = ObjectModelVertex;
using SpreadTriangle = ObjectModelTriangle;
struct SpreadMesh {
    int32_t vertexCount = 0;
    const SpreadVertex* vertices = nullptr;
    int32_t triangleCount = 0;
    const SpreadTriangle* triangles = nullptr;
    float scale[3] = {1.0f, 1.0f, 1.0f};
    int16_t trianglesPerFrame = 16;
};
// The vertex data of an instance's model `modelIndex` (0-based) as its
// object carries it: null when the object has fewer models, the slot is
// empty or that model has no vertices. The answer stays valid while the
// object stays loaded.
const SpreadMesh* FX_ModelMeshOf(const Instance* owner, int32_t modelIndex);
// The same for a model record itself (null for none or a model without
// vertices).
const SpreadMesh* FX_MeshOfModel(const ObjectModelHeader* model);
// Where a spread finds its owner's model vertex data: by default the
// owner's current model (FX_ModelMeshOf); a source installed here answers
// instead (null, or an answer of null: the instance has none and no
// spread starts on it).
using SpreadMeshSource = const SpreadMesh* (*)(const Instance* owner);
void FX_SetSpreadMeshSource(SpreadMeshSource source);
const SpreadMesh* FX_SpreadMeshOf(const Instance* owner);

class FXModelSpread : public FXInstance {
public:
    FxPointBuffer* pointsA = nullptr;
    FxPointBuffer* pointsB = nullptr;
    uint8_t* states = nullptr;      // the owner's vertex-state bytes (owned here)
    int32_t stateCount = 0;
    uint8_t decrement = 0;
    uint8_t threshold = 0;
    int16_t pointsPerPass = 0;
    uint8_t frontPoints = 0;
    uint8_t phase = 128;            // 128 or 0
    int16_t sizeA = 0, sizeB = 0;
    int32_t progress = 0;           // triangles done in this pass (models may hold more than 32767)
    int16_t trianglesPerFrame = 0;
    int16_t frontLevel = 24;
    int16_t changed = 0;
    uint8_t endBits[4] = {255, 255, 255, 255};
    uint8_t type = 0;
};

// Op 37: a spread from spread row `row`. Nothing when the owner already has
// vertex-state bytes, has no model vertex data, or the row is missing.
FXModelSpread* FX_CreateModelSpreadFromRow(Instance* owner, const void* object, const void* table, int32_t row);
// The same from a row in hand.
FXModelSpread* FX_CreateModelSpread(Instance* owner, const FxSpreadRow& row);
void FX_ModelSpreadUpdate(FXInstance* spread, ParticleSystem* system, Instance* player);
// The renderer of kind 0x88: ages point buffer A, then B.
void FX_DrawModelSpread(FXInstance* spread, const qel::Matrix4& viewMatrix, const Instance* viewer);
// FX_FreeInstance's part for spreads: the owner (while it is the same
// instance) loses its vertex-state bytes and spread type; both point buffers
// and the record are freed.
void FX_FreeModelSpread(FXModelSpread* spread);
// Marks a vertex's state byte: group -127 a random vertex, -n the vertex
// nearest to marker n, else the first vertex of segment `group`. Delta 0
// sets it to `value`; else the random and segment paths lower it by delta
// and the marker path raises it, each clamped to 0..127.
void FX_MarkVertices(const Instance* owner, const SpreadMesh& mesh, uint8_t* states, int32_t group, int32_t value,
                     int32_t delta);
// Every state byte of the segment's vertices becomes `value` (no bytes: nothing).
void FX_SetSegmentVertexStates(Instance* owner, int32_t segment, int32_t value);
