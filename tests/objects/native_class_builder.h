// A native script class of the game package for tests: `rows` native rows
// (slots 0 .. rows - 1), deriving from `base` when it is not 0.
#pragma once
#include <cstdint>

#include "datagen/script_writer.h"

inline datagen::ScriptTypeBuilder NativeGameClass(uint32_t id, uint16_t scriptId, const char* name, uint32_t base,
                                                  uint16_t rows) {
    datagen::ScriptTypeBuilder b(id, 2, scriptId);
    b.Name(name).PackagePath("game/script/game/game").States({0}).DataSize(4);
    if (base != 0) b.Base(base).Dependency(base);
    for (uint16_t row = 0; row < rows; ++row) {
        datagen::ScriptFunctionSpec f;
        f.native = true;
        f.frameSize = 4;
        f.slot = row;
        b.Function(f);
    }
    return b;
}
