// Point trails: recorders of a segment's positions that re-seed them into a
// point buffer every frame. Op 39 records a point each time it runs; a trail
// sits in one of the four slots of the effect table and is aged only in the
// view of a player in its unit. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

#include "render/layer/fx_instance.h"
#include "render/layer/point_buffer.h"

struct FxTrailPoint {
    int16_t x = 0, y = 0, z = 0;
};

class FXPointTrail : public FXInstance {
public:
    static constexpr int32_t kMaxPoints = 512;
    static constexpr int32_t kBufferPoints = 1792;
    FxPointBuffer* pointBuffer = nullptr;
    int16_t unitKey = 0;            // the owner's unit id when the recorder was made
    int16_t count = 0;              // recorded points
    FxTrailPoint points[kMaxPoints];  // relative to the buffer's origin when recorded
};

// Op 39: the recorder of slot key `key` for the owner's unit (made in the
// first free slot of the effect table when there is none; nothing when all
// four are busy or nothing can be allocated), then, below 512 points, the
// position of segment `segment` (negative: the marker with first id -segment)
// relative to the buffer's origin, each axis truncated. Returns the recorder.
FXPointTrail* FX_RecordPointTrail(Instance* owner, int32_t segment, int32_t key);
// The kind's update: the buffer's origin follows the owner, and each recorded
// point goes into the buffer (size 14) on a random bit.
void FX_PointTrailUpdate(FXInstance* trail, ParticleSystem* system, Instance* player);
// The renderer of kind 0x89: ages the trail's buffer when the viewer stands
// in the trail's unit.
void FX_DrawPointTrail(FXInstance* trail, const qel::Matrix4& viewMatrix, const Instance* viewer);
// FX_FreeInstance's part for point trails: the point buffer and the record
// (the slot is cleared by the caller).
void FX_FreePointTrail(FXPointTrail* trail);
