// Checkpoint saves in a session: each machine saves at a checkpoint on its
// own, and the host confirms every save with a SaveGamePacket. Between a save
// and its confirmation the instances created and removed over the network are
// recorded, and the confirmation writes them to the diagnostic channel. One
// manager lives inside the network manager. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "net/packets.h"

class NetworkSaveManager {
public:
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStateRecording = 1;

    // A checkpoint save during a session: one more save awaits the host's
    // confirmation and recording starts.
    void BeginSave();
    // While recording, stores (or replaces) the record of the network id;
    // otherwise nothing.
    void InstanceAdd(uint16_t networkId, uint32_t introUniqueId, bool removed);
    // The host's confirmation: the records go to the diagnostic channel and
    // are dropped; one save less awaits it (recording stops at none).
    void ProcessSaveQueue();

    int32_t State() const { return m_state; }
    uint16_t PendingSaves() const { return m_pending; }
    size_t RecordCount() const { return m_records.size(); }

private:
    struct Record {
        uint32_t introUniqueId = 0;
        bool removed = false;
    };
    int32_t m_state = kStateIdle;
    uint16_t m_pending = 0;
    std::unordered_map<uint16_t, Record> m_records;
};

// {intro unique id of the checkpoint, save flag}: the
// host's confirmation of a checkpoint save. Received while this machine is
// not recording, or while the checkpoint is not (yet) here, it waits in the
// retry list.
class SaveGamePacket : public TPacket<Packet, SaveGamePacketData> {
public:
    static constexpr uint8_t kWireId = 93;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "SaveGamePacket";
    SaveGamePacket() : TPacket(kWireId) {}
    SaveGamePacket(uint32_t checkpointIntroId, uint8_t saveFlag) : TPacket(kWireId) {
        Record().introUniqueId.Set(checkpointIntroId);
        Record().saveFlag = saveFlag;
    }
    uint32_t CheckpointIntroId() const { return Record().introUniqueId.Get(); }
    uint8_t SaveFlag() const { return Record().saveFlag; }
    bool Receive(NetworkPlayer* player) override;

    // Installed by the instance side: whether an instance with that intro
    // unique id lives here. Until then every checkpoint counts as present.
    using InstanceExists = bool (*)(uint32_t introUniqueId);
    static InstanceExists s_instanceExists;
};

// The checkpoint save message of a checkpoint during an online session: the
// manager begins a save and, on the host, the confirmation goes to every
// player, this machine included. Nothing outside a session.
void NET_CheckpointSaved(uint32_t checkpointIntroId);
