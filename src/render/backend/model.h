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

struct Model {
    int32_t segmentCount = 0;
    const ModelSegment* segments = nullptr;
};

struct ObjectModelHeader;
// The segment model of an object's model record. Least form: model records
// carry no segment table yet, so there is none.
inline const Model* MODEL_FromObjectModel(const ObjectModelHeader*) { return nullptr; }
