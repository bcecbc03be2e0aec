// The catalogue of packet kinds: for every identifier the kind, its record
// size, its delivery, and how to build it in a block of the packet pool or on
// the heap. Identifiers 1-114 without 31 and 60 are the catalogue's 112
// kinds; 116 is the partner's flight, the one kind past the table. Anything
// else is unknown and ends the reading of a message. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "net/packet_base.h"

// A block of the packet pool holds any kind: its table pointer and a record
// of up to 640 bytes (a save-buffer chunk of 630 behind its 10-byte head).
constexpr size_t kPacketBlockSize = 640 + sizeof(void*);
constexpr uint8_t kPacketIdFlight = 116;
constexpr int32_t kPacketKindCount = 112;

struct PacketKindInfo {
    uint8_t id = 0;
    const char* name = nullptr;
    // The record's size, identifier included (for the two chunk kinds, the
    // size of their head; the chunk follows).
    int32_t size = 0;
    bool variable = false;
    bool reliable = true;
    // Constructs the kind in a block of kPacketBlockSize bytes.
    Packet* (*place)(void* block) = nullptr;
    std::unique_ptr<Packet> (*make)() = nullptr;
};

// The kind of an identifier; null for an unknown one.
const PacketKindInfo* PACKET_Kind(uint8_t id);
// Every identifier of the catalogue's table in order (the 112), for tests and
// tools.
const uint8_t* PACKET_CatalogueIds();

// The wire size of the packet at `bytes`, `available` bytes from the message
// end: its record size, or 10 + n for a chunk kind. 0 when the identifier is
// unknown, when the packet runs past `available`, or when a chunk announces
// more than its 630 bytes: the message is not read further.
int32_t PACKET_WireSize(const uint8_t* bytes, size_t available);

// Builds the kind of `id` in `block` (kPacketBlockSize bytes); null for an
// unknown identifier.
Packet* PACKET_Construct(uint8_t id, void* block);
// The kind of `id` on the heap; null for an unknown identifier.
std::unique_ptr<Packet> PACKET_New(uint8_t id);
// The kind a received wire form holds, rebuilt on the heap (tests, tools):
// null when PACKET_WireSize refuses it.
std::unique_ptr<Packet> PACKET_FromWire(const uint8_t* bytes, size_t size);

template <class Kind>
Packet* PACKET_PlaceKind(void* block) {
    static_assert(sizeof(Kind) <= kPacketBlockSize, "a kind must fit a pool block");
    return new (block) Kind();
}
template <class Kind>
std::unique_ptr<Packet> PACKET_MakeKind() {
    return std::make_unique<Kind>();
}
// A kind whose class lives above the network code (the state control's
// transition) installs itself; until then its identifier builds the
// catalogue's consumed form of its record.
void PACKET_InstallKind(uint8_t id, Packet* (*place)(void*), std::unique_ptr<Packet> (*make)());
template <class Kind>
void PACKET_InstallKind() {
    PACKET_InstallKind(Kind::kWireId, &PACKET_PlaceKind<Kind>, &PACKET_MakeKind<Kind>);
}
