// Seeds of the UTF-8 routines: the shell's texts and characters of every length,
// with cut and invalid sequences.
#include <string>

#include "datagen/demo_data.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(utf8) {
    std::string shell;
    for (const auto& [id, text] : datagen::ShellTexts()) shell += text + "\n";
    seeds.Input("shell-texts", shell);
    seeds.Input("every-length", std::string("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
    // U+D800 and U+DFFF, the two ends of the surrogate range, then "/" overlong in two and in
    // three bytes.
    seeds.Input("surrogates-and-overlong", std::string("\xED\xA0\x80\xED\xBF\xBF\xC0\xAF\xE0\x80\xAF"));
    seeds.Input("cut", std::string("end \xF0\x9F\x98"));
    // U+10FFFF, the last code point, followed by U+110000, the first value past it.
    seeds.Input("highest", std::string("\xF4\x8F\xBF\xBF\xF4\x90\x80\x80"));

    seeds.Word("two_byte", std::string("\xC2\x80"));
    seeds.Word("three_byte", std::string("\xE0\xA0\x80"));
    // U+10000, the lowest code point that takes two UTF-16 units.
    seeds.Word("four_byte", std::string("\xF0\x90\x80\x80"));
    seeds.Word("surrogate", std::string("\xED\xA0\x80"));
    seeds.Word("beyond", std::string("\xF4\x90\x80\x80"));
    // The target passes its text as the argument of a "%s" format, so there these characters are
    // plain text.
    seeds.Word("format", std::string("%s"));
}
