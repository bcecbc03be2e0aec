#include "platform/online/online_client.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/online/online_hub.h"

namespace stm {
namespace {

// Universe 1, individual account, desktop instance.
constexpr uint64_t kIndividualIdBits = 0x0110000100000000ull;

OnlineClient::LogSink g_logSink = nullptr;

std::string PersonaOf(std::string name) {
    if (name.size() > kPersonaNameMax) name.resize(kPersonaNameMax);
    return name;
}

}  // namespace

uint64_t UserIdForName(const std::string& name) {
    uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
    if (crc == 0) crc = 1;
    return kIndividualIdBits | crc;
}

void CCallbackBase::Attach() {
    m_client = CurrentClient();
    if (m_client == nullptr) return;
    m_client->Register(this);
    m_flags |= kFlagRegistered;
}

void CCallbackBase::Detach() {
    if (m_client != nullptr) m_client->Unregister(this);
    m_client = nullptr;
    m_flags &= static_cast<uint8_t>(~kFlagRegistered);
}

OnlineClient::OnlineClient(std::string userName)
    : m_personaName(PersonaOf(userName)), m_userId(UserIdForName(userName)), m_links(m_userId, m_personaName) {}

OnlineClient::~OnlineClient() {
    // Binders that outlive their client stay unregistered.
    for (CCallbackBase* binder : m_binders) {
        binder->m_client = nullptr;
        binder->m_flags &= static_cast<uint8_t>(~CCallbackBase::kFlagRegistered);
    }
    if (CurrentClient() == this) SetCurrentClient(nullptr);
    // Leaving hands the owned lobbies on (or removes them) for the others.
    const std::set<uint64_t> joined = m_matchmaking.m_joined;
    for (const uint64_t lobby : joined) m_matchmaking.LeaveLobby(lobby);
    PumpLinks();
}

void OnlineClient::SetLogSink(LogSink sink) { g_logSink = sink; }

void OnlineClient::Log(const char* format, ...) {
    if (g_logSink == nullptr) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_logSink(line);
}

uint64_t OnlineClient::NowMs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void OnlineClient::RecordOverlay(OverlayActivation activation) {
    Log("overlay %s (user %016llx, application %u)", activation.dialog.c_str(),
        static_cast<unsigned long long>(activation.user), activation.appId);
    m_overlay.push_back(std::move(activation));
}

void OnlineClient::Queue(int32_t id, const void* record, size_t size, CallHandle handle, bool ioFailure) {
    Waiting waiting;
    waiting.id = id;
    waiting.handle = handle;
    waiting.ioFailure = ioFailure;
    waiting.record.resize((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    std::memcpy(waiting.record.data(), record, size);
    m_waiting.push_back(std::move(waiting));
}

void OnlineClient::Register(CCallbackBase* binder) {
    if (!IsRegistered(binder)) m_binders.push_back(binder);
}

void OnlineClient::Unregister(CCallbackBase* binder) {
    m_binders.erase(std::remove(m_binders.begin(), m_binders.end(), binder), m_binders.end());
}

bool OnlineClient::IsRegistered(const CCallbackBase* binder) const {
    return std::find(m_binders.begin(), m_binders.end(), binder) != m_binders.end();
}

bool OnlineClient::AcceptHello(uint64_t user, uint16_t port, const PeerLink& link) {
    // A user a lobby of ours lists must come from the port it listed, and a
    // user already linked from one port cannot come from another: anyone
    // else naming that user is refused.
    const uint16_t listed = m_matchmaking.MemberPort(user);
    const PeerLink* other = m_links.Find(user);
    const bool accepted =
        (listed == 0 || listed == port) && (other == nullptr || other == &link || !other->Ready() || other->port == port);
    if (!accepted)
        Log("refused a peer on port %u naming user %016llx", port, static_cast<unsigned long long>(user));
    return accepted;
}

void OnlineClient::HandleLinkEvent(PeerLinks::EventKind kind, PeerLink& link, const uint8_t* bytes, size_t size) {
    switch (kind) {
        case PeerLinks::EventKind::kReady: break;
        case PeerLinks::EventKind::kControl:
            if (bytes == nullptr || size == 0) break;
            if (static_cast<ControlKind>(bytes[0]) == ControlKind::kData)
                m_networking.OnMessage(link.user, bytes + 1, size - 1);
            else
                m_matchmaking.OnControl(link, bytes, size);
            break;
        case PeerLinks::EventKind::kUnreliable:
            if (bytes != nullptr && size > 0) m_networking.OnMessage(link.user, bytes, size);
            break;
        case PeerLinks::EventKind::kClosed: {
            const uint64_t user = link.user != 0 ? link.user : link.expected;
            m_matchmaking.OnLinkClosed(user);
            m_networking.OnLinkClosed(user);
            break;
        }
    }
}

void OnlineClient::PumpLinks() {
    const PeerLinks::HelloCheck check = [this](uint64_t user, uint16_t port, const PeerLink& link) {
        return AcceptHello(user, port, link);
    };
    const PeerLinks::Handler handler = [this](PeerLinks::EventKind kind, PeerLink& link, const uint8_t* bytes,
                                              size_t size) { HandleLinkEvent(kind, link, bytes, size); };
    m_links.Service(check, handler);
}

void OnlineClient::RunCallbacks() {
    PumpLinks();
    m_matchmaking.CheckJoinDeadlines();
    std::vector<Waiting> due;
    due.swap(m_waiting);
    for (Waiting& w : due) {
        // A binder may unregister others (or itself) while this runs.
        const std::vector<CCallbackBase*> binders = m_binders;
        for (CCallbackBase* binder : binders) {
            if (!IsRegistered(binder) || binder->CallbackId() != w.id) continue;
            if (w.handle != kInvalidCallHandle) {
                if (binder->PendingHandle() != w.handle) continue;
                binder->Run(w.record.data(), w.ioFailure, w.handle);
                break;
            }
            if (binder->PendingHandle() == kInvalidCallHandle) binder->Run(w.record.data());
        }
    }
}

uint64_t ISteamUser::GetSteamID() const { return m_client.UserId(); }

ISteamUser::~ISteamUser() = default;

void ISteamUser::StartVoiceRecording() {
    if (m_recording) return;
    m_recording = true;
    m_source = OpenCaptureDevice();
    if (m_source == nullptr) m_source = MakeToneSource();
    if (m_encoder == nullptr) m_encoder = std::make_unique<VoiceEncoder>();
}

void ISteamUser::StopVoiceRecording() {
    m_recording = false;
    m_source.reset();
    if (m_encoder != nullptr) m_encoder->Clear();
}

void ISteamUser::PumpVoice() {
    if (m_source == nullptr || m_encoder == nullptr) return;
    int16_t samples[1024];
    for (size_t n; (n = m_source->Read(samples, std::size(samples))) > 0;) m_encoder->Push(samples, n);
}

VoiceResult ISteamUser::GetAvailableVoice(uint32_t* compressedBytes) {
    if (compressedBytes != nullptr) *compressedBytes = 0;
    if (!m_recording) return VoiceResult::kNotRecording;
    PumpVoice();
    const size_t available = m_encoder != nullptr ? m_encoder->Available() : 0;
    if (compressedBytes != nullptr) *compressedBytes = static_cast<uint32_t>(available);
    return available > 0 ? VoiceResult::kOK : VoiceResult::kNoData;
}

VoiceResult ISteamUser::GetVoice(void* dest, uint32_t capacity, uint32_t* written) {
    if (written != nullptr) *written = 0;
    if (!m_recording) return VoiceResult::kNotRecording;
    PumpVoice();
    if (m_encoder == nullptr || m_encoder->Available() == 0) return VoiceResult::kNoData;
    if (dest == nullptr) return VoiceResult::kBufferTooSmall;
    size_t n = 0;
    if (!m_encoder->Take(static_cast<uint8_t*>(dest), std::min(capacity, kMaxCompressedVoice), &n))
        return VoiceResult::kBufferTooSmall;
    if (written != nullptr) *written = static_cast<uint32_t>(n);
    return VoiceResult::kOK;
}

VoiceResult ISteamUser::DecompressVoice(const void* compressed, uint32_t size, void* dest, uint32_t capacity,
                                        uint32_t* written) {
    if (written != nullptr) *written = 0;
    if (compressed == nullptr || dest == nullptr || size == 0) return VoiceResult::kDataCorrupted;
    if (m_decoder == nullptr) m_decoder = std::make_unique<VoiceDecoder>();
    size_t n = 0;
    switch (m_decoder->Decode(static_cast<const uint8_t*>(compressed), size, static_cast<uint8_t*>(dest),
                              std::min(capacity, kMaxDecompressedVoice), &n)) {
        case VoiceDecoder::Result::kCorrupt: return VoiceResult::kDataCorrupted;
        case VoiceDecoder::Result::kTooSmall: return VoiceResult::kBufferTooSmall;
        case VoiceDecoder::Result::kOk: break;
    }
    if (written != nullptr) *written = static_cast<uint32_t>(n);
    return VoiceResult::kOK;
}

const std::string& ISteamFriends::GetPersonaName() const { return m_client.PersonaName(); }

std::string ISteamFriends::GetFriendPersonaName(uint64_t user) const {
    if (user == m_client.UserId()) return m_client.PersonaName();
    if (PeerLink* link = m_client.Links().Find(user); link != nullptr && link->Ready()) return link->name;
    return m_client.Matchmaking().MemberName(user);
}

void ISteamFriends::SetInGameVoiceSpeaking(uint64_t user, bool speaking) {
    if (user == m_client.UserId()) m_speaking = speaking;
}

void ISteamFriends::ActivateGameOverlay(const char* dialog) {
    m_client.RecordOverlay({dialog != nullptr ? dialog : "", 0, 0});
}

void ISteamFriends::ActivateGameOverlayToUser(const char* dialog, uint64_t user) {
    m_client.RecordOverlay({dialog != nullptr ? dialog : "", user, 0});
}

void ISteamFriends::ActivateGameOverlayToStore(uint32_t appId) { m_client.RecordOverlay({"store", 0, appId}); }

}  // namespace stm
