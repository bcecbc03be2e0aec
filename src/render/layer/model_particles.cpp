/*
 * Gives a particle a drawable and a scene entity, places that entity for the view and lets it go
 * again. FX_MakeModelParticle creates both and stores them in the particle, PlaceModelParticles
 * walks the system's chain to set each entity's matrix and visibility, and
 * FX_ReleaseModelParticleEntity clears the pointers. The scene of the latest entity is remembered,
 * so that an entity is released only while the current world scene still lists it.
 */
#include "render/layer/model_particles.h"

#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/particle_system.h"
#include "render/layer/static_model_drawables.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"
#include "render/scene/world_scene.h"

namespace {

// One full turn in radians: particle orientations are in turns, so 0.25 is a quarter turn.
constexpr float kTurn = 6.2831855f;

// The scene the model particles' entities were made in: an entity of a
// scene replaced since is gone with it.
qel::Scene* s_entityScene = nullptr;

// Only compares pointers and does not read through `entity`, which may have been destroyed along
// with its scene.
bool SceneHolds(qel::Scene* scene, const qel::SceneEntity* entity) {
    if (scene == nullptr || scene != s_entityScene) return false;
    for (int32_t i = 0; i < scene->m_entities.Count(); ++i)
        if (scene->m_entities[i] == entity) return true;
    return false;
}

}  // namespace

void FX_MakeModelParticle(Particle& p, const ObjectModelHeader* model, Instance* source, int32_t slot, float scale) {
    // Replaces the draw class bits and keeps the kind bits under the mask.
    p.kind = static_cast<uint8_t>(kParticleModelDrawClass | (p.kind & kParticleKindMask));
    p.flags |= kParticleOwned;
    // The slot counts from 1 and has to fit an int8_t; anything outside 1 to 127, or a missing
    // model, becomes -1 for no bone.
    p.modelSlot = static_cast<int8_t>(model != nullptr && slot >= 1 && slot <= 127 ? slot : -1);
    p.modelScale = scale;
    // Cleared before the early returns, so that placing and releasing a particle without an entity
    // do nothing.
    p.modelDrawable = nullptr;
    p.sceneEntity = nullptr;
    qel::Scene* scene = SCENE_GetWorldScene();
    if (model == nullptr || scene == nullptr) return;
    auto* drawable = new qel::ModelParticleDrawable(model, 0, source);
    qel::SceneEntity* entity = scene->CreateEntity();
    if (entity == nullptr) {
        // No entity took the drawable, so it has to be let go here.
        drawable->Release();
        return;
    }
    // SceneHolds rejects every entity while the current scene differs from this one, so it must be
    // recorded before the entity can be released.
    if (scene != s_entityScene) s_entityScene = scene;
    entity->SetEnabled(false);
    entity->SetLightingMode(qel::kEntityDynamicLighting);
    drawable->SetColour(reinterpret_cast<const uint8_t*>(&p.colour));
    entity->SetDrawable(drawable);
    if (source != nullptr)
        if (const StreamUnit* unit = STREAM_GetStreamUnitWithID(source->streamUnitID); unit && unit->cellGroup)
            entity->SetHomeCellGroup(unit->cellGroup);
    p.modelDrawable = drawable;
    p.sceneEntity = entity;
}

void FX_ReleaseModelParticleEntity(Particle& p) {
    auto* entity = static_cast<qel::SceneEntity*>(p.sceneEntity);
    // The pointers are cleared whatever the scene holds, so a second call finds nothing to
    // release.
    p.sceneEntity = nullptr;
    p.modelDrawable = nullptr;
    if (entity != nullptr && SceneHolds(SCENE_GetWorldScene(), entity)) entity->Release();
}

void PlaceModelParticles(ParticleSystem& system) {
    const int16_t* links = system.writer->chainNext;
    // A link outside the pool, or a walk longer than the pool, ends it.
    int32_t steps = 0;
    for (int32_t i = system.chainHead[2]; i >= 0 && i < kParticleCount && steps < kParticleCount;
         i = links[i], ++steps) {
        Particle& p = system.particles[i];
        auto* entity = static_cast<qel::SceneEntity*>(p.sceneEntity);
        auto* drawable = static_cast<qel::ModelParticleDrawable*>(p.modelDrawable);
        if (!system.live[i] || entity == nullptr || drawable == nullptr) continue;
        const ObjectModelRenderTable* render = ObjectModel_GetRender(drawable->GetObjectModel());
        const float radius = render != nullptr ? render->boundingRadius : 0.0f;
        if (!FX_IsSphereInPlayerView(p.position, radius, nullptr, nullptr)) {
            // Disabled, not released: a later call enables it again once it is in view.
            entity->SetEnabled(false);
            continue;
        }
        qel::Matrix4 m;
        qel::Matrix4BuildRotationZYX(m, qel::Vector3(p.orientation.x * kTurn, p.orientation.y * kTurn,
                                                     p.orientation.z * kTurn, 0.0f));
        qel::Vector3 at(p.position.x, p.position.y, p.position.z, 1.0f);
        const ObjectRenderBone* bones = render != nullptr ? render->bones.Get() : nullptr;
        // Slot 1 is bones[0], so a slot equal to boneCount is still in range.
        if (p.modelSlot >= 1 && bones != nullptr && static_cast<uint32_t>(p.modelSlot) <= render->boneCount) {
            const float* pivot = bones[p.modelSlot - 1].pivot;
            qel::Vector3 turned;
            // Turned with w 0, as a direction. Without rotation a pivot of (0, 2, 0) shifts the
            // model by -2 in y.
            qel::Matrix4TransformVector(turned, m, qel::Vector3(-pivot[0], -pivot[1], -pivot[2], 0.0f));
            at = at + turned;
        }
        const float s = p.size * p.modelScale;
        // Scales only the 3x3 part, after the pivot was turned by the pure rotation; the position
        // goes into row 3 unscaled.
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t c = 0; c < 3; ++c) m.m[row][c] *= s;
        m.m[3][0] = at.x;
        m.m[3][1] = at.y;
        m.m[3][2] = at.z;
        entity->SetMatrix(m);
        entity->SetEnabled(true);
    }
}

void PlaceModelParticlesForView(ParticleSystem* system) {
    // A negative head means an empty chain.
    if (system != nullptr && system->chainHead[2] >= 0) PlaceModelParticles(*system);
}
