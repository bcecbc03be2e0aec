// The message transport: packets batched into the partner's reliable ring and
// unreliable batch, flushed as peer messages, local deliveries, the receive
// dispatch and the retry list.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/tracker/game_flow_state.h"
#include "net/network_manager.h"
#include "net/network_player.h"
#include "net/packet_catalogue.h"
#include "platform/online/online_hub.h"

namespace {

// Upper bound for one serialized packet. SendPacket checks it before choosing a path, so it limits
// remote packets as well as local ones.
constexpr size_t kLocalDeliveryBuffer = 640;

void CountPacket(NetworkStatistics& stats, uint8_t id, int32_t bytes, bool sent) {
    if (id >= NetworkStatistics::kPacketIds) return;
    NetworkStatistics::PerPacket& p = stats.packets[id];
    if (sent) {
        p.bytesSent += static_cast<uint32_t>(bytes);
        ++p.packetsSent;
    } else {
        p.bytesReceived += static_cast<uint32_t>(bytes);
        ++p.packetsReceived;
    }
}

}  // namespace

bool NetworkManager::IsLocalPlayerObject(const NetworkPlayer* player) const {
    for (int32_t i = 0; i < m_localCount; ++i)
        if (m_localPlayers[i].get() == player) return true;
    return false;
}

int32_t NetworkManager::RemoteSlotOf(const NetworkPlayer* player) const {
    for (int32_t i = 0; i < m_remoteCount; ++i)
        if (m_remotePlayers[i].get() == player) return i;
    return -1;
}

// A packet for a local player is serialized and received before this call returns, so its handler
// runs inside the sender's call. One for a remote player is only appended to the reliable ring or
// the unreliable batch, which belong to the manager and store no recipient; the player is chosen
// at the flush. Packets for a player in neither list are dropped silently.
void NetworkManager::SendPacket(Packet& packet, NetworkPlayer* player) {
    if (player == nullptr) return;
    const int32_t size = packet.GetSize();
    if (size <= 0 || static_cast<size_t>(size) > kLocalDeliveryBuffer) return;
    if (IsLocalPlayerObject(player)) {
        uint8_t buffer[kLocalDeliveryBuffer];
        const int32_t written = packet.Serialize(buffer);
        // The local path skips BeforeSend, the sent log and the sent statistics, but
        // ReceivePackets still counts the packet as received.
        ReceivePackets(player, buffer, static_cast<uint32_t>(written));
        return;
    }
    if (RemoteSlotOf(player) < 0) return;
    const bool reliable = packet.IsReliable();
    if (reliable) {
        // The head is the oldest block and count is the number of closed blocks before the one
        // being filled. In a ring of 8, for example, head 7 and count 1 would put the write
        // position at block 0.
        uint32_t block = (m_ring.head + m_ring.count) % kReliableBlocks;
        // A packet is never split over two blocks. Each block travels as one message, and the
        // receiver parses every message by itself, so a divided packet could not be read.
        if (m_ring.bytes[block] + static_cast<uint32_t>(size) > kReliableBlockSize) {
            // At most kReliableBlocks - 1 blocks can be closed; one more step would bring the
            // write position round to the unsent head. A refused packet returns before it is
            // logged or counted as sent.
            if (m_ring.count + 1 >= kReliableBlocks) {
                // Every block is queued: the head is never overwritten.
                QEL_DPRINTF(g_dcOnlineMP, "SendPacket: the reliable ring is full, packet %u of %d bytes refused\n",
                            static_cast<unsigned>(packet.Id()), size);
                m_errorManager.Raise(NetworkErrorManager::kKindOperationTooLong, GameFlow::GetCurrentStateId(), 0);
                return;
            }
            ++m_ring.count;
            block = (m_ring.head + m_ring.count) % kReliableBlocks;
            m_ring.bytes[block] = 0;
        }
        uint8_t* at = m_ring.data.data() + kReliableBlockSize * block + m_ring.bytes[block];
        const int32_t n = packet.Serialize(at);
        m_ring.bytes[block] += static_cast<uint32_t>(n);
        if (m_keepSentLog) m_sentLog.insert(m_sentLog.end(), at, at + n);
    } else {
        // Must precede Serialize so that whatever it changes in the packet is part of the bytes
        // sent. Reliable packets do not get this call.
        packet.BeforeSend();
        uint8_t* at = m_batch.data + m_batch.bytes;
        const int32_t n = packet.Serialize(at);
        m_batch.bytes = static_cast<uint16_t>(m_batch.bytes + n);
        ++m_batch.packets;
        if (m_keepSentLog) m_sentLog.insert(m_sentLog.end(), at, at + n);
        // The packet count, not the byte count, triggers the early flush. The flush leaves the
        // batch filled, so without the clear the same packets would be sent again with the next
        // ones.
        if (m_batch.packets >= kUnreliableBatchPackets) {
            FlushUnreliable(player);
            ClearUnreliableBatch();
        }
    }
    packet.OnTransfer(true);
    CountPacket(m_statistics, packet.Id(), size, true);
    qel::TracePrint("net", "send %u %d %c", static_cast<unsigned>(packet.Id()), size, reliable ? 'r' : 'u');
}

// Returns how many remote players were addressed, not how many packets were accepted: a refusal by
// the full ring still counts.
int32_t NetworkManager::BroadcastPacket(Packet& packet) {
    const int32_t count = m_remoteCount;
    for (int32_t i = 0; i < count; ++i) SendPacket(packet, m_remotePlayers[i].get());
    return count;
}

// Local delivery comes last, so reliable packets that a local handler sends in response are queued
// behind this one.
void NetworkManager::SendToAllPlayers(Packet& packet) {
    BroadcastPacket(packet);
    for (int32_t i = 0; i < m_localCount; ++i) SendPacket(packet, m_localPlayers[i].get());
}

void NetworkManager::SendToHost(Packet& packet) {
    if (m_hostPlayer != nullptr) SendPacket(packet, m_hostPlayer);
}

void NetworkManager::PopReliableHead() {
    // With no closed block behind it, the head stays where it is and the emptied block is filled
    // again from the start.
    m_ring.bytes[m_ring.head] = 0;
    if (m_ring.count > 0) {
        --m_ring.count;
        m_ring.head = static_cast<uint16_t>((m_ring.head + 1) % kReliableBlocks);
    }
}

// Sends at most one reliable block per remote player and call, so a backlog drains gradually: with
// one remote player and count 2, three non-empty blocks need three calls.
void NetworkManager::FlushSendBuffers() {
    for (int32_t i = 0; i < m_remoteCount; ++i) {
        if (m_ring.bytes[m_ring.head] > 0) FlushReliable(i);
        if (m_batch.bytes > 0) FlushUnreliable(m_remotePlayers[i].get());
        ClearUnreliableBatch();
    }
}

void NetworkManager::ReleasePacket(Packet* packet) {
    if (packet == nullptr) return;
    // The packet was constructed in a pool block, so its destructor is called by hand and the
    // memory returns to the pool; delete would be wrong here.
    packet->~Packet();
    m_packetPool.Free(packet);
    if (m_packetsInUse > 0) --m_packetsInUse;
}

// Walks the packets laid end to end in one message. An unknown id has no known size, so the start
// of the next packet cannot be found and the walk ends. Any early return leaves the packets
// already handled in effect.
void NetworkManager::ReceivePackets(NetworkPlayer* sender, const uint8_t* bytes, uint32_t length) {
    while (bytes != nullptr && length > 0) {
        const uint8_t id = bytes[0];
        if (PACKET_Kind(id) == nullptr) return;   // the rest of the message is not read
        const int32_t n = PACKET_WireSize(bytes, length);
        if (n <= 0) {
            QEL_DPRINTF(g_dcOnlineMP, "ReceivePackets: packet %u runs past its message (%u bytes left), the rest "
                        "is dropped\n", static_cast<unsigned>(id), length);
            return;
        }
        void* block = m_packetPool.Alloc(kPacketBlockSize, qel::kMemTagMisc);
        if (block == nullptr) {
            QEL_DPRINTF(g_dcOnlineMP, "ReceivePackets: the packet pool is empty, %u bytes dropped\n", length);
            return;
        }
        ++m_packetsInUse;
        Packet* packet = PACKET_Construct(id, block);
        packet->Deserialize(bytes);
        packet->OnTransfer(false);
        CountPacket(m_statistics, id, n, false);
        qel::TracePrint("net", "recv %u %d", static_cast<unsigned>(id), n);
        if (packet->Receive(sender)) {
            ReleasePacket(packet);
        } else {
            // The list now owns the packet and its pool block, but only borrows the sender:
            // ForgetRetrySender has to run before that player is destroyed. The walk goes on, so
            // later packets of the message can take effect before this one.
            auto* node = new RetryNode{packet, sender, nullptr, SessionClock()};
            if (m_retryTail != nullptr) m_retryTail->next = node;
            else m_retryHead = node;
            m_retryTail = node;
            ++m_retryCount;
        }
        bytes += n;
        length -= static_cast<uint32_t>(n);
    }
}

namespace {

// The creation and removal kinds wait for an instance, intro or controller
// that may never come (a removal of an instance already gone, a creation in a
// unit this machine left): they give up after a minute.
constexpr uint64_t kCreationWaitMs = 60000;

// Kinds not listed here stay on the retry list until their handler accepts them or the list is
// cleared.
bool WaitIsBounded(uint8_t id) {
    switch (id) {
        case 20: case 21: case 22: case 25: case 57: case 105: case 106: return true;
        default: return false;
    }
}

}  // namespace

void NetworkManager::RunRetryList() {
    // A handler run from the loop below may lead back here. The nested call does nothing, since it
    // could delete the node the outer pass is standing on.
    if (m_retryDepth > 0) return;
    ++m_retryDepth;
    RetryNode* previous = nullptr;
    const uint64_t now = SessionClock();
    for (RetryNode* node = m_retryHead; node != nullptr;) {
        RetryNode* next = node->next;
        const uint8_t id = node->packet->Id();
        // Expiry is decided before the handler is tried: a packet queued at 1000 gets another
        // attempt at 60999 and is dropped unheard at 61000.
        const bool expired = WaitIsBounded(id) && now - node->since >= kCreationWaitMs;
        if (expired) {
            const PacketKindInfo* kind = PACKET_Kind(id);
            QEL_DPRINTF(g_dcOnlineMP, "%s dropped: waited %u s for its instance\n",
                        kind != nullptr ? kind->name : "packet", static_cast<unsigned>(kCreationWaitMs / 1000));
        }
        if (expired || node->packet->Receive(node->sender)) {
            // A handler may have appended nodes: `next` is read again.
            next = node->next;
            if (previous != nullptr) previous->next = next;
            else m_retryHead = next;
            // Removing the last node moves the tail back, to null when the list is empty.
            // ReceivePackets appends through the tail, which must not point at the deleted node.
            if (m_retryTail == node) m_retryTail = previous;
            ReleasePacket(node->packet);
            delete node;
            --m_retryCount;
        } else {
            previous = node;
            next = node->next;
        }
        node = next;
    }
    --m_retryDepth;
}

// Drops the waiting packets without offering them to their handlers again, and gives their blocks
// back to the pool.
void NetworkManager::ClearRetryList() {
    while (m_retryHead != nullptr) {
        RetryNode* node = m_retryHead;
        m_retryHead = node->next;
        ReleasePacket(node->packet);
        delete node;
    }
    m_retryTail = nullptr;
    m_retryCount = 0;
}

// Counts from the oldest waiting packet; a negative index or one past the end gives null. The list
// keeps ownership, so the pointer holds only until the packet is released.
const Packet* NetworkManager::RetryPacket(int32_t index) const {
    const RetryNode* node = m_retryHead;
    for (int32_t i = 0; node != nullptr && i < index; ++i) node = node->next;
    return index >= 0 && node != nullptr ? node->packet : nullptr;
}

// The packets go on waiting, and their handlers are later called with a null sender.
void NetworkManager::ForgetRetrySender(const NetworkPlayer* player) {
    for (RetryNode* node = m_retryHead; node != nullptr; node = node->next)
        if (node->sender == player) node->sender = nullptr;
}

// Rebuilds packets from the logged wire bytes in sending order, reliable and unreliable mixed,
// including those not flushed yet. The log is emptied even when an unreadable entry ends the loop
// early.
std::vector<std::unique_ptr<Packet>> NetworkManager::TakeSentPackets() {
    std::vector<std::unique_ptr<Packet>> sent;
    size_t at = 0;
    while (at < m_sentLog.size()) {
        const int32_t n = PACKET_WireSize(m_sentLog.data() + at, m_sentLog.size() - at);
        if (n <= 0) break;
        sent.push_back(PACKET_FromWire(m_sentLog.data() + at, static_cast<size_t>(n)));
        at += static_cast<size_t>(n);
    }
    m_sentLog.clear();
    return sent;
}

// ---- the online service's half ---------------------------------------------------------

void NetworkManagerPC::FlushReliable(int32_t playerIndex) {
    auto* player = static_cast<NetworkPlayerPC*>(GetRemotePlayer(playerIndex));
    const int32_t head = ReliableHead();
    const uint32_t bytes = ReliableBlockBytes(head);
    if (player == nullptr || bytes == 0) return;
    // Whether the service took it or not, the block has gone.
    if (stm::ISteamNetworking* peers = stm::SteamNetworking())
        peers->SendP2PPacket(player->SteamId(), ReliableBlock(head), bytes, stm::P2PSend::kReliable);
    // Counts bytes offered for sending, even when there is no service to take them.
    m_bytesSent += bytes;
    PopReliableHead();
}

// Leaves the batch as it is; the caller has to clear it afterwards.
void NetworkManagerPC::FlushUnreliable(NetworkPlayer* player) {
    auto* partner = static_cast<NetworkPlayerPC*>(player);
    if (partner == nullptr || UnreliableBytes() == 0) return;
    if (stm::ISteamNetworking* peers = stm::SteamNetworking())
        peers->SendP2PPacket(partner->SteamId(), UnreliableBatch(), UnreliableBytes(), stm::P2PSend::kUnreliable);
    m_bytesSent += UnreliableBytes();
}

void NetworkManagerPC::ReceiveMessages() {
    stm::ISteamNetworking* peers = stm::SteamNetworking();
    if (peers == nullptr) return;
    // Shared by all calls, so a packet handler must not call ReceiveMessages: a nested read would
    // overwrite the message still being parsed.
    static uint8_t s_buffer[kReceiveBufferSize];
    uint32_t size = 0;
    while (peers->IsP2PPacketAvailable(&size)) {
        // A message larger than the buffer gets a buffer of its own, up to a bound.
        std::unique_ptr<uint8_t[]> own;
        uint8_t* buffer = s_buffer;
        uint32_t capacity = kReceiveBufferSize;
        if (size > kReceiveBufferSize) {
            if (size > kMaxMessageSize) {
                uint64_t sender = 0;
                // Reads into no buffer just to take the message off the queue, so that the loop
                // moves on to the next one.
                peers->ReadP2PPacket(nullptr, 0, nullptr, &sender);
                ++m_messagesDropped;
                QEL_DPRINTF(g_dcOnlineMP, "dropped a message of %u bytes from %016" PRIx64 ": past %u bytes\n", size,
                            sender, kMaxMessageSize);
                continue;
            }
            own.reset(new (std::nothrow) uint8_t[size]);
            if (own == nullptr) {
                peers->ReadP2PPacket(nullptr, 0, nullptr, nullptr);
                ++m_messagesDropped;
                continue;
            }
            buffer = own.get();
            capacity = size;
        }
        uint32_t read = 0;
        uint64_t sender = 0;
        // A failed read ends this call rather than looping on a message that may still be reported
        // as available.
        if (!peers->ReadP2PPacket(buffer, capacity, &read, &sender)) break;
        NetworkPlayerPC* from = FindRemotePlayer(sender);
        // The sender must be both a known remote player and a current lobby member. Others are
        // dropped before Heard, so they cannot refresh a player's last-heard time.
        if (from == nullptr || !IsLobbyMember(sender)) {
            ++m_messagesDropped;
            QEL_DPRINTF(g_dcOnlineMP, "dropped a message of %u bytes from %016" PRIx64 ", no member of the session\n",
                        read, sender);
            continue;
        }
        from->Heard();
        ++m_messagesDispatched;
        ReceivePackets(from, buffer, read);
    }
}
