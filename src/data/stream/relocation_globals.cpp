/*
 * Applies one world offset to the registered position records that lie outside the units. The
 * lists hold pointers to records owned elsewhere, so the shift is written straight into the
 * owners' data. The bounds table is held by value and moves only while one of its switches is on.
 */
#include "data/stream/relocation_globals.h"
#include <cstddef>

namespace {
RelocationGlobals s_globals;

void Add3(float* v, const float offset[3]) {
    for (int k = 0; k < 3; ++k) v[k] += offset[k];
}

constexpr int32_t kEmitterKindWithHeight = 6;
}  // namespace

RelocationGlobals& STREAM_GetRelocationGlobals() { return s_globals; }

void STREAM_RelocateGlobals(const float offset[3]) {
    RelocationGlobals& g = s_globals;
    for (MovingObjectRecord* r : g.movingObjects) {
        Add3(r->position, offset);
        if ((r->flags & kMovingObjectCachedTriples) != 0 && (r->flags & kMovingObjectNoCachedShift) == 0) {
            for (auto& triple : r->cached) Add3(triple, offset);
        }
    }
    for (EmitterRecord* e : g.emitters) {
        Add3(e->position, offset);
        // An index outside the kind table counts as having no height. The positive and negative
        // limit values mean no height, so they must stay exact and are not shifted.
        const bool hasHeight = e->kindIndex >= 0 && e->kindIndex < static_cast<int32_t>(g.effectKinds.size()) &&
                               g.effectKinds[e->kindIndex] == kEmitterKindWithHeight;
        if (hasHeight && e->height != kEmitterNoHeightHigh && e->height != -kEmitterNoHeightHigh)
            e->height += offset[2];
    }
    for (float* t : g.transforms) Add3(t, offset);
    for (NodeRecord* n : g.nodes) {
        switch (n->kind) {
            case 0:
                // An incomplete triple at the end is left alone: with 7 floats, two points move
                // and the seventh value stays.
                for (size_t i = 0; i + 3 <= n->points.size(); i += 3) Add3(&n->points[i], offset);
                break;
            case 1:
                if ((n->flags & 0x4) != 0) Add3(n->position, offset);
                break;
            case 131:
                Add3(n->position, offset);
                break;
            case 130:
                if ((n->flags & 0x20) != 0) Add3(n->position, offset);
                break;
            default:
                break;
        }
    }
    Add3(g.accumulatedOffset, offset);
    if (g.boundsSwitches[0] || g.boundsSwitches[1]) {
        for (BoundsRecord& b : g.bounds) {
            // Fixed records stay put only under the first switch; with just the second one on,
            // they move too.
            if (!b.active || (b.fixed && g.boundsSwitches[0])) continue;
            b.position[0] += offset[0];
            b.position[1] += offset[1];
            b.heightRange[0] += offset[2];
            b.heightRange[1] += offset[2];
        }
    }
}
