// The ribbon of a chain emitter (FX_KIND_CHAIN_EMITTER): from the emitter's
// anchor while it still runs, through every live particle of its chain in
// chain order, as flat quads on the effect screen or, with emitter flag
// 0x80000, as a camera-facing strip in the world. Drawing also prunes the
// chain: dead particles are unlinked and go back to the particle system.
// Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/layer/fx_draw_kinds.h"

struct Instance;
struct Particle;
struct FXEmitter;
class ParticleSystem;

// FXEmitter::emitFlags: the ribbon is a strip in the world.
constexpr uint32_t kEmitWorldStrip = 0x80000;
// FXEmitter::particleFlags: the two vertices of an end lie side by side
// (0x10) or one above the other (0x20) on the screen.
constexpr uint32_t kEmitterRibbonAcross = 0x10;
constexpr uint32_t kEmitterRibbonUpright = 0x20;
// Ribbon ends nearer than this are not drawn.
constexpr float kChainNearDepth = 20.0f;

// The kind's renderer, called by FX_DrawKinds.
void CHAIN_Draw(const qel::Matrix4& viewMatrix, FXEmitter* emitter, ParticleSystem& system, const Instance* viewer);
// The world-space strip from `start` (null: the head particle's position).
// Returns the strip quads drawn.
int32_t CHAIN_DrawWorldStrip(ParticleSystem& system, FXEmitter* emitter, const qel::Vector3* start, uint32_t colour,
                             const Instance* viewer);
// Texture coordinates of a ribbon quad in the order previous end A, current
// end A, previous end B, current end B (corners 0 and 1 on one edge of the
// ribbon): a sprite-sheet cell of the particle (its frame index plus
// `cellOffset`) or the whole texture; `index` is the particle's place in the
// ribbon and `v` the emitter's texture coordinate start.
void CHAIN_SheetUV(int32_t index, const Particle& particle, FxScreenVertex quad[4], int32_t cellOffset, float v);
// The render-state word of a particle's blend type: 1 -> 4, 3 -> 0, 4 -> 6,
// 5 -> 7, any other -> 5; flag bit 7 adds 0x40000.
uint32_t PARTICLE_BlendState(uint32_t type, uint32_t flags);
