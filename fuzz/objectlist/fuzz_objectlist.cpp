// Both object-list formats from arbitrary bytes: the first byte chooses the
// text list ("objectlist.txt", even) or the binary list ("objlist.dat",
// odd), the rest is the file. A list the parser takes names every object
// inside the table it built: each name ends inside the name block, ids stay
// in 1 .. 0x7FFF, and looking a name up finds an object of that name.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/objects/object_list.h"

namespace {

void Text(const std::vector<uint8_t>& bytes) {
    // The game's own table, so the look-ups below read what was parsed.
    qel::ObjectTable& table = OBJLIST_GetTable();
    std::string error;
    if (!qel::ParseObjectListText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &table, &error)) {
        if (error.empty()) __builtin_trap();
        OBJLIST_Clear();
        return;
    }
    if (table.highestId < 0 || table.highestId > qel::kMaxObjectId) __builtin_trap();
    if (table.entries.size() != static_cast<size_t>(table.highestId) + 1) __builtin_trap();
    const char* begin = table.names.data();
    const char* end = begin + table.names.size();
    for (size_t id = 0; id < table.entries.size(); ++id) {
        const char* name = table.entries[id].name;
        if (name == nullptr) continue;
        if (id == 0 || name < begin || name >= end) __builtin_trap();
        const void* terminator = std::memchr(name, '\0', static_cast<size_t>(end - name));
        if (terminator == nullptr) __builtin_trap();
    }
    // A name looked up gives an id of that name.
    for (size_t id = 1; id < table.entries.size(); ++id) {
        const char* name = OBJLIST_GetTextName(static_cast<int32_t>(id));
        if (name == nullptr) continue;
        const int32_t found = OBJLIST_FindObjectId(name);
        const char* foundName = OBJLIST_GetTextName(found);
        if (found <= 0 || foundName == nullptr || strcasecmp(foundName, name) != 0) __builtin_trap();
    }
    OBJLIST_Clear();
}

void Binary(const std::vector<uint8_t>& bytes) {
    std::vector<qel::ObjListRecord> records;
    std::string error;
    if (!qel::ParseObjectListBinary(bytes.data(), bytes.size(), &records, &error) && error.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // Exactly the file's bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) == 0)
        Text(bytes);
    else
        Binary(bytes);
    return 0;
}
