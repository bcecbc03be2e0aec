// Writers of saves: the level icons (small valid PNGs) and whole local save
// files built from the layouts the game reads (data/save/local_save.h,
// net/userdata/user_data_file.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/archive_writer.h"

namespace datagen {

// An 8 x 8 RGB PNG in a colour of the index.
Bytes BuildLevelIconPng(int32_t index);
// The eight icons "\zev\assets\auxiliary\pc\SaveData\level<i>_icon.png".
void AddDemoSaveIcons(ArchiveWriter& archive);

// A save buffer as a new game leaves it: the three fixed records, the used
// count and the end marker.
Bytes BuildFreshSaveBuffer();

struct LocalSaveSpec {
    bool richHeader = true;
    // Save areas present (bit 0 first, bit 1 second); each holds a fresh
    // progression region.
    uint8_t areas = 1;
    char iconDigit = '0';
    Bytes thumbnail;               // PNG bytes (rich header only)
    uint32_t gameDataVersion = 256;
};
// Part 0 of a local save.
Bytes BuildLocalSavePart(const LocalSaveSpec& spec);
// The whole ".vemrasave" file.
Bytes BuildLocalSaveFile(const LocalSaveSpec& spec);

}  // namespace datagen
