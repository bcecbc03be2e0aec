// The picture file VEMRA_SHOT writes: a binary PPM (P6), or a baseline JPEG
// when the name ends in ".jpg" or ".jpeg" (any case; small enough to keep
// beside the README).
#pragma once
#include <cstdint>

// Writes `width` x `height` pixels of 4 bytes each, blue, green, red and an
// unused byte (the back buffer's order), rows top first. False (and nothing
// left behind that claims to be a picture) when the file cannot be written.
bool RENDER_WriteShotFile(const char* path, const uint8_t* bgraPixels, uint32_t width, uint32_t height);
// True when `path` names a JPEG by its extension.
bool RENDER_ShotIsJpeg(const char* path);
