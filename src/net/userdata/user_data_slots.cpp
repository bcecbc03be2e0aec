/*
 * Keeps a single table of slot types for the whole process. Registration either overwrites a
 * matching row in place or grows the table, and readers get a reference to the live vector, so a
 * later registration or clear can invalidate row pointers they hold.
 */
#include "net/userdata/user_data_slots.h"

#include <strings.h>

#include <algorithm>

namespace {
std::vector<UserDataSlotType>& Rows() {
    // Made on first use and never deleted, so the table stays usable during static construction
    // and destruction.
    static std::vector<UserDataSlotType>* s_rows = new std::vector<UserDataSlotType>();
    return *s_rows;
}
bool s_initialised = false;
}  // namespace

void USERDATA_RegisterSlotType(int32_t key, const char* nameFormat, const char* extension, int32_t slots,
                               uint32_t size, bool compressed) {
    UserDataSlotType row;
    row.key = key;
    row.nameFormat = nameFormat ? nameFormat : "";
    row.extension = extension ? extension : "";
    row.slotCount = std::max(slots, 1);
    row.slotSize = size;
    row.compressed = compressed;
    // The state is sized from the clamped count: slots 0 gives 1 x 170 bytes, slots 3 gives 510.
    row.slotState.assign(static_cast<size_t>(row.slotCount) * kUserDataSlotStateSize, 0);
    for (UserDataSlotType& existing : Rows()) {
        if (existing.key == key || strcasecmp(existing.nameFormat.c_str(), row.nameFormat.c_str()) == 0 ||
            strcasecmp(existing.extension.c_str(), row.extension.c_str()) == 0) {
            existing = std::move(row);
            return;
        }
    }
    Rows().push_back(std::move(row));
}

const std::vector<UserDataSlotType>& USERDATA_GetSlotTypes() { return Rows(); }
void USERDATA_ClearSlotTypes() {
    Rows().clear();
    s_initialised = false;
}
void USERDATA_Init() { s_initialised = true; }
bool USERDATA_IsInitialised() { return s_initialised; }
