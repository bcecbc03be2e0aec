// What the writers of an object definition's records share: the definition
// (object_writer.cpp) places its model records (object_model_writer.cpp) and
// family records (object_family_writer.cpp) through these.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/object_writer.h"
#include "datagen/section_layout.h"

namespace datagen {

// Appends an array and references it from the slot at `patch`; nothing for an
// empty array (the slot stays 0).
template <class T>
void RefArray(SectionLayout& layout, uint32_t patch, const std::vector<T>& items, uint32_t align = 4) {
    if (items.empty()) return;
    layout.Ref(patch, layout.AddArray(items, align));
}

// Each appends its record (and what the record references) and returns the
// record's offset.
uint32_t LayoutModel(SectionLayout& layout, const ObjectModelSpec& m);
uint32_t LayoutEngagement(SectionLayout& layout, const ObjectDefinitionSpec::Engagement& spec);
uint32_t LayoutBreakable(SectionLayout& layout, const ObjectDefinitionSpec::Breakable& spec);
uint32_t LayoutUber(SectionLayout& layout, const ObjectDefinitionSpec::Uber& spec);
uint32_t LayoutArticulated(SectionLayout& layout, const ObjectDefinitionSpec::Articulated& spec);

}  // namespace datagen
