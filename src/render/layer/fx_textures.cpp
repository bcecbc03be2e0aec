/*
 * Looks up texture ids in objects' animated texture lists and keeps the default effect set filled
 * from them. Refreshing reloads only when the well-known object's data pointer differs from the
 * last source.
 */
#include "render/layer/fx_textures.h"

#include "core/fatal/fatal_error.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"

FxDefaultTextures gFxDefaultTextures;

namespace {

// The object the set was last filled from (compared, never followed).
const void* s_defaultSource = nullptr;

}  // namespace

uint32_t FX_GetEffectTexture(const ObjectDefinition* object, const char* name, int32_t model, int32_t frame) {
    if (name == nullptr) name = "(unnamed)";
    // The code below follows object and indexes its models, so it relies on the fatal call not
    // returning.
    if (object == nullptr || model < 0 || model >= object->modelCount)
        FatalErrorAnyLength("object %s does not have model %d for use in an effect.\n", name, model);
    const ObjectModelHeader* header = object->models.IsNull() ? nullptr : object->models.Get()[model].Get();
    const ObjectModelTextureFrames* list = ObjectModel_GetTextureFrames(header);
    if (list == nullptr || list->count == 0 || list->ids.IsNull())
        FatalErrorAnyLength("Error, model %d object %s has no animated texture list!\n", model, name);
    if (frame < 0 || static_cast<uint32_t>(frame) >= list->count)
        FatalErrorAnyLength("Error, texture-frame %d does not exists in model %d of object %s", frame, model, name);
    return list->ids.Get()[frame];
}

void FX_LoadDefaultEffectTextures(const ObjectDefinition* object, const char* name) {
    // Built in a local set, so the shared one is replaced only after all three lookups have
    // succeeded.
    FxDefaultTextures set;
    set.loaded = true;
    for (int32_t frame : {kFxDefaultGlowFrame, kFxDefaultTrailFrame, kFxDefaultSecondPointFrame})
        set.frames[frame] = FX_GetEffectTexture(object, name, 0, frame);
    gFxDefaultTextures = set;
    // Remembering the source makes later refreshes do nothing. After loading from some other
    // object, the next refresh puts the well-known object's frames back if it is loaded.
    s_defaultSource = object;
}

bool FX_RefreshDefaultEffectTextures() {
    const void* data = WellKnownObjectData(kDefaultEffectObjectRow);
    if (data == nullptr || data == s_defaultSource) return false;
    FX_LoadDefaultEffectTextures(static_cast<const ObjectDefinition*>(data), WellKnownObjectName(kDefaultEffectObjectRow));
    return true;
}
