// The yard's render model: every face of the yard's collision meshes (its
// floor, enclosing wall, platform, step, ramp, ledge wall and pool step)
// drawn as it stands, so what the hero and the camera collide with is what
// the picture shows. One unit object of the start unit places it; the
// shader library carries it with its textures, as it does the other unit
// object's model, so the model is in before the unit streams in.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/level_writer.h"
#include "datagen/material_writer.h"
#include "datagen/mesh_writer.h"

namespace datagen {

inline constexpr uint32_t kYardFloorTextureId = 0x0737;
inline constexpr uint32_t kYardWallTextureId = 0x0738;
inline constexpr uint32_t kYardStructureTextureId = 0x0739;
inline constexpr uint32_t kYardModelId = 0x073A;
// The demo material drawn unlit (the demo's unlit pixel library, no light
// set): the yard shows its own colours whatever lights the unit has.
inline constexpr uint32_t kYardMaterialId = 0x5E000201;
// The floor a sandy grey, the enclosing wall a darker stone, what stands in
// the yard (platform, step, ramp, ledge wall, pool step) a light stone.
inline constexpr uint32_t kYardFloorColour = 0xFF8C8470u;
inline constexpr uint32_t kYardWallColour = 0xFF5A5046u;
inline constexpr uint32_t kYardStructureColour = 0xFFC8BEA0u;
// The pool's water a dark teal; the ladder, the beam and the push block wood.
inline constexpr uint32_t kYardWaterTextureId = 0x073B;
inline constexpr uint32_t kYardWoodTextureId = 0x073C;
inline constexpr uint32_t kYardWaterColour = 0xFF2E8C8Cu;
inline constexpr uint32_t kYardWoodColour = 0xFF8B5A2Bu;

// The model: one group a texture (floor, wall, structures, the pool's water
// surface, the ladder and the beam), both windings of every face (seen from
// every side, whatever a view culls), unlit, so each piece shows its
// texture's colour.
MeshSpec YardModelSpec();
MaterialSpec YardMaterialSpec();
// The material, the three textures and the model.
std::vector<ResSectionSpec> YardModelSections();
// The unit object that places the model where the meshes stand (the world's
// origin), drawn in every view.
LevelUnitObject YardUnitObject();

// The push block's drawn form, which its object draws where it stands: its
// collision box (150 on a side, its origin at the middle of its base), both
// windings, unlit in the wood colour, with a material and texture of its own
// in the block's file.
inline constexpr uint32_t kYardBlockTextureId = 0x073D;
inline constexpr uint32_t kYardBlockModelId = 0x073E;
inline constexpr uint32_t kYardBlockMaterialId = 0x5E000203;
MeshSpec YardBlockModelSpec();
// The material, the texture and the model.
std::vector<ResSectionSpec> YardBlockModelSections();

}  // namespace datagen
