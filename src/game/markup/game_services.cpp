/*
 * Creates the global objects that gameplay depends on and takes them down again.
 * GAME_StartServices and GAME_ShutdownServices call the virtual steps of a GameServiceSteps in a
 * fixed order; the overloads without an argument use the default steps. Several create steps first
 * look at their global and keep an object that is already there, so a repeated start does not leak
 * it, and destroy steps leave their globals null. Objects from MakeZeroed must go back through
 * FreeMade, while the markup manager, proximity list and occupancy map are paired with new and
 * delete.
 */
#include "game/markup/game_services.h"

#include <cstring>
#include <new>

#include "ai/instance_proximity_list.h"
#include "ai/enemy_shared_state.h"
#include "ai/game_time.h"
#include "core/memory/allocator.h"
#include "core/memory/fixed_block_pool.h"
#include "core/tracker/game_tracker.h"
#include "core/tracker/player_pads.h"
#include "game/player/global_player_block.h"
#include "game/player/tracked_object_lookup.h"
#include "instance/record/checkpoint_debug_draw.h"
#include "instance/record/instance_pool.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/markup/markup_manager.h"
#include "instance/messages/trigger_watchers.h"
#include "instance/model/cloth.h"
#include "physics/sweep_and_prune.h"
#include "render/backend/formats/light_format.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/dynamic_light.h"
#include "ui/front_end_screens.h"

namespace {

// Block counts and block sizes of the two pools: 256 times 400 makes 102,400 bytes, and 2048 times
// 112 makes 229,376 bytes.
constexpr uint16_t kPool400Blocks = 256;
constexpr uint16_t kPool400Size = 400;
constexpr uint16_t kPool112Blocks = 2048;
constexpr uint16_t kPool112Size = 112;

// Each slot holds a reference that ReleaseLight gives up. The slots are null before start-up and
// after shutdown, so users of the getters must expect null.
qel::PCLightResource* s_omniLight = nullptr;
qel::PCLightResource* s_spotLight = nullptr;

// The empty parentheses value-initialise the object, which zeroes a type that has no constructor
// of its own. Returns null when the allocator has no memory.
template <class T>
T* MakeZeroed() {
    void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(T), qel::kMemTagMisc);
    return memory != nullptr ? new (memory) T() : nullptr;
}

// The destructor is called by hand because the memory came from the allocator and not from plain
// new. The parameter is a reference, so the caller's own pointer becomes null and a second call
// does nothing.
template <class T>
void FreeMade(T*& object) {
    if (object == nullptr) return;
    object->~T();
    qel::GetDefaultAllocator()->Free(object);
    object = nullptr;
}

// Writes only the kind into the record, so one filled record can serve for both lights in turn.
qel::PCLightResource* MakeInstanceLight(qel::LightDataRecord& record, uint32_t kind) {
    record.kind = kind;
    return qel::GetRenderDevice().CreateLightResource(record);
}

void ReleaseLight(qel::PCLightResource*& light) {
    if (light != nullptr) light->Release();
    light = nullptr;
}

}  // namespace

float GAME_InstanceLightFalloff(int32_t i) { return qel::LightFalloffSquare(i); }

qel::PCLightResource* GAME_GetInstanceOmniLight() { return s_omniLight; }
qel::PCLightResource* GAME_GetInstanceSpotLight() { return s_spotLight; }

// If the list cannot be allocated, null is stored and a later call tries again. The broad phase is
// attached before the list becomes visible through its global.
void CreateEnemyServices() {
    if (InstanceProximityList::Get() == nullptr) {
        auto* list = new (std::nothrow) InstanceProximityList();
        if (list != nullptr)
            list->broadPhase = SweepAndPrune::Create(InstanceProximityList::kBroadPhaseBoxes,
                                                     InstanceProximityList::kBroadPhasePairs);
        InstanceProximityList::Set(list);
    }
    if (EnemyOccupancyMap::Get() == nullptr) EnemyOccupancyMap::Set(new (std::nothrow) EnemyOccupancyMap());
}

void DestroyEnemyServices() {
    ReleaseSharedEnemyRecord();
    if (InstanceProximityList* list = InstanceProximityList::Get()) {
        // The broad phase is reached through the list, so it has to go before the list is deleted.
        SweepAndPrune::Destroy(list->broadPhase);
        list->broadPhase = nullptr;
        delete list;
        InstanceProximityList::Set(nullptr);
    }
    delete EnemyOccupancyMap::Get();
    EnemyOccupancyMap::Set(nullptr);
}

// ---- start-up steps ----

void GameServiceSteps::InitFixedBlockPools() {
    qel::GetFixedBlockPool400().Init(kPool400Blocks, kPool400Size);
    qel::FixedBlockPool& small = qel::GetFixedBlockPool112();
    // Without the small pool there is no block to reserve.
    if (!small.Init(kPool112Blocks, kPool112Size)) return;
    // Block 0 is never handed out: index 0 is the pooled records' null link.
    const int32_t reserved = small.Take();
    // Only the first 4 bytes are cleared. The block stays taken until ReleaseFixedBlockPools gives
    // it back.
    if (uint8_t* block = small.Block(static_cast<uint16_t>(reserved))) std::memset(block, 0, 4);
}

void GameServiceSteps::InitInstancePools() { INSTANCE_InitPool(); }

void GameServiceSteps::InitFrameTimer() {
    // Neutral values for the time before a frame has been measured: the multiplier and the steps
    // are 1, so scaling by them changes nothing.
    gGT.timeScale = kTimeScaleNormal;
    gGT.timeMultiplier = 1.0f;
    gGT.frameTime = 1.0f;
    gGT.unscaledFrameStep = 1.0f;
    gGT.frameStep = 1.0f;
    gGT.frameTimeCopy = 1.0f;
    gGT.wholeFrame = 1;
}

void GameServiceSteps::InitEnemyClocks() { ResetEnemyClocks(); }

void GameServiceSteps::CreateEnemySharedState() {
    // The accessor returns a reference to the global pointer, which is why it can be assigned to.
    if (ENEMY_SharedState() == nullptr) ENEMY_SharedState() = MakeZeroed<EnemySharedState>();
}

// The leading :: selects the free function. Without it the call would name this member again and
// recurse without end.
void GameServiceSteps::CreateEnemyServices() { ::CreateEnemyServices(); }

void GameServiceSteps::CreateEnemyTables() {
    if (ENEMY_ObjectData() == nullptr) ENEMY_ObjectData() = MakeZeroed<EnemyObjectData>();
    if (PLAYER_TrackedObjectTable() == nullptr) PLAYER_TrackedObjectTable() = MakeZeroed<TrackedObjectTable>();
    // Runs on every start, also when the table already existed.
    PLAYER_InstallTrackedObjectLookup();
    if (ENEMY_ListHolder() == nullptr) ENEMY_ListHolder() = MakeZeroed<EnemyListHolder>();
    // The count restarts at 0 even if an older list holder is kept.
    ENEMY_ListHolderCount() = 0;
}

void GameServiceSteps::CreateMarkupManager() {
    if (GetMarkupManager() == nullptr) SetMarkupManager(new (std::nothrow) VQMarkupManager);
}

void GameServiceSteps::CreateInstanceLights() {
    // The slots are free at start; a second start-up gives back any light a
    // slot still holds rather than dropping it.
    DynamicLight_ResetAll();
    // Scratch memory for describing both lights. If it cannot be had, the step ends before the
    // releases below, so lights from an earlier start remain in place.
    auto* record = static_cast<qel::LightDataRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(qel::LightDataRecord), qel::kMemTagMisc));
    if (record == nullptr) return;
    std::memset(record, 0, sizeof *record);
    record->range = 1.0f;
    record->intensity = 1.0f;
    // The curve falls from 1 at entry 0 to about 0.0078 at entry 254.
    for (uint32_t i = 0; i < qel::LightDataRecord::kFalloffTexels; ++i)
        record->falloff[i] = GAME_InstanceLightFalloff(static_cast<int32_t>(i));
    // The curve's 256th value (0) belongs in the word after the 255 entries.
    const float last = GAME_InstanceLightFalloff(255);
    std::memcpy(&record->unused418, &last, sizeof last);
    // Releasing first means that a second start does not leak the earlier pair.
    ReleaseLight(s_omniLight);
    ReleaseLight(s_spotLight);
    s_omniLight = MakeInstanceLight(*record, qel::kLightOmni);
    s_spotLight = MakeInstanceLight(*record, qel::kLightSpot);
    qel::GetDefaultAllocator()->Free(record);
}

void GameServiceSteps::CreateGlobalPlayerBlock() {
    // An existing block is kept with its contents; it is not reset.
    if (PLAYER_GlobalBlock() != nullptr) return;
    GlobalPlayerBlock* block = MakeZeroed<GlobalPlayerBlock>();
    if (block == nullptr) return;
    block->Reset();
    for (uint32_t& w : block->extra) w = 0;
    // Published only after it has been cleared, so a reader of the global does not meet a
    // half-prepared block.
    PLAYER_GlobalBlock() = block;
}

void GameServiceSteps::CreateDistanceWeightedRegistry() {
    GetDistanceWeightedInstances().entries = qel::DynArray<DistanceWeightedInstances::Entry>();
}

void GameServiceSteps::CreateWatcherPool() { WATCHERS_CreatePool(); }

void GameServiceSteps::InitPadTable() {
    // Entry 2, for example, becomes {-1, 2}.
    for (int32_t i = 0; i < kPlayerPadEntries; ++i) gPlayerPads[i] = PlayerPadEntry{-1, i};
}

void GameServiceSteps::CreateMenuStateManager() {
    if (GetUiMenuStateManager() == nullptr) CreateUiMenuStateManager();
}

// ---- shutdown steps ----

void GameServiceSteps::ReleaseInstanceLights() {
    ReleaseLight(s_omniLight);
    ReleaseLight(s_spotLight);
}

void GameServiceSteps::DestroyMarkupManager() {
    VQMarkupManager* markup = GetMarkupManager();
    // The global is emptied before the delete, so code that runs during destruction cannot fetch
    // the dying manager through it.
    SetMarkupManager(nullptr);
    delete markup;
}

void GameServiceSteps::DestroyEnemyServices() {
    ::DestroyEnemyServices();
    FreeMade(ENEMY_ObjectData());
    FreeMade(PLAYER_TrackedObjectTable());
    // Empties the list head before the holder is destroyed. The nodes themselves are not freed
    // here.
    if (EnemyListHolder* holder = ENEMY_ListHolder()) holder->first = nullptr;
    FreeMade(ENEMY_ListHolder());
    ENEMY_ListHolderCount() = 0;
}

void GameServiceSteps::DestroyCheckpointDebugDraw() {
    qel::DPCheckptsHolder::Get();
    qel::DP_Checkpts::DestroyGlobal();
}

void GameServiceSteps::ReleaseFixedBlockPools() {
    qel::FixedBlockPool& small = qel::GetFixedBlockPool112();
    // Returns the block reserved at start-up. The test skips this when nothing is taken, as after
    // a failed Init.
    if (small.taken > 0) small.Give(0);
    small.Release();
    qel::GetFixedBlockPool400().Release();
}

void GameServiceSteps::FreeGlobalPlayerBlock() { FreeMade(PLAYER_GlobalBlock()); }

void GameServiceSteps::DestroyDistanceWeightedRegistry() {
    GetDistanceWeightedInstances().entries = qel::DynArray<DistanceWeightedInstances::Entry>();
}

// ---- the two routines ----

void GAME_StartServices(GameServiceSteps& s) {
    // Derived step classes see exactly this sequence, so moving a line changes what they record as
    // well as what the game does.
    s.InitFixedBlockPools();
    s.InitInstancePools();
    s.InitFrameTimer();
    s.InitEnemyClocks();
    s.CreateEnemySharedState();
    s.CreateEnemyServices();
    s.CreateEnemyTables();
    s.CreateMarkupManager();
    s.CreateInstanceLights();
    s.CreateGlobalPlayerBlock();
    s.CreateDistanceWeightedRegistry();
    s.CreateWatcherPool();
    s.InitPadTable();
    s.CreateMenuStateManager();
}

void GAME_StartServices() {
    GameServiceSteps steps;
    GAME_StartServices(steps);
}

// Not a mirror of the start-up: the instance pools, frame timer, watcher pool, pad table and
// menu-state manager have no step here, and the player block and the registry go after the
// fixed-block pools.
void GAME_ShutdownServices(GameServiceSteps& s) {
    s.ReleaseInstanceLights();
    s.DestroyMarkupManager();
    s.DestroyEnemyServices();
    s.DestroyCheckpointDebugDraw();
    s.ReleaseFixedBlockPools();
    s.FreeGlobalPlayerBlock();
    s.DestroyDistanceWeightedRegistry();
}

void GAME_ShutdownServices() {
    GameServiceSteps steps;
    GAME_ShutdownServices(steps);
}
