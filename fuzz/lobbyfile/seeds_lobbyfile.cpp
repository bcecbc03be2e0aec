// Seeds of the lobby file parser: files the directory itself writes, with one
// and two members, escaped names and data, and the format's words.
#include <string>

#include "platform/online/lobby_directory.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(lobbyfile) {
    stm::LobbyRecord one;
    one.id = static_cast<uint64_t>(stm::kLobbyIdHighBits) << 32 | 0x12345678u;
    one.owner = 0x0110000100000a11ull;
    one.members = {{one.owner, 40000, "alice"}};
    one.SetData("gametype", "standard");
    seeds.Input("one-member", stm::FormatLobbyRecord(one));

    stm::LobbyRecord two = one;
    two.type = stm::LobbyType::kFriendsOnly;
    two.members.push_back({0x0110000100000b0bull, 40001, "b\\ob with spaces"});
    two.SetData("hostname", "alice");
    two.SetData("lobbyname", "alice's lobby");
    two.SetData("empty", "");
    seeds.Input("two-members", stm::FormatLobbyRecord(two));

    for (const char* word : {"vemra-lobby 1\n", "id ", "owner ", "limit ", "type ", "member ", "data ", "\\x20",
                             "\\x5c", "0180000112345678", "0110000100000a11", " 65535 ", "\n"})
        seeds.Word(std::string("w") + std::to_string(seeds.words.size()), std::string(word));
}
