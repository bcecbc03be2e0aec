// What can be bound as a colour or depth target: one device surface.
#pragma once

#include "platform/gfx/gfx_api.h"

namespace qel {

class PCSurface {
public:
    virtual ~PCSurface() = default;
    // Null while the device object does not exist.
    virtual gfx::IGfxSurface* GetD3DSurface() const = 0;
};

}  // namespace qel
