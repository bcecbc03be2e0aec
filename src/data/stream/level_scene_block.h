// Checks a unit's scene block (render/scene/cell_group_data.h) inside its level
// section before the scene builds its cells on it.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "data/res/section_span.h"
#include "render/scene/cell_group_data.h"

// Every reference of the block at `block` lies inside `span` with its records,
// every index and count the scene follows is in range, every partition is a
// tree, every cell's sub-cells are below it only once, and the block names
// `cellRecords` cells. The records the scene writes into (or that lie beside
// them) join `records` so that no other record can share their bytes. A null
// block passes. False with `why` set otherwise.
bool LevelSceneBlock_Check(const SectionSpan& span, SectionRecords& records, qel::Ref32<qel::CellGroupData> block,
                           uint32_t cellRecords, const char** why);

// The ambient probe set the block's data word designates (none when 0, unused
// when either of its two flag words is 0): every node, children array, probe
// block, settings record, probe and neighbour list the lookup can reach lies
// inside `span`, each children array ends inside it, no node is reached twice
// and every leaf's probe index is below its block's probe count. False with
// `why` set otherwise; the caller then treats the set as absent.
bool LevelSceneBlock_CheckProbeSet(const SectionSpan& span, qel::Ref32<qel::CellGroupData> block, const char** why);
