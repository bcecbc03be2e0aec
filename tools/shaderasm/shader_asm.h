// Assembles shader assembly text (vs_1_1 ... ps_3_0) into bytecode tokens.
//
// The assembler library writes usage 0 into every ps_3_0 input declaration, so
// a vs_3_0 output of usage colour or texcoord would never meet its pixel-shader
// input; each ps_3_0 input declaration's usage token is rewritten here to the
// usage its text names ("dcl_color v0", "dcl_texcoord1 v2").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shaderasm {

struct Result {
    std::vector<uint32_t> tokens;  // ends with the end token 0x0000FFFF
    std::string error;             // empty on success
};

// A float4 constant array the shader indexes relatively (c85[a0.x]): the
// graphics layer's shader translator needs it named in the shader's constant
// table to know how far the index may reach.
struct ConstantArray {
    const char* name;
    uint32_t firstRegister;
    uint32_t registers;
};

Result Assemble(std::string_view source, const std::vector<ConstantArray>& arrays = {});

// Rewrites the usage tokens of the ps_3_0 input declarations of `tokens` from
// the declarations named in `source`. Exposed for tests.
void FixPixelInputUsages(std::string_view source, std::vector<uint32_t>& tokens);

}  // namespace shaderasm
