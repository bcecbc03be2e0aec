/*
 * Makes a word list section and the script side of a lobby search: a value type of native rows and
 * the screen events that call it. One event starts the search and later ones read its outcome
 * through the same value in the screen's data. Row indexes and data offsets are written into the
 * assembly text, so they must change together with it.
 */
#include "datagen/demo_lobby.h"

#include "script/script_image.h"
#include "ui/lobby_chat_filter.h"

namespace datagen {

namespace {

constexpr uint32_t kLobbyInt = qel::kKindInt, kLobbyBool = qel::kKindBool, kLobbyString = qel::kKindString;

// Parameters start at frame offset 4 and take 4 bytes each: one int gives a frame of 8, none a
// frame of 4.
ScriptFunctionSpec LobbyNativeRow(std::vector<uint32_t> params, uint32_t result) {
    ScriptFunctionSpec f;
    f.native = true;
    uint16_t offset = 4;
    for (uint32_t kind : params) {
        f.params.push_back(ScriptMember{ScriptSpec::Kind(kind), offset, {}});
        offset += 4;
    }
    f.frameSize = offset;
    f.returnType = ScriptSpec::Kind(result);
    return f;
}

}  // namespace

// A newline ends each word, a zero ends the text and further zeros pad it to a multiple of four.
// The demo's five words make 26 bytes, 27 with the zero, 28 padded; an empty list makes 4.
ResSectionSpec BuildChatFilterSection(uint32_t id, const std::vector<std::string>& words) {
    ResSectionSpec section;
    section.type = 7;
    section.subType = kChatFilterItemSubType;
    section.id = id;
    for (const std::string& word : words) {
        section.data.insert(section.data.end(), word.begin(), word.end());
        section.data.push_back('\n');
    }
    section.data.push_back(0);
    while (section.data.size() % 4 != 0) section.data.push_back(0);
    return section;
}

const std::vector<std::string>& DemoChatFilterWords() {
    static const std::vector<std::string> words = {"darn", "heck", "drat", "blast", "crud"};
    return words;
}

ScriptTypeBuilder DemoNetworkingValueType() {
    ScriptTypeBuilder b(kDemoUiNetworkingId, 32, 570);
    b.Name("uinetworking").PackagePath("game/script/ui/ui").ValueType().States({0}).DataSize(16);
    // Row 31 is called as well, but without arguments or a result address, so the plain row fits
    // it.
    for (uint32_t row = 0; row < 114; ++row) {
        if (row == 28) b.Function(LobbyNativeRow({}, kLobbyBool));
        else if (row == 40) b.Function(LobbyNativeRow({}, kLobbyInt));
        else if (row == 45) b.Function(LobbyNativeRow({kLobbyInt}, kLobbyString));
        else b.Function(LobbyNativeRow({}, 0));
    }
    return b;
}

// The value takes 16 bytes, so with `at` 40 the texts lie at 56 and 60 and the data ends at 64. On
// false the screen keeps whatever was added before the failure.
bool AddDemoLobbySearch(ScriptTypeBuilder& screen, uint32_t coreId, uint16_t at, std::string* why) {
    const std::string netN = "@" + std::to_string(kDemoUiNetworkingId);
    const std::string coreN = "@" + std::to_string(coreId);
    const std::string value = "lda.s " + std::to_string(at) + "\n";
    const uint16_t lobbyText = static_cast<uint16_t>(at + 16), pagesText = static_cast<uint16_t>(at + 20);
    screen.Dependency(kDemoUiNetworkingId).DataSize(at + 24u);
    screen.Member(ScriptMember{ScriptSpec::Native(kDemoUiNetworkingId), at, ScriptInitial::Record({ScriptInitial::Word(0)})});
    screen.NativeMember(kDemoUiNetworkingId, at);
    screen.Member(ScriptMember{ScriptSpec::Kind(kLobbyString), lobbyText, ScriptInitial::Text("demo: lobby ")});
    screen.Member(ScriptMember{ScriptSpec::Kind(kLobbyString), pagesText, ScriptInitial::Text(" pages ")});

    // Opened: FindGames.
    ScriptFunctionSpec opened;
    opened.locals = {ScriptMember{ScriptSpec::Kind(kLobbyBool), 4, {}}};
    opened.frameSize = 8;
    opened.stackDepth = 4;
    if (!AssembleFunction("lda.f 4\n" + value + "callm entry:28" + netN + "\nret", &opened.code, why)) return false;
    opened.slot = 16;
    screen.Slot(16, {static_cast<int32_t>(screen.Function(opened))});

    // The list is in (7: the search failed, 9: complete): RefreshLobbyList,
    // then the first lobby's name and the page count.
    const std::string text = "push 0\npushi 0\ncall entry:3" + coreN + "\n";
    // For each call the result's address goes first, then arguments, then the value's address.
    // Three entry:3 calls and a closing entry:4 make up the line: a lobby "Alpha" with 3 pages
    // gives "demo: lobby Alpha pages 3", the spaces coming from the two texts.
    const std::string listed = value + "callm entry:31" + netN + "\n" + "lds.w " + std::to_string(lobbyText) + "\n" +
                               text + "lda.f 4\npushi 0\n" + value + "callm entry:45" + netN + "\nldf.w 4\n" + text +
                               "lds.w " + std::to_string(pagesText) + "\n" + text + "lda.f 8\n" + value +
                               "callm entry:40" + netN + "\nldf.w 8\npushi 0\ncall entry:4" + coreN + "\nret";
    // A spec carries one slot number, so the same text is assembled into a separate function for
    // each event.
    for (const uint16_t event : {uint16_t{7}, uint16_t{9}}) {
        ScriptFunctionSpec f;
        f.locals = {ScriptMember{ScriptSpec::Kind(kLobbyString), 4, {}}, ScriptMember{ScriptSpec::Kind(kLobbyInt), 8, {}}};
        f.frameSize = 12;
        f.stackDepth = 8;
        if (!AssembleFunction(listed, &f.code, why)) return false;
        f.slot = event;
        screen.Slot(event, {static_cast<int32_t>(screen.Function(f))});
    }
    return true;
}

}  // namespace datagen
