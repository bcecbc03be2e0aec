// The switches of the game's command line.
#pragma once
#include <cstdint>
#include <string>

#include "platform/online/lobby_directory.h"

enum class StartupMode : int32_t { Normal = 0, SetupOnly = 1, SetupThenPlay = 2 };

struct CommandLineOptions {
    StartupMode mode = StartupMode::Normal;
    bool relaunch = false;          // "-relaunchmce": accepted; does nothing on this platform
    bool mainMenu = false;          // "-main_menu"
    bool connectLobby = false;      // "+connect_lobby " was given
    uint64_t lobbyId = 0;           // {low: the parsed low 32 bits, high: 0x01800001}
    std::string lobbyText;          // the text behind "+connect_lobby " (at most 16 characters)
};

// The high 32 bits every lobby identifier carries.
constexpr uint32_t kLobbyIdHighBits = stm::kLobbyIdHighBits;

// Lower-cases the line in place (ASCII letters only).
void LowerCaseInPlace(std::string& line);
// Reads up to 16 characters of `text` (fewer when it ends): '1'-'9' and
// 'a'-'f' count as their hexadecimal value, every other character (also '0',
// upper-case letters and the end of the text) as 0. Characters 0-7 make the
// high 32 bits, 8-15 the low 32 bits, most significant digit first.
uint64_t ParseLobbyId(const char* text);
// Reads the switches of an already lower-cased line; each matches anywhere in it.
CommandLineOptions ParseCommandLine(const std::string& lowerCaseLine);
