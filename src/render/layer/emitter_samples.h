// What an emitter samples of the world around its source: the ambient light
// there, a point on a model's surface, the ground below, the water its
// particles float on, and a frame that faces away from the viewer. Each
// sample is taken once and cached by its caller (the emitter's pending
// ambient bit, its floor handle, the source's probed flag). Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Instance;
struct ObjectModelHeader;
struct SpreadMesh;

// The ambient colour at the source's position raised by `height`: the light
// probe of the scene its entity lives in, evaluated straight up and straight
// down and averaged, times `scale`, as a colour with bytes B, G, R from the
// lowest (each clamped to 255; the top byte 0). False when the source has no
// scene entity, the point lies in no cell of its scene or the probe cannot be
// computed.
bool FX_SampleAmbientColour(const Instance* source, float scale, float height, uint32_t& colour);
// Pulls each key colour towards `sample` by `blend` / 4096, every key keeping
// its own alpha byte.
uint32_t FX_BlendTowardsAmbient(uint32_t key, uint32_t sample, int32_t blend);

// Where the surface sample finds a model's vertex and triangle records
// (vertices in their segment's frame, triangles of three vertex indexes): by
// default the vertex data the model record carries (FX_MeshOfModel); a
// source installed here answers instead. An answer of null means the model
// has none, and the sample fails.
using ModelSurfaceSource = const SpreadMesh* (*)(const ObjectModelHeader* model);
void FX_SetModelSurfaceSource(ModelSurfaceSource source);
const SpreadMesh* FX_ModelSurfaceOf(const ObjectModelHeader* model);

// Particle flag bits the surface sample reads: a downward normal is refused;
// the normal is wanted.
constexpr uint32_t kSurfaceRejectDownward = 0x400;
constexpr uint32_t kSurfaceWantsNormal = 0x800 | 0x1000;
// Below this height of the unit normal a surface point faces down.
constexpr float kSurfaceDownwardZ = 0.0f;

// A random point on a random triangle of `model` (two 15-bit draws for the
// triangle when it has more than 32,767, one otherwise, then two weights),
// its corners carried into the world by their segments' current matrices of
// the source; the point goes to `position` and the triangle's unit normal to
// `normal`. False without a model, vertex records or triangles, when a
// corner's vertex or segment lies past its table or the source's bones, or
// when the flags refuse a point whose normal faces down.
bool FX_SampleModelSurface(const Instance* source, const ObjectModelHeader* model, uint32_t flags,
                           qel::Vector3& position, qel::Vector3& normal);

// The ground probe: segments straight down from the source's position, each
// try reaching kGroundProbeStep further, against the level's collision meshes
// and the world's geometries (the source's own are never hit). The first hit
// point goes to the source's groundProbePosition; a source that finds no
// ground keeps its own position there, so its floor is its own height. Either
// way the source is marked probed. Returns whether ground was found.
constexpr float kGroundProbeStep = 4096.0f;
constexpr int32_t kGroundProbeTries = 3;
bool FX_ProbeGround(Instance* source);

// The water an emitter's particles float on: the volume whose box a vertical
// segment through `point` reaching `reach` above and below it meets, or null.
// Installed by the game (null: no water is ever found).
using WaterFloorSearch = Instance* (*)(const qel::Vector3& point, float reach);
void FX_SetWaterFloorSearch(WaterFloorSearch search);
// The reaches of the three searches, shortest first.
constexpr float kWaterFloorReach[3] = {3160.5f, 12642.0f, 25284.0f};
// The water volume under `point`: the first volume the three searches meet.
Instance* FX_FindWaterFloor(const qel::Vector3& point);
// The height of the volume's surface (its query 236) plus its waves at
// `point`.
float FX_WaterFloorHeight(Instance* volume, const qel::Vector3& point);
constexpr int32_t kWaterSurfaceHeightQuery = 236;

// A rotation whose forward axis (-y) points from the viewer's position
// towards `position`: pitch from the height over the horizontal distance,
// yaw from the horizontal direction plus a quarter turn. No translation.
void FX_FacingFrame(qel::Matrix4& out, const qel::Vector3& position, const qel::Matrix4& viewer);
