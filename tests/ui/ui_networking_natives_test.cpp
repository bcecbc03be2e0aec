// The menu scripts' networking natives: the paged lobby list over the online
// stand-in, selection and page clamping, the entries it fills, the sorts
// that keep the lists in step, the chat filter and the chat and start texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/arena.h"
#include "core/shell/shell_services.h"
#include "datagen/demo_lobby.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "net/packets.h"
#include "net/pause_screen_packet.h"
#include "net/screen_packets.h"
#include "net/session_packets.h"
#include "platform/online/lobby_directory.h"
#include "platform/online/online_hub.h"
#include "support/online_clients.h"
#include "ui/lobby_chat_filter.h"
#include "ui/online_menu.h"
#include "ui/text/text_widget.h"
#include "ui/ui_networking_natives.h"
#include "ui/widgets/ui_menu_entry.h"
#include "native_rows_support.h"

namespace {

namespace net = ui_networking;

// A value whose list holds `count` names "n0", "n1", ... with level texts
// "(<i>) L".
struct ListedValue {
    // The names belong to the value, but the level texts are one global list, so both are filled
    // to the same length here and the global one is emptied before and after. Two of these must
    // not live at once: the second would clear the first one's level texts.
    explicit ListedValue(int32_t count) {
        net::Construct(value);
        UI_LobbyLevelTexts().clear();
        for (int32_t i = 0; i < count; ++i) {
            value.names.Get()->names.push_back("n" + std::to_string(i));
            UI_LobbyLevelTexts().push_back("(" + std::to_string(i) + ") L");
        }
    }
    ~ListedValue() {
        net::Destruct(value);
        UI_LobbyLevelTexts().clear();
    }
    NtUINetworking value;
};

// A list of 45 has 20 entries a page, so its pages are 0 to 2. Stepping from a page outside that
// range lands on 0, while a next step from a selection past the end, such as 7 in a list of 3,
// lands on the last entry, 2. An empty list gives selection -1 but page 0.
TEST(UiNetworkingList, SelectionAndPageAreClampedToTheList) {
    struct Case {
        const char* what;
        int32_t count, selection, page;
        int32_t (*op)(NtUINetworking&);
        int32_t expect;
        bool isPage;
    } cases[] = {
        {"next on an empty list", 0, 0, 0, net::SelectNext, -1, false},
        {"previous on an empty list", 0, 3, 0, net::SelectPrevious, -1, false},
        {"next at the last entry stays", 3, 2, 0, net::SelectNext, 2, false},
        {"next in the list", 3, 1, 0, net::SelectNext, 2, false},
        {"next past a list that shrank", 3, 7, 0, net::SelectNext, 2, false},
        {"previous at 0 stays", 3, 0, 0, net::SelectPrevious, 0, false},
        {"previous with nothing selected", 3, -1, 0, net::SelectPrevious, 0, false},
        {"previous in the list", 3, 2, 0, net::SelectPrevious, 1, false},
        {"next page on the last page stays", 45, 0, 2, net::NextPage, 2, true},
        {"next page", 45, 0, 1, net::NextPage, 2, true},
        {"next page from outside the range", 45, 0, 5, net::NextPage, 0, true},
        {"previous page at 0", 45, 0, 0, net::PreviousPage, 0, true},
        {"previous page", 45, 0, 2, net::PreviousPage, 1, true},
        {"previous page from outside the range", 45, 0, -3, net::PreviousPage, 0, true},
        {"next page of an empty list", 0, 0, 0, net::NextPage, 0, true},
    };
    for (const Case& c : cases) {
        ListedValue listed(c.count);
        listed.value.selection = c.selection;
        listed.value.page = c.page;
        EXPECT_EQ(c.op(listed.value), c.expect) << c.what;
        EXPECT_EQ(c.isPage ? listed.value.page : listed.value.selection, c.expect) << c.what;
    }
    // An index outside the list selects entry 0 and is not clamped to the end: 3 and -1 in a list
    // of 3 both give 0. With no entries the answer is -1.
    const struct {
        int32_t count, index, selection;
    } picks[] = {{0, 2, -1}, {3, 2, 2}, {3, 3, 0}, {3, -1, 0}};
    for (const auto& p : picks) {
        ListedValue listed(p.count);
        EXPECT_EQ(net::SetSelection(listed.value, p.index), p.selection) << p.count << " " << p.index;
    }
    // The pages are the count divided by 20, rounded up: 20 fills one page, 21 starts a second and
    // 45 needs three.
    const struct {
        int32_t count, pages;
    } counts[] = {{0, 0}, {1, 1}, {20, 1}, {21, 2}, {40, 2}, {45, 3}};
    for (const auto& c : counts) {
        ListedValue listed(c.count);
        EXPECT_EQ(net::PageCount(listed.value), c.pages) << c.count;
        // A page out of range goes back to 0 instead of to the last page: with 45 entries, page 3
        // gives 0 and page 2 gives 2.
        EXPECT_EQ(net::SetPage(listed.value, c.pages), 0) << "the page count itself is past the last page";
        if (c.pages > 0) EXPECT_EQ(net::SetPage(listed.value, c.pages - 1), c.pages - 1);
    }
    ListedValue three(3);
    EXPECT_EQ(net::GetLobbyName(three.value, 2), "n2");
    EXPECT_EQ(net::GetLobbyName(three.value, 3), "non-valid index");
    EXPECT_EQ(net::GetLobbyName(three.value, -1), "non-valid index");
}

// The sorts alternate ascending and descending and move names and level
// texts together; a level text without its number sorts as level 0.
TEST(UiNetworkingList, SortsAlternateAndKeepNamesAndLevelsInStep) {
    ListedValue listed(0);
    auto& names = listed.value.names.Get()->names;
    names = {"bob", "ann", "cid", "dee"};
    UI_LobbyLevelTexts() = {"(3) C", "(12) L", "Lobby", "(1) A"};
    EXPECT_EQ(net::LevelNumberOf("Lobby"), 0);
    // Levels compare as numbers, so 12 comes after 3, where plain text order would put "(12) L"
    // before "(3) C". Here bob has level 3, ann 12, cid 0 and dee 1.
    EXPECT_EQ(net::LevelNumberOf("(12) L"), 12);
    // The order of the two sorts' turns is global: find this one's first.
    net::SortLobbyListByLevel(listed.value);
    // The level 0 entry tells the direction: "Lobby" in front means this turn was ascending.
    const bool ascendingFirst = UI_LobbyLevelTexts().front() == "Lobby";
    const std::vector<std::string> ascending = {"cid", "dee", "bob", "ann"};
    const std::vector<std::string> descending = {"ann", "bob", "dee", "cid"};
    EXPECT_EQ(names, ascendingFirst ? ascending : descending);
    net::SortLobbyListByLevel(listed.value);
    EXPECT_EQ(names, ascendingFirst ? descending : ascending);
    // Checks each pair after two sorts: moving the names alone would leave "ann" beside the level
    // of another entry.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& level = UI_LobbyLevelTexts()[i];
        const char* expected = names[i] == "bob" ? "(3) C" : names[i] == "ann" ? "(12) L" : names[i] == "cid" ? "Lobby" : "(1) A";
        EXPECT_EQ(level, expected) << names[i];
    }
    net::SortLobbyListByName(listed.value);
    const std::vector<std::string> byName = names;
    net::SortLobbyListByName(listed.value);
    std::vector<std::string> reversed(byName.rbegin(), byName.rend());
    EXPECT_EQ(names, reversed);
    EXPECT_TRUE(byName == (std::vector<std::string>{"ann", "bob", "cid", "dee"}) ||
                byName == (std::vector<std::string>{"dee", "cid", "bob", "ann"}));
}

// Matching ignores case, and each letter of a hit becomes one star. Only the first hit of a word
// counts: the second "darn" of "Darn it, darn" stays, while "oh HECK no darn" has one hit for each
// of the two words.
TEST(UiNetworkingChat, TheFirstOccurrenceOfEachWordIsStarredAndLongTextIsCutFirst) {
    const std::vector<std::string> words = {"darn", "heck"};
    const struct {
        const char* message;
        const char* expect;
    } cases[] = {
        {"Darn it, darn", "**** it, darn"},
        {"oh HECK no darn", "oh **** no ****"},
        {"nothing here", "nothing here"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ChatFilter_Censor(c.message, words), c.expect) << c.message;
    // A word past the limit is gone before the filter runs; one inside it is
    // starred.
    std::string longMessage(kLobbyChatMessageLimit - 4, 'a');
    // "heck" ends exactly at the limit, and the five characters of " darn" fall past it. It is
    // starred although it follows a run of letters, so the filter also matches inside longer
    // words.
    longMessage += "heck darn";
    const std::string censored = ChatFilter_Censor(longMessage.c_str(), words);
    ASSERT_EQ(censored.size(), kLobbyChatMessageLimit);
    EXPECT_EQ(censored.substr(kLobbyChatMessageLimit - 4), "****");
}

TEST(UiNetworkingChat, TheWordListTakesOnlyWholePrintableWords) {
    // Five lines with text and one blank one. The words are lowercased, the carriage return is
    // dropped, the blank line is passed over without being counted as skipped, and the last word
    // needs no newline.
    const std::string item = "darn\nHeck\r\n\nbad word\n" + std::string(40, 'x') + "\nok";
    int32_t skipped = 0;
    const std::vector<std::string> words =
        ChatFilter_ParseWords(reinterpret_cast<const uint8_t*>(item.data()), static_cast<uint32_t>(item.size()), &skipped);
    EXPECT_EQ(words, (std::vector<std::string>{"darn", "heck", "ok"}));
    EXPECT_EQ(skipped, 2) << "the word with a space and the overlong one";
    // The data tools' item reads back as the words it was written from.
    const datagen::ResSectionSpec demo = datagen::BuildChatFilterSection(kChatFilterItemId, datagen::DemoChatFilterWords());
    EXPECT_EQ(demo.subType, kChatFilterItemSubType);
    EXPECT_EQ(ChatFilter_ParseWords(demo.data.data(), static_cast<uint32_t>(demo.data.size())),
              datagen::DemoChatFilterWords());
    // Four characters with neither a newline nor a closing zero, so the parser must stop by the
    // given size alone.
    const uint8_t unterminated[] = {'d', 'r', 'a', 't'};
    EXPECT_EQ(ChatFilter_ParseWords(unterminated, 4), (std::vector<std::string>{"drat"}));
    EXPECT_TRUE(ChatFilter_ParseWords(nullptr, 10).empty());
}

// The text table for this fixture. The %d receives the seconds left, and an id not listed here
// would show up as "?" in a result.
const char* Texts(int id) {
    switch (id) {
        case kTextGameplayCountdown: return "Starting in %d";
        case kTextGameplayWaiting: return "Waiting";
        default: return "?";
    }
}

// The class is registered first because the tests fetch its natives by class name and row number.
// TearDown destroys the manager even after tests that made none or already destroyed theirs, so
// that call has to accept there being none.
class UiNetworkingSession : public ::testing::Test {
protected:
    void SetUp() override {
        UI_RegisterNetworkingClass();
        SetLocalTextLookup(&Texts);
    }
    void TearDown() override {
        DestroyNetworkManager();
        SetLocalTextLookup(nullptr);
    }
};

// In the front end the chat is 32 columns wide: a long entry is cut at 64
// and broken before its 32nd character.
TEST_F(UiNetworkingSession, ChatTextBreaksALongEntryAndStartTextCountsWholeSeconds) {
    EXPECT_EQ(net::GetLobbyChatText(), "");
    EXPECT_EQ(net::GetGameplayStartText(), "") << "no manager";
    NetworkManagerPC* network = CreateNetworkManager();
    EXPECT_EQ(net::GetGameplayStartText(), "") << "outside a session";
    EXPECT_EQ(net::GetLobbyChatText(), "");
    std::string seventy;
    for (int i = 0; i < 70; ++i) seventy += static_cast<char>('A' + i % 26);
    network->AddChatEntry(1, "hi");
    network->AddChatEntry(1, seventy.c_str());
    // The 31 and 33 characters make up the 64 that are kept, so the last six of the 70 are
    // dropped. The short entry gets only the newline that ends each entry.
    EXPECT_EQ(net::GetLobbyChatText(), "hi\n" + seventy.substr(0, 31) + "\n" + seventy.substr(31, 33) + "\n");

    network->SetSession(true, false, 1);
    GamePlayHandshakePacket(GamePlayHandshakePacket::kKindStart, 2500, 0, 0).Receive(nullptr);
    ASSERT_EQ(network->GameplayTimer(), 2500);
    // 2500 divided by 1000 is cut down to 2, not rounded up to 3.
    EXPECT_EQ(net::GetGameplayStartText(), "Starting in 2");
    GamePlayHandshakePacket(GamePlayHandshakePacket::kKindStart, 0, 0, 0).Receive(nullptr);
    // At 0 the countdown gives way to the waiting text, whose dots run from one to three. The test
    // does not control how many there are, so each form is accepted.
    const std::string waiting = net::GetGameplayStartText();
    EXPECT_TRUE(waiting == "Waiting. " || waiting == "Waiting. . " || waiting == "Waiting. . . ") << waiting;
}

TEST_F(UiNetworkingSession, WithoutAManagerQueriesAnswerTheirDefaults) {
    // The row is the native's number, and the text flag decides whether its result slot is read as
    // a string or as an integer; the other expectation is then unused. The integer defaults
    // differ: 0, 2 or -1.
    const struct {
        uint32_t row;
        bool text;
        const char* expectText;
        int32_t expectInt;
    } cases[] = {
        {30, true, "GamerTag Local", 0}, {70, true, "Public", 0}, {73, true, "Standard", 0}, {44, true, "", 0},
        {108, true, "", 0},             {104, true, "", 0},      {29, false, nullptr, 0},   {53, false, nullptr, 2},
        {49, false, nullptr, -1},       {50, false, nullptr, -1}, {57, false, nullptr, 0},  {88, false, nullptr, 0},
    };
    NtUINetworking value;
    net::Construct(value);
    for (const auto& c : cases) {
        qel::ImmediateNative native = native_rows::Row("NtUINetworking", c.row);
        ASSERT_NE(native, nullptr) << c.row;
        native_rows::Slot slot;
        native(reinterpret_cast<qel::ScriptObject*>(&value), 0, nullptr, slot.Ref());
        if (c.text)
            EXPECT_STREQ(slot.Text(), c.expectText) << c.row;
        else
            EXPECT_EQ(slot.Int(), c.expectInt) << c.row;
    }
    native_rows::Slot remote;
    const uint32_t yes = 1;
    native_rows::Row("NtUINetworking", 30)(reinterpret_cast<qel::ScriptObject*>(&value), 1, &yes, remote.Ref());
    EXPECT_STREQ(remote.Text(), "GamerTag Remote");
    net::Destruct(value);
}

// Each pre-game setter, pause and pop-up request sends its packet to the
// partner (a pop-up state goes to the host, so a client sends it); the
// level choice only from the host, which the native answers.
TEST_F(UiNetworkingSession, SettersAndRequestsSendTheirPackets) {
    NtUINetworking value;
    net::Construct(value);
    auto* self = reinterpret_cast<qel::ScriptObject*>(&value);
    // Calls a native by its row with the given words as script arguments. Only the low byte of the
    // answer is kept, so just the values 0 to 255 can be told apart.
    const auto call = [&](uint32_t row, std::vector<uint32_t> args) {
        native_rows::Slot result;
        native_rows::Row("NtUINetworking", row)(self, static_cast<int32_t>(args.size()), args.data(), result.Ref());
        return result.Int() & 0xFF;
    };
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(true, host, 1);
        network->TakeSentPackets();
        const auto sent = [&] { return network->TakeSentPackets(); };

        call(52, {7});
        auto packets = sent();
        ASSERT_EQ(packets.size(), 1u);
        const auto* character = dynamic_cast<const CharacterPacket*>(packets[0].get());
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->ObjectId(), 7);
        EXPECT_TRUE(character->Own());
        EXPECT_EQ(call(51, {}), 7);

        call(61, {1});
        packets = sent();
        ASSERT_EQ(packets.size(), 1u);
        ASSERT_NE(dynamic_cast<const PlayerReadyPacket*>(packets[0].get()), nullptr);
        EXPECT_EQ(dynamic_cast<const PlayerReadyPacket*>(packets[0].get())->Ready(), 1);
        call(87, {2});
        packets = sent();
        ASSERT_EQ(packets.size(), 1u);
        ASSERT_NE(dynamic_cast<const UpdateCostumeIndexPacket*>(packets[0].get()), nullptr);
        EXPECT_EQ(dynamic_cast<const UpdateCostumeIndexPacket*>(packets[0].get())->Index(), 2);
        EXPECT_EQ(UI_GetLocalSlotValues().costumeIndex, 2);
        call(56, {3});
        packets = sent();
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_NE(dynamic_cast<const UpdateControllerStatePacket*>(packets[0].get()), nullptr);
        EXPECT_EQ(call(55, {}), 3);

        // Rows 93 and 95 send nothing themselves: their values are kept until row 67 picks the
        // level, and go out in its packet as Selection and Value.
        call(93, {1});
        call(95, {9});
        // A client gets 0 and sends nothing, yet row 66 shows that its own level value still
        // changed to 4.
        EXPECT_EQ(call(67, {4}), host ? 1 : 0);
        EXPECT_EQ(call(66, {}), 4);
        packets = sent();
        ASSERT_EQ(packets.size(), host ? 1u : 0u);
        if (host) {
            const auto* level = dynamic_cast<const LevelSelectionPacket*>(packets[0].get());
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(level->Level(), 4);
            EXPECT_EQ(level->Selection(), 1);
            EXPECT_EQ(level->Value(), 9);
        }

        // Both requests use the same packet type, so order and fields tell them apart: row 59
        // sends State 1 with Flag 0, row 109 given 0 sends State 0 with Flag 1.
        call(59, {});
        call(109, {0});
        packets = sent();
        ASSERT_EQ(packets.size(), 2u);
        const auto* ask = dynamic_cast<const PauseScreenPacket*>(packets[0].get());
        const auto* pause = dynamic_cast<const PauseScreenPacket*>(packets[1].get());
        ASSERT_TRUE(ask != nullptr && pause != nullptr);
        EXPECT_EQ(ask->State(), 1);
        EXPECT_EQ(ask->Flag(), 0);
        EXPECT_EQ(pause->State(), 0);
        EXPECT_EQ(pause->Flag(), 1);

        // Row 79 marks this side as waiting and answers whether the partner waits too. The first
        // call gives 0 and leaves this side's flag set; once the partner's flag is set as well,
        // the second gives 1 and clears both.
        EXPECT_EQ(call(79, {}), 0) << "the partner does not wait yet";
        EXPECT_TRUE(NET_IsWaitingToUnpause(false));
        NET_SetWaitingToUnpause(true, true);
        EXPECT_EQ(call(79, {}), 1);
        EXPECT_FALSE(NET_IsWaitingToUnpause(false));
        EXPECT_FALSE(NET_IsWaitingToUnpause(true));
        packets = sent();
        ASSERT_EQ(packets.size(), 2u);
        EXPECT_NE(dynamic_cast<const WaitingUnpausePacket*>(packets[1].get()), nullptr);

        // The native takes an arena offset, not a pointer, so the id has to lie in arena memory
        // and may be freed only after the call. An offset of 0 stands for null, and then no packet
        // goes out.
        void* menu = native_rows::Slot::Raw(4);
        const int32_t id = 22;
        std::memcpy(menu, &id, 4);
        call(60, {qel::ArenaOffsetOf(menu)});
        call(60, {0});
        native_rows::Slot::Free(menu);
        packets = sent();
        ASSERT_EQ(packets.size(), 1u) << "no menu id, nothing sent";
        ASSERT_NE(dynamic_cast<const ChangeScreenPacket*>(packets[0].get()), nullptr);
        EXPECT_EQ(dynamic_cast<const ChangeScreenPacket*>(packets[0].get())->MenuState(), 22);

        // From a client, row 81 given 1 sends State 1 and HostEcho 1, while row 85 given 0 sends
        // State 2 and HostEcho 0.
        call(81, {1});
        call(85, {0});
        packets = sent();
        ASSERT_EQ(packets.size(), host ? 0u : 2u) << "the host delivers its own";
        if (!host) {
            const auto* objective = dynamic_cast<const ObjectivePopupPacket*>(packets[0].get());
            const auto* tutorial = dynamic_cast<const TutorialPopupPacket*>(packets[1].get());
            ASSERT_TRUE(objective != nullptr && tutorial != nullptr);
            EXPECT_EQ(objective->State(), 1);
            EXPECT_EQ(objective->HostEcho(), 1);
            EXPECT_EQ(tutorial->State(), 2);
            EXPECT_EQ(tutorial->HostEcho(), 0);
        }
        DestroyNetworkManager();
    }
    ResetPlayerSlotStates(true, true);
    net::Destruct(value);
}

// The entry widget: its first two string texts take the name and the level;
// a null widget argument changes nothing, and a level whose progress is not
// there (no level set here) is drawn grey.
TEST_F(UiNetworkingSession, EntriesAreFilledOrEmptiedAndANullWidgetDoesNothing) {
    // 25 entries put 0 to 19 on page 0 and only 20 to 24 on page 1, so row 5 of page 1 is the
    // first one past the end.
    ListedValue listed(25);
    auto* entry = new qel::UIMenuEntry();
    auto* name = new qel::UIDebugText();
    auto* level = new qel::UIDebugText();
    entry->AddWidget(name, -1);
    entry->AddWidget(level, -1);
    // The native gets a handle, not the widget itself: the argument is the arena offset of this
    // block, and the block's first word is the arena offset of the entry.
    void* handle = native_rows::Slot::Raw(8);
    const uint32_t entryWord = qel::ArenaOffsetOf(entry);
    std::memcpy(handle, &entryWord, 4);
    auto* self = reinterpret_cast<qel::ScriptObject*>(&listed.value);
    const auto call = [&](uint32_t row, int32_t index, bool withWidget) {
        const uint32_t args[3] = {static_cast<uint32_t>(index), withWidget ? qel::ArenaOffsetOf(handle) : 0u, 0u};
        native_rows::Slot result;
        // Marks the result beforehand, so that a native which writes no answer can be told from
        // one that answers 0.
        std::memset(result.Data(), 0x7F, 1);
        native_rows::Row("NtUINetworking", row)(self, 3, args, result.Ref());
        return *static_cast<const uint8_t*>(result.Data());
    };
    EXPECT_EQ(call(46, 3, false), 0x7F) << "no widget: no answer";
    EXPECT_EQ(call(47, 3, false), 0x7F);
    EXPECT_EQ(call(46, 3, true), 1);
    EXPECT_STREQ(name->GetTextValue(), "n3");
    // Row 46 fills only the name, although entry 3 has the level text "(3) L"; row 47 below fills
    // both.
    EXPECT_STREQ(level->GetTextValue(), "");
    EXPECT_FALSE(entry->Hidden().Value());
    // Index 25 is one past the last entry. The widget is then emptied, hidden and disabled, so it
    // does not go on showing the lobby it held before.
    EXPECT_EQ(call(46, 25, true), 0);
    EXPECT_STREQ(name->GetTextValue(), "");
    EXPECT_TRUE(entry->Hidden().Value());
    EXPECT_TRUE(entry->Disabled().Value());
    listed.value.page = 1;
    EXPECT_EQ(call(47, 4, true), 1) << "row 4 of page 1 is entry 24";
    EXPECT_STREQ(name->GetTextValue(), "n24");
    EXPECT_STREQ(level->GetTextValue(), "(24) L");
    EXPECT_FALSE(entry->Disabled().Value());
    ASSERT_NE(level->CurrentColour(), nullptr);
    EXPECT_FLOAT_EQ(level->CurrentColour()->Value().x, 0.36f);
    EXPECT_EQ(call(47, 5, true), 0);
    EXPECT_TRUE(entry->Hidden().Value());
    // The entry goes first, and the test deletes the two texts itself, as the entry does not take
    // them with it.
    delete entry;
    delete name;
    delete level;
    native_rows::Slot::Free(handle);
}

// 45 lobbies of another machine: three pages; on page 2 row 4 joins lobby
// 44 and row 5 is past the list. A long host name is cut for the list, and a
// sort moves the found lobbies with the names.
class UiNetworkingLobbies : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is made while self is the current client, and TearDown undoes this in
        // reverse: the manager goes first, then the current client.
        current = std::make_unique<stm::ScopedCurrentClient>(&self);
        network = CreateNetworkManager();
    }
    void TearDown() override {
        DestroyNetworkManager();
        current.reset();
    }
    ScopedOnlineFolder folder;
    stm::OnlineClient self{"ui-self"};
    stm::OnlineClient other{"ui-other"};
    std::unique_ptr<stm::ScopedCurrentClient> current;
    NetworkManagerPC* network = nullptr;
};

TEST_F(UiNetworkingLobbies, FortyFiveLobbiesMakeThreePagesAndRowsJoinByPage) {
    const std::string longName(40, 'h');
    for (int i = 0; i < 45; ++i) {
        if (other.Matchmaking().CreateLobby(stm::LobbyType::kPublic, 2) == stm::kInvalidCallHandle) FAIL();
        other.RunCallbacks();
    }
    // Their data keys go into their files at once (one write a lobby).
    for (const uint64_t lobby : stm::ListLobbyFiles()) {
        stm::LobbyRecord record;
        ASSERT_EQ(stm::ReadLobbyFile(lobby, &record), stm::LobbyFileState::kGood);
        // Only the first lobby gets the 40-letter name. The others are "host" and at most three
        // digits, 7 characters at the longest, so the longest name measured below can only be the
        // cut one.
        const std::string host = lobby == stm::ListLobbyFiles().front() ? longName : "host" + std::to_string(lobby % 1000);
        for (const auto& [key, value] : {std::pair<const char*, std::string>{"gametype", "standard"},
                                         {"contentpackID", "0"}, {"hostname", host}, {"levelname", "Lobby"},
                                         {"levelid", "-1"}, {"highestlevelid", "-1"}})
            record.SetData(key, value);
        ASSERT_TRUE(stm::WriteLobbyFile(record));
    }
    other.RunCallbacks();
    network->FindGames();
    // The search runs on over later updates, so the other client and the manager are both pumped
    // until no operation is left.
    ASSERT_TRUE(PumpUntil([&] { RunAll({&other}); network->Update(); },
                          [&] { return network->SessionOperation() == NetworkManager::kOperationNone; }));
    ASSERT_EQ(network->GetLobbyCount(), 45);

    NtUINetworking value;
    net::Construct(value);
    EXPECT_TRUE(net::HasNewLobbyList(value));
    net::RefreshLobbyList(value);
    EXPECT_FALSE(net::HasNewLobbyList(value));
    ASSERT_EQ(net::ListCount(value), 45);
    ASSERT_EQ(UI_LobbyLevelTexts().size(), 45u);
    size_t longest = 0;
    for (const std::string& name : value.names.Get()->names) longest = std::max(longest, name.size());
    EXPECT_EQ(longest, kLobbyNameLimit);
    EXPECT_EQ(net::PageCount(value), 3);

    // Sorted by name, the found lobbies follow: each index still names the
    // lobby its entry shows.
    net::SortLobbyListByName(value);
    for (int32_t i = 0; i < 45; ++i) {
        NetworkGameInfo info{};
        ASSERT_TRUE(network->GetGameInfo(&info, i));
        EXPECT_EQ(std::string(info.name), value.names.Get()->names[static_cast<size_t>(i)]) << i;
    }

    EXPECT_EQ(net::SetPage(value, 2), 2);
    // Page 2 starts at entry 2 * 20 = 40, so row 5 means entry 45, one past the end, and is
    // refused; row 4 below means entry 44.
    EXPECT_FALSE(net::JoinListEntry(value, 5));
    EXPECT_EQ(network->SessionOperation(), NetworkManager::kOperationNone) << "nothing was joined";
    // Read after the sort, which moves the found lobbies, and before the join, so it is the id
    // that index 44 stands for when the row is picked.
    const uint64_t lobby44 = network->FoundLobbyId(44);
    EXPECT_TRUE(net::JoinListEntry(value, 4));
    EXPECT_EQ(network->SessionOperation(), NetworkManager::kOperationJoining);
    ASSERT_TRUE(PumpUntil([&] { RunAll({&other}); network->Update(); },
                          [&] { return network->CurrentLobby() != 0; }));
    EXPECT_EQ(network->CurrentLobby(), lobby44);
    net::Destruct(value);
    // No ListedValue cleans up in this test, so the global level texts are emptied by hand.
    UI_LobbyLevelTexts().clear();
}

}  // namespace
