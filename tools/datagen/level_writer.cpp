#include "datagen/level_writer.h"

#include <cstddef>

namespace datagen {

ResSectionSpec BuildLevelSection(const LevelSpec& spec) {
    SectionLayout layout;
    const uint32_t base = layout.Reserve(sizeof(LevelRecord));
    LevelRecord level{};
    level.version = spec.version;
    level.unitId = spec.unitId;
    level.settings.flags = spec.flags;
    level.heightPlane = spec.heightPlane;
    level.intros.count = static_cast<uint32_t>(spec.intros.size());
    level.ambienceObjectId = spec.ambienceObjectId;
    layout.Put(base, level);
    if (spec.weather) layout.Ref(base + offsetof(LevelRecord, weather), layout.AddRecord(*spec.weather));
    if (!spec.intros.empty()) {
        const uint32_t intros = layout.Reserve(sizeof(LevelIntro) * spec.intros.size());
        layout.Ref(base + offsetof(LevelRecord, intros) + offsetof(LevelList<LevelIntro>, first), intros);
        for (size_t i = 0; i < spec.intros.size(); ++i) {
            const LevelIntroSpec& s = spec.intros[i];
            const uint32_t at = intros + static_cast<uint32_t>(i * sizeof(LevelIntro));
            LevelIntro intro{};
            intro.objectId = s.objectId;
            intro.uniqueId = s.uniqueId;
            intro.options = s.options;
            intro.state = s.state;
            layout.Put(at, intro);
            if (!s.name.empty())
                layout.Ref(at + offsetof(LevelIntro, name), layout.Add(s.name.c_str(), s.name.size() + 1, 1));
        }
    }
    return layout.Section(0, static_cast<uint32_t>(spec.unitId));
}

Bytes BuildLevelResFile(const LevelSpec& spec) {
    ResFileSpec file;
    file.sections = {BuildLevelSection(spec)};
    return BuildResFile(file);
}

LevelSpec DemoStartLevel() {
    LevelSpec spec;
    spec.unitId = 1;
    return spec;
}

}  // namespace datagen
