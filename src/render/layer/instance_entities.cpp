#include "render/layer/instance_entities.h"

#include "data/objects/object_tracker.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_services.h"
#include "render/layer/instance_drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"
#include "render/scene/world_scene.h"

namespace {

// The scene the instances' entities were made in: a replaced world scene
// took them with it.
qel::Scene* s_entityScene = nullptr;

// Entity flags of an instance entity: bit 1 set at creation; bit 0 marks a
// camera-anchored one.
constexpr uint32_t kEntityFlagInstance = 0x2;
constexpr uint32_t kEntityFlagAnchored = 0x1;

qel::ISceneEntity* EntityOf(const Instance* instance) {
    return static_cast<qel::ISceneEntity*>(instance->sceneEntity);
}

bool UnitHidden(const Instance* instance) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    return unit == nullptr || unit->hidden != 0;
}

void ForgetEntities() {
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) i->sceneEntity = nullptr;
}

}  // namespace

void CreateInstanceEntity(Instance* instance) {
    qel::Scene* scene = SCENE_GetWorldScene();
    qel::InstanceDrawable* drawable = qel::InstanceDrawable::FromDrawable(instance->drawable);
    if (scene == nullptr || drawable == nullptr || instance->sceneEntity != nullptr) return;
    qel::SceneEntity* entity = scene->CreateEntity();
    if (entity == nullptr) return;
    entity->SetEnabled(false);
    entity->SetName(instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "");
    entity->SetFlags(kEntityFlagInstance, 0);
    entity->SetDrawable(drawable);
    if (const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID); unit != nullptr && unit->cellGroup)
        entity->SetHomeCellGroup(unit->cellGroup);
    instance->sceneEntity = static_cast<qel::ISceneEntity*>(entity);
}

void ReleaseInstanceEntity(Instance* instance) {
    qel::ISceneEntity* entity = EntityOf(instance);
    instance->sceneEntity = nullptr;
    // An entity of a replaced scene is gone already.
    if (entity != nullptr && s_entityScene != nullptr && s_entityScene == SCENE_GetWorldScene()) entity->Release();
}

namespace {
// The instance's drawable was replaced by another kind (a monitor screen),
// after the old one was deleted: the entity lets go of it unreleased and
// goes; the new drawable's owner gives it what it needs.
void DropReplacedDrawable(Instance* instance) {
    qel::ISceneEntity* entity = EntityOf(instance);
    if (entity == nullptr || s_entityScene == nullptr || s_entityScene != SCENE_GetWorldScene()) return;
    if (qel::InstanceDrawable::FromDrawable(instance->drawable) != nullptr) {
        entity->SetDrawable(static_cast<qel::InstanceDrawable*>(instance->drawable));
        return;
    }
    entity->SetDrawable(nullptr);
    entity->Release();
    instance->sceneEntity = nullptr;
}
}  // namespace

void UpdateInstanceEntities() {
    qel::Scene* scene = SCENE_GetWorldScene();
    if (scene != s_entityScene) {
        ForgetEntities();
        s_entityScene = scene;
    }
    // Kept installed: instance tear-down and drawable changes reach the
    // entities through them.
    InstanceServiceHooks hooks;
    hooks.releaseSceneEntity = &ReleaseInstanceEntity;
    hooks.setSceneDrawable = &DropReplacedDrawable;
    INSTANCE_SetServiceHooks(hooks);
    if (scene == nullptr) return;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        const bool unitHidden = UnitHidden(i);
        if (i->sceneEntity == nullptr) {
            if (unitHidden) continue;
            CreateInstanceEntity(i);
            if (i->sceneEntity == nullptr) continue;
        }
        qel::SceneEntityUpdate update;
        if ((i->flags & kInstanceFlagHidden) != 0 || unitHidden) {
            update.changeMask = qel::kEntityUpdateEnabled;
            update.enabled = 0;
        } else {
            EntityOf(i)->SetFlags(0, kEntityFlagAnchored);
            if (i->boneMatrices != nullptr) {
                update.matrix = i->boneMatrices[0];
                update.changeMask |= qel::kEntityUpdateMatrix;
            }
            update.changeMask |= qel::kEntityUpdateEnabled;
            update.enabled = 1;
        }
        EntityOf(i)->Update(update);
    }
}
