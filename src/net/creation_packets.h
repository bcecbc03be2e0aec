// The creation kinds that make the partner's copy of an instance (a spawner's
// spawn, an enemy's child) and the removal that ends it, each on its catalogue
// record. Integers in network byte order, positions little-endian floats.
// Main thread only.
#pragma once
#include <cstdint>

#include "net/packets.h"

// A spawner's spawn on the host (23): the instance creation fields, then
// {spawn position, spawner's network id, entry of the spawner's table, spawn
// parameter}.
class InstanceSpawnPacket : public TPacket<InstanceCreationPacket, InstanceSpawnData> {
public:
    static constexpr uint8_t kWireId = 23;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InstanceSpawnPacket";
    InstanceSpawnPacket() : TPacket(kWireId) {}
    uint16_t SpawnerId() const { return Record().spawnerId.Get(); }
    uint8_t Entry() const { return Record().entry; }
    uint32_t Parameter() const { return Record().parameter.Get(); }
    float Position(int32_t axis) const { return axis >= 0 && axis < 3 ? Record().position.v[axis].Get() : 0.0f; }
    // Dropped (with a line) when the spawner has no remote controller here or
    // the position is not a number; else handed to the spawner code.
    bool Receive(NetworkPlayer* player) override;
    // Installed by the spawner code: spawns the copy and registers it.
    using ReceiveHandler = void (*)(const InstanceSpawnPacket& packet, Instance* spawner);
    static ReceiveHandler s_receiveHandler;
};

// A child an enemy births (25): {child's network id, child's object id,
// parent's network id, position, birth parameter}.
class ChildCreationPacket : public TPacket<CreationPacket, ChildCreationData> {
public:
    static constexpr uint8_t kWireId = 25;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ChildCreationPacket";
    ChildCreationPacket() : TPacket(kWireId) {}
    uint16_t ParentId() const { return Record().parentId.Get(); }
    uint32_t Parameter() const { return Record().parameter.Get(); }
    float Position(int32_t axis) const { return axis >= 0 && axis < 3 ? Record().position.v[axis].Get() : 0.0f; }
    // Dropped without the parent's remote controller; waits while the child
    // cannot be born (its object not loaded, a full pool).
    bool Receive(NetworkPlayer* player) override;
    // Installed by the enemy code: births the child at the parent and returns
    // it (null: not now).
    using ReceiveHandler = Instance* (*)(const ChildCreationPacket& packet, Instance* parent);
    static ReceiveHandler s_receiveHandler;
};

// The owner removed an instance (105): {network id}.
class InstanceRemovePacket : public TPacket<Packet, InstanceRemoveData> {
public:
    static constexpr uint8_t kWireId = 105;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InstanceRemovePacket";
    InstanceRemovePacket() : TPacket(kWireId) {}
    explicit InstanceRemovePacket(uint16_t networkId) : TPacket(kWireId) { Record().networkId.Set(networkId); }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    // Kills the instance under the id and frees its controllers; waits while
    // no controller has the id.
    bool Receive(NetworkPlayer* player) override;
};

// The class of remote controller an instance takes: a player character's
// (when `players`), an AI one for an object whose definition has flag 4, else
// the plain one.
NetworkControllerKind NET_RemoteControllerKind(const Instance* instance, bool players);
// Attaches a remote controller of that kind under the id (dropping a local
// controller the instance had); null, with a line, when none could be made.
InstanceNetworkController* NET_AttachRemoteController(Instance* instance, uint16_t networkId, NetworkControllerKind kind,
                                              const char* packet);
// Records a creation or removal the partner told this machine of, for a
// partner that joins later.
void NET_RecordInstance(uint16_t networkId, uint32_t introUniqueId, bool removed);
