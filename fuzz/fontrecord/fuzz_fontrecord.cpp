// Feeds arbitrary bytes as a font record item: the record check, then, for a
// record it accepts, the font made of it and every text path that reads it
// (glyph lookup, the ASCII cache, measuring, a wrapped and a fitted block,
// screen text, the draw without a device). A damaged record must be refused
// or read inside its item, never outside.
//
// Input: the item's bytes, where an aligned word with its top bit set is a
// pointer slot holding the offset of its target in its low bits; the harness
// turns those into references, as the loader's fixups do.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "ui/text/font.h"
#include "ui/text/screen_text.h"
#include "ui/text/text_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // Exactly the item's bytes in the arena (references are arena offsets).
    auto* item = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size ? size : 1, qel::kMemTagMisc));
    std::memcpy(item, data, size);
    for (uint32_t at = 0; at + 4 <= size; at += 4) {
        uint32_t word;
        std::memcpy(&word, item + at, 4);
        if ((word & 0x80000000u) && (word & 0x7FFFFFFFu) <= size) {
            const uint32_t offset = qel::ArenaOffsetOf(item + (word & 0x7FFFFFFFu));
            std::memcpy(item + at, &offset, 4);
        }
    }
    FONT_SetTextureLookup([](uint32_t) -> const qel::PCTexture* { return nullptr; });
    if (const FontRecord* record = FONT_CheckRecord(item, static_cast<uint32_t>(size))) {
        InitTextSystem(record, record);
        const Font& font = *TextRenderer::Main()->GetFont();
        for (uint32_t code : {0u, 10u, 32u, 65u, 127u, 160u, 6144u, 6319u, 0x10FFFFu}) {
            bool fallback = false;
            if (font.Lookup(code, &fallback) == nullptr) __builtin_trap();
            (void)font.Ascii(code & 0x7F)->width;
        }
        static const char kText[] = "Abc def\\ghi\njk\x1b" "lm\x01\xE1\xA0\x80 n\xC3\xA9 pqrstuvwxyz";
        (void)TextRenderer::MeasureStringWidth(kText);
        qel::UIRect rect;
        rect.min = qel::Vector4(-5.0f, -2.0f, 20.0f, 0.0f);
        rect.max = qel::Vector4(5.0f, 2.0f, 20.0f, 0.0f);
        TextRenderer::Main()->AddText(kText, rect, 20, true);
        TextRenderer::SetAlignment(kTextAlignCentreX | kTextAlignCentreY);
        TextRenderer::SetRevealCount(7.5f);
        TextRenderer::Main()->AddText(kText, rect, 0, false);
        TextRenderer::SetFitInside();
        TextRenderer::SetFixedSize(true, true);
        if (TextBlock* block = TextRenderer::GetLastBlock()) {
            qel::UIRect bounds;
            block->GetBounds(bounds);
        }
        PrintCentred(kText, 380.0f, true);
        DrawTextBlocks();
        ReleaseTextSystem();
    }
    qel::GetDefaultAllocator()->Free(item);
    return 0;
}
