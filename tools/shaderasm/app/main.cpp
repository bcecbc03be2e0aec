// vemra-shaderasm IN.asm OUT.bin: assembles one shader into little-endian tokens.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "shaderasm/shader_asm.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vemra-shaderasm IN.asm OUT.bin\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vemra-shaderasm: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const shaderasm::Result r = shaderasm::Assemble(source);
    if (!r.error.empty()) {
        std::fprintf(stderr, "vemra-shaderasm: %s: %s\n", argv[1], r.error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    for (uint32_t t : r.tokens) {
        const unsigned char b[4] = {static_cast<unsigned char>(t), static_cast<unsigned char>(t >> 8),
                                    static_cast<unsigned char>(t >> 16), static_cast<unsigned char>(t >> 24)};
        out.write(reinterpret_cast<const char*>(b), 4);
    }
    if (!out) {
        std::fprintf(stderr, "vemra-shaderasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
