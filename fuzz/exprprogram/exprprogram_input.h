// The input form of the animation-program target: the three entry offsets
// (start, update, stop) as 32-bit words, then the program's code words.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "datagen/object_writer.h"

namespace exprprogram_fuzz {

inline std::vector<uint8_t> Encode(const datagen::ObjectDefinitionSpec::AnimProgramSpec& program) {
    std::vector<uint32_t> words(program.entries, program.entries + 3);
    words.insert(words.end(), program.code.begin(), program.code.end());
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

}  // namespace exprprogram_fuzz
