#include <algorithm>
#include <cstring>

#include "platform/online/lobby_directory.h"
#include "platform/online/online_client.h"

namespace stm {
namespace {

// How long a join waits for the owner's answer.
constexpr uint64_t kJoinTimeoutMs = 6000;
constexpr int32_t kMaxChatBytes = 4096;
constexpr size_t kKeptChatEntries = 64;

std::vector<uint8_t> Frame(ControlKind kind, uint64_t lobby) { return FrameWriter(kind).U64(lobby).Frame(); }

}  // namespace

const LobbyRecord* ISteamMatchmaking::Known(uint64_t lobby) const {
    const auto it = m_known.find(lobby);
    return it == m_known.end() ? nullptr : &it->second;
}

bool ISteamMatchmaking::Owns(uint64_t lobby) const {
    const LobbyRecord* record = Known(lobby);
    return record != nullptr && IsMember(lobby) && record->owner == m_client.UserId();
}

uint16_t ISteamMatchmaking::MemberPort(uint64_t user) const {
    for (const uint64_t lobby : m_joined) {
        const LobbyRecord* record = Known(lobby);
        if (const LobbyMember* member = record != nullptr ? record->Member(user) : nullptr) return member->port;
    }
    return 0;
}

std::string ISteamMatchmaking::MemberName(uint64_t user) const {
    for (const auto& [id, record] : m_known)
        if (const LobbyMember* member = record.Member(user)) return member->name;
    return {};
}

bool ISteamMatchmaking::Publish(const LobbyRecord& record, uint64_t changed, uint32_t stateChange, uint64_t skip) {
    if (!WriteLobbyFile(record)) return false;
    m_known[record.id] = record;
    const std::vector<uint8_t> notice =
        FrameWriter(ControlKind::kLobbyChanged).U64(record.id).U64(changed).U32(stateChange).Frame();
    for (const LobbyMember& member : record.members) {
        if (member.id == m_client.UserId() || member.id == skip) continue;
        if (PeerLink* link = m_client.Links().Connect(member.id, member.port))
            m_client.Links().SendReliable(*link, notice.data(), notice.size());
    }
    return true;
}

CallHandle ISteamMatchmaking::CreateLobby(LobbyType type, int32_t maxMembers) {
    LobbyCreated_t created{Result::kFail, 0};
    const auto typeValue = static_cast<int32_t>(type);
    if (typeValue < 0 || typeValue > 3 || maxMembers < 1) return m_client.PostResult(created);
    if (!m_client.Links().Open()) {
        created.result = Result::kNoConnection;
        return m_client.PostResult(created);
    }
    LobbyRecord record;
    record.owner = m_client.UserId();
    record.limit = std::min(maxMembers, kLobbyMemberLimit);
    record.type = type;
    record.members.push_back({m_client.UserId(), m_client.Links().Port(), m_client.PersonaName()});
    if (!CreateLobbyFile(&record)) return m_client.PostResult(created);
    m_known[record.id] = record;
    m_joined.insert(record.id);
    created = {Result::kOK, record.id};
    const CallHandle handle = m_client.PostResult(created);
    m_client.Post(LobbyEnter_t{record.id, 0, 0, LobbyEnterResponse::kSuccess});
    return handle;
}

void ISteamMatchmaking::AddRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison comparison) {
    if (key == nullptr || value == nullptr) return;
    // A not-equal filter is kept with a leading '!' on its key.
    m_filters.emplace_back(comparison == LobbyComparison::kNotEqual ? std::string("!") + key : std::string(key), value);
}

CallHandle ISteamMatchmaking::RequestLobbyList() {
    std::vector<std::pair<std::string, std::string>> filters;
    filters.swap(m_filters);
    m_listResult.clear();
    for (const uint64_t id : ListLobbyFiles()) {
        LobbyRecord record;
        if (ReadLobbyFile(id, &record) != LobbyFileState::kGood) continue;
        if (record.type != LobbyType::kPublic || static_cast<int32_t>(record.members.size()) >= record.limit) continue;
        const bool passes = std::all_of(filters.begin(), filters.end(), [&](const auto& filter) {
            const bool negated = !filter.first.empty() && filter.first[0] == '!';
            const std::string value = record.Data(negated ? filter.first.substr(1) : filter.first);
            return negated ? value != filter.second : value == filter.second;
        });
        if (!passes) continue;
        if (!Owns(id)) m_known[id] = std::move(record);
        m_listResult.push_back(id);
    }
    return m_client.PostResult(LobbyMatchList_t{static_cast<uint32_t>(m_listResult.size())});
}

uint64_t ISteamMatchmaking::GetLobbyByIndex(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < m_listResult.size() ? m_listResult[static_cast<size_t>(index)] : 0;
}

bool ISteamMatchmaking::JoinLobby(uint64_t lobby) {
    auto answer = [&](LobbyEnterResponse response) {
        m_client.Post(LobbyEnter_t{lobby, 0, 0, response});
        return response == LobbyEnterResponse::kSuccess;
    };
    if (IsMember(lobby)) return answer(LobbyEnterResponse::kSuccess);
    for (const PendingJoin& pending : m_pendingJoins)
        if (pending.lobby == lobby) return true;
    LobbyRecord record;
    if (ReadLobbyFile(lobby, &record) != LobbyFileState::kGood) return answer(LobbyEnterResponse::kDoesNotExist);
    if (!record.HasMember(m_client.UserId()) && static_cast<int32_t>(record.members.size()) >= record.limit)
        return answer(LobbyEnterResponse::kFull);
    const LobbyMember* owner = record.Member(record.owner);
    PeerLink* link = owner != nullptr ? m_client.Links().Connect(owner->id, owner->port) : nullptr;
    if (link == nullptr) return answer(LobbyEnterResponse::kError);
    m_known[lobby] = record;
    m_pendingJoins.push_back({lobby, record.owner, OnlineClient::NowMs() + kJoinTimeoutMs});
    const std::vector<uint8_t> request = Frame(ControlKind::kJoinRequest, lobby);
    m_client.Links().SendReliable(*link, request.data(), request.size());
    return true;
}

void ISteamMatchmaking::EndJoin(uint64_t lobby, LobbyEnterResponse response) {
    m_pendingJoins.erase(std::remove_if(m_pendingJoins.begin(), m_pendingJoins.end(),
                                        [&](const PendingJoin& p) { return p.lobby == lobby; }),
                         m_pendingJoins.end());
    m_client.Post(LobbyEnter_t{lobby, 0, 0, response});
}

void ISteamMatchmaking::CheckJoinDeadlines() {
    const uint64_t now = OnlineClient::NowMs();
    std::vector<uint64_t> late;
    for (const PendingJoin& pending : m_pendingJoins)
        if (now >= pending.deadlineMs) late.push_back(pending.lobby);
    for (const uint64_t lobby : late) EndJoin(lobby, LobbyEnterResponse::kError);
}

void ISteamMatchmaking::LeaveLobby(uint64_t lobby) {
    m_pendingJoins.erase(std::remove_if(m_pendingJoins.begin(), m_pendingJoins.end(),
                                        [&](const PendingJoin& p) { return p.lobby == lobby; }),
                         m_pendingJoins.end());
    if (!IsMember(lobby)) return;
    m_joined.erase(lobby);
    const LobbyRecord* known = Known(lobby);
    if (known == nullptr) return;
    LobbyRecord record = *known;
    const uint64_t self = m_client.UserId();
    if (record.owner != self) {
        const LobbyMember* owner = record.Member(record.owner);
        if (PeerLink* link = owner != nullptr ? m_client.Links().Connect(owner->id, owner->port) : nullptr) {
            const std::vector<uint8_t> leave = Frame(ControlKind::kLeave, lobby);
            m_client.Links().SendReliable(*link, leave.data(), leave.size());
        }
        return;
    }
    record.RemoveMember(self);
    if (record.members.empty()) {
        RemoveLobbyFile(lobby);
        m_known.erase(lobby);
        return;
    }
    // The owner's last write hands the lobby to the member who stays.
    record.owner = record.members.front().id;
    Publish(record, self, kMemberLeft);
}

int32_t ISteamMatchmaking::GetNumLobbyMembers(uint64_t lobby) const {
    const LobbyRecord* record = Known(lobby);
    return record != nullptr ? static_cast<int32_t>(record->members.size()) : 0;
}

uint64_t ISteamMatchmaking::GetLobbyMemberByIndex(uint64_t lobby, int32_t index) const {
    const LobbyRecord* record = Known(lobby);
    if (record == nullptr || index < 0 || static_cast<size_t>(index) >= record->members.size()) return 0;
    return record->members[static_cast<size_t>(index)].id;
}

int32_t ISteamMatchmaking::GetLobbyMemberLimit(uint64_t lobby) const {
    const LobbyRecord* record = Known(lobby);
    return record != nullptr ? record->limit : 0;
}

uint64_t ISteamMatchmaking::GetLobbyOwner(uint64_t lobby) const {
    const LobbyRecord* record = Known(lobby);
    return record != nullptr ? record->owner : 0;
}

bool ISteamMatchmaking::SetLobbyOwner(uint64_t lobby, uint64_t newOwner) {
    if (!Owns(lobby) || newOwner == m_client.UserId() || !Known(lobby)->HasMember(newOwner)) return false;
    LobbyRecord record = *Known(lobby);
    record.owner = newOwner;
    return Publish(record, newOwner, 0);
}

std::string ISteamMatchmaking::GetLobbyData(uint64_t lobby, const char* key) const {
    const LobbyRecord* record = Known(lobby);
    return record != nullptr && key != nullptr ? record->Data(key) : std::string();
}

bool ISteamMatchmaking::SetLobbyData(uint64_t lobby, const char* key, const char* value) {
    if (!Owns(lobby) || key == nullptr || value == nullptr) return false;
    LobbyRecord record = *Known(lobby);
    if (!record.SetData(key, value) || !Publish(record, lobby, 0)) return false;
    m_client.Post(LobbyDataUpdate_t{lobby, lobby, 1});
    return true;
}

bool ISteamMatchmaking::RequestLobbyData(uint64_t lobby) {
    if (lobby == 0) return false;
    if (Owns(lobby)) {
        m_client.Post(LobbyDataUpdate_t{lobby, lobby, 1});
        return true;
    }
    LobbyRecord record;
    const bool good = ReadLobbyFile(lobby, &record) == LobbyFileState::kGood;
    if (good) m_known[lobby] = std::move(record);
    else if (!IsMember(lobby)) m_known.erase(lobby);
    m_client.Post(LobbyDataUpdate_t{lobby, lobby, static_cast<uint8_t>(good ? 1 : 0)});
    return true;
}

bool ISteamMatchmaking::SendLobbyChatMsg(uint64_t lobby, const void* body, int32_t size) {
    if (!IsMember(lobby) || body == nullptr || size <= 0 || size > kMaxChatBytes) return false;
    const std::vector<uint8_t> chat = FrameWriter(ControlKind::kChat).U64(lobby).Bytes(body, static_cast<size_t>(size)).Frame();
    for (const LobbyMember& member : Known(lobby)->members) {
        if (member.id == m_client.UserId()) continue;
        if (PeerLink* link = m_client.Links().Connect(member.id, member.port))
            m_client.Links().SendReliable(*link, chat.data(), chat.size());
    }
    PostChat(lobby, m_client.UserId(), static_cast<const uint8_t*>(body), static_cast<size_t>(size));
    return true;
}

int32_t ISteamMatchmaking::GetLobbyChatEntry(uint64_t lobby, int32_t chatId, uint64_t* user, void* data,
                                             int32_t capacity, ChatEntryType* type) const {
    const int64_t index = static_cast<int64_t>(static_cast<uint32_t>(chatId)) - m_firstChatId;
    if (index < 0 || static_cast<size_t>(index) >= m_chat.size()) return 0;
    const ChatEntry& entry = m_chat[static_cast<size_t>(index)];
    if (entry.lobby != lobby) return 0;
    if (user != nullptr) *user = entry.user;
    if (type != nullptr) *type = ChatEntryType::kChatMessage;
    const size_t copied = capacity > 0 ? std::min(entry.bytes.size(), static_cast<size_t>(capacity)) : 0;
    if (data != nullptr && copied > 0) std::memcpy(data, entry.bytes.data(), copied);
    return static_cast<int32_t>(copied);
}

void ISteamMatchmaking::PostChat(uint64_t lobby, uint64_t user, const uint8_t* bytes, size_t size) {
    if (m_chat.size() >= kKeptChatEntries) {
        m_chat.pop_front();
        ++m_firstChatId;
    }
    m_chat.push_back({lobby, user, std::vector<uint8_t>(bytes, bytes + size)});
    const auto chatId = static_cast<uint32_t>(m_firstChatId + m_chat.size() - 1);
    m_client.Post(LobbyChatMsg_t{lobby, user, ChatEntryType::kChatMessage, chatId});
}

void ISteamMatchmaking::ReplyJoin(PeerLink& link, uint64_t lobby, LobbyEnterResponse response) {
    const std::vector<uint8_t> reply =
        FrameWriter(ControlKind::kJoinReply).U64(lobby).U32(static_cast<uint32_t>(response)).Frame();
    m_client.Links().SendReliable(link, reply.data(), reply.size());
}

void ISteamMatchmaking::OnControl(PeerLink& link, const uint8_t* bytes, size_t size) {
    FrameReader reader(bytes + 1, size - 1);
    uint64_t lobby = 0, changed = 0;
    uint32_t value = 0;
    // Frames that do not parse whole are ignored.
    switch (static_cast<ControlKind>(bytes[0])) {
        case ControlKind::kJoinRequest:
            if (reader.U64(&lobby) && reader.Left() == 0) OnJoinRequest(link, lobby);
            break;
        case ControlKind::kJoinReply:
            if (reader.U64(&lobby) && reader.U32(&value) && reader.Left() == 0) OnJoinReply(link, lobby, value);
            break;
        case ControlKind::kLeave:
            if (reader.U64(&lobby) && reader.Left() == 0) OnLeave(link, lobby);
            break;
        case ControlKind::kLobbyChanged:
            if (reader.U64(&lobby) && reader.U64(&changed) && reader.U32(&value) && reader.Left() == 0)
                OnLobbyChanged(link, lobby, changed, value);
            break;
        case ControlKind::kChat:
            if (reader.U64(&lobby) && reader.Left() > 0 && reader.Left() <= static_cast<size_t>(kMaxChatBytes))
                OnChat(link, lobby, reader.Here(), reader.Left());
            break;
        default: break;
    }
}

void ISteamMatchmaking::OnJoinRequest(PeerLink& link, uint64_t lobby) {
    if (!Owns(lobby)) {
        ReplyJoin(link, lobby, LobbyEnterResponse::kDoesNotExist);
        return;
    }
    LobbyRecord record = *Known(lobby);
    if (!record.HasMember(link.user)) {
        if (static_cast<int32_t>(record.members.size()) >= record.limit) {
            ReplyJoin(link, lobby, LobbyEnterResponse::kFull);
            return;
        }
        record.members.push_back({link.user, link.port, link.name});
        if (!Publish(record, link.user, kMemberEntered, link.user)) {
            ReplyJoin(link, lobby, LobbyEnterResponse::kError);
            return;
        }
        m_client.Post(LobbyChatUpdate_t{lobby, link.user, link.user, kMemberEntered});
    }
    ReplyJoin(link, lobby, LobbyEnterResponse::kSuccess);
}

void ISteamMatchmaking::OnJoinReply(PeerLink& link, uint64_t lobby, uint32_t response) {
    const auto pending = std::find_if(m_pendingJoins.begin(), m_pendingJoins.end(),
                                      [&](const PendingJoin& p) { return p.lobby == lobby && p.owner == link.user; });
    if (pending == m_pendingJoins.end()) return;
    if (response != static_cast<uint32_t>(LobbyEnterResponse::kSuccess)) {
        const bool known = response >= static_cast<uint32_t>(LobbyEnterResponse::kDoesNotExist) &&
                           response <= static_cast<uint32_t>(LobbyEnterResponse::kBanned);
        EndJoin(lobby, known ? static_cast<LobbyEnterResponse>(response) : LobbyEnterResponse::kError);
        return;
    }
    // The owner wrote the file before it answered: it must list us now.
    LobbyRecord record;
    if (ReadLobbyFile(lobby, &record) != LobbyFileState::kGood || !record.HasMember(m_client.UserId())) {
        EndJoin(lobby, LobbyEnterResponse::kError);
        return;
    }
    m_known[lobby] = std::move(record);
    m_joined.insert(lobby);
    EndJoin(lobby, LobbyEnterResponse::kSuccess);
}

void ISteamMatchmaking::OnLeave(PeerLink& link, uint64_t lobby) {
    if (!Owns(lobby) || !Known(lobby)->HasMember(link.user)) return;
    LobbyRecord record = *Known(lobby);
    record.RemoveMember(link.user);
    Publish(record, link.user, kMemberLeft, link.user);
    m_client.Post(LobbyChatUpdate_t{lobby, link.user, link.user, kMemberLeft});
}

void ISteamMatchmaking::OnLobbyChanged(PeerLink& link, uint64_t lobby, uint64_t changed, uint32_t stateChange) {
    // Only the lobby's owner speaks for it.
    const LobbyRecord* known = Known(lobby);
    if (!IsMember(lobby) || known == nullptr || known->owner != link.user) return;
    LobbyRecord record;
    if (ReadLobbyFile(lobby, &record) != LobbyFileState::kGood || !record.HasMember(m_client.UserId())) {
        m_joined.erase(lobby);
        m_client.Post(LobbyDataUpdate_t{lobby, lobby, 0});
        return;
    }
    m_known[lobby] = std::move(record);
    if (stateChange != 0)
        m_client.Post(LobbyChatUpdate_t{lobby, changed, link.user, stateChange});
    else
        m_client.Post(LobbyDataUpdate_t{lobby, lobby, 1});
}

void ISteamMatchmaking::OnChat(PeerLink& link, uint64_t lobby, const uint8_t* bytes, size_t size) {
    const LobbyRecord* known = Known(lobby);
    if (!IsMember(lobby) || known == nullptr || !known->HasMember(link.user)) return;
    PostChat(lobby, link.user, bytes, size);
}

void ISteamMatchmaking::OnLinkClosed(uint64_t user) {
    std::vector<uint64_t> failed;
    for (const PendingJoin& pending : m_pendingJoins)
        if (pending.owner == user) failed.push_back(pending.lobby);
    for (const uint64_t lobby : failed) EndJoin(lobby, LobbyEnterResponse::kError);
    const uint64_t self = m_client.UserId();
    const std::set<uint64_t> joined = m_joined;
    for (const uint64_t lobby : joined) {
        LobbyRecord record = *Known(lobby);
        if (record.owner == self && record.HasMember(user)) {
            record.RemoveMember(user);
            Publish(record, user, kMemberDisconnected, user);
            m_client.Post(LobbyChatUpdate_t{lobby, user, user, kMemberDisconnected});
        } else if (record.owner == user) {
            // The owner went without handing the lobby on: it passes to us.
            LobbyRecord fresh;
            if (ReadLobbyFile(lobby, &fresh) == LobbyFileState::kGood) record = fresh;
            if (record.owner != user) {
                m_known[lobby] = record;
                continue;
            }
            record.RemoveMember(user);
            if (!record.HasMember(self)) continue;
            record.owner = self;
            Publish(record, user, kMemberDisconnected, user);
            m_client.Post(LobbyChatUpdate_t{lobby, user, user, kMemberDisconnected});
        }
    }
}

}  // namespace stm
