#include "ai/enemy_services.h"

#include "instance/birth/instance_kill.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_item.h"
#include "instance/messages/instance_message.h"
#include "objects/small/spawner.h"

bool ENEMY_IsPointOutOfReach(const Instance* /*enemy*/, const qel::Vector3& from, const qel::Vector3& to,
                             float distance) {
    return !(qel::Vector3LengthXY(to - from) < distance);
}

bool SegmentPlaneIntersect(qel::Vector3& out, const qel::Vector3& start, const qel::Vector3& end,
                           const qel::Vector3& n, float d) {
    const qel::Vector3 c = end - start;
    const float k = qel::Vector3Dot(n, c);
    if (k == 0.0f) return false;
    const float t = -(qel::Vector3Dot(n, start) - d) / k;
    if (t < 0.0f || t > 1.0f) return false;
    out.x = start.x + t * c.x;
    out.y = start.y + t * c.y;
    out.z = start.z + t * c.z;
    return true;
}

void ENEMY_Kill(Instance* enemy, Instance*, bool) {
    if (enemy != nullptr) INSTANCE_RemoveIfAlive(enemy);
}

Instance* ENEMY_SpawnChild(Instance* enemy, int32_t objectId, const qel::Vector3& position) {
    if (enemy == nullptr || ENEMY_IsRemoteControlled(enemy)) return nullptr;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(objectId);
    if (object == nullptr) return nullptr;
    Instance* child = INSTANCE_BirthChildObject(enemy, object, 0, true, 0, 0);
    if (child == nullptr) return nullptr;
    child->scale = qel::Vector3(1.0f, 1.0f, 1.0f);
    INSTANCE_SetPosition(child, &position);
    // The record outlives a message that is delivered later.
    static SpawnerSpawnedMessage s_record;
    s_record = SpawnerSpawnedMessage{enemy, nullptr};
    INSTANCE_PostMessage(child, kMessageSpawnerSpawned, reinterpret_cast<uintptr_t>(&s_record));
    return child;
}
