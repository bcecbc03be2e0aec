/*
 * Turns shader text into tokens with MojoShader, then corrects what the library writes for ps_3_0
 * inputs. Assemble passes the text and any constant arrays to the library, copies the resulting
 * tokens out and hands them to FixPixelInputUsages. That function scans the same text again for
 * declarations and walks the token stream, matching the two by input register number. Other shader
 * versions pass through unchanged.
 */
#include "shaderasm/shader_asm.h"

#include <mojoshader.h>

#include <cctype>
#include <cstring>
#include <map>
#include <sstream>

namespace shaderasm {
namespace {

constexpr uint32_t kPixelShader30 = 0xFFFF0300u;
constexpr uint32_t kOpDcl = 0x1F;
constexpr uint32_t kOpComment = 0xFFFE;
constexpr uint32_t kOpEnd = 0xFFFF;
constexpr uint32_t kRegInput = 1;

struct UsageName {
    const char* name;
    uint32_t usage;
};
// Longer names first, so that "positiont" is not taken for "position".
constexpr UsageName kUsages[] = {
    {"blendweight", 1}, {"blendindices", 2}, {"positiont", 9}, {"position", 0}, {"normal", 3},   {"psize", 4},
    {"texcoord", 5},    {"tangent", 6},      {"binormal", 7},  {"tessfactor", 8}, {"color", 10}, {"fog", 11},
    {"depth", 12},      {"sample", 13},
};

// Input register -> usage token, from the "dcl_<usage>[index] v<n>" lines.
std::map<uint32_t, uint32_t> InputUsages(std::string_view source) {
    std::map<uint32_t, uint32_t> out;
    std::istringstream lines{std::string(source)};
    std::string line;
    while (std::getline(lines, line)) {
        // Lower-casing the line lets declarations match in any letter case.
        for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = line.find("dcl_");
        if (at == std::string::npos) continue;
        size_t p = at + 4;
        const UsageName* found = nullptr;
        for (const UsageName& u : kUsages)
            if (line.compare(p, std::strlen(u.name), u.name) == 0) {
                found = &u;
                break;
            }
        if (!found) continue;
        p += std::strlen(found->name);
        uint32_t index = 0;
        while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) index = index * 10 + static_cast<uint32_t>(line[p++] - '0');
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        // Only v registers are kept; a declaration with anything else after its usage and index is
        // skipped and keeps the library's token.
        if (p >= line.size() || line[p] != 'v') continue;
        ++p;
        uint32_t reg = 0;
        // Tells "v0" from a "v" with no number, since both leave reg at 0.
        bool digits = false;
        while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) {
            reg = reg * 10 + static_cast<uint32_t>(line[p++] - '0');
            digits = true;
        }
        if (!digits) continue;
        // Bit 31 is set, the usage sits in the low bits and the index in bits 16 to 19:
        // "dcl_texcoord1 v2" stores 0x80010005 under 2. A later declaration of the same register
        // replaces the earlier one.
        out[reg] = 0x80000000u | found->usage | ((index & 0xF) << 16);
    }
    return out;
}

}  // namespace

void FixPixelInputUsages(std::string_view source, std::vector<uint32_t>& tokens) {
    if (tokens.empty() || tokens[0] != kPixelShader30) return;
    const std::map<uint32_t, uint32_t> usages = InputUsages(source);
    size_t i = 1;
    while (i < tokens.size()) {
        const uint32_t t = tokens[i];
        const uint32_t op = t & 0xFFFF;
        if (op == kOpEnd) break;
        if (op == kOpComment) {
            // A comment holds its length in bits 16 to 30. Its payload must be stepped over whole,
            // or its words would be read as instructions.
            i += 1 + ((t >> 16) & 0x7FFF);
            continue;
        }
        // Counts the tokens after the opcode token, hence the step of 1 + length below.
        const uint32_t length = (t >> 24) & 0xF;
        if (op == kOpDcl && length >= 2 && i + 2 < tokens.size()) {
            const uint32_t dest = tokens[i + 2];
            // The register type is split in the token: bits 28 to 30 are its low three bits, bits
            // 11 and 12 its high two. For v2, 0x900F0002 gives type 1 and register 2.
            const uint32_t type = ((dest >> 28) & 0x7) | ((dest >> 8) & 0x18);
            const uint32_t reg = dest & 0x7FF;
            auto it = usages.find(reg);
            if (type == kRegInput && it != usages.end()) tokens[i + 1] = it->second;
        }
        i += 1 + length;
    }
}

Result Assemble(std::string_view source, const std::vector<ConstantArray>& arrays) {
    Result r;
    std::vector<MOJOSHADER_symbol> symbols;
    for (const ConstantArray& a : arrays) {
        MOJOSHADER_symbol s{};
        // The symbol borrows the caller's name pointer, which must stay valid until the assemble
        // call returns.
        s.name = a.name;
        s.register_set = MOJOSHADER_SYMREGSET_FLOAT4;
        s.register_index = a.firstRegister;
        s.register_count = a.registers;
        s.info.parameter_class = MOJOSHADER_SYMCLASS_VECTOR;
        s.info.parameter_type = MOJOSHADER_SYMTYPE_FLOAT;
        s.info.rows = 1;
        s.info.columns = 4;
        s.info.elements = a.registers;
        symbols.push_back(s);
    }
    const MOJOSHADER_parseData* d = MOJOSHADER_assemble(
        "shader", source.data(), static_cast<unsigned int>(source.size()), nullptr, 0,
        symbols.empty() ? nullptr : symbols.data(), static_cast<unsigned int>(symbols.size()), nullptr, 0, nullptr,
        nullptr, nullptr, nullptr, nullptr);
    if (!d) {
        r.error = "out of memory";
        return r;
    }
    // Only the first error is reported, and its position is added only when it is not negative.
    if (d->error_count > 0) {
        r.error = d->errors[0].error ? d->errors[0].error : "assembly failed";
        if (d->errors[0].error_position >= 0) r.error += " (line " + std::to_string(d->errors[0].error_position) + ")";
    } else {
        r.tokens.resize(static_cast<size_t>(d->output_len) / 4);
        std::memcpy(r.tokens.data(), d->output, r.tokens.size() * 4);
        FixPixelInputUsages(source, r.tokens);
    }
    // The library owns the output and the error strings, so this comes after both have been copied
    // into r.
    MOJOSHADER_freeParseData(d);
    return r;
}

}  // namespace shaderasm
