// The render backend's section handlers: textures, terrain and render models
// (types 12 and 5, two instances), shader libraries (type 9) and materials (type
// 10), and the light data-table type (sub-type 17). These least forms keep each
// resource's bytes by identifier; device objects come with the render device.
#pragma once
#include "data/res/keyed_block_section.h"

namespace qel {

class RenderResourceSection;  // render_resource_section.h

}  // namespace qel

class ShaderLibSection : public KeyedBlockSection {};
class MaterialSection : public KeyedBlockSection {};

// Builds light resources from data-table items of sub-type 17.
class LightResourceType : public qel::ResourceTypeHandler {};

#include "render/backend/render_resource_section.h"

using qel::RenderResourceSection;
