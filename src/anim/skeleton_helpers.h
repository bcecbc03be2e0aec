// Small skeleton routines the ragdoll graph nodes stand on.
#pragma once
#include <cstdint>

struct ModelSegment;

// marks[i] := 1 for every bone below `count` that descends from bone k, depth
// first. A parent table that loops is walked no deeper than `count` levels, so
// it ends instead of recursing for ever.
void MarkBoneDescendants(const ModelSegment* bones, int32_t count, int32_t k, uint8_t* marks);
