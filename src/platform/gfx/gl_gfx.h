// The OpenGL backend: one adapter (the GL renderer), devices with their own
// compatibility context (3.3 or later): on an OpenGL-capable SDL window, or
// surfaceless through EGL (Mesa llvmpipe when headless). Rendering keeps the
// device conventions: the back buffer is a framebuffer object whose first
// memory row is the top of the picture, pixel centres sit on integer
// coordinates, depth runs 0-1, D3DCOLOR is BGRA bytes. Present draws the back
// buffer into the window through the gamma ramp. Shader bytecode becomes GLSL
// through MojoShader.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gfx/gfx_api.h"

namespace qel::gfx {

// Null when no OpenGL context can be made at all. The first `failBeginScenes`
// BeginScene calls of its devices fail (-1: every one), and every present
// waits `presentDelayMs` first: faults for tests.
std::unique_ptr<IGfxSystem> CreateGlGfxSystem(int32_t failBeginScenes = 0, int32_t presentDelayMs = 0);

}  // namespace qel::gfx
