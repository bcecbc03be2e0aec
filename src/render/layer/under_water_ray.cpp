#include "render/layer/under_water_ray.h"

namespace qel {

void UnderWaterRayDrawable::Release(UnderWaterRayDrawable* drawable, int32_t free) {
    if (free != 0) delete drawable;
}

}  // namespace qel
