/*
 * Runs one ENet host and turns its events into named links. Connections, hellos and received
 * frames advance only while Service is called: a connect event makes each side send its hello,
 * Dispatch checks the far side's hello and makes the link ready, and later frames go to the
 * caller's handler until a disconnect event removes the link. Each ENet peer's data pointer leads
 * to its PeerLink, which m_links owns on the heap so that the pointer survives growth of the
 * vector. FrameWriter and FrameReader fix the byte layout that both sides share.
 */
#include "platform/online/peer_links.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>

#include "platform/online/lobby_directory.h"

namespace stm {
namespace {

// Counts connections in both directions; with all eight slots taken, enet_host_connect returns
// null and so does Connect.
constexpr size_t kMaxPeers = 8;
constexpr size_t kChannels = 2;
constexpr uint8_t kChannelOrdered = 0;
constexpr uint8_t kChannelUnreliable = 1;
// A peer that stops answering is given up after about five seconds.
constexpr enet_uint32 kTimeoutLimit = 32;
constexpr enet_uint32 kTimeoutMinimumMs = 2000;
constexpr enet_uint32 kTimeoutMaximumMs = 5000;
// Frames a link keeps for the far side's hello; more means the far side
// never answers, and the oldest are let go.
constexpr size_t kMaxWaitingFrames = 1024;

bool EnsureEnet() {
    // The static runs enet_initialize once per process and keeps its outcome, so a failure is not
    // retried.
    static const bool ok = enet_initialize() == 0;
    return ok;
}

ENetAddress Loopback(uint16_t port) {
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    return address;
}

// Only the low 32 bits count: 0x100000000 is not a user id although it is not zero.
bool IsUserId(uint64_t id) { return (id & 0xFFFFFFFFull) != 0; }

}  // namespace

FrameWriter& FrameWriter::U32(uint32_t v) {
    // Lowest byte first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

FrameWriter& FrameWriter::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

FrameWriter& FrameWriter::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
}

bool FrameReader::U8(uint8_t* v) {
    // Each read checks Left first, so a failed one neither moves m_at nor touches *v.
    if (Left() < 1) return false;
    *v = m_bytes[m_at++];
    return true;
}

bool FrameReader::U32(uint32_t* v) {
    if (Left() < 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= static_cast<uint32_t>(m_bytes[m_at + i]) << (8 * i);
    m_at += 4;
    return true;
}

bool FrameReader::U64(uint64_t* v) {
    if (Left() < 8) return false;
    *v = 0;
    // The byte is widened before the shift; shifting a plain int by up to 56 bits would be
    // undefined.
    for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(m_bytes[m_at + i]) << (8 * i);
    m_at += 8;
    return true;
}

bool FrameReader::Skip(size_t n) {
    // Comparing with Left, rather than adding n to m_at, keeps a huge n from wrapping around.
    if (Left() < n) return false;
    m_at += n;
    return true;
}

bool ParseHello(const uint8_t* bytes, size_t size, uint64_t* user, std::string* name) {
    if (bytes == nullptr || size == 0 || static_cast<ControlKind>(bytes[0]) != ControlKind::kHello) return false;
    FrameReader reader(bytes + 1, size - 1);
    uint64_t id = 0;
    uint8_t length = 0;
    // The rest must be exactly the name, neither shorter nor longer. A three-letter name makes a
    // frame of 1 + 8 + 1 + 3 = 13 bytes, and a 14th byte would have it refused. The outputs are
    // written only after every check has passed.
    if (!reader.U64(&id) || !reader.U8(&length) || length > kPersonaNameMax || reader.Left() != length) return false;
    if (!IsUserId(id)) return false;
    *user = id;
    name->assign(reinterpret_cast<const char*>(reader.Here()), length);
    return true;
}

PeerLinks::PeerLinks(uint64_t selfId, std::string selfName) : m_selfId(selfId), m_selfName(std::move(selfName)) {
    // A longer name would fail the length check in the far side's ParseHello, and the link would
    // be closed.
    if (m_selfName.size() > kPersonaNameMax) m_selfName.resize(kPersonaNameMax);
}

PeerLinks::~PeerLinks() {
    if (m_host == nullptr) return;
    // The far sides hear of it now rather than after their timeout.
    for (const auto& link : m_links) enet_peer_disconnect_now(link->peer, 0);
    enet_host_flush(m_host);
    enet_host_destroy(m_host);
}

bool PeerLinks::Open() {
    if (m_host != nullptr) return true;
    if (!EnsureEnet()) return false;
    // Port 0: the system picks a free one, so parallel tests never collide.
    const ENetAddress address = Loopback(0);
    m_host = enet_host_create(&address, kMaxPeers, kChannels, 0, 0);
    if (m_host == nullptr) return false;
    ENetAddress bound{};
    // The host was bound to port 0, so the port the system picked has to be asked for. Others
    // connect by that number, so a host without it is given up, and m_host goes back to null so
    // that a later Open starts afresh.
    if (enet_socket_get_address(m_host->socket, &bound) == 0) m_port = bound.port;
    if (m_port == 0) {
        enet_host_destroy(m_host);
        m_host = nullptr;
        return false;
    }
    return true;
}

PeerLink* PeerLinks::Find(uint64_t user) {
    // Links that have not been named yet have user 0 and would match below.
    if (user == 0) return nullptr;
    PeerLink* connecting = nullptr;
    // Two clients that connect to each other at the same moment can have two links for one user,
    // so the search goes on past a connecting link in case a ready one follows.
    for (const auto& link : m_links) {
        if (link->user == user && link->Ready()) return link.get();
        if (connecting == nullptr && (link->user == user || (link->user == 0 && link->expected == user)))
            connecting = link.get();
    }
    return connecting;
}

PeerLink* PeerLinks::Connect(uint64_t user, uint16_t port) {
    if (PeerLink* link = Find(user)) return link;
    // Open comes last, so a request that is refused anyway does not bind a socket.
    if (!IsUserId(user) || user == m_selfId || port == 0 || !Open()) return nullptr;
    const ENetAddress address = Loopback(port);
    // This only starts the handshake; the link becomes ready in later Service calls.
    ENetPeer* peer = enet_host_connect(m_host, &address, kChannels, 0);
    if (peer == nullptr) return nullptr;
    enet_peer_timeout(peer, kTimeoutLimit, kTimeoutMinimumMs, kTimeoutMaximumMs);
    auto link = std::make_unique<PeerLink>();
    link->peer = peer;
    link->expected = user;
    link->port = port;
    // Service tells outgoing from incoming connections by this pointer; without it the connect
    // event would add a second link for the same peer.
    peer->data = link.get();
    m_links.push_back(std::move(link));
    return m_links.back().get();
}

void PeerLinks::SendReliable(PeerLink& link, const uint8_t* bytes, size_t size) {
    if (!link.Ready()) {
        if (link.waiting.size() >= kMaxWaitingFrames) link.waiting.erase(link.waiting.begin());
        link.waiting.emplace_back(bytes, bytes + size);
        return;
    }
    ENetPacket* packet = enet_packet_create(bytes, size, ENET_PACKET_FLAG_RELIABLE);
    // ENet takes over the packet only when the send succeeds; after a failure it still belongs to
    // this code and must be destroyed here.
    if (packet != nullptr && enet_peer_send(link.peer, kChannelOrdered, packet) != 0) enet_packet_destroy(packet);
}

void PeerLinks::SendUnreliable(PeerLink& link, const uint8_t* bytes, size_t size) {
    if (!link.Ready()) return;
    // Unsequenced packets may overtake each other. The fragment flag matters for packets too big
    // for one datagram, which ENet would otherwise send as reliable fragments.
    ENetPacket* packet =
        enet_packet_create(bytes, size, ENET_PACKET_FLAG_UNSEQUENCED | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (packet != nullptr && enet_peer_send(link.peer, kChannelUnreliable, packet) != 0) enet_packet_destroy(packet);
}

void PeerLinks::SendHello(PeerLink& link) {
    FrameWriter hello(ControlKind::kHello);
    hello.U64(m_selfId);
    const auto length = static_cast<uint8_t>(m_selfName.size());
    hello.Bytes(&length, 1).Bytes(m_selfName.data(), m_selfName.size());
    // Sent directly, not through SendReliable, which would hold the hello until the link is ready;
    // both sides would then wait for each other forever.
    ENetPacket* packet = enet_packet_create(hello.Frame().data(), hello.Frame().size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(link.peer, kChannelOrdered, packet) != 0) enet_packet_destroy(packet);
}

void PeerLinks::Close(PeerLink& link) {
    // Nothing more reaches the client from this link; the disconnection
    // event removes it.
    link.user = 0;
    // With both ids 0, Find no longer returns the link and Service reports no kClosed for it.
    link.expected = 0;
    link.waiting.clear();
    enet_peer_disconnect(link.peer, 0);
}

// Destroys the PeerLink, so pointers from Find or Connect to it are dead afterwards.
void PeerLinks::Drop(_ENetPeer* peer) {
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [&](const auto& l) { return l->peer == peer; }),
                  m_links.end());
}

void PeerLinks::Dispatch(PeerLink& link, uint8_t channel, const uint8_t* bytes, size_t size, const HelloCheck& check,
                         const Handler& handler) {
    if (size == 0) return;
    if (channel == kChannelUnreliable) {
        if (link.Ready()) handler(EventKind::kUnreliable, link, bytes, size);
        return;
    }
    if (channel != kChannelOrdered) return;
    if (static_cast<ControlKind>(bytes[0]) != ControlKind::kHello) {
        // Nothing counts before the far side has named itself.
        if (link.Ready()) handler(EventKind::kControl, link, bytes, size);
        return;
    }
    // A link is named once; a further hello on a named link is ignored and cannot change its user.
    if (link.user != 0 || !link.connected) return;
    uint64_t user = 0;
    std::string name;
    // The caller's check runs last, on a well-formed hello from the expected user, and sees the
    // link with user still 0.
    const bool acceptable = ParseHello(bytes, size, &user, &name) && user != m_selfId &&
                            (link.expected == 0 || link.expected == user) && check(user, link.port, link);
    if (!acceptable) {
        Close(link);
        return;
    }
    // Must be set before the waiting frames are sent, or SendReliable would find the link not
    // ready and queue them again. They go out before kReady is reported, so whatever the handler
    // sends follows them.
    link.user = user;
    link.name = std::move(name);
    std::vector<std::vector<uint8_t>> waiting;
    waiting.swap(link.waiting);
    for (const auto& frame : waiting) SendReliable(link, frame.data(), frame.size());
    handler(EventKind::kReady, link, nullptr, 0);
}

void PeerLinks::Service(const HelloCheck& check, const Handler& handler) {
    if (m_host == nullptr) return;
    ENetEvent event;
    // A timeout of 0 never blocks; the loop ends when no event is left or ENet reports an error.
    while (enet_host_service(m_host, &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                auto* link = static_cast<PeerLink*>(event.peer->data);
                // A null pointer means the far side opened the connection, so its link is made
                // here with expected 0.
                if (link == nullptr) {
                    auto incoming = std::make_unique<PeerLink>();
                    incoming->peer = event.peer;
                    // ENet sends and receives through one socket, so this is the port the far
                    // side's host is bound to, and the hello check can compare it.
                    incoming->port = event.peer->address.port;
                    event.peer->data = incoming.get();
                    enet_peer_timeout(event.peer, kTimeoutLimit, kTimeoutMinimumMs, kTimeoutMaximumMs);
                    link = incoming.get();
                    m_links.push_back(std::move(incoming));
                }
                link->connected = true;
                SendHello(*link);
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                if (auto* link = static_cast<PeerLink*>(event.peer->data))
                    Dispatch(*link, event.channelID, event.packet->data, event.packet->dataLength, check, handler);
                // The bytes given to the handler live in this packet, so the handler must copy
                // what it wants to keep.
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                auto* link = static_cast<PeerLink*>(event.peer->data);
                // A link that never came up is reported too: a connection
                // that failed.
                if (link != nullptr && (link->user != 0 || link->expected != 0))
                    handler(EventKind::kClosed, *link, nullptr, 0);
                // The handler has run by now, as it needs the link that Drop destroys. ENet reuses
                // the peer slot, and a stale pointer would make the next incoming connection look
                // like this link.
                event.peer->data = nullptr;
                Drop(event.peer);
                break;
            }
            default: break;
        }
    }
    // Sends what the handlers queued without waiting for the next Service call.
    enet_host_flush(m_host);
}

}  // namespace stm
