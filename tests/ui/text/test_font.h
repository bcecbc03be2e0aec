// Fonts for tests that queue, measure or draw text: a font record built by
// the demo writer (or a spec of the test's own) loaded as the resource
// loader leaves it, made the text system's main font for the test's scope.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/memory/arena.h"
#include "data/objects/loaded_section.h"
#include "data/res/dtp_data_section.h"
#include "datagen/font_writer.h"
#include "ui/text/font.h"
#include "ui/text/text_renderer.h"

class TestFont {
public:
    explicit TestFont(const datagen::FontSpec& spec = datagen::DemoFontSpec(0))
        : m_section(std::make_unique<LoadedSection>(datagen::BuildFontSection(1, spec))) {}
    // The record, or null when the spec cannot be read as one.
    const FontRecord* Record() const { return FONT_CheckRecord(m_section->As<void>(), m_section->Size()); }

private:
    std::unique_ptr<LoadedSection> m_section;
};

// The demo font (no texture) as the main font while it lives.
class InstalledTestFont {
public:
    explicit InstalledTestFont(const datagen::FontSpec& spec = datagen::DemoFontSpec(0),
                               const datagen::FontSpec* second = nullptr)
        : m_primary(spec) {
        if (second != nullptr) m_second = std::make_unique<TestFont>(*second);
        InitTextSystem(m_primary.Record(), m_second ? m_second->Record() : nullptr);
    }
    ~InstalledTestFont() { ReleaseTextSystem(); }

private:
    TestFont m_primary;
    std::unique_ptr<TestFont> m_second;
};

// Loads a font record as data item `id` of the data-table store, with its
// glyph table reference fixed up as the resource loader leaves it.
inline void LoadFontItem(DTPDataSection& dtp, uint32_t id, const datagen::FontSpec& spec) {
    const datagen::ResSectionSpec section = datagen::BuildFontSection(id, spec);
    bool skip = false;
    const auto size = static_cast<uint32_t>(section.data.size());
    const int32_t h = dtp.StartTypedResource(id, kFontItemSubType, 0, size, &skip);
    dtp.HandleResourceData(h, section.data.data(), size, 0);
    ResSectionRecord record{};
    record.dataSize = size;
    record.type = 7;
    record.id = id;
    dtp.HandleResourceLoaded(h, record);
    auto* data = static_cast<uint8_t*>(DTP_GetLoadedData(id));
    ASSERT_NE(data, nullptr) << "font item " << id;
    for (const auto& f : section.table0) {
        const uint32_t word = qel::ArenaOffsetOf(data + f.targetOffset);
        std::memcpy(data + f.patchOffset, &word, 4);
    }
}
