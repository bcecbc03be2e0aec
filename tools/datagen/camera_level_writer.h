// Writes the cameras' lists of a level record (the game camera's position and
// look paths, the placed focus points, the unit's camera request) and puts the demo start unit's into
// its spec.
#pragma once
#include <cstdint>

#include "datagen/level_writer.h"
#include "datagen/section_layout.h"

namespace datagen {

// A spline key at (x, y, z) with tangent (tx, ty, tz).
CameraSplineKey CameraKey(float x, float y, float z, float tx = 0.0f, float ty = 0.0f, float tz = 0.0f);

// A camera spline key at (x, y, z) at `time`, unturned, with tangent
// (tx, ty, tz) and no events.
CameraSplineKeySpec SplineKey(float x, float y, float z, float time, float tx = 0.0f, float ty = 0.0f,
                              float tz = 0.0f);

// The spec's camera lists into the level record at `base`; the markup records
// a kind-3 path lists must already be laid out (PutMarkup).
void PutCameraLists(SectionLayout& layout, uint32_t base, const LevelSpec& spec);

// The demo start unit's camera lists: a position path of three keys behind
// the player start (nearest to the pivot, 90 degrees a second) and a look
// path of two keys across the start's view; a placed focus point far beside
// the start (enabled, with the player within 3000, weight 100, fading in and
// out over 1 s); the unit's camera request, whose one command sets the game
// camera's target-focus weight to 0.5; a camera anchor before the start
// looking at the player (flags 1, 0x10, 0x40; distance limit 3000); a
// camera spline blended in over 0.75 s and out over 0.25 s, flying three
// timed keys (0, 1 and 3 s) above the start whose middle key sends script
// event 1; a
// follow path of two points 600 beside the start.
void AddDemoCameraLists(LevelSpec& spec);

}  // namespace datagen
