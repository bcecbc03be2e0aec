// The packet base of the co-op session. A packet is a table pointer and one
// packed wire record: byte 0 is the kind's identifier, then the payload fields
// in order, so copying the record is the whole of sending and receiving it.
// Packets own nothing: a copy of a packet's bytes is a complete packet.
// Senders build packets on their stack and the network manager copies the
// bytes out during the call; received packets live in the manager's packet
// pool until the transport releases them. Main thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "net/wire_bytes.h"

class NetworkPlayer;

// An 8-bit sequence number of an unreliable stream: 0 after construction,
// 255 followed by 0.
class SequenceNumber {
public:
    static constexpr uint8_t kLargest = 255;
    static constexpr uint8_t kHalfRange = 128;
    static constexpr uint8_t kLowMask = 127;

    SequenceNumber() = default;
    explicit SequenceNumber(uint8_t value) : m_value(value) {}
    uint8_t Value() const { return m_value; }
    void Set(uint8_t value) { m_value = value; }
    // value + 1 below 255, 0 after 255.
    void Advance() { m_value = m_value < kLargest ? static_cast<uint8_t>(m_value + 1) : 0; }
    // Whether `received` is newer than `stored`: with their half-range bits
    // apart, when its low bits are smaller; with them equal, when its low
    // bits are larger. Equal numbers are not newer.
    static bool IsNewer(uint8_t received, uint8_t stored) {
        if ((received & kHalfRange) != (stored & kHalfRange)) return (received & kLowMask) < (stored & kLowMask);
        return (received & kLowMask) > (stored & kLowMask);
    }

private:
    uint8_t m_value = 0;
};

// The operations of every packet kind, in the order of its operation table.
class Packet {
public:
    // Does nothing: a packet owns nothing.
    virtual ~Packet() = default;
    // The size of the data record, identifier included.
    virtual int32_t GetSize() const = 0;
    // Copies the data record into the buffer (GetSize bytes); returns that size.
    virtual int32_t Serialize(uint8_t* buffer) const = 0;
    // Fills the data record from the buffer; returns the bytes read. The
    // transport checks that the buffer holds the kind's size first
    // (PACKET_WireSize).
    virtual int32_t Deserialize(const uint8_t* buffer) = 0;
    // Handles a packet received from `player` (null when it came from no
    // session player: a test or a tool). True: finished with, the transport
    // releases it; false: offer it again on a later update (the retry list).
    virtual bool Receive(NetworkPlayer* player) = 0;
    virtual bool IsReliable() const { return true; }
    // Called by the transport just before an unreliable packet is written
    // into the batch.
    virtual void BeforeSend() {}
    // Called after a packet is read and after it is sent; has no effect.
    virtual bool OnTransfer(bool /*sent*/) { return false; }
    // Diagnostic descriptions; they write nothing.
    virtual void Trace(bool /*sent*/) const {}
    virtual void TraceDetail(int32_t /*index*/, int32_t /*length*/) const {}

    // The kind's identifier: the record's first byte.
    uint8_t Id() const { return WireRecord()[0]; }

protected:
    Packet() = default;
    Packet(const Packet&) = default;
    Packet& operator=(const Packet&) = default;
    // The most-derived kind's record. A base kind reads its own record as the
    // first bytes of it, since every record begins with its base's record.
    virtual const uint8_t* WireRecord() const = 0;
    uint8_t* WireRecord() { return const_cast<uint8_t*>(static_cast<const Packet*>(this)->WireRecord()); }
};

// A kind: a base packet class joined to its data record, which begins with
// the base's record (its first member) and appends its own fields. The record
// of an object is always its most-derived kind's: a base kind's accessors
// read it through Record(), never through their own storage, which a derived
// kind leaves unused. So a base kind's constructors write only when the kind
// itself is built; a derived kind's constructors fill the whole record.
template <class Base, class Data>
class TPacket : public Base {
public:
    using Record_t = Data;
    static constexpr int32_t kRecordSize = static_cast<int32_t>(sizeof(Data));

    int32_t GetSize() const override { return kRecordSize; }
    int32_t Serialize(uint8_t* buffer) const override {
        std::memcpy(buffer, &m_data, sizeof m_data);
        return kRecordSize;
    }
    int32_t Deserialize(const uint8_t* buffer) override {
        std::memcpy(&m_data, buffer, sizeof m_data);
        return kRecordSize;
    }
    // This kind's view of the object's record.
    const Data& Record() const { return *reinterpret_cast<const Data*>(this->WireRecord()); }
    Data& Record() { return *reinterpret_cast<Data*>(this->WireRecord()); }
    // The record's bytes (GetSize of them for a fixed-size kind).
    const uint8_t* Bytes() const { return this->WireRecord(); }

protected:
    // A zeroed record carrying `id`.
    explicit TPacket(uint8_t id) {
        std::memset(&m_data, 0, sizeof m_data);
        reinterpret_cast<uint8_t*>(&m_data)[0] = id;
    }
    const uint8_t* WireRecord() const override { return reinterpret_cast<const uint8_t*>(&m_data); }
    using Packet::WireRecord;

private:
    Data m_data;
};

// The unreliable header: identifier, the 16-bit network id of the replication
// controller the packet belongs to (little-endian), the 8-bit sequence number.
struct BasicUnreliableData {
    uint8_t id;
    net_wire::LE16 networkId;
    uint8_t sequence;
};
static_assert(sizeof(BasicUnreliableData) == 4);

class InstanceNetworkController;

// The base of the unreliable kinds (every one but voice): a packet of a
// controller's stream, applied only when it is newer than the last one that
// controller accepted, and never retried.
class BasicUnreliablePacket : public TPacket<Packet, BasicUnreliableData> {
public:
    static constexpr uint8_t kWireId = 1;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "BasicUnreliablePacket";
    BasicUnreliablePacket() : TPacket(kWireId) {}
    BasicUnreliablePacket(uint16_t networkId, uint8_t sequence) : TPacket(kWireId) { SetHeader(networkId, sequence); }

    bool IsReliable() const override { return false; }
    // Newer: the sequence is stored and the packet applied. Finished with in
    // every case: a stale packet, or one for an unknown controller, is dropped.
    bool Receive(NetworkPlayer* player) override;
    // Advances the send sequence of the controller with the packet's network
    // id (local controllers first, then remote ones) and writes it into the
    // packet; without a controller the packet keeps the sequence it has.
    void BeforeSend() override;
    // Applies the packet's state to the controller it addresses; the base
    // does nothing.
    virtual void Apply(NetworkPlayer* /*player*/) {}
    // True when the packet's sequence is newer than the one its remote
    // controller last accepted, or the controller has accepted none yet.
    virtual bool IsNewer() const;
    // Stores the packet's sequence in its remote controller and raises the
    // seen flag.
    virtual void StoreSequence();

    void SetHeader(uint16_t networkId, uint8_t sequence) {
        Header().networkId.Set(networkId);
        Header().sequence = sequence;
    }
    uint16_t NetworkId() const { return Header().networkId.Get(); }
    uint8_t Sequence() const { return Header().sequence; }

protected:
    const BasicUnreliableData& Header() const { return *reinterpret_cast<const BasicUnreliableData*>(WireRecord()); }
    BasicUnreliableData& Header() { return *reinterpret_cast<BasicUnreliableData*>(WireRecord()); }
    // The remote controller the stream belongs to (null: none).
    InstanceNetworkController* RemoteController() const;
};

// The packet a received wire form holds: exactly the kind's size, led by its
// identifier; null (with a line on "OnlineMP") otherwise.
template <class Kind>
std::unique_ptr<Kind> PACKET_FromBytes(const uint8_t* bytes, int32_t size) {
    if (!net_wire::WellFormed(Kind::kName, bytes, size, Kind::kSize, Kind::kWireId)) return nullptr;
    auto packet = std::make_unique<Kind>();
    packet->Deserialize(bytes);
    return packet;
}
// The same, with the reason of a refusal also given in `error`.
template <class Kind>
std::unique_ptr<Kind> PACKET_Read(const uint8_t* bytes, size_t size, std::string* error) {
    if (!net_wire::CheckFrame(Kind::kName, bytes, size, static_cast<size_t>(Kind::kSize), Kind::kWireId, error))
        return nullptr;
    auto packet = std::make_unique<Kind>();
    packet->Deserialize(bytes);
    return packet;
}
