// Seeds of the text-table parser: tables the table writer lays out, the shell's
// own texts, empty entries, multi-byte and invalid UTF-8 texts.
#include <string>

#include "datagen/demo_data.h"
#include "datagen/text_table_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(texttable) {
    seeds.Input("shell-texts", datagen::BuildTextTable(datagen::ShellTexts()));
    // Id 1 is left out, so the ids have a gap. The literal is split before "e" because \x9Fe would
    // read as one hex escape. C0 80 is an overlong NUL, and E6 97 lacks its third byte.
    seeds.Input("mixed", datagen::BuildTextTable({{0, "OK"},
                                                  {2, ""},
                                                  {3, "Gr\xC3\xBC\xC3\x9F" "e"},
                                                  {4, "\xE6\x97\xA5\xE6\x9C\xAC"},
                                                  {5, "\xF0\x9F\x98\x80"},
                                                  {6, "bad \xC0\x80 lead"},
                                                  {7, "cut \xE6\x97"}}));
    seeds.Input("empty", datagen::BuildTextTable({}));

    seeds.Word32("count_1", 1);
    // As a signed 32-bit count this is the lowest negative value.
    seeds.Word32("count_negative", 0x80000000u);
    seeds.Word32("offset_header", sizeof(TextTableHeader));
    seeds.Word("two_byte", std::string("\xC2\x80"));
    seeds.Word("three_byte", std::string("\xE0\xA0\x80"));
    seeds.Word("four_byte", std::string("\xF4\x8F\xBF\xBF"));
    // C1 can only lead an overlong form: C1 80 would decode to 0x40, which fits one byte.
    seeds.Word("bad_lead", std::string("\xC1\x80"));
    // Built by count, since a plain "\0" literal would end at once and give an empty word.
    seeds.Word("nul", std::string(1, '\0'));
}
