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
