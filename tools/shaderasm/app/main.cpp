// vemra-shaderasm IN.asm OUT.bin: assembles one shader into little-endian tokens.
// vemra-shaderasm --table IN.shtab OUT.cpp NAMESPACE SYMBOL: builds a shader
// table from its text (its "include FILE SECTION" lines taken from files
// beside it) and writes it as C++ data (the renderer's built-in tables).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "shaderasm/shader_asm.h"
#include "shaderasm/shader_table.h"

namespace {

// Expands, builds and only then opens the output, so a failure in reading, including or building
// returns 1 and leaves an earlier output file as it was.
int BuildTableSource(const char* in, const char* outPath, const char* ns, const char* symbol) {
    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vemra-shaderasm: cannot read %s\n", in);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Include files are named relative to the table's folder.
    const std::string inPath(in);
    // The slash stays in the folder so that a name can be appended directly: "tables/a.shtab"
    // gives "tables/", while a bare "a.shtab" gives an empty folder and its includes are looked up
    // in the working directory.
    const size_t slash = inPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : inPath.substr(0, slash + 1);
    std::string includeError;
    const std::string text = shaderasm::ExpandIncludes(
        source,
        [&folder](const std::string& name, std::string* out) {
            // Returning false here makes ExpandIncludes fill includeError with the name of the
            // file it could not read.
            std::ifstream f(folder + name, std::ios::binary);
            if (!f) return false;
            out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            return true;
        },
        &includeError);
    // The error string decides, not the text: ExpandIncludes returns empty text on failure, but an
    // empty table file gives empty text too.
    if (!includeError.empty()) {
        std::fprintf(stderr, "vemra-shaderasm: %s: %s\n", in, includeError.c_str());
        return 1;
    }
    const shaderasm::TableResult r = shaderasm::BuildTable(text);
    if (!r.error.empty()) {
        std::fprintf(stderr, "vemra-shaderasm: %s: %s\n", in, r.error.c_str());
        return 1;
    }
    std::ofstream out(outPath, std::ios::binary);
    out << shaderasm::TableSource(r.bytes, ns, symbol);
    // A failed open also leaves the stream in a failed state, so this one test reports both a bad
    // path and a failed write.
    if (!out) {
        std::fprintf(stderr, "vemra-shaderasm: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}

}  // namespace

// Exit status is 0 on success, 1 when reading, assembling or writing fails, and 2 for a wrong
// argument count.
int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--table") return BuildTableSource(argv[2], argv[3], argv[4], argv[5]);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vemra-shaderasm IN.asm OUT.bin\n"
                             "       vemra-shaderasm --table IN.shtab OUT.cpp NAMESPACE SYMBOL\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vemra-shaderasm: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No constant arrays are passed, so the assembler is given no symbols on this path.
    const shaderasm::Result r = shaderasm::Assemble(source);
    if (!r.error.empty()) {
        std::fprintf(stderr, "vemra-shaderasm: %s: %s\n", argv[1], r.error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    // Each token is split by shifts, low byte first, so the file is the same whatever the host's
    // byte order: 0xFFFF0300 is written as 00 03 FF FF.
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
