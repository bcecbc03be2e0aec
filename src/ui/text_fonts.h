// The text fonts screen text is drawn with: a main font and, for languages that
// need one, a secondary font, both font data items of the data tables. Main
// thread only.
#pragma once
#include <cstdint>

struct TextFonts {
    int64_t mainId = -1;        // data-table id; -1 = none
    int64_t secondaryId = -1;
    void* main = nullptr;       // the loaded font data, null while not loaded
    void* secondary = nullptr;
};

// Takes the fonts of these data ids (each -1 for none); a font whose item is not
// loaded keeps its id with no data.
void InitTextFonts(int64_t mainId, int64_t secondaryId);
void ReleaseTextFonts();
const TextFonts& GetTextFonts();
