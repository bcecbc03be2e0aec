/*
 * Turns the text and the binary object list into two separate tables held in file-level state,
 * both indexed by object id. Each reader builds a path from the folder name, loads the whole file
 * and hands the bytes to a parser that touches no globals; a parse failure is fatal. The folder
 * name therefore has to be set before a read. Searching by name uses the text table, while
 * dependencies come from the binary one. Pointers handed out lead into these tables and last until
 * the next read or clear.
 */
#include "data/objects/object_list.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/object_tracker.h"
#include "data/res/container_format.h"

namespace qel {
namespace {

// Returns false so that a parser can report and leave in one statement; a null `error` drops the
// reason.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// A view into the caller's text with `end` exclusive, usable only while that text lives.
struct Line {
    const char* begin;
    const char* end;
};

// Splits at "\n", dropping a "\r" before it.
std::vector<Line> Lines(const char* text, size_t size) {
    std::vector<Line> lines;
    const char* p = text;
    const char* end = text + size;
    // A final newline adds no empty line: "a\nb\n" gives two lines, while "a\n\n" gives "a" and an
    // empty one.
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* e = nl ? nl : end;
        const char* trimmed = (e > p && e[-1] == '\r') ? e - 1 : e;
        lines.push_back(Line{p, trimmed});
        p = nl ? nl + 1 : end;
    }
    return lines;
}

// A decimal number at the start of the line, optionally signed; false when none.
bool LeadingNumber(const Line& line, long long* value, const char** after) {
    const char* p = line.begin;
    while (p < line.end && (*p == ' ' || *p == '\t')) ++p;
    const char* start = p;
    if (p < line.end && (*p == '-' || *p == '+')) ++p;
    const char* digits = p;
    long long v = 0;
    while (p < line.end && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Clamping at each digit keeps the next multiplication within long long. An id of
        // 99999999999 reads as 0x7FFFFFFF and then fails the id range check.
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
        ++p;
    }
    // A sign without digits counts as no number, and the outputs stay untouched.
    if (p == digits) return false;
    *value = (*start == '-') ? -v : v;
    *after = p;
    return true;
}

}  // namespace

// Works in two passes: all counted lines are checked into `parsed` first, and `table` is written
// only when they have passed, so a failure leaves it as it was.
bool ParseObjectListText(const char* text, size_t size, ObjectTable* table, std::string* error) {
    const std::vector<Line> lines = Lines(text, size);
    long long count = 0;
    const char* after = nullptr;
    if (lines.empty() || !LeadingNumber(lines[0], &count, &after) || count < 0)
        return Fail(error, "the first line does not hold the entry count");
    // The first line exists at this point, so the subtraction cannot wrap. More lines than the
    // count are accepted, and the extra ones are ignored.
    if (static_cast<size_t>(count) > lines.size() - 1)
        return Fail(error, "the count says " + std::to_string(count) + " entries, the file has " +
                               std::to_string(lines.size() - 1) + " lines");
    struct Parsed {
        int32_t id;
        const char* name;
        size_t length;
    };
    std::vector<Parsed> parsed;
    int32_t highest = 0;
    for (long long i = 1; i <= count; ++i) {
        const Line& line = lines[static_cast<size_t>(i)];
        long long id = 0;
        if (!LeadingNumber(line, &id, &after) || after >= line.end || *after != ',')
            return Fail(error, "line " + std::to_string(i + 1) + " does not start with an id and a comma");
        if (id < 1 || id > kMaxObjectId)
            return Fail(error, "line " + std::to_string(i + 1) + " has id " + std::to_string(id) +
                                   ", outside 1 to 32767");
        // The name is a length-bounded view, not a NUL-terminated string: "12,door,x" gives id 12
        // and the four characters of "door".
        const char* name = after + 1;
        const char* comma = static_cast<const char*>(std::memchr(name, ',', static_cast<size_t>(line.end - name)));
        const size_t length = static_cast<size_t>((comma ? comma : line.end) - name);
        if (length == 0) return Fail(error, "line " + std::to_string(i + 1) + " names no object");
        parsed.push_back(Parsed{static_cast<int32_t>(id), name, length});
        if (id > highest) highest = static_cast<int32_t>(id);
    }
    table->highestId = highest;
    // Ids index the entries directly, so gaps cost an entry too: ids 3 and 7 give eight entries,
    // six of them without a name.
    table->entries.assign(static_cast<size_t>(highest) + 1, ObjectTableEntry{});
    size_t storage = 0;
    for (const Parsed& p : parsed) storage += p.length + 1;
    // The buffer gets its full size before any pointer into it is taken, as growing it later could
    // move the names. The zero fill supplies the NUL after each name.
    table->names.assign(storage, '\0');
    table->byteSize = (static_cast<size_t>(highest) + 1) * sizeof(ObjectTableEntry) + storage;
    size_t at = 0;
    for (const Parsed& p : parsed) {
        std::memcpy(table->names.data() + at, p.name, p.length);
        // When an id is listed twice the later line wins; the earlier name stays in the buffer
        // without an entry pointing to it.
        table->entries[static_cast<size_t>(p.id)].name = table->names.data() + at;
        at += p.length + 1;
    }
    return true;
}

// Reads the fixed-size records and the variable-length lists side by side, with `at` as the cursor
// into the lists. `records` is cleared at once, so after a failure it may be partly filled.
bool ParseObjectListBinary(const uint8_t* data, size_t size, std::vector<ObjListRecord>* records,
                           std::string* error) {
    records->clear();
    if (size < 4) return Fail(error, "shorter than its record count");
    const uint32_t count = LoadLE32(data);
    // The product is taken in 64 bits so that a huge count cannot wrap past the check. Two records
    // need 264 bytes after the count, and the lists then start at offset 268.
    if (uint64_t{count} * kObjListRecordSize > size - 4) return Fail(error, "records run past the end of the file");
    records->resize(count);
    size_t at = 4 + size_t{count} * kObjListRecordSize;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(data + 4 + size_t{i} * kObjListRecordSize);
        // The scan stops at the field's 128 bytes, so the longest accepted name has 127
        // characters.
        const size_t length = strnlen(name, kObjListNameSize);
        if (length == kObjListNameSize) return Fail(error, "record " + std::to_string(i) + " has no name end");
        (*records)[i].name.assign(name, length);
        // An unnamed record has no list, so the cursor must stay put; moving it would shift the
        // lists of the records after it.
        if (length == 0) continue;
        // Record i is object i: ids are 1..32767, as everywhere else.
        if (i < 1 || i > 0x7FFF) return Fail(error, "record " + std::to_string(i) + " names an object outside ids 1..32767");
        if (size - at < 2) return Fail(error, "dependency list " + std::to_string(i) + " runs past the end");
        const uint16_t n = LoadLE16(data + at);
        at += 2;
        // Compares whole ids left with ids wanted: with 5 bytes left and n = 3, 5 / 2 = 2 is too
        // few. Since `at` never passes `size`, the subtraction does not wrap.
        if ((size - at) / 2 < n) return Fail(error, "dependency list " + std::to_string(i) + " runs past the end");
        auto& deps = (*records)[i].dependencies;
        for (uint16_t k = 0; k < n; ++k) {
            const uint16_t id = LoadLE16(data + at + 2 * size_t{k});
            if (id < 1 || id > 0x7FFF)
                return Fail(error, "dependency list " + std::to_string(i) + " names id " + std::to_string(id) +
                                       ", outside 1..32767");
            deps.push_back(id);
        }
        at += 2 * size_t{n};
    }
    return true;
}

}  // namespace qel

namespace {

char s_folder[64] = "PCENGLISH";
// Its entries point into its own `names` buffer. Moving the table keeps those pointers good,
// whereas a copy would still point into the source.
qel::ObjectTable s_table;
std::vector<qel::ObjListRecord> s_binary;
bool s_binaryLoaded = false;

}  // namespace

// Copies the name, cut to 63 characters, so the caller's string need not outlive the call.
void OBJLIST_SetFolderName(const char* folder) { std::snprintf(s_folder, sizeof s_folder, "%s", folder ? folder : ""); }
const char* OBJLIST_GetFolderName() { return s_folder; }

void ReadObjectListText() {
    char path[128];
    std::snprintf(path, sizeof path, "\\zev\\%s\\objectlist.txt", s_folder);
    uint32_t size = 0;
    char* text = qel::LoadWholeFile(path, GetMultiFileSystem(), &size);
    qel::ObjectTable table;
    if (text) {
        std::string why;
        const bool ok = qel::ParseObjectListText(text, size, &table, &why);
        delete[] text;
        if (!ok) FatalError("Corrupt object list %s: %s", path, why.c_str());
    } else {
        QEL_DPRINTF(g_dcStream, "couldn't read %s\n", path);
    }
    const int32_t oldHighest = s_table.highestId;
    const size_t oldSize = s_table.byteSize;
    const bool hadTable = !s_table.entries.empty();
    // Replaces the old table even when the file was missing, so names from a previous read do not
    // linger.
    s_table = std::move(table);
    // Entry 0 is kept present even in an empty table.
    if (s_table.entries.empty()) s_table.entries.resize(1);
    // The new entries start with trackerIndex -1 and names in a new buffer, so the tracker has to
    // be linked again after the swap.
    ObjectTracker_Relink();
    if (hadTable && (oldHighest != s_table.highestId || oldSize != s_table.byteSize))
        QEL_DPRINTF(g_dcStream, "Object list changed: highest id %d -> %d, size %zu -> %zu\n", oldHighest,
                    s_table.highestId, oldSize, s_table.byteSize);
}

bool ReadObjectListBinary() {
    char path[128];
    std::snprintf(path, sizeof path, "\\zev\\%s\\objlist.dat", s_folder);
    // Clearing comes before the load, so an absent file does not leave the previous lists in
    // place.
    s_binary.clear();
    s_binaryLoaded = false;
    uint32_t size = 0;
    char* data = qel::LoadWholeFile(path, GetMultiFileSystem(), &size);
    if (!data) {
        QEL_DPRINTF(g_dcStream, "couldn't read %s\n", path);
        return false;
    }
    std::string why;
    const bool ok = qel::ParseObjectListBinary(reinterpret_cast<const uint8_t*>(data), size, &s_binary, &why);
    delete[] data;
    if (!ok) FatalError("Corrupt object list %s: %s", path, why.c_str());
    s_binaryLoaded = true;
    return true;
}

bool OBJLIST_IsBinaryLoaded() { return s_binaryLoaded; }

void OBJLIST_Clear() {
    s_table = qel::ObjectTable{};
    s_binary.clear();
    s_binaryLoaded = false;
}

// Scans the whole table in id order, so the lowest id wins when names repeat. Ids start at 1,
// which leaves 0 free to mean no match.
int32_t OBJLIST_FindObjectId(const char* name) {
    if (!name) return 0;
    for (int32_t id = 1; id <= s_table.highestId; ++id) {
        const char* n = s_table.entries[static_cast<size_t>(id)].name;
        if (n && strcasecmp(n, name) == 0) return id;
    }
    return 0;
}

const char* OBJLIST_GetObjectName(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= s_binary.size() || s_binary[static_cast<size_t>(id)].name.empty())
        return nullptr;
    return s_binary[static_cast<size_t>(id)].name.c_str();
}

// A named object that needs nothing yields a pointer to an empty list; null means the id has no
// named record.
const std::vector<uint16_t>* OBJLIST_GetDependencies(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= s_binary.size() || s_binary[static_cast<size_t>(id)].name.empty())
        return nullptr;
    return &s_binary[static_cast<size_t>(id)].dependencies;
}

qel::ObjectTable& OBJLIST_GetTable() {
    if (s_table.entries.empty()) s_table.entries.resize(1);
    return s_table;
}

// Id 0 is refused although its entry exists, and a cleared table has highestId 0, so no id gets as
// far as the index.
const char* OBJLIST_GetTextName(int32_t id) {
    if (id < 1 || id > s_table.highestId) return nullptr;
    return s_table.entries[static_cast<size_t>(id)].name;
}
