/*
 * Passes peer-to-peer messages between the client's links and one receive queue, m_incoming, with
 * a session per user deciding what may enter it. Messages from a user without an active session
 * wait in that session's held list; accepting the session, or sending to the user, moves them to
 * the queue, where ReadP2PPacket takes them from the front. Closing a session or losing the link
 * ends it, and the messages discarded on the way are counted in m_dropped.
 */
#include <algorithm>
#include <cstring>

#include "platform/online/online_client.h"

namespace stm {

// True means the message was handed to the link, not that it arrived: an unreliable one is dropped
// while the link is still connecting. Each refusal comes before m_sessions[user], so a failed send
// never creates a session.
bool ISteamNetworking::SendP2PPacket(uint64_t user, const void* data, uint32_t size, P2PSend type, int32_t channel) {
    const bool reliable = type == P2PSend::kReliable;
    if (type != P2PSend::kReliable && type != P2PSend::kUnreliable) return false;
    if (channel != 0 || user == 0 || user == m_client.UserId() || data == nullptr || size == 0) return false;
    if (size > (reliable ? kMaxReliableSize : kMaxUnreliableSize)) return false;
    PeerLink* link = m_client.Links().Find(user);
    if (link == nullptr) link = m_client.Links().Connect(user, m_client.Matchmaking().MemberPort(user));
    if (link == nullptr) return false;
    // Sending opens the session: what the user sent before comes through.
    Session& session = m_sessions[user];
    if (session.kind == SessionKind::kRequested) {
        // Held messages join the back of the queue in arrival order, ahead of anything the user
        // sends from now on.
        for (Message& message : session.held) m_incoming.push_back(std::move(message));
        session.held.clear();
        session.kind = SessionKind::kActive;
    }
    if (reliable) {
        // Reliable messages share channel 0 with the control messages, so a kData byte goes in
        // front: 3 bytes of data travel as 4. Unreliable ones have channel 1 to themselves and go
        // as they are.
        const std::vector<uint8_t> frame = FrameWriter(ControlKind::kData).Bytes(data, size).Frame();
        m_client.Links().SendReliable(*link, frame.data(), frame.size());
    } else {
        m_client.Links().SendUnreliable(*link, static_cast<const uint8_t*>(data), size);
    }
    return true;
}

bool ISteamNetworking::IsP2PPacketAvailable(uint32_t* size, int32_t channel) const {
    if (channel != 0 || m_incoming.empty()) return false;
    if (size != nullptr) *size = static_cast<uint32_t>(m_incoming.front().bytes.size());
    return true;
}

bool ISteamNetworking::ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel) {
    if (channel != 0 || m_incoming.empty()) return false;
    Message message = std::move(m_incoming.front());
    m_incoming.pop_front();
    // The message has already left the queue, so whatever does not fit is lost: 100 bytes read
    // with a capacity of 64 give 64 and report 64. A null dest discards the message and reports 0.
    const size_t copied = dest != nullptr ? std::min(message.bytes.size(), static_cast<size_t>(capacity)) : 0;
    if (copied > 0) std::memcpy(dest, message.bytes.data(), copied);
    if (size != nullptr) *size = static_cast<uint32_t>(copied);
    if (sender != nullptr) *sender = message.sender;
    return true;
}

bool ISteamNetworking::GetP2PSessionState(uint64_t user, P2PSessionState_t* state) const {
    PeerLink* link = m_client.Links().Find(user);
    const bool session = m_sessions.count(user) != 0;
    if (link == nullptr && !session) return false;
    if (state != nullptr) {
        *state = P2PSessionState_t{};
        state->connectionActive = link != nullptr && link->Ready() ? 1 : 0;
        state->connecting = link != nullptr && !link->Ready() ? 1 : 0;
        state->remoteIP = 0x7F000001u;
        state->remotePort = link != nullptr ? link->port : 0;
    }
    return true;
}

bool ISteamNetworking::AcceptP2PSessionWithUser(uint64_t user) {
    if (user == 0 || user == m_client.UserId()) return false;
    Session& session = m_sessions[user];
    for (Message& message : session.held) m_incoming.push_back(std::move(message));
    session.held.clear();
    session.kind = SessionKind::kActive;
    return true;
}

bool ISteamNetworking::CloseP2PSessionWithUser(uint64_t user) {
    // The link itself stays open, so the user's next message starts a new session and posts a new
    // request.
    const auto it = m_sessions.find(user);
    if (it == m_sessions.end()) return false;
    m_dropped += it->second.held.size();
    m_sessions.erase(it);
    const auto waiting = std::remove_if(m_incoming.begin(), m_incoming.end(),
                                        [&](const Message& m) { return m.sender == user; });
    m_dropped += static_cast<uint64_t>(std::distance(waiting, m_incoming.end()));
    m_incoming.erase(waiting, m_incoming.end());
    return true;
}

void ISteamNetworking::OnMessage(uint64_t sender, const uint8_t* bytes, size_t size) {
    if (size == 0) return;
    auto it = m_sessions.find(sender);
    if (it != m_sessions.end() && it->second.kind == SessionKind::kActive) {
        m_incoming.push_back({sender, std::vector<uint8_t>(bytes, bytes + size)});
        return;
    }
    // An unknown sender's messages wait for the game to accept its session.
    if (it == m_sessions.end()) {
        it = m_sessions.emplace(sender, Session{}).first;
        // Posted only when the session is created, so a burst of messages raises one request.
        m_client.Post(P2PSessionRequest_t{sender});
    }
    std::deque<Message>& held = it->second.held;
    if (held.size() >= kMaxHeldMessages) {
        held.pop_front();
        ++m_dropped;
    }
    held.push_back({sender, std::vector<uint8_t>(bytes, bytes + size)});
}

void ISteamNetworking::OnLinkClosed(uint64_t user) {
    const auto it = m_sessions.find(user);
    if (it == m_sessions.end()) return;
    // Only an active session reports the failure; a request not yet accepted just disappears.
    // Messages already in m_incoming stay readable.
    if (it->second.kind == SessionKind::kActive) m_client.Post(P2PSessionConnectFail_t{user, 1});
    m_dropped += it->second.held.size();
    m_sessions.erase(it);
}

}  // namespace stm
