#include "data/stream/level_record.h"

#include <cstring>

#include "data/res/section_span.h"

bool LevelRecord_Check(const LevelRecord* level, uint32_t size, std::string* why) {
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (!level || size < sizeof(LevelRecord)) return fail("shorter than a level record");
    if (level->version != kLevelRecordVersion) return fail("wrong version");
    const SectionSpan span(level, size);
    if (!span.Holds(level->intros.first.Offset(), level->intros.count, sizeof(LevelIntro), 4))
        return fail("intros outside the level");
    for (uint32_t i = 0; i < level->intros.count; ++i) {
        const qel::Ref32<char> name = level->intros.first.Get()[i].name;
        if (name.IsNull()) continue;
        const uint32_t room = span.Remaining(name.Offset());
        if (room == 0 || !span.Holds(name.Offset(), 1, 1) || std::memchr(name.Get(), 0, room) == nullptr)
            return fail("intro name outside the level");
    }
    if (!span.Holds(level->weather.Offset(), 1, sizeof(LevelWeather), 4) && !level->weather.IsNull())
        return fail("weather settings outside the level");
    return true;
}
