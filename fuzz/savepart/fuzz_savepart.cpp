// Feeds part 0 of a local save to the part checks directly, as a load hands
// them the part it read (no container, no CRC in the way): the profile
// headers and every save area the first profile claims are checked, and
// each area that passes is built into a save buffer and read as a restore
// reads it: every record is decoded, the sticky lists are read back and
// every unit record is applied to a level of four terrain groups. Whatever
// the part holds, a passed check means every area builds, every record
// decoded lies inside its buffer and applied terrain stays finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/save/local_save.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "savepart_input.h"

namespace {

bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Reads one checked buffer as a restore would.
void ReadBuffer(uint8_t* buffer) {
    const uint32_t used = SaveLoadU32(buffer + kSaveUsedOffset);
    uint8_t* const current = SAVE_GetCurrentBuffer();
    SAVE_SetCurrentBuffer(buffer);
    for (uint32_t offset = 0; offset < used; offset += SaveRecordSize(buffer + offset)) {
        const uint8_t* record = buffer + offset;
        const uint32_t size = SaveRecordSize(record);
        const int32_t type = SaveRecordType(record);
        if (type >= 2 && type <= 5) {
            SavedIntroRequest request;
            if (SAVE_DecodeIntroRecord(record, &request) && request.scriptSize > 0 &&
                (request.scriptData < record || request.scriptData + request.scriptSize > record + size))
                __builtin_trap();   // script data outside its record
        } else if (type == 1 && size >= 16) {
            SaveTerrainGroup groups[4];
            SaveUnitLevelState level;
            level.groups = groups;
            level.groupCount = 4;
            if (SAVE_RestoreUnitRecord(static_cast<int32_t>(SaveLoadU32(record + 4)), level)) {
                for (const SaveTerrainGroup& g : groups)
                    if (!Finite(g.offset) || !Finite(g.position)) __builtin_trap();
                if (!std::isfinite(level.heightPlane)) __builtin_trap();
            }
        }
    }
    SAVE_ReadStickyVariables(buffer);
    SAVE_SetCurrentBuffer(current);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool made = [] {
        CreateSaveBuffers();
        return true;
    }();
    (void)made;
    static std::vector<uint8_t> part;
    savepart_fuzz::Expand(data, size, part);
    std::string why;
    const bool sound = SAVE_CheckLocalSavePart(part.data(), part.size(), &why);
    if (!sound && why.empty()) __builtin_trap();   // a refusal says why
    static std::vector<uint8_t> buffer(kSaveBufferSize);
    const uint8_t present = part[profile::kSaveAreasPresent.offset];
    for (int32_t area = 0; area < 2; ++area) {
        const bool built = SAVE_BufferFromLocalSavePart(part.data(), part.size(), area, buffer.data(), &why);
        // Every area a sound part claims builds.
        if (sound && (present & (1u << area)) != 0 && !built) __builtin_trap();
        if (built) ReadBuffer(buffer.data());
    }
    return 0;
}
