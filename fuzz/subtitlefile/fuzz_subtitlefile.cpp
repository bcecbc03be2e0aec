// Reads arbitrary bytes as a movie's subtitle file in every language and plays
// its cues through a movie time that steps on to the end, as the movie player
// does. Every read must stay inside the bytes and every line inside its cut;
// the cues must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sound/subtitle_file.h"

namespace {

void Check(const char* line, float, void*) {
    if (std::strlen(line) > kSubtitleLineCharacters) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    for (int32_t language = 0; language < kSubtitleLanguageCount; ++language) {
        SubtitleFile file;
        if (!SubtitleFile_Load(file, bytes, size, language)) continue;
        for (float seconds = 0.0f; seconds < 20.0f && file.HasCues(); seconds += 0.25f)
            SubtitleFile_ShowDue(file, seconds, &Check, nullptr);
        SubtitleFile_ShowDue(file, 1e30f, &Check, nullptr);
    }
    return 0;
}
