// The render backend's section handlers: textures, terrain and render models
// (types 12 and 5, two instances), shader libraries (type 9) and materials (type
// 10), and the light data-table type (sub-type 17). The texture and model
// handlers still keep each resource's bytes by identifier.
#pragma once
#include "data/res/keyed_block_section.h"
#include "render/backend/material_section.h"
#include "render/backend/shader_lib_section.h"

namespace qel {

class RenderResourceSection;  // render_resource_section.h

}  // namespace qel


#include "render/backend/pc_light.h"  // LightResourceType: light items of sub-type 17

#include "render/backend/render_resource_section.h"

using qel::RenderResourceSection;
