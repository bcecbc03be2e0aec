// The object lists: which object id has which name, and (binary list) which
// objects each object needs.
//
// Text list "\zev\%s\objectlist.txt": the first line holds the entry count N,
// each of the next N lines "id,name" (the name ends at the first "," or the end
// of the line). Ids run from 1 to 0x7FFF.
//
// Binary list "\zev\%s\objlist.dat": a 32-bit record count C, C records of 132
// bytes (record i for object id i: a 128-byte NUL-terminated name, empty for no
// object, and a 32-bit link word), then one dependency list per named record in
// record order: a 16-bit count n and n 16-bit object ids.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qel {

constexpr int32_t kMaxObjectId = 0x7FFF;
constexpr uint32_t kObjListRecordSize = 132;
constexpr uint32_t kObjListNameSize = 128;

struct ObjectTableEntry {
    const char* name = nullptr;  // null for ids not listed
    int32_t trackerIndex = -1;   // -1 when the object is not tracked
};

// The table built from the text list: entry id for ids 0 .. highest id.
struct ObjectTable {
    int32_t highestId = 0;
    size_t byteSize = 0;  // what the one block of the table and its names takes
    std::vector<ObjectTableEntry> entries;
    std::vector<char> names;
};

// Parses the text list; false with a reason for a count that does not match
// the lines, an id outside 1 .. 0x7FFF, a line without an id or a name.
bool ParseObjectListText(const char* text, size_t size, ObjectTable* table, std::string* error);

struct ObjListRecord {
    std::string name;
    std::vector<uint16_t> dependencies;
};

// Parses the binary list; false with a reason when records or dependency lists
// run past the end.
bool ParseObjectListBinary(const uint8_t* data, size_t size, std::vector<ObjListRecord>* records,
                           std::string* error);

}  // namespace qel

// The language folder the lists are read from ("PCENGLISH"); set by start-up.
void OBJLIST_SetFolderName(const char* folder);
const char* OBJLIST_GetFolderName();

// (Re)builds the object table from "\zev\%s\objectlist.txt", keeping tracker
// entries linked to it. A missing file leaves an empty table; a damaged one is
// fatal ("Corrupt object list %s: %s").
void ReadObjectListText();
// Reads "\zev\%s\objlist.dat" when present (false when absent: no dependency
// lists); a damaged one is fatal.
bool ReadObjectListBinary();
void OBJLIST_Clear();
// Whether objlist.dat has been read.
bool OBJLIST_IsBinaryLoaded();

// The object id whose name equals `name` ignoring case (ids 1 upward); 0 when none.
int32_t OBJLIST_FindObjectId(const char* name);
// The name of `id` in the binary list; null when it has none.
const char* OBJLIST_GetObjectName(int32_t id);
// The objects `id` needs according to the binary list; null when none.
const std::vector<uint16_t>* OBJLIST_GetDependencies(int32_t id);
// The table built from the text list.
qel::ObjectTable& OBJLIST_GetTable();
// Name of `id` in the text list, or null.
const char* OBJLIST_GetTextName(int32_t id);
