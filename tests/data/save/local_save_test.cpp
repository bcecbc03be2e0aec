/*
 * Follows a local save from progression bytes in the working buffer to a finished file and back
 * through the parser and the part check. A commit publishes the working bytes, the write step
 * gathers profiles and progression into one 0x180000-byte part of the shared file request, and the
 * file builder wraps that part in headers. The buffers, hooks, request and message box flow are
 * state shared through free functions, so the fixture sets up buffers and hooks for each test and
 * takes them down again. Further tests cover the icon index, damaged parts, file names and the
 * flow table that asks the player questions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/util/crc32.h"
#include "data/save/local_save.h"
#include "data/save/save_game.h"

namespace {

class LocalSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The buffers must exist before a test commits, since Commit writes straight into the
        // working buffer.
        CreateSaveBuffers();
        LocalSaveHooks hooks;
        hooks.titleText = [] { return "Title"; };
        hooks.levelDisplayName = [] { return "The Quarry"; };
        hooks.readGuid = [](uint8_t out[16]) {
            // Bytes 1 to 16 make the GUID recognisable in the built file, where its first byte is
            // expected to be 1.
            for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(i + 1);
            return true;
        };
        SAVE_SetLocalSaveHooks(hooks);
        SAVE_SetCurrentSaveName(u"slot one");
    }
    void TearDown() override {
        SAVE_SetLocalSaveHooks(LocalSaveHooks{});
        DestroySaveBuffers();
    }
    // Commits a progression whose slot byte selects an area, with a mark.
    static void Commit(uint8_t slot, uint8_t mark) {
        // The slot byte's offset counts from the start of the progression, not of the working
        // buffer, so the progression offset is added first.
        uint8_t* working = SAVE_GetWorkingBuffer() + kSaveProgressOffset;
        working[kProgressSlotByteOffset] = slot;
        // The mark sits right behind the slot byte, which lets a test tell whose commit reached an
        // area. Slot 2 goes to the first area, 3 to the second, and 5 to neither.
        working[kProgressSlotByteOffset + 1] = mark;
        SAVE_CommitProgression(true);
    }
};

TEST_F(LocalSaveTest, PartHoldsBothProfilesAndTheChosenArea) {
    // The edit is made in the live profile. SAVE_SaveAllProfiles has to run before the write for
    // it to reach the fixed record that the part is compared with.
    ProfileStoreU8(SAVE_GetFirstLiveProfile(), profile::kCombatMode, 4);
    SAVE_SaveAllProfiles();
    Commit(2, 0xA1);
    SAVE_WriteLocalSaveFile();
    SaveFileRequest& r = SAVE_GetFileRequest();
    ASSERT_EQ(r.parts.size(), 1u);
    EXPECT_EQ(r.parts[0].size, 0x180000u);
    const uint8_t* part = r.partData[0];
    EXPECT_EQ(std::memcmp(part + 8, SAVE_GetFixedRecord(nullptr, 0, 1) + 8, 26064 - 8), 0);
    EXPECT_EQ(part[profile::kCombatMode.offset], 4);
    // Two profile records of 26064 bytes come first, so the first area starts at 52128. The second
    // area must still be zero here.
    EXPECT_EQ(part[2 * 26064 + kProgressSlotByteOffset + 1], 0xA1);
    EXPECT_EQ(part[kLocalSaveAreaOffset[1] + kProgressSlotByteOffset + 1], 0);
    EXPECT_EQ(part[profile::kSaveAreasPresent.offset] & kSaveAreaOnePresent, kSaveAreaOnePresent);
    EXPECT_EQ(r.header.gameMagic, kLocalSaveGameMagic);
    // The name with its extension is 18 characters, so finding it at size minus 18 means the path
    // ends with it.
    EXPECT_EQ(std::u16string(r.fileName).find(u"slot one.vemrasave"), std::u16string(r.fileName).size() - 18);

    // The golden file: offsets and CRCs as the reader will check them.
    const std::vector<uint8_t> file = UserData_BuildFile(r);
    // The layout is an 8232-byte header, a 28-byte block, one 12-byte part entry and then the
    // part's data, which therefore starts at 8272.
    ASSERT_EQ(file.size(), 8232u + 28 + 12 + 0x180000);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RGMH");
    EXPECT_EQ(file[24], 1);                         // GUID
    EXPECT_EQ(file[40], 'T');                       // game name
    EXPECT_EQ(file[4136], 'T');                     // level name "The Quarry"
    EXPECT_EQ(file[2088], 0);                       // save name stays empty
    EXPECT_EQ(std::string(file.begin() + 8240, file.begin() + 8244), "JOWK");
    // Within the part entry, the word at 4 is the data's place in the file and the word at 8 is
    // the CRC of the part alone.
    EXPECT_EQ(UserDataLoadU32(&file[8232 + 28 + 4]), 8232u + 40);
    EXPECT_EQ(UserDataLoadU32(&file[8232 + 28 + 8]), qel::ComputeCrc32(part, 0x180000));
    UserDataHeader h;
    std::vector<UserDataPart> parts;
    EXPECT_EQ(UserData_ParseFile(file.data(), file.size(), &h, &parts), UserDataResult::Ok);
    std::string why;
    EXPECT_TRUE(SAVE_CheckLocalSavePart(part, 0x180000, &why)) << why;
}

TEST_F(LocalSaveTest, ASecondSaveIntoTheSecondAreaKeepsTheFirst) {
    Commit(2, 0xA1);
    SAVE_WriteLocalSaveFile();
    Commit(3, 0xB2);
    SAVE_WriteLocalSaveFile();
    // This pointer is read again after the third save below, so the test relies on the part
    // staying at the same address between saves.
    const uint8_t* part = SAVE_GetFileRequest().partData[0];
    EXPECT_EQ(part[kLocalSaveAreaOffset[0] + kProgressSlotByteOffset + 1], 0xA1);
    EXPECT_EQ(part[kLocalSaveAreaOffset[1] + kProgressSlotByteOffset + 1], 0xB2);
    EXPECT_EQ(part[profile::kSaveAreasPresent.offset], kSaveAreaOnePresent | kSaveAreaTwoPresent);

    // A slot byte of neither area stores the profiles only.
    Commit(5, 0xC3);
    SAVE_WriteLocalSaveFile();
    EXPECT_EQ(part[kLocalSaveAreaOffset[1] + kProgressSlotByteOffset + 1], 0xB2);
}

TEST_F(LocalSaveTest, IconIndexComesFromTheCommittedProfilesDigit) {
    const struct {
        uint8_t digit;
        int32_t index;
    } cases[] = {{'0', 0}, {'7', 7}, {'9', 0}, {'/', 0}, {0, 0}};
    // '/' is the character just before '0', and '9' is a digit without an icon; both fall back to
    // index 0.
    for (const auto& c : cases) {
        // The digit is written to the fixed record, because the index is read from the committed
        // profile and not from the live one.
        ProfileStoreU8(SAVE_GetFixedRecord(nullptr, 0, 1), profile::kIconDigit, c.digit);
        EXPECT_EQ(SAVE_GetIconIndex(), c.index) << c.digit;
    }
    EXPECT_EQ(SAVE_IconPath(3), "\\zev\\assets\\auxiliary\\pc\\SaveData\\level3_icon.png");
    EXPECT_EQ(SAVE_BeginLoadLevelIcon(), 0);  // no file system: no icon
    // With nothing to load the icon still counts as loaded, so code that polls for it does not
    // wait forever.
    EXPECT_TRUE(SAVE_IsLevelIconLoaded());
}

TEST_F(LocalSaveTest, DamagedPartsAreRefused) {
    Commit(2, 1);
    SAVE_WriteLocalSaveFile();
    const uint8_t* good = SAVE_GetFileRequest().partData[0];
    struct Case {
        const char* name;
        size_t offset;
        uint32_t word;
        const char* reason;
    };
    // Offsets given for the working buffer are moved into the part by subtracting the
    // progression's start and adding the area's.
    const Case cases[] = {
        {"profile header", 0, 0, "profile record header"},
        {"used count", kLocalSaveAreaOffset[0] + (kSaveUsedOffset - kSaveProgressOffset), 0xFFFFFF, "used count"},
        {"sticky count", kLocalSaveAreaOffset[0] + (0xBFBFC - kSaveProgressOffset), 1000, "sticky count"},
        {"progression header", kLocalSaveAreaOffset[0], 0, "size 0"},
    };
    for (const Case& c : cases) {
        // Each case damages one word of a fresh copy, so the damage of one case cannot cause the
        // refusal of the next.
        std::vector<uint8_t> part(good, good + 0x180000);
        SaveStoreU32(&part[c.offset], c.word);
        std::string why;
        EXPECT_FALSE(SAVE_CheckLocalSavePart(part.data(), part.size(), &why)) << c.name;
        // The reason is checked too, which proves that the intended test refused the part and not
        // an earlier one.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    std::string why;
    EXPECT_FALSE(SAVE_CheckLocalSavePart(good, 0x180000 - 1, &why));
}

TEST_F(LocalSaveTest, NamesAreJoinedCutAndKeptInsideTheSaveFolder) {
    char16_t out[8];
    // Nine characters are joined into room for eight, so seven and the terminator remain.
    WideConcat3(u"abc", u"def", u"ghi", out, 8);
    EXPECT_EQ(std::u16string(out), u"abcdefg");
    const std::u16string before = SAVE_GetFileRequest().fileName;
    EXPECT_FALSE(SAVE_SetRequestName(u"../escape"));
    EXPECT_FALSE(SAVE_SetRequestName(u""));
    // A refused name must leave the request's earlier file name as it was.
    EXPECT_EQ(std::u16string(SAVE_GetFileRequest().fileName), before);
    EXPECT_TRUE(SAVE_SetRequestName(u"autosave"));
}

TEST_F(LocalSaveTest, FlowsWaitForAnswersAndMoveByTheirSteps) {
    // Static storage lets the lambda use the list without capturing it. The list survives the test
    // body, hence the clear.
    static std::vector<int32_t> shown;
    shown.clear();
    SAVE_SetMessageBoxDisplay([](const SaveMessageBox& box) { shown.push_back(box.type * 10000 + box.textId); });
    // A row holds a handler, its argument and the steps to take on yes and on no, counted from the
    // current row.
    static const SaveFlowRow table[] = {
        {SAVEFLOW_Ask, 3, 1, 2},            // yes: next row; no: two rows on
        {SAVEFLOW_UseAutosaveName, 0, kSaveFlowEnd, kSaveFlowEnd},
        {SAVEFLOW_Ask, 99, kSaveFlowEnd, kSaveFlowEnd},
    };
    SAVE_StartFlow(table);
    EXPECT_EQ(SAVE_RunFlow(), 2);
    EXPECT_EQ(SAVE_RunFlow(), 2);  // waiting: the handler does not run again
    // Type 4 is the box with two answers, used because the steps 1 and 2 differ. Argument 3 gives
    // text 5303, recorded as 45303.
    EXPECT_EQ(shown, std::vector<int32_t>{4 * 10000 + 5303});
    EXPECT_FALSE(SAVE_RequestMessageBox(4, 1));  // the box is busy
    SAVE_AnswerFlow(false);
    // Answering no adds the step 2 to row 0. The question of row 2 is shown only by the next run.
    EXPECT_EQ(SAVE_GetFlowRow(), 2);
    SAVE_RunFlow();
    EXPECT_EQ(shown.back(), 3 * 10000 + 0);  // equal steps: one answer; unknown id: text 0
    SAVE_AnswerFlow(true);
    EXPECT_EQ(SAVE_GetFlow(), nullptr);
    EXPECT_EQ(SAVE_RunFlow(), -1);

    // A flow can begin at a later row, since it is started from a pointer to its first row.
    SAVE_StartFlow(table + 1);
    SAVE_RunFlow();
    EXPECT_EQ(SAVE_GetOperationState(), 8);
    EXPECT_NE(std::u16string(SAVE_GetFileRequest().fileName).find(u"autosave.vemrasave"), std::u16string::npos);
    SAVE_AnswerFlow(true);
    // TearDown does not reset the display function or the operation state, so they are put back
    // here for later tests.
    SAVE_SetMessageBoxDisplay(nullptr);
    SAVE_SetOperationState(kUserDataRequestIdle);
}

}  // namespace
