// The partner's copy of a child a locally controlled enemy births: born at
// the mirrored parent, placed where the owner put it, bound to its script
// and told of its parent (message 498) as the owner's child is.
#include "ai/enemy_services.h"
#include "data/objects/object_definition.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_script.h"
#include "net/creation_packets.h"
#include "objects/small/spawner.h"

namespace {
constexpr uint32_t kChildKeepsParentStill = 0x800;
}  // namespace

Instance* ENEMY_ReceiveChildCreation(const ChildCreationPacket& packet, Instance* parent) {
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(packet.ObjectId());
    if (object == nullptr) return nullptr;
    Instance* child = INSTANCE_BirthChildObject(parent, object, 0, true, 2, packet.Parameter());
    if (child == nullptr) return nullptr;
    child->scale = qel::Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    const qel::Vector3 at(packet.Position(0), packet.Position(1), packet.Position(2), 0.0f);
    INSTANCE_SetPosition(child, &at);
    const ObjectDefinitionBlock* definition = INSTANCE_GetDefinitionBlock(child);
    INSTANCE_BindScriptObject(child, definition != nullptr ? static_cast<uint32_t>(definition->scriptId) : 0, nullptr);
    // The record outlives a message that is delivered later.
    static SpawnerSpawnedMessage s_record;
    s_record = SpawnerSpawnedMessage{parent, nullptr};
    INSTANCE_PostMessage(child, kMessageSpawnerSpawned, reinterpret_cast<uintptr_t>(&s_record));
    // The parent shows the birth with the child object's start animation,
    // unless the object's flag 0x800 keeps it still.
    if (definition != nullptr && (definition->flags & kChildKeepsParentStill) == 0 && definition->defaultAnim != -1)
        INSTANCE_PlayAnim(parent, 0, definition->defaultAnim, 0, 0);
    return child;
}

void ENEMY_InstallChildPacketHandler() { ChildCreationPacket::s_receiveHandler = &ENEMY_ReceiveChildCreation; }
