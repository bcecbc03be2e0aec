// The yard's traversal course on the hero's route past the platform: a wall
// about 250 high whose top edge carries a ledge and whose top is a walkway,
// a beam from the walkway down to the platform, a ladder up the platform's
// east face, a block about 150 on a side to push and pull, and a pool deep
// enough to swim with a shallow step out of it. Render-free: each shape is
// its collision mesh and its markup (or its object's), lined up so that the
// markup lies on the mesh's edges.
#pragma once
#include <cstdint>

#include "datagen/level_writer.h"
#include "datagen/object_writer.h"

namespace datagen {

// The ledge wall: a block from (x0, y0) to (x1, y1), kYardLedgeWallHeight
// high; the walkway is its top.
inline constexpr float kYardLedgeWall[4] = {900.0f, -1700.0f, 1200.0f, -1400.0f};
inline constexpr float kYardLedgeWallHeight = 250.0f;
// The ledge along the wall's east top edge (x = kYardLedgeWall[2]), from its
// south corner to its north corner (two segments), gathered by the player
// (kind 0x10000).
inline constexpr int16_t kYardLedgeMarkupId = 40;
// The ladder up the platform's east face at y = kYardLadderY: three points,
// floor to top (a ladder's two segments).
inline constexpr int16_t kYardLadderMarkupId = 41;
inline constexpr float kYardLadderY = -620.0f;
inline constexpr float kYardLadderWidth = 50.0f;
// The rails' line stands this far in front of the face, inside the drawn
// rails (6 deep): on the face itself the walk down the rail starts with a ray
// that touches the platform's top and reports the way blocked at once.
inline constexpr float kYardLadderRailOffset = 2.0f;
// A ladder's kind (0x400000: rungs, no neighbours) and its climb flag
// (0x8000), on a polyline.
inline constexpr uint32_t kYardLadderFlags = 0x400000u | 0x8000u | 0x1u;
// The beam's kind (0x1000000: a beam walked along), on a polyline.
inline constexpr uint32_t kYardBeamFlags = 0x1000000u | 0x1u;
// The beam from the walkway's north edge to the platform's south edge along
// x = kYardBeamX.
inline constexpr int16_t kYardBeamMarkupId = 42;
inline constexpr float kYardBeamX = 1050.0f;
// The push block: an engagement object 150 on a side, placed on the floor
// east of the platform, its four top edges one closed grab ledge of the
// player's kind.
inline constexpr uint16_t kYardBlockObjectId = 9404;
inline constexpr int32_t kYardBlockIntroId = 9404;
inline constexpr float kYardBlockSize = 150.0f;
inline constexpr float kYardBlockAt[2] = {1550.0f, -600.0f};
inline constexpr int16_t kYardBlockMarkupId = 43;
// The hero takes hold of the block within kYardBlockReach of a face and
// stands kYardBlockStandOff off it while it pushes and pulls.
inline constexpr float kYardBlockReach = 60.0f;
inline constexpr float kYardBlockStandOff = 30.0f;
// The markers where the hero stands at each face (north, south, east, west).
inline constexpr uint16_t kYardBlockFirstMarkerId = 1;
ObjectDefinitionSpec YardBlockDefinition();
// The pool: a water volume (family 33) over the box from (x0, y0) to
// (x1, y1), its surface kYardPoolLevel above the floor, and at its east end
// a step that rises inside the water to kYardPoolStepHeight (wading depth)
// and comes down to the floor outside it.
inline constexpr uint16_t kYardPoolObjectId = 9405;
inline constexpr int32_t kYardPoolIntroId = 9405;
inline constexpr float kYardPool[4] = {1000.0f, 400.0f, 1600.0f, 1000.0f};
inline constexpr float kYardPoolLevel = 200.0f;
inline constexpr float kYardPoolStepHeight = 110.0f;
inline constexpr float kYardPoolStepRun = 150.0f;   // the step's ramp length each side of the pool's edge
ObjectDefinitionSpec YardPoolDefinition();

// Adds the course's collision meshes, unit markup and intros to the start
// unit.
void AddYardTraversal(LevelSpec& spec);

}  // namespace datagen
