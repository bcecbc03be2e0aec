/*
 * Owns both tables and rewrites them in place, so pointers and references already handed out stay
 * valid across a reset.
 */
#include "game/player/player_tables.h"

#include <cmath>

#include "core/containers/weak_ref.h"

namespace {

TargetRecord s_targetRecords[kTargetRecords];
DirectionQuadTableRecord s_directionQuads;

}  // namespace

TargetRecord* TargetRecordTable() { return s_targetRecords; }

void TargetRecordTable_Reset() {
    for (TargetRecord& r : s_targetRecords) {
        // The pointer is the hold, so it is released before it is nulled; a second reset then
        // finds null and doesn't drop the hold twice.
        if (r.slot != nullptr) qel::RCWeakRef::Release(r.slot);
        r.slot = nullptr;
        for (float& v : r.vector) v = 0.0f;
        r.word = 0;
        r.values[0] = r.values[1] = 0.0f;
    }
}

DirectionQuadTableRecord& DirectionQuadTable() { return s_directionQuads; }

void DirectionQuad_Init(DirectionQuad* record, int32_t i) {
    if (record == nullptr) return;
    // For i = 1, a is pi/2: the middle direction is about (-1, 0), with its neighbours 45 degrees
    // to either side.
    const float a = static_cast<float>(i) * (0.5f * 3.14159265f);
    const float b = 3.14159265f / 4.0f;
    const float angles[3] = {a + b, a, a - b};
    record->word = 0;
    for (int32_t k = 0; k < 3; ++k) {
        record->directions[k][0] = -std::sin(angles[k]);
        record->directions[k][1] = -std::cos(angles[k]);
    }
}

void DirectionQuadTable_Reset() {
    DirectionQuadTableRecord& t = s_directionQuads;
    for (int32_t i = 0; i < 4; ++i) DirectionQuad_Init(&t.quads[i], i);
    for (int32_t& w : t.state) w = 0;
    t.last = 0;
    t.first = 0;
}
