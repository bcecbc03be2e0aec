// Seeds of the subtitle file target: the demo intro's file, every language's
// key, escapes, several cues and broken ones.
#include <string>

#include "datagen/movie_writer.h"
#include "seeds/seed_registry.h"

// The target loads each input once per language, so one file with every key gives each of those
// passes the same cues to play. Inputs are plain text, and the dictionary holds the marks that
// shape it.
VEMRA_FUZZ_SEEDS(subtitlefile) {
    const std::string intro = datagen::DemoIntroSubtitles();
    seeds.Input("demo-intro", datagen::Bytes(intro.begin(), intro.end()));
    std::vector<std::pair<std::string, std::string>> all;
    // Without the C++ escaping the text is \(0)a\nb\(1.5)\"c\\\(2)d, with cues at 0, 1.5 and 2
    // seconds.
    for (const char* key : {"lang_english", "Lang_French", "lang_german", "lang_italian", "lang_spanish", "lang_japanese",
                            "lang_portugese", "lang_polish", "lang_ukenglish", "lang_russian", "lang_czech",
                            "lang_dutch", "lang_hungarian"})
        all.emplace_back(key, "\\(0)a\\nb\\(1.5)\\\"c\\\\\\(2)d");
    const std::string every = datagen::BuildSubtitleFile(all);
    seeds.Input("every-language", datagen::Bytes(every.begin(), every.end()));
    // The quote is never closed, the first cue lacks its parenthesis after 0.5, and the second has
    // x for a time.
    const std::string broken = "LANG_ENGLISH \"\\(0.5 open\\(x)y\n";
    seeds.Input("broken", datagen::Bytes(broken.begin(), broken.end()));
    seeds.Word("cue", std::string("\\("));
    // Two characters, a backslash and an n, not a line feed.
    seeds.Word("break", std::string("\\n"));
    seeds.Word("key", std::string("lang_english"));
    seeds.Word("quote", std::string("\""));
}
