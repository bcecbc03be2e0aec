/*
 * Turns a LevelSetSpec into one section: an empty object definition, the level set it refers to,
 * and the tables the set names. Records that have lists of their own are reserved as one
 * contiguous block first. Their values are then put in by offset, and the variable-length lists
 * and strings are appended behind the block and referenced from it. Counts are written even when
 * zero, while a reference is made only when there is something to point at.
 */
#include "datagen/level_info_writer.h"

#include <cstddef>

#include "data/objects/object_definition.h"
#include "datagen/object_writer.h"
#include "datagen/section_layout.h"

namespace datagen {

namespace {

// Appends the object list's entries and fills the list at `at`.
void PutObjectList(SectionLayout& layout, uint32_t at, const std::vector<LevelObjectEntry>& objects) {
    layout.Put(at + offsetof(LevelObjectList, count), static_cast<uint32_t>(objects.size()));
    if (!objects.empty()) layout.Ref(at + offsetof(LevelObjectList, entries), layout.AddArray(objects));
}

// Reserves `count` records of `size` bytes and references them from `patch`
// (nothing for none); returns their offset.
uint32_t Records(SectionLayout& layout, uint32_t patch, size_t count, size_t size) {
    // The 0 returned for an empty list is not a usable offset. Callers get away with it because
    // their loops over the same list then run zero times.
    if (count == 0) return 0;
    const uint32_t at = layout.Reserve(count * size);
    layout.Ref(patch, at);
    return at;
}

}  // namespace

ResSectionSpec BuildLevelInfoBankSection(uint32_t id, const LevelSetSpec& spec) {
    SectionLayout layout;
    // The definition must be the first thing in the layout, because the set's reference is patched
    // at kLevelInfoBankSetOffset with no base added to it.
    LayoutObjectDefinition(layout, ObjectDefinitionSpec{});
    const uint32_t set = layout.Reserve(sizeof(LevelSetRecord));
    layout.Ref(kLevelInfoBankSetOffset, set);
    layout.Put(set + offsetof(LevelSetRecord, count), static_cast<uint16_t>(spec.levels.size()));
    // The order count is a single byte, so the order list may hold at most 255 entries; 256 would
    // be stored as 0. The other counts of the set are 16 bits wide.
    layout.Put(set + offsetof(LevelSetRecord, orderCount), static_cast<uint8_t>(spec.order.size()));
    if (!spec.order.empty()) layout.Ref(set + offsetof(LevelSetRecord, order), layout.AddArray(spec.order));
    layout.Put(set + offsetof(LevelSetRecord, entryCount), static_cast<uint16_t>(spec.entries.size()));
    if (!spec.entries.empty()) layout.Ref(set + offsetof(LevelSetRecord, entries), layout.AddArray(spec.entries));
    layout.Put(set + offsetof(LevelSetRecord, objectiveCount), static_cast<uint16_t>(spec.objectives.size()));
    if (!spec.objectives.empty())
        layout.Ref(set + offsetof(LevelSetRecord, objectives), layout.AddArray(spec.objectives));
    // The level records are reserved together before any level's strings or lists are appended, so
    // that level l can be found at levels + l * sizeof(LevelInfoRecord). Appending a level's data
    // between two records would break that stride.
    const uint32_t levels =
        Records(layout, set + offsetof(LevelSetRecord, levels), spec.levels.size(), sizeof(LevelInfoRecord));
    for (size_t l = 0; l < spec.levels.size(); ++l) {
        const LevelInfoSpec& s = spec.levels[l];
        const uint32_t r = levels + static_cast<uint32_t>(l * sizeof(LevelInfoRecord));
        layout.Put(r + offsetof(LevelInfoRecord, nameTextId), s.nameTextId);
        layout.Put(r + offsetof(LevelInfoRecord, number), s.number);
        layout.Put(r + offsetof(LevelInfoRecord, titleTextId), s.titleTextId);
        layout.Put(r + offsetof(LevelInfoRecord, objectId), s.objectId);
        layout.Put(r + offsetof(LevelInfoRecord, linkedLevel), s.linkedLevel);
        // The length is size() + 1, so the terminating NUL is laid out with the key. An empty key
        // gets no reference at all.
        if (!s.menuKey.empty())
            layout.Ref(r + offsetof(LevelInfoRecord, menuKey), layout.Add(s.menuKey.c_str(), s.menuKey.size() + 1, 1));
        layout.Put(r + offsetof(LevelInfoRecord, hintCount), static_cast<uint16_t>(s.hints.size()));
        if (!s.hints.empty()) layout.Ref(r + offsetof(LevelInfoRecord, hints), layout.AddArray(s.hints));
        layout.Put(r + offsetof(LevelInfoRecord, messageCount), static_cast<uint16_t>(s.messageTextIds.size()));
        if (!s.messageTextIds.empty()) {
            std::vector<LevelMessageEntry> messages;
            // The spec gives plain text ids; the second member of each message entry is written as
            // 0.
            for (uint16_t text : s.messageTextIds) messages.push_back({text, 0});
            layout.Ref(r + offsetof(LevelInfoRecord, messages), layout.AddArray(messages));
        }

        layout.Put(r + offsetof(LevelInfoRecord, itemCount), static_cast<uint16_t>(s.items.size()));
        // The item entries are reserved before the loop because PutObjectList appends to the
        // layout for each item; the entries themselves must stay side by side.
        const uint32_t items = Records(layout, r + offsetof(LevelInfoRecord, items), s.items.size(), sizeof(LevelItemEntry));
        for (size_t i = 0; i < s.items.size(); ++i) {
            const LevelItemSpec& it = s.items[i];
            const uint32_t e = items + static_cast<uint32_t>(i * sizeof(LevelItemEntry));
            layout.Put(e + offsetof(LevelItemEntry, nameTextId), it.nameTextId);
            layout.Put(e + offsetof(LevelItemEntry, descriptionTextId), it.descriptionTextId);
            layout.Put(e + offsetof(LevelItemEntry, value), it.value);
            layout.Put(e + offsetof(LevelItemEntry, thirdTextId), it.thirdTextId);
            layout.Put(e + offsetof(LevelItemEntry, object), it.object);
            PutObjectList(layout, e + offsetof(LevelItemEntry, objects), it.objects);
        }

        // Parts follow the same scheme as items: the count, a contiguous block of entries, then
        // each entry's fields with its object list appended behind the block.
        layout.Put(r + offsetof(LevelInfoRecord, partCount), static_cast<uint16_t>(s.parts.size()));
        const uint32_t parts = Records(layout, r + offsetof(LevelInfoRecord, parts), s.parts.size(), sizeof(LevelPartEntry));
        for (size_t i = 0; i < s.parts.size(); ++i) {
            const LevelPartSpec& p = s.parts[i];
            const uint32_t e = parts + static_cast<uint32_t>(i * sizeof(LevelPartEntry));
            layout.Put(e + offsetof(LevelPartEntry, pending), p.pending);
            layout.Put(e + offsetof(LevelPartEntry, nameTextId), p.nameTextId);
            layout.Put(e + offsetof(LevelPartEntry, descriptionTextId), p.descriptionTextId);
            layout.Put(e + offsetof(LevelPartEntry, hintTextId), p.hintTextId);
            layout.Put(e + offsetof(LevelPartEntry, thirdTextId), p.thirdTextId);
            layout.Put(e + offsetof(LevelPartEntry, object), p.object);
            layout.Put(e + offsetof(LevelPartEntry, target), p.target);
            layout.Put(e + offsetof(LevelPartEntry, progressNameTextId), p.progressNameTextId);
            layout.Put(e + offsetof(LevelPartEntry, progressObject), p.progressObject);
            PutObjectList(layout, e + offsetof(LevelPartEntry, objects), p.objects);
        }

        layout.Put(r + offsetof(LevelInfoRecord, flagCount), static_cast<uint16_t>(s.flags.size()));
        const uint32_t flags = Records(layout, r + offsetof(LevelInfoRecord, flags), s.flags.size(), sizeof(LevelFlagEntry));
        for (size_t i = 0; i < s.flags.size(); ++i) {
            const LevelFlagSpec& f = s.flags[i];
            const uint32_t e = flags + static_cast<uint32_t>(i * sizeof(LevelFlagEntry));
            layout.Put(e + offsetof(LevelFlagEntry, nameTextId), f.nameTextId);
            layout.Put(e + offsetof(LevelFlagEntry, secondTextId), f.secondTextId);
            layout.Put(e + offsetof(LevelFlagEntry, object), f.object);
            // The flag's object list lands after the whole flag block; a flag without objects
            // still gets a count of 0.
            PutObjectList(layout, e + offsetof(LevelFlagEntry, objects), f.objects);
        }
    }
    return layout.Section(11, id);
}

}  // namespace datagen
