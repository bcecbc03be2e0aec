// The jump target search's fixture. Its suite's tests span several files, so
// the fixture is one class for all of them rather than a file's own.
#pragma once
#include <memory>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "core/memory/allocator.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/traversal/jump_destinations.h"
#include "game/traversal/jump_query.h"
#include "game/player/player_object_check.h"
#include "instance/markup/markup_manager.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"

using qel::Vector3;

inline constexpr int8_t kBarType = 8;
inline constexpr int32_t kJump = 5;
inline constexpr int16_t kTypeCode = 36;

// The activities' player at the origin facing 0, with one jump descriptor
// (id 5: 100 along +x and 30 up a time unit, 20 units in the air) and a
// markup level of its own. Bars across the path at x = 500 and 300 lie 60
// up, where the arc passes them.
class JumpTargetSearch : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        savedManager = GetMarkupManager();
        SetMarkupManager(manager.get());
        tuning = PLAYER_GetMarkupTuning(nullptr, nullptr);
        savedTuning = *tuning;
        datagen::PlayerDataSpec spec;
        datagen::PlayerDataSpec::JumpDescriptorSpec jump;
        jump.id = kJump;
        jump.descriptor.options = 0x1;
        jump.descriptor.launch[0] = 100.0f;
        jump.descriptor.launch[2] = 30.0f;
        jump.descriptor.maxTime = 20;
        // Descriptor 27 is the markup conditions' probe: the same jump.
        datagen::PlayerDataSpec::JumpDescriptorSpec probe = jump;
        probe.id = 27;
        spec.jumpDescriptors = {jump, probe};
        datagen::ObjectDefinitionSpec def;
        def.flags = kObjectClassPlayer;
        def.playerData = spec;
        datagen::SectionLayout layout;
        datagen::LayoutObjectDefinition(layout, def);
        objectData.Place(layout, 0);
        object.objectData = objectData.Block();
        object.dataSize = objectData.Size();
        instance->object = &object;
        player->m_jumpTarget.Init(instance);
        player->m_jumpTarget2.Init(instance);
        player->m_jumpTargetId = player->m_jumpTarget2Id = kJump;
    }
    void TearDown() override {
        player->m_support = nullptr;
        instance->object = nullptr;
        *tuning = savedTuning;
        SetMarkupManager(savedManager);
        for (void* block : blocks) qel::GetDefaultAllocator()->Free(block);
        PlayerActivities::TearDown();
    }
    MarkupItem* AddBar(float x) {
        MarkupRecord* record = records.One(kBarType, {Vector3(x, -100, 60), Vector3(x, 100, 60)});
        record->markupId = static_cast<int16_t>(x);
        manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        return manager->FirstUsed();
    }
    JumpDescriptor* Descriptor() {
        return const_cast<JumpDescriptor*>(JUMP_FindDescriptor(PLAYER_GetObjectData(instance), kJump));
    }
    // An active set of one rule of `type` (flags added to active) whose pass
    // sets tag 3, on the descriptor's validators.
    void Validate(int32_t type, uint8_t flags) {
        auto* tag = static_cast<uint32_t*>(Alloc(sizeof(uint32_t)));
        *tag = 3;
        auto* rule = static_cast<JumpRule*>(Alloc(sizeof(JumpRule)));
        *rule = JumpRule{};
        rule->type = type;
        rule->flags = static_cast<uint8_t>(kJumpRuleActive | flags);
        rule->tagCount = 1;
        rule->tags = tag;
        auto* set = static_cast<JumpRuleSet*>(Alloc(sizeof(JumpRuleSet)));
        *set = JumpRuleSet{};
        set->flags = kJumpRuleSetActive;
        set->ruleCount = 1;
        set->rules = rule;
        Descriptor()->validators = set;
    }
    // The rules' view of a search of the descriptor by this player.
    JumpRuleContext Search(JumpQuery& query) {
        query.descriptor = Descriptor();
        JumpRuleContext search;
        search.player = player;
        search.instance = instance;
        search.query = &query;
        return search;
    }
    void* Alloc(size_t bytes) {
        blocks.push_back(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
        return blocks.back();
    }

    std::unique_ptr<VQMarkupManager> manager = std::make_unique<VQMarkupManager>();
    VQMarkupManager* savedManager = nullptr;
    MarkupRecords records;
    PlayerMarkupTuning* tuning = nullptr;
    PlayerMarkupTuning savedTuning{};
    SCTestData objectData;
    ObjectTrackerEntry object;
    std::vector<void*> blocks;
};
