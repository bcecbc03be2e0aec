/*
 * Finds switches by plain substring search and builds the lobby id from the text behind the
 * connect switch.
 */
#include "app/shell/command_line.h"

#include <cstring>

void LowerCaseInPlace(std::string& line) {
    for (char& c : line)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

uint64_t ParseLobbyId(const char* text) {
    uint64_t value = 0;
    bool ended = text == nullptr;
    for (int i = 0; i < 16; ++i) {
        // Once the end is reached no further character is read; the remaining digits are 0. Short
        // text therefore fills the high end: "1a" gives 0x1A00000000000000.
        const char c = ended ? '\0' : text[i];
        if (c == '\0') ended = true;
        uint64_t digit = 0;
        if (c >= '1' && c <= '9') digit = static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint64_t>(c - 'a' + 10);
        value = (value << 4) | digit;
    }
    return value;
}

CommandLineOptions ParseCommandLine(const std::string& line) {
    CommandLineOptions o;
    auto has = [&](const char* sw) { return line.find(sw) != std::string::npos; };
    if (has("-setup")) o.mode = StartupMode::SetupOnly;
    // Tested after "-setup": a line with both plays after the dialog.
    if (has("-config")) o.mode = StartupMode::SetupThenPlay;
    o.relaunch = has("-relaunchmce");
    o.mainMenu = has("-main_menu");
    static const char kConnect[] = "+connect_lobby ";
    const size_t at = line.find(kConnect);
    if (at != std::string::npos) {
        o.connectLobby = true;
        o.lobbyText = line.substr(at + sizeof kConnect - 1, 16);
        const uint64_t parsed = ParseLobbyId(o.lobbyText.c_str());
        // Only the low half of the parsed value is used: "01800001000000ff" gives
        // 0x01800001000000FF, while a bare "ff" leaves the low half 0.
        o.lobbyId = (static_cast<uint64_t>(kLobbyIdHighBits) << 32) | (parsed & 0xFFFFFFFFull);
    }
    return o;
}
