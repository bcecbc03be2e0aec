// The online stand-in's links to other clients: one ENet host per client,
// bound to a free port on 127.0.0.1, and one ENet peer per linked client.
// Each side names itself in a hello before anything else travels; a link
// carries nothing for the client until the far side's hello has been
// accepted. Channel 0 carries the control messages and the reliable
// peer-to-peer messages, in order; channel 1 the unreliable ones.
// Single-threaded: everything happens inside Service and the send calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace stm {

struct PeerLink {
    _ENetPeer* peer = nullptr;
    uint64_t user = 0;       // the far side, once its hello was accepted
    uint64_t expected = 0;   // the user this side connected to (0: it connected to us)
    uint16_t port = 0;       // the far side's port
    std::string name;        // the far side's persona name
    bool connected = false;
    // Reliable frames waiting for the far side's hello.
    std::vector<std::vector<uint8_t>> waiting;
    bool Ready() const { return connected && user != 0; }
};

class PeerLinks {
public:
    enum class EventKind { kReady, kControl, kUnreliable, kClosed };
    // `link` stays valid during the handler only.
    using Handler = std::function<void(EventKind kind, PeerLink& link, const uint8_t* bytes, size_t size)>;
    // Whether the far side may be `user` at `port`; a refused hello closes the link.
    using HelloCheck = std::function<bool(uint64_t user, uint16_t port, const PeerLink& link)>;

    PeerLinks(uint64_t selfId, std::string selfName);
    ~PeerLinks();
    PeerLinks(const PeerLinks&) = delete;
    PeerLinks& operator=(const PeerLinks&) = delete;

    // Binds the host on first use; false when no socket could be had.
    bool Open();
    bool IsOpen() const { return m_host != nullptr; }
    uint16_t Port() const { return m_port; }

    // The ready link to the user, else one still connecting; null when none.
    PeerLink* Find(uint64_t user);
    // Find, else a new connection to the user's port (null when it cannot start).
    PeerLink* Connect(uint64_t user, uint16_t port);
    // Queues a reliable frame on channel 0 (kept until the link is ready).
    void SendReliable(PeerLink& link, const uint8_t* bytes, size_t size);
    // An unreliable frame on channel 1; dropped while the link is not ready.
    void SendUnreliable(PeerLink& link, const uint8_t* bytes, size_t size);
    // Handles every waiting network event, then sends what is queued.
    void Service(const HelloCheck& check, const Handler& handler);
    void Close(PeerLink& link);

private:
    void SendHello(PeerLink& link);
    void Dispatch(PeerLink& link, uint8_t channel, const uint8_t* bytes, size_t size, const HelloCheck& check,
                  const Handler& handler);
    void Drop(_ENetPeer* peer);

    uint64_t m_selfId;
    std::string m_selfName;
    _ENetHost* m_host = nullptr;
    uint16_t m_port = 0;
    std::vector<std::unique_ptr<PeerLink>> m_links;
};

// The first byte of every frame on channel 0.
enum class ControlKind : uint8_t {
    kHello = 1,         // u64 user, u8 name length, name
    kJoinRequest = 2,   // u64 lobby
    kJoinReply = 3,     // u64 lobby, u32 response
    kLeave = 4,         // u64 lobby
    kLobbyChanged = 5,  // u64 lobby, u64 changed member, u32 state change (0: data or owner)
    kChat = 6,          // u64 lobby, message bytes
    kData = 7,          // a reliable peer-to-peer message
};

// The far side's hello {kind, u64 user, u8 name length, name}: false unless
// the frame is exactly that, with a user id and a name of at most 63 bytes.
bool ParseHello(const uint8_t* bytes, size_t size, uint64_t* user, std::string* name);

// Little-endian frame writing and checked reading.
class FrameWriter {
public:
    explicit FrameWriter(ControlKind kind) { m_bytes.push_back(static_cast<uint8_t>(kind)); }
    FrameWriter& U32(uint32_t v);
    FrameWriter& U64(uint64_t v);
    FrameWriter& Bytes(const void* data, size_t size);
    const std::vector<uint8_t>& Frame() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class FrameReader {
public:
    FrameReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    bool U8(uint8_t* v);
    bool U32(uint32_t* v);
    bool U64(uint64_t* v);
    size_t Left() const { return m_size - m_at; }
    const uint8_t* Here() const { return m_bytes + m_at; }
    bool Skip(size_t n);

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace stm
