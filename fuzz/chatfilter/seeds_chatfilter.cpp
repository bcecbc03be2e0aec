// Seeds of the lobby chat's word list: the demo's item as the writer lays it
// out, lines with carriage returns, spaces and overlong words, and no end.
#include <string>

#include "datagen/demo_lobby.h"
#include "seeds/seed_registry.h"
#include "ui/lobby_chat_filter.h"

VEMRA_FUZZ_SEEDS(chatfilter) {
    seeds.Input("demo-words", datagen::BuildChatFilterSection(kChatFilterItemId, datagen::DemoChatFilterWords()).data);
    seeds.Input("odd-lines", std::string("Darn\r\n\n two words\n") + std::string(40, 'x') + "\nend");
    seeds.Input("unterminated", std::string("heck"));
    seeds.Word("line", std::string("\n"));
    seeds.Word("return", std::string("\r\n"));
    seeds.Word("nul", std::string(1, '\0'));
}
