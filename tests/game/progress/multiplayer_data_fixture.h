// Shared set-up of the multiplayer data item row tests: one player, weapon
// and relic banks, native calls with a result slot in the arena, and item
// instances that answer their item record.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../data/objects/loaded_section.h"
#include "../../data/res/res_test_support.h"
#include "datagen/object_writer.h"
#include "datagen/res_writer.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_list.h"
#include "core/options/game_options.h"
#include "data/objects/object_tracker.h"
#include "data/objects/player_banks.h"
#include "datagen/player_bank_writer.h"
#include "game/player/item_record.h"
#include "game/progress/multiplayer_data.h"
#include "game/player/player_manager.h"
#include "game/player/player_slots.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "script/script_text.h"
#include "core/tracker/game_flow_state.h"
#include "ui/front_end_screens.h"
#include "support/test_players.h"

namespace mptest {

using qel::MultiPlayerDataRows;

inline const char* Text(int id) {
    static std::string text;
    text = "text " + std::to_string(id);
    return text.c_str();
}

constexpr uint32_t kUnwritten = 0xA5A5A5A5u;
constexpr int32_t kSword = 7;
constexpr int32_t kBow = 9;

inline PlayerWeaponEntry Weapon(uint16_t key, int16_t text, int32_t object) {
    PlayerWeaponEntry e{};
    e.key = key;
    e.word1 = key * 10;
    e.word2 = key * 100;
    e.textId = text;
    e.objects[0] = object;
    e.objects[1] = object + 1;
    e.objects[2] = object + 2;
    return e;
}

inline PlayerTreasureEntry Treasure(int32_t word0, int16_t text) {
    PlayerTreasureEntry e{};
    e.word0 = word0;
    e.word1 = word0 + 1;
    e.textIds[0] = text;
    e.textIds[1] = static_cast<int16_t>(text + 1);
    e.textIds[2] = static_cast<int16_t>(text + 2);
    // The word scripts are handed by address: a modifier list of no rows.
    e.modifiers = qel::Ref32<PlayerAmmoModifier>::FromOffset(0xAB00u + static_cast<uint32_t>(word0));
    return e;
}

// An item instance whose object data holds the kind and maximum level and
// which answers its item record.
struct Item {
    Instance* instance = nullptr;
    ItemRecord record;
    ObjectTrackerEntry object;
    uint8_t data[64] = {};

    void Make(int32_t kind, uint16_t maxLevel) {
        instance = INSTANCE_Alloc();
        std::memcpy(data + item_object::kKind, &kind, 4);
        std::memcpy(data + item_object::kMaxLevel, &maxLevel, 2);
        object.objectData = data;
        object.dataSize = sizeof data;
        object.name = "DemoItem";
        instance->object = &object;
        instance->objectData = data;
        instance->queryHandler = &Answer;
        s_records[instance] = &record;
    }
    static uintptr_t Answer(Instance* instance, int32_t query) {
        if (query != kItemQueryRecord) return 0;
        auto it = s_records.find(instance);
        return it != s_records.end() ? reinterpret_cast<uintptr_t>(it->second) : 0;
    }
    static inline std::map<Instance*, ItemRecord*> s_records;
};

class ItemRows : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        Item::s_records.clear();
        test_players::SetPlayers(1);
        CreateNetworkManager()->SetSession(false, false, 0);
        qel::SetScriptTextSource(Text);
        PLAYER_GetSlotTable().Reset();
        GameFlow::Mode() = 0;
        m_weapons = std::make_unique<LoadedSection>(datagen::BuildPlayerWeaponBankSection(
            1, {Weapon(kSword, 5001, 40), Weapon(kBow, 5002, 50), Weapon(kSword, 5003, 60)}));
        m_relics = std::make_unique<LoadedSection>(
            datagen::BuildPlayerTreasureBankSection(2, {Treasure(10, 5100), Treasure(20, 5200)}));
        PlayerBank_Override(kPlayerBankWeapons, m_weapons->As<void>(), m_weapons->Size());
        PlayerBank_Override(kPlayerBankRelics, m_relics->As<void>(), m_relics->Size());
        m_slot = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
        m_gear = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(4, qel::kMemTagMisc));
        qel::MULTIPLAYERDATA_AddItemNatives(m_rows);
        // The weapons' item objects, so a put can ask the object tracker for them.
        std::string error;
        const char list[] = "3\n40,sword_item\n50,bow_item\n60,sword_item_b\n";
        ASSERT_TRUE(qel::ParseObjectListText(list, sizeof list - 1, &OBJLIST_GetTable(), &error)) << error;
        RegisterObjectSection();
        for (const char* name : {"sword_item", "bow_item", "sword_item_b"}) {
            datagen::ResFileSpec file;
            file.sections = {datagen::BuildObjectSection(1, datagen::ObjectDefinitionSpec{})};
            m_files.Write(std::string(name) + ".res", datagen::BuildResFile(file));
        }
    }
    // Whether a put asked the object tracker for the object (its load is
    // still under way: no file system runs here).
    static bool Requested(int32_t objectId) { return ObjectTracker_FindInUse(objectId) >= 0; }
    void TearDown() override {
        m_files.Drain();
        ObjectTracker_Clear();
        OBJLIST_Clear();
        UnregisterObjectSection();
        qel::GetDefaultAllocator()->Free(m_slot);
        qel::GetDefaultAllocator()->Free(m_gear);
        PlayerBank_Override(kPlayerBankWeapons, nullptr, 0);
        PlayerBank_Override(kPlayerBankRelics, nullptr, 0);
        qel::SetScriptTextSource(nullptr);
        DestroyNetworkManager();
        PlayerManager::Destroy();
        GameFlow::Mode() = 0;
        // The items' instances name this fixture's objects: they leave the
        // active list with it.
        INSTANCE_InitPool();
    }

    qel::NativeFunction Native(uint32_t row) const {
        for (const auto& [r, id] : m_rows)
            if (r == row) return qel::GetNativeFunction(id);
        ADD_FAILURE() << "no row " << row;
        return {};
    }
    bool Has(uint32_t row) const {
        for (const auto& [r, id] : m_rows)
            if (r == row) return true;
        return false;
    }
    // Calls row `row`; the result word (kUnwritten when the native wrote none).
    uint32_t Call(uint32_t row, std::vector<uint32_t> args = {}) {
        const qel::NativeFunction f = Native(row);
        m_slot[0] = kUnwritten;
        f.immediate(nullptr, static_cast<int32_t>(args.size()), args.data(), qel::Ref32<void>(&m_slot[0]));
        return m_slot[0];
    }
    int32_t CallI(uint32_t row, std::vector<uint32_t> args = {}) { return static_cast<int32_t>(Call(row, std::move(args))); }
    bool CallB(uint32_t row, std::vector<uint32_t> args = {}) { return (Call(row, std::move(args)) & 0xFF) != 0; }
    std::string CallText(uint32_t row, std::vector<uint32_t> args = {}) {
        m_slot[0] = 0;
        const qel::NativeFunction f = Native(row);
        f.immediate(nullptr, static_cast<int32_t>(args.size()), args.data(), qel::Ref32<void>(&m_slot[0]));
        auto* text = reinterpret_cast<qel::Ref32<char>*>(&m_slot[0]);
        std::string s = text->Get() ? text->Get() : "<null>";
        qel::ScriptStringFree(text->Get());
        *text = nullptr;
        return s;
    }
    // The arena address of a gear slot byte, as a reference argument.
    uint32_t Gear(uint8_t slot) {
        *m_gear = slot;
        return qel::ArenaOffsetOf(m_gear);
    }
    static uint32_t W(int32_t v) { return static_cast<uint32_t>(v); }
    static Player& P0() { return *PlayerManager::GetPlayer(0); }

    // Weapon list 1 with items in slots 0-3 (entry i holds kind kinds[i]).
    void FillWeaponSlots(const std::vector<int32_t>& kinds) {
        m_items.resize(kinds.size());
        P0().m_inventory->lists[1].entries.Clear();   // the slots from 0, not after a new inventory's empty four
        for (size_t i = 0; i < kinds.size(); ++i) {
            m_items[i] = std::make_unique<Item>();
            m_items[i]->Make(kinds[i], 5);
            ItemEntry entry;
            entry.first.Set(m_items[i]->instance);
            P0().m_inventory->lists[1].entries.Append(entry);
        }
    }

    // The item objects' files (read only when a put asks for them).
    restest::FsStack m_files;
    MultiPlayerDataRows m_rows;
    std::unique_ptr<LoadedSection> m_weapons, m_relics;
    std::vector<std::unique_ptr<Item>> m_items;
    uint32_t* m_slot = nullptr;
    uint8_t* m_gear = nullptr;
};

}  // namespace mptest
