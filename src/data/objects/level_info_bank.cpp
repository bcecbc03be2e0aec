/*
 * Proves once that a loaded level-info bank is well formed, then answers index-checked reads from
 * it. LevelInfoBank_Check walks from the object definition through the level set to the lists of
 * each level and returns the set as a pointer into the bank's own bytes. LevelSet_Install files
 * that pointer under a pack slot, ContentPack_SetCurrent picks the slot, and the readers of the
 * current set look it up through Current() at each call. They compare an index with its count but
 * do not test the references again, so a set has to pass the check before it is installed, and its
 * bank has to stay loaded while it is.
 */
#include "data/objects/level_info_bank.h"

#include <cstring>

#include "data/objects/object_definition.h"
#include "data/res/section_span.h"

namespace {

// Returns null so that a check can store its reason and leave in one statement; a caller that
// passes no string just gets the null.
const LevelSetRecord* Fail(std::string* why, const char* text) {
    if (why) *why = text;
    return nullptr;
}

// Judges the list by its offset and count alone, without following the reference, so it can run
// before anything is known about where the list lies.
bool ListInside(const SectionSpan& span, const LevelObjectList& list) {
    return span.Holds(list.entries.Offset(), list.count, sizeof(LevelObjectEntry), 4);
}

// Takes any entry type with an `objects` list: items, parts and flags. The entries themselves are
// read here, so the caller must already have shown that all `count` of them lie inside the span.
template <class Entry>
bool ListsInside(const SectionSpan& span, qel::Ref32<Entry> entries, uint32_t count) {
    const Entry* e = entries.Get();
    for (uint32_t i = 0; i < count; ++i)
        if (!ListInside(span, e[i].objects)) return false;
    return true;
}

// A NUL-terminated text that starts and ends inside the bank.
bool TextInside(const SectionSpan& span, qel::Ref32<const char> text) {
    // The search is bounded by what is left of the bank, so a text without a terminator fails
    // instead of being read past the end. With nothing left the text is not touched.
    const uint32_t left = span.Remaining(text.Offset());
    return left > 0 && std::memchr(text.Get(), 0, left) != nullptr;
}

const LevelSetRecord* s_sets[kLevelSetSlots] = {};
// Kept as given, even outside the slots; Current() then finds no set and the readers give their
// empty answers.
int32_t s_currentPack = 0;

const LevelSetRecord* Current() {
    return s_currentPack >= 0 && s_currentPack < kLevelSetSlots ? s_sets[s_currentPack] : nullptr;
}

}  // namespace

const LevelSetRecord* LevelInfoBank_Check(const void* data, uint32_t size, std::string* why) {
    if (!data || size < sizeof(ObjectDefinition)) return Fail(why, "too short for its object definition");
    const SectionSpan span(data, size);
    const auto* definition = static_cast<const ObjectDefinition*>(data);
    const qel::Ref32<void> setRef = definition->ownTables;
    if (setRef.IsNull() || !span.Holds(setRef.Offset(), 1, sizeof(LevelSetRecord), 4))
        return Fail(why, "level set outside the bank");
    // From here on each table is shown to lie inside the bank before a count or reference stored
    // in it is used.
    const auto* set = static_cast<const LevelSetRecord*>(setRef.Get());
    if (!span.Holds(set->levels.Offset(), set->count, sizeof(LevelInfoRecord), 4))
        return Fail(why, "level records outside the bank");
    if (!span.Holds(set->order.Offset(), set->orderCount, 4, 4)) return Fail(why, "level order outside the bank");
    if (!span.Holds(set->entries.Offset(), set->entryCount, sizeof(LevelSetEntry), 4))
        return Fail(why, "unlock table outside the bank");
    if (!span.Holds(set->objectives.Offset(), set->objectiveCount, sizeof(LevelObjectiveScreenEntry), 4))
        return Fail(why, "objective table outside the bank");
    const LevelInfoRecord* levels = set->levels.Get();
    for (uint32_t i = 0; i < set->count; ++i) {
        const LevelInfoRecord& r = levels[i];
        if (!span.Holds(r.hints.Offset(), r.hintCount, sizeof(LevelHintEntry), 4) ||
            !span.Holds(r.messages.Offset(), r.messageCount, sizeof(LevelMessageEntry), 4) ||
            !span.Holds(r.items.Offset(), r.itemCount, sizeof(LevelItemEntry), 4) ||
            !span.Holds(r.parts.Offset(), r.partCount, sizeof(LevelPartEntry), 4) ||
            !span.Holds(r.flags.Offset(), r.flagCount, sizeof(LevelFlagEntry), 4))
            return Fail(why, "level entries outside the bank");
        // The object lists hang off the entries, so they can be walked only after the entry tables
        // have passed the test above.
        if (!ListsInside(span, r.items, r.itemCount) || !ListsInside(span, r.parts, r.partCount) ||
            !ListsInside(span, r.flags, r.flagCount))
            return Fail(why, "object list outside the bank");
        if (!r.menuKey.IsNull() && !TextInside(span, r.menuKey))
            return Fail(why, "menu key outside the bank");
    }
    // Only placement has been proven. Level indices in the order, text ids and linkedLevel are as
    // written, so their users must test the range, as LevelInfo_GetRecord does for a level.
    return set;
}

void LevelSet_Install(int32_t pack, const LevelSetRecord* set) {
    if (pack >= 0 && pack < kLevelSetSlots) s_sets[pack] = set;
}
const LevelSetRecord* LevelSet_Get(int32_t pack) {
    return pack >= 0 && pack < kLevelSetSlots ? s_sets[pack] : nullptr;
}
void ContentPack_SetCurrent(int32_t pack) { s_currentPack = pack; }
int32_t ContentPack_GetCurrent() { return s_currentPack; }

// Level 4 of pack 1 gives 19; level -20 of pack 1 sums to -5 and gives 0.
int32_t ContentPack_OffsetIndex(int32_t level, int32_t pack) {
    int32_t offset = 0;
    if (pack == 1) offset = 15;
    else if (pack == 2) offset = 20;
    else if (pack == 3) offset = 25;
    // Done in 64 bits: a huge level must not wrap into a small entry.
    const int64_t entry = static_cast<int64_t>(level) + offset;
    if (entry < 0) return 0;
    return entry > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entry);
}

uint16_t ContentPack_GetEntryCount() {
    const LevelSetRecord* set = Current();
    return set ? set->count : 0;
}

const LevelInfoRecord* LevelInfo_GetRecord(int32_t level) {
    const LevelSetRecord* set = Current();
    // The cast turns -1 into 4294967295, so one comparison refuses negative and too large levels
    // alike.
    if (!set || static_cast<uint32_t>(level) >= set->count) return nullptr;
    return &set->levels.Get()[level];
}

namespace {
// A missing set, a bad level and a bad objective all end as null here, which the two readers below
// turn into 0.
const LevelPartEntry* Part(int32_t level, int32_t objective) {
    const LevelInfoRecord* r = LevelInfo_GetRecord(level);
    if (!r || static_cast<uint32_t>(objective) >= r->partCount) return nullptr;
    return &r->parts.Get()[objective];
}
}  // namespace

uint32_t ContentPack_GetRowItemValue(int32_t level, int32_t objective) {
    const LevelPartEntry* p = Part(level, objective);
    return p ? p->target : 0;
}

uint8_t ContentPack_GetRowItemByte(int32_t level, int32_t objective) {
    const LevelPartEntry* p = Part(level, objective);
    return p ? p->pending : 0;
}

int32_t ContentPack_GetRowHintTextId(int32_t level, int32_t hint) {
    const LevelInfoRecord* r = LevelInfo_GetRecord(level);
    if (!r || static_cast<uint32_t>(hint) >= r->hintCount) return 0;
    return r->hints.Get()[hint].textId;
}

int32_t LevelInfo_GetSubEntryCount(int32_t level) {
    const LevelInfoRecord* r = LevelInfo_GetRecord(level);
    return r ? r->partCount : 0;
}

int32_t LevelInfo_GetOrderEntry(int32_t position) {
    const LevelSetRecord* set = Current();
    if (!set || static_cast<uint32_t>(position) >= set->orderCount) return -1;
    return set->order.Get()[position];
}

// Undoes LevelInfo_GetOrderEntry: with the order 4, 2, 7 the key 2 gives position 1. A level
// listed twice gives its lower position.
int32_t LevelInfo_FindInLevelSetList(int32_t key) {
    const LevelSetRecord* set = Current();
    if (!set) return -1;
    const int32_t* order = set->order.Get();
    for (int32_t i = 0; i < set->orderCount; ++i)
        if (order[i] == key) return i;
    return -1;
}

// The result points into the installed set, so it is good only while that bank stays loaded.
const LevelObjectiveScreenEntry* ContentPack_GetObjectiveScreen(int32_t index) {
    const LevelSetRecord* set = Current();
    if (!set || static_cast<uint32_t>(index) >= set->objectiveCount) return nullptr;
    return set->objectives.Get() + index;
}

const LevelSetEntry* ContentPack_GetSetEntry(int32_t index) {
    const LevelSetRecord* set = Current();
    if (!set || static_cast<uint32_t>(index) >= set->entryCount) return nullptr;
    return set->entries.Get() + index;
}
