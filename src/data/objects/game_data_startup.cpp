/*
 * Holds the start-up state that the streaming, save and script code share: one heap object with
 * the script holders, and file-level tables, a node pool and a callback.
 * GameData_CreateStartupObjects comes first, since binding a level bank does nothing without that
 * object. GameData_ResetTables must run before the pool can hand out a node.
 */
#include "data/objects/game_data_startup.h"

#include <memory>
#include <vector>

#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/objects/shared_resources.h"
#include "data/res/section_span.h"
#include "data/stream/intro_deps_manager.h"
#include "script/script_manager.h"
#include "script/sticky_variables.h"

namespace {

// Made once and never destroyed at exit: its holders keep script objects, and the
// collector may be gone by then. GameData_DestroyStartupObjects releases it.
GameDataObjects* s_objects = nullptr;
StreamScratchStack s_scratch;
std::vector<int32_t> s_lookupTable;   // cleared with its length at start-up

float s_stepValue = 0.0f;
float s_stepShadow = 0.0f;
std::vector<int32_t> s_stepTable;

void* Identity(void* node) { return node; }
NodeTransformCallback s_nodeTransform = nullptr;

}  // namespace

void GameData_CreateStartupObjects() {
    GetStickyVariables();   // the registry lives for the whole run; the save code uses it too
    CreateIntroDepsManager();
    if (!s_objects) s_objects = new GameDataObjects;
}

GameDataObjects* GameData_GetObjects() { return s_objects; }

// Empties the holders but keeps the object that owns them, so it can run ahead of
// GameData_DestroyStartupObjects, which calls it again.
void GameData_ReleaseScriptObjects() {
    if (!s_objects) return;
    for (qel::ScriptObjectHolder& holder : s_objects->holders) holder.Clear();
    s_objects->levelScript.Clear();
}

void GameData_DestroyStartupObjects() {
    GameData_ReleaseScriptObjects();
    delete s_objects;
    // Nulled so that later calls return early and a new creation can allocate again.
    s_objects = nullptr;
    DestroyIntroDepsManager();
}

void GameData_BindLevelBank(ObjectTrackerEntry* levelInfoBank) {
    if (!s_objects) return;
    s_objects->levelBankNode = LevelBankNode{nullptr, levelInfoBank};
    // Cleared before the early returns below, so a bank that names no usable script does not keep
    // the previous bank's object.
    s_objects->levelScript.Clear();
    if (!levelInfoBank || !levelInfoBank->objectData || levelInfoBank->dataSize < sizeof(ObjectDefinition)) return;
    const auto* def = static_cast<const ObjectDefinition*>(levelInfoBank->objectData);
    // The size test above covers reading the block reference; this one covers the block it points
    // to, before Get() is used.
    if (!SectionSpan(def, levelInfoBank->dataSize).Holds(def->block.Offset(), 1, sizeof(ObjectDefinitionBlock), 4)) return;
    const ObjectDefinitionBlock* block = def->block.Get();
    qel::ScriptManager* manager = GetScriptManager();
    if (!block || block->scriptId == 0 || !manager) return;
    // A script id of 0x00120034 splits into package 0x12 and script 0x34.
    const auto packageId = static_cast<uint16_t>(static_cast<uint32_t>(block->scriptId) >> 16);
    const auto scriptId = static_cast<uint16_t>(block->scriptId);
    if (!manager->FindType(packageId, scriptId)) return;
    s_objects->levelScript.Set(manager->CreateObject(packageId, scriptId));
}

namespace {
StreamNode s_nodes[kStreamNodePoolSize];
StreamNode* s_freeNodes = nullptr;
int32_t s_freeNodeCount = 0;

// Chains the nodes in array order, the last one ending the list, and counts all 256 as free. Nodes
// taken earlier are free again too, so their holders must neither use them nor give them back
// afterwards.
void LinkNodePool() {
    for (int32_t i = 0; i < kStreamNodePoolSize; ++i) s_nodes[i].next = i + 1 < kStreamNodePoolSize ? &s_nodes[i + 1] : nullptr;
    s_freeNodes = &s_nodes[0];
    s_freeNodeCount = kStreamNodePoolSize;
}
}  // namespace

void GameData_ResetTables() {
    SharedResource_Reset();
    s_scratch = StreamScratchStack{};
    s_lookupTable.clear();
    LinkNodePool();
}

// Pops the head of the list. The link is cleared but the payload keeps its old bytes, so the taker
// fills it in.
StreamNode* GameData_TakeNode() {
    StreamNode* node = s_freeNodes;
    if (node == nullptr) return nullptr;
    s_freeNodes = node->next;
    node->next = nullptr;
    --s_freeNodeCount;
    return node;
}

void GameData_GiveNode(StreamNode* node) {
    // Only nodes of the pool go back on its list.
    if (node == nullptr || node < s_nodes || node >= s_nodes + kStreamNodePoolSize) return;
    // The node becomes the head, so the last one given is the next one taken. Each taken node goes
    // back once; a second time would link it into the list twice.
    node->next = s_freeNodes;
    s_freeNodes = node;
    ++s_freeNodeCount;
}

int32_t GameData_FreeNodeCount() { return s_freeNodeCount; }

StreamScratchStack& GameData_GetScratchStack() { return s_scratch; }

void GameData_StepReset() {
    // With a step value of 0.5 here and 0.75 written later through GameData_StepValue, the shadow
    // stays 0.5 until the next reset.
    s_stepShadow = s_stepValue;
    s_stepTable.clear();
}
float& GameData_StepValue() { return s_stepValue; }
float GameData_StepValueShadow() { return s_stepShadow; }
int32_t GameData_StepTableLength() { return static_cast<int32_t>(s_stepTable.size()); }
void GameData_StepTableAdd(int32_t value) { s_stepTable.push_back(value); }

void SetIdentityCallback() { s_nodeTransform = &Identity; }
// Null until one of the two setters has run.
NodeTransformCallback GetNodeTransformCallback() { return s_nodeTransform; }
void SetNodeTransformCallback(NodeTransformCallback callback) { s_nodeTransform = callback; }
