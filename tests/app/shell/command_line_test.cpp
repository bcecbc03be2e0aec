#include <gtest/gtest.h>

#include <string>

#include "app/shell/command_line.h"

TEST(ParseLobbyId, OnlyLowerCaseHexDigitsOtherThanZeroCount) {
    struct Case {
        const char* text;
        uint64_t expected;
    };
    const Case cases[] = {
        {"0000000000000abc", 0xABC},
        {"0000000000000ABC", 0},             // upper case counts as 0
        {"123456789abcdef1", 0x123456789ABCDEF1ull},
        {"fedcba9876543210", 0xFEDCBA9876543210ull},
        {"1111111122222222", 0x1111111122222222ull},
        {"g1", 0x0100000000000000ull},       // 'g' counts as 0, '1' is digit 1
        {"abc", 0xABC0000000000000ull},      // the end of the text and past it count as 0
        {"", 0},
        {"ffffffffffffffffff", 0xFFFFFFFFFFFFFFFFull},  // only 16 characters are read
    };
    for (const Case& c : cases) EXPECT_EQ(ParseLobbyId(c.text), c.expected) << c.text;
    EXPECT_EQ(ParseLobbyId(nullptr), 0u);
}

TEST(ParseCommandLine, SwitchesMatchAnywhereAfterLowerCasing) {
    struct Case {
        const char* line;
        StartupMode mode;
        bool mainMenu;
        bool relaunch;
    };
    const Case cases[] = {
        {"", StartupMode::Normal, false, false},
        {"-setup", StartupMode::SetupOnly, false, false},
        {"-config", StartupMode::SetupThenPlay, false, false},
        {"-config -setup", StartupMode::SetupThenPlay, false, false},
        {"x-SETUPx -Main_Menu", StartupMode::SetupOnly, true, false},
        {"-relaunchmce", StartupMode::Normal, false, true},
        {"setup main_menu", StartupMode::Normal, false, false},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        LowerCaseInPlace(line);
        const CommandLineOptions o = ParseCommandLine(line);
        EXPECT_EQ(o.mode, c.mode) << c.line;
        EXPECT_EQ(o.mainMenu, c.mainMenu) << c.line;
        EXPECT_EQ(o.relaunch, c.relaunch) << c.line;
    }
}

TEST(ParseCommandLine, LobbyTakesSixteenCharactersBehindTheSwitch) {
    CommandLineOptions o = ParseCommandLine("+connect_lobby 0000000000000abc -main_menu");
    ASSERT_TRUE(o.connectLobby);
    EXPECT_EQ(o.lobbyId & 0xFFFFFFFFull, 2748u);
    EXPECT_EQ(o.lobbyId >> 32, 0x01800001u);
    EXPECT_EQ(o.lobbyText, "0000000000000abc");
    EXPECT_TRUE(o.mainMenu);

    // Only the low half of the parsed value survives; the high half is fixed.
    o = ParseCommandLine("+connect_lobby 12345678deadbeef");
    EXPECT_EQ(o.lobbyId, (uint64_t{0x01800001} << 32) | 0xDEADBEEFu);

    // At the very end of the line: nothing behind the switch is read past it.
    o = ParseCommandLine("+connect_lobby ");
    EXPECT_TRUE(o.connectLobby);
    EXPECT_EQ(o.lobbyText, "");
    EXPECT_EQ(o.lobbyId, uint64_t{0x01800001} << 32);

    // Without the blank the switch is not there.
    EXPECT_FALSE(ParseCommandLine("+connect_lobby0000000000000abc").connectLobby);
}

TEST(ParseCommandLine, AnyLengthAndContentIsParsedSafely) {
    std::string line(1 << 20, 'x');
    for (size_t i = 0; i < line.size(); i += 7) line[i] = static_cast<char>(i * 31 % 256);
    line += " +connect_lobby abc";
    LowerCaseInPlace(line);
    const CommandLineOptions o = ParseCommandLine(line);
    EXPECT_TRUE(o.connectLobby);
    EXPECT_EQ(o.lobbyText, "abc");
}
