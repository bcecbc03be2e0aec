/*
 * Resolves two font ids at init and keeps the results until the next init or release.
 */
#include "ui/text_fonts.h"

#include "data/res/dtp_data_section.h"

namespace {
TextFonts s_fonts;

// Ids outside 1 to 32767, such as -1, give null without a lookup.
void* Resolve(int64_t id) {
    return (id > 0 && id <= 0x7FFF) ? DTP_GetLoadedData(static_cast<uint32_t>(id)) : nullptr;
}
}  // namespace

void InitTextFonts(int64_t mainId, int64_t secondaryId) {
    s_fonts.mainId = mainId;
    s_fonts.secondaryId = secondaryId;
    s_fonts.main = Resolve(mainId);
    s_fonts.secondary = Resolve(secondaryId);
}

void ReleaseTextFonts() { s_fonts = TextFonts{}; }
const TextFonts& GetTextFonts() { return s_fonts; }
