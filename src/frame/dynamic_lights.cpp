/*
 * Once per frame the pass visits each occupied light slot, recomputes its position and intensity,
 * hands both to the render light and then ages the slot. A slot follows a bone or marker when its
 * source yields a matrix, and otherwise keeps the position it has. Slots with a definition go
 * through the oriented placement, the rest get a bare translation. The slot is shared by these
 * steps, so intensity is set before placement and release comes last.
 */
#include "frame/dynamic_lights.h"

#include <cmath>

#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "frame/particle_frame.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "render/layer/dynamic_light.h"

SpotLightCallback gSpotLightCallback = nullptr;

bool LEVEL_SpotLightsAllowed(const LevelRecord* level) {
    return level != nullptr && level->settings.bytes[kLevelSettingsSpotLights] != 0;
}

int32_t INSTANCE_GetFadeValue(const Instance* instance) { return instance ? instance->fadeValue : 0; }

namespace {

// The bone's or the marker's world matrix of the slot's source; false for the
// instance position or a source the instance cannot give.
bool SourceMatrix(const InstanceDynamicLight& slot, qel::Matrix4& out) {
    const Instance* instance = slot.instance;
    if (slot.source == kLightSourceInstance) return false;
    if (slot.source >= 0) {
        if (!instance->boneMatrices || slot.source >= INSTANCE_GetBoneCount(instance)) return false;
        out = instance->boneMatrices[slot.source];
        return true;
    }
    // Negative sources name markers by their negated id: -5 looks up marker 5.
    return INSTANCE_GetMarkerMatrixByFirstId(instance, -slot.source, out, false);
}

}  // namespace

void DynamicLight_Place(InstanceDynamicLight& slot) {
    if (!slot.light) return;
    qel::Matrix4 m;
    qel::Matrix4SetTranslation(m, qel::Vector3(slot.position.x, slot.position.y, slot.position.z, 0.0f));
    slot.light->SetMatrix(m);
}

void DynamicLight_PlaceOriented(InstanceDynamicLight& slot) {
    if (!slot.light || !slot.definition) return;
    Instance* instance = slot.instance;
    const bool spot = slot.definition->kind == kLightKindSpot;
    const bool player = (instance->flags & kInstanceFlagTimeScaled) != 0;
    if (spot && player) {
        const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
        if (!unit || !LEVEL_SpotLightsAllowed(unit->level)) return;
        // The intensity the pass has just set is overridden here, so a player's spot stays dark
        // unless the callback below turns it on again. Setting the intensity after placement would
        // undo this.
        slot.light->SetEnabled(false);
        DynamicLight_SetIntensity(slot, 0.0f);
    }
    qel::Matrix4 m;
    qel::Vector3 position = slot.position;
    position.w = 0.0f;
    if (spot) {
        qel::Vector3 d(slot.direction[0], slot.direction[1], slot.direction[2], 0.0f);
        // A stored direction shorter than 0.01 counts as unset; the beam then runs against the
        // source matrix's second row, or straight down without a source.
        if (qel::Vector3LengthSquared(d) < 0.0001f) {
            qel::Matrix4 source;
            d = SourceMatrix(slot, source) ? qel::Vector3(-source.m[1][0], -source.m[1][1], -source.m[1][2], 0.0f)
                                           : qel::Vector3(0.0f, -1.0f, 0.0f, 0.0f);
        }
        if (!qel::Vector3CanNormalize(d)) d = qel::Vector3(0.0f, -1.0f, 0.0f, 0.0f);
        qel::Vector3SafeNormalize(d);
        // A player's beam starts 570 units behind the slot position: aimed along -z from height
        // 1000, it starts at 1570.
        if (player) position = position - d * 570.0f;
        // Two axes across the beam from the up reference; straight up or down
        // takes the x axis instead, which is never parallel then.
        const qel::Vector3 up = std::fabs(d.z) < 0.999f ? qel::Vector3(0.0f, 0.0f, 1.0f) : qel::Vector3(1.0f, 0.0f, 0.0f);
        qel::Vector3 x;
        qel::Vector3Cross(x, up, d);
        // The cross product shrinks as the beam nears the up reference (about 0.44 long at d.z =
        // 0.9), so it needs normalizing. The second axis is then already of unit length.
        qel::Vector3SafeNormalize(x);
        qel::Vector3 y;
        qel::Vector3Cross(y, d, x);
        qel::Matrix4FromAxes(m, x, y, d);
        qel::Matrix4SetTranslation(m, position);
        m.m[3][3] = 1.0f;
        if (gSpotLightCallback) gSpotLightCallback(instance, m);
    } else {
        qel::Matrix4SetTranslation(m, position);
    }
    slot.light->SetMatrix(m);
}

void INSTANCE_UpdateDynamicLights(GameTracker&) {
    gDynamicLightCount = 0;
    const int32_t whole = gParticleWholeFrames;
    for (InstanceDynamicLight& slot : gDynamicLights) {
        if (!slot.instance) continue;
        ++gDynamicLightCount;
        Instance* instance = slot.instance;

        qel::Matrix4 source;
        if (SourceMatrix(slot, source))
            slot.position = qel::Vector3(source.m[3][0], source.m[3][1], source.m[3][2], 0.0f);

        float f = 1.0f;
        // Fade-in wins over fade-out while both apply. With fadeIn 10, age 0 gives 0 and age 5
        // gives 0.5; with fadeOut 20, a remaining life of 5 gives 0.25.
        if (slot.age < slot.fadeIn) {
            f = static_cast<float>(slot.age) / static_cast<float>(slot.fadeIn);
        } else if (slot.life != -1 && slot.fadeOut > 0 && slot.life < slot.fadeOut) {
            f = static_cast<float>(slot.life) / static_cast<float>(slot.fadeOut);
        }
        if (!(instance->flags & kInstanceFlagIgnoreFade))
            f *= 1.0f - static_cast<float>(INSTANCE_GetFadeValue(instance)) * 0.000244140625f;
        if (instance->flags & kInstanceFlagHidden) f = 0.0f;
        if (slot.definition) f *= slot.definition->intensityFactor;
        f *= slot.baseIntensity;
        DynamicLight_SetIntensity(slot, f);

        const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
        // While the unit is held or not found the light keeps its last placement, but its fades
        // and life run on.
        if (unit && unit->overlayHold == 0 && slot.light) {
            if (slot.definition) {
                DynamicLight_PlaceOriented(slot);
            } else {
                DynamicLight_Place(slot);
            }
            slot.light->SetHomeCellGroup(unit->cellGroup);
        }

        slot.age += whole;
        if (slot.life != -1) {
            slot.life -= whole;
            // Life -1 means endless. A finite life that steps onto -1, such as 2 minus 3 frames,
            // is freed in the same pass and so is never taken for endless.
            if (slot.life <= 0) DynamicLight_Free(slot);
        }
    }
}
