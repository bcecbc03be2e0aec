// The model record as the animation and secondary-motion code read it: the
// segment (bone) hierarchy with each segment's rest translation and the virtual
// segments (named attachment points) hung on it. Least form of the model data.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct ModelVirtualSegment {
    int32_t segment;             // segment carrying the point
    int16_t id;                  // virtual id data refers to
    int16_t pad;
    float offset[3];             // in the segment's frame
};
static_assert(sizeof(ModelVirtualSegment) == 20);

struct ModelSegment {
    qel::Vector3 localTranslation;   // rest offset from the parent
    int32_t parent = -1;             // -1 for the root
    int32_t virtualCount = 0;
    const ModelVirtualSegment* virtuals = nullptr;
};

// Mirror pairs of segment ranges: byte triples {first a, first b, count},
// ended by count 0.
struct ModelMirrorEntry {
    uint8_t a;
    uint8_t b;
    uint8_t count;
};
static_assert(sizeof(ModelMirrorEntry) == 3);

struct Model {
    int32_t segmentCount = 0;
    const ModelSegment* segments = nullptr;
    const ModelMirrorEntry* mirrorTable = nullptr;   // null: no segment has a mirror

    // A segment inside [a, a + count) maps to b + (segment - a) and back; others
    // to themselves.
    int32_t MirrorSegment(int32_t segment) const {
        for (const ModelMirrorEntry* e = mirrorTable; e != nullptr && e->count != 0; ++e) {
            if (segment >= e->a && segment < e->a + e->count) return e->b + (segment - e->a);
            if (segment >= e->b && segment < e->b + e->count) return e->a + (segment - e->b);
        }
        return segment;
    }
};

struct ObjectModelHeader;
// The segment model of an object's model record. Least form: model records
// carry no segment table yet, so there is none.
inline const Model* MODEL_FromObjectModel(const ObjectModelHeader*) { return nullptr; }
