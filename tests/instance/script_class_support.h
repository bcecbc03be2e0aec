// Script class types the instance tests bind native classes to.
#pragma once
#include <cstdint>

#include "datagen/script_writer.h"

namespace instance_test {

// A class type of the game package named `name`, with `rows` native
// functions of 4-byte frames, deriving from `base` unless it is 0.
inline datagen::ScriptTypeBuilder NativeClassType(uint32_t id, uint16_t scriptId, const char* name, uint32_t base,
                                                  uint16_t rows) {
    datagen::ScriptTypeBuilder b(id, 2, scriptId);
    b.Name(name).PackagePath("game/script/game/game").States({0}).DataSize(4);
    if (base != 0) b.Base(base).Dependency(base);
    for (uint16_t row = 0; row < rows; ++row) b.Function(datagen::NativeFunctionSpec(4, row));
    return b;
}

}  // namespace instance_test
