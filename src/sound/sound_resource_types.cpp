/*
 * Owns the section and resource handlers as one heap block and enters them in the handler tables.
 * The tables get plain pointers into that block, so registering creates it first and unregistering
 * empties the tables before deleting it. The wave section is also reachable through its own
 * pointer, which can be redirected.
 */
#include "sound/sound_resource_types.h"

#include "anim/animation_section.h"
#include "data/objects/object_tracker.h"
#include "render/backend/render_resource_sections.h"
#include "script/script_section.h"
#include "sound/sound_owner.h"

namespace {

struct StandardHandlers {
    AnimationSection animation;
    qel::RenderResourceSection renderResources[2];  // types 12 and 5
    qel::WaveSection wave;
    ScriptSection script;
    ShaderLibSection shaderLib;
    MaterialSection material;
    qel::SoundResourceType sound;
    LightResourceType light;
};

StandardHandlers* s_handlers = nullptr;
qel::WaveSection* s_waves = nullptr;

}  // namespace

void qel::SoundResourceType::EntryGoingAway(int32_t id) { SOUND_ReleaseDefinitionOwners(id); }

qel::WaveSection* qel::GetWaveSection() { return s_waves; }
void qel::SetWaveSection(WaveSection* section) { s_waves = section; }

void RegisterSoundAndLightResourceTypes(const char* dataRoot) {
    // Makes a repeated call start afresh without leaking the earlier block; on the first call it
    // does nothing.
    UnregisterSoundAndLightResourceTypes();
    InitResolveSections(dataRoot);
    s_handlers = new StandardHandlers;
    s_waves = &s_handlers->wave;
    RegisterSectionHandler(2, &s_handlers->animation);
    RegisterSectionHandler(5, &s_handlers->renderResources[1]);
    RegisterSectionHandler(6, &s_handlers->wave);
    RegisterSectionHandler(8, &s_handlers->script);
    RegisterSectionHandler(9, &s_handlers->shaderLib);
    RegisterSectionHandler(10, &s_handlers->material);
    RegisterObjectSection();
    RegisterSectionHandler(12, &s_handlers->renderResources[0]);
    RegisterResourceTypeHandler(kSoundResourceType, &s_handlers->sound);
    RegisterResourceTypeHandler(kLightResourceType, &s_handlers->light);
}

void UnregisterSoundAndLightResourceTypes() {
    if (!s_handlers) return;
    // Null takes each handler out while the block still exists, so no table is left pointing at
    // freed memory.
    for (uint32_t type : {2u, 5u, 6u, 8u, 9u, 10u, 12u}) RegisterSectionHandler(type, nullptr);
    RegisterResourceTypeHandler(kSoundResourceType, nullptr);
    RegisterResourceTypeHandler(kLightResourceType, nullptr);
    UnregisterObjectSection();
    ShutdownResolveSections();
    // A section put in through SetWaveSection belongs to someone else and stays.
    if (s_waves == &s_handlers->wave) s_waves = nullptr;
    delete s_handlers;
    s_handlers = nullptr;
}
