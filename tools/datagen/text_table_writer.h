// Writes localised text tables ("locals.bin"): a word the reader skips, the entry
// count, one offset per entry (0 for an empty text), then the NUL-terminated
// texts.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "app/text/text_table.h"
#include "datagen/archive_writer.h"

namespace datagen {

// Entries 0 to the largest id; ids without a text, and empty texts, get offset 0.
// Texts are stored byte for byte, so fixtures may hold invalid UTF-8.
Bytes BuildTextTable(const std::map<int32_t, std::string>& texts);

}  // namespace datagen
