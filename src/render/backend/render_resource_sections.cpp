#include "render/backend/render_resource_sections.h"
