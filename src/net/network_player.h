// The participants of a co-op session: the platform-neutral player with the
// character it plays, and the online service's player with its user id and
// the time it was last heard from. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// The playable characters: the character bank's entries, each with its
// object id, the object's name from the object list and the slot byte the
// character plays in. Empty before the banks are loaded.
namespace PlayableCharacterTable {
int32_t Count();
// Entry `index`'s values; false outside the table.
bool Entry(int32_t index, uint16_t* objectId, const char** objectName, uint8_t* slot);
}  // namespace PlayableCharacterTable

// The game's first-character flag: set, a new network player starts as
// "player_kestra"; clear, as the second playable character.
uint8_t& NET_FirstCharacterFlag();

class NetworkPlayer {
public:
    NetworkPlayer();
    virtual ~NetworkPlayer() = default;
    NetworkPlayer(const NetworkPlayer&) = delete;
    NetworkPlayer& operator=(const NetworkPlayer&) = delete;

    // The player's display name, NUL-terminated and cut to the buffer.
    virtual void GetName(char* buffer, size_t size) const = 0;
    // The round trip to the player in milliseconds.
    virtual int32_t RoundTripTime() const { return 0; }
    virtual bool IsLocal() const = 0;

    // The first playable character whose object name is `name` byte for
    // byte becomes the character; no match leaves it.
    void SetCharacterIDFromName(const char* name);
    void SetCharacterID(uint16_t id) { m_characterId = id; }
    uint16_t GetCharacterID() const { return m_characterId; }
    // The slot byte of the character's table entry; 0 when it is not listed.
    uint8_t GetCharacterSlot() const;

private:
    uint16_t m_characterId = 0;
};

class NetworkPlayerPC : public NetworkPlayer {
public:
    NetworkPlayerPC(uint64_t steamId, bool isLocal);

    // The user's persona name.
    void GetName(char* buffer, size_t size) const override;
    bool IsLocal() const override { return m_isLocal; }

    uint64_t SteamId() const { return m_steamId; }
    // Engine-clock milliseconds, 32 bits, wrapping: set at construction and
    // by every message, ping and accepted session request of the player.
    uint32_t LastHeardTick() const { return m_lastHeard; }
    void Heard();

private:
    uint64_t m_steamId;
    bool m_isLocal;
    uint32_t m_lastHeard;
};

// The session's tick: wall-clock milliseconds of the system's monotonic
// clock, 32 bits, wrapping. The partner's silence is measured by it, not by
// the game's clock, which a headless run drives by its passes while the
// partner's process runs at its own rate. A test may drive it.
uint32_t NET_Tick();
void NET_SetTickSource(uint32_t (*tick)());
