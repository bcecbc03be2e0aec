// Seeds of the engagement points: a list of two points (one needing an
// object), a list whose count runs past the data and one whose required list
// does.
#include <cstdint>
#include <cstring>

#include "data/objects/engagement_point_data.h"
#include "seeds/seed_registry.h"

namespace {

void EngagePut32(fuzzseeds::Bytes& out, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

fuzzseeds::Bytes EngageTwoPoints(uint32_t count, uint32_t requiredCount) {
    fuzzseeds::Bytes out;
    EngagePut32(out, 1);
    EngagePut32(out, 12);
    EngagePut32(out, count);
    EngagementPointRecord points[2] = {};
    points[0].kind = 1;
    points[0].marker = -1;
    points[0].shape = kEngageShapeCylinder;
    points[0].radius = 20.0f;
    points[0].height = 40.0f;
    points[0].approach = kEngageApproachMarker;
    points[1] = points[0];
    points[1].kind = 3;
    points[1].shape = 9;
    points[1].required = qel::Ref32<uint16_t>::FromOffset(12 + 2 * sizeof(EngagementPointRecord));
    points[1].requiredCount = requiredCount;
    const auto* p = reinterpret_cast<const uint8_t*>(points);
    out.insert(out.end(), p, p + sizeof points);
    EngagePut32(out, 0x00070005);
    return out;
}

}  // namespace

VEMRA_FUZZ_SEEDS(engagepoints) {
    seeds.Input("two-points", EngageTwoPoints(2, 2));
    seeds.Input("count-past-end", EngageTwoPoints(5, 2));
    seeds.Input("required-past-end", EngageTwoPoints(2, 40));
}
