// Writes the cameras' lists of a level record (the game camera's position and
// look paths) and puts the demo start unit's paths into its spec.
#pragma once
#include <cstdint>

#include "datagen/level_writer.h"
#include "datagen/section_layout.h"

namespace datagen {

// The spec's camera lists into the level record at `base`; the markup records
// a kind-3 path lists must already be laid out (PutMarkup).
void PutCameraLists(SectionLayout& layout, uint32_t base, const LevelSpec& spec);

// The demo start unit's camera paths: a position path of three keys behind
// the player start (nearest to the pivot, 90 degrees a second) and a look
// path of two keys across the start's view.
void AddDemoCameraLists(LevelSpec& spec);

}  // namespace datagen
