/*
 * Gives session participants a character and a last-heard time. A new player picks its character
 * by object name from the character table, keeps only the 16-bit id and looks the slot up again on
 * every request, so a player built before the banks are loaded stays at id 0. The online player
 * adds the persona name and stamps itself with the session tick, whose source can be replaced.
 */
#include "net/network_player.h"

#include <cstring>

#include "core/util/time_util.h"
#include "data/objects/object_list.h"
#include "data/objects/player_banks.h"
#include "platform/online/online_hub.h"

namespace {

// The object name a character id goes by: the text list's, else the binary list's.
const char* ObjectName(int32_t id) {
    if (const char* name = OBJLIST_GetTextName(id)) return name;
    return OBJLIST_GetObjectName(id);
}

}  // namespace

namespace PlayableCharacterTable {

int32_t Count() { return static_cast<int32_t>(PlayerBank_Get(kPlayerBankCharacters).count); }

bool Entry(int32_t index, uint16_t* objectId, const char** objectName, uint8_t* slot) {
    const PlayerCharacterEntry* entry = PlayerBank_Character(index);
    if (entry == nullptr) return false;
    const auto id = static_cast<uint16_t>(entry->id);
    if (objectId != nullptr) *objectId = id;
    if (objectName != nullptr) *objectName = ObjectName(entry->id);
    if (slot != nullptr) *slot = static_cast<uint8_t>(entry->slot);
    return true;
}

}  // namespace PlayableCharacterTable

uint8_t& NET_FirstCharacterFlag() {
    static uint8_t flag = 0;
    return flag;
}

namespace {
uint32_t (*g_tickSource)() = nullptr;
}  // namespace

uint32_t NET_Tick() {
    // The cast keeps the low 32 bits, so an interval has to be taken by unsigned subtraction: from
    // 0xFFFFFFF0 to 0x00000010 gives 32 ms across the wrap.
    return g_tickSource != nullptr ? g_tickSource() : static_cast<uint32_t>(stm::OnlineClient::NowMs());
}
void NET_SetTickSource(uint32_t (*tick)()) { g_tickSource = tick; }

NetworkPlayer::NetworkPlayer() {
    // The flag is read only here, so changing it later does not touch existing players. If the
    // name is not in the table, the id stays 0; the other branch is not tried.
    if (NET_FirstCharacterFlag() != 0) {
        SetCharacterIDFromName("player_kestra");
        return;
    }
    const char* second = nullptr;
    if (PlayableCharacterTable::Entry(1, nullptr, &second, nullptr) && second != nullptr) SetCharacterIDFromName(second);
}

void NetworkPlayer::SetCharacterIDFromName(const char* name) {
    if (name == nullptr) return;
    for (int32_t i = 0; i < PlayableCharacterTable::Count(); ++i) {
        uint16_t id = 0;
        const char* objectName = nullptr;
        if (!PlayableCharacterTable::Entry(i, &id, &objectName, nullptr) || objectName == nullptr) continue;
        if (std::strcmp(objectName, name) != 0) continue;
        SetCharacterID(id);
        return;
    }
}

// The first entry with the id wins. A result of 0 can mean either slot 0 or an unlisted character.
uint8_t NetworkPlayer::GetCharacterSlot() const {
    for (int32_t i = 0; i < PlayableCharacterTable::Count(); ++i) {
        uint16_t id = 0;
        uint8_t slot = 0;
        if (PlayableCharacterTable::Entry(i, &id, nullptr, &slot) && id == m_characterId) return slot;
    }
    return 0;
}

NetworkPlayerPC::NetworkPlayerPC(uint64_t steamId, bool isLocal)
    : m_steamId(steamId), m_isLocal(isLocal), m_lastHeard(NET_Tick()) {}

void NetworkPlayerPC::GetName(char* buffer, size_t size) const {
    if (buffer == nullptr || size == 0) return;
    const stm::ISteamFriends* friends = stm::SteamFriends();
    const std::string name = friends != nullptr ? friends->GetFriendPersonaName(m_steamId) : std::string();
    // One byte is kept for the terminator: a 10-byte name in an 8-byte buffer copies 7 bytes and
    // puts the NUL at index 7.
    const size_t n = name.size() < size - 1 ? name.size() : size - 1;
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
}

void NetworkPlayerPC::Heard() { m_lastHeard = NET_Tick(); }
