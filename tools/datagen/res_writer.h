// Writes resource files (".res"): sections of any type with their fixup tables,
// dependency names and language masks.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datagen/archive_writer.h"

namespace datagen {

struct ResSectionSpec {
    uint8_t type = 0;
    uint8_t subType = 0;  // 7 bits
    uint16_t handlerArg = 0;
    uint32_t id = 0;
    uint32_t languageMask = 0xFFFFFFFFu;
    Bytes data;

    // Table 0: {patch offset, target offset} in bytes within this section.
    struct Local {
        uint32_t patchOffset, targetOffset;
    };
    // Table 1: the word at patchWord (in 32-bit words) points into section
    // `section` of this file at targetOffset.
    struct Cross {
        uint32_t section, patchWord, targetOffset;
    };
    // Tables 2 and 4: the word at patchWord holds an identifier of `type`.
    struct ById {
        uint32_t patchWord;
        uint8_t type;
    };
    // Table 3: the low 16 bits at patchOffset hold the low half of an identifier
    // of `type` whose high half is idHigh.
    struct ByHalfId {
        uint16_t type, idHigh;
        uint32_t patchOffset;
    };
    std::vector<Local> table0;
    std::vector<Cross> table1;
    std::vector<ById> table2;
    std::vector<ByHalfId> table3;
    std::vector<ById> table4;
    // Written instead of the tables above when set (damaged fixtures).
    std::optional<Bytes> rawFixups;
};

struct ResFileSpec {
    uint32_t version = 19;
    bool aligned = true;
    uint32_t skipSize = 0;
    std::vector<std::string> dependencies;  // names without data root or ".res"
    std::vector<ResSectionSpec> sections;
};

Bytes BuildFixupBlock(const ResSectionSpec& section);
Bytes BuildResFile(const ResFileSpec& file);

// Little-endian 32-bit word at `offset` of `bytes`, growing them when needed.
void PutWord(Bytes& bytes, size_t offset, uint32_t value);

}  // namespace datagen
