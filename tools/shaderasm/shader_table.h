// Builds a shader table (the form the renderer's built-in tables and shader
// libraries share) from one text file:
//
//   ; comment                    lines starting with ';' outside an entry
//   family 0x12345678            the family id every entry carries
//   variants 0 1 0 - 2           per variant, the entry it uses or '-' for none
//   entry                        starts the next entry (numbered from 0); the
//   vs_1_1                       lines up to the next "entry" are its assembly
//   ...
//
// Each entry's hash is taken over its family id and code, so that variants
// naming one entry share one shader object.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shaderasm {

struct TableResult {
    std::vector<uint8_t> bytes;  // the table, little-endian
    std::string error;           // empty on success
};

TableResult BuildTable(std::string_view text);

// Shader text shared between files lives in include files of named
// sections: a "section NAME" line starts one, and it runs to the next
// section line or the end; lines starting with ';' and blank lines are not
// part of it.
//
// The lines of section `name` of `file`; false when there is none.
bool IncludeSection(std::string_view file, std::string_view name, std::string* out);

// Replaces every "include FILE SECTION" line of `text` with that section of
// the file `read` gives (false when it cannot be read). On a missing file or
// section `error` says which and the result is empty.
std::string ExpandIncludes(std::string_view text, const std::function<bool(const std::string&, std::string*)>& read,
                           std::string* error);

// C++ source defining `const uint8_t <symbol>[]` and `const uint32_t <symbol>Size`
// in namespace `ns`, holding `bytes`.
std::string TableSource(const std::vector<uint8_t>& bytes, const std::string& ns, const std::string& symbol);

}  // namespace shaderasm
