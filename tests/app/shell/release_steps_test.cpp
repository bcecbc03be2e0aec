// The shutdown path's release steps, run for real: each leaves its globals
// null, and a second call does nothing (the sanitizer build catches a second
// free).
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "ai/enemy_nav_list.h"
#include "ai/enemy_shared_state.h"
#include "anim/anim_pools.h"
#include "core/jobs/job_chain.h"
#include "core/memory/allocator.h"
#include "ui/modal_state.h"
#include "data/res/resource_files.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/shared_array.h"
#include "data/stream/stream_lookup_tables.h"
#include "net/net_blocks.h"
#include "app/shell/main_loop.h"
#include "data/save/save_buffer.h"
#include "data/stream/stream_groups.h"
#include "data/stream/unit_dump_queue.h"
#include "game/player/player_manager.h"
#include "instance/record/game_notifier.h"
#include "instance/record/handle_record_table.h"
#include "instance/record/instance.h"
#include "instance/record/instance_globals.h"
#include "instance/record/render_items.h"
#include "script/script_input.h"
#include "net/network_manager.h"
#include "net/session_state.h"
#include "objects/family/family_scratch.h"
#include "physics/multibody_system.h"
#include "physics/sweep_and_prune.h"
#include "render/scene/world_scene.h"
#include "script/script_caller.h"
#include "script/script_dispatcher_manager.h"
#include "script/script_globals.h"
#include "data/stream/script_unit_manager.h"
#include "frame/game_flow.h"
#include "ui/front_end_screens.h"
#include "ui/ui_managers.h"
#include "support/nav_kit_fixture.h"
#include "../../instance/game_hooks_environment.h"

namespace {

// One row of the table. The loop calls create once, release twice and released after each release,
// so released has to hold both times. That is why the delete counts are compared with an exact
// number: a second delete would turn 1 into 2 and fail the row.
struct ReleaseCase {
    std::string name;
    // Returning void allows the ASSERT_ macros inside a create lambda. A fatal failure there
    // leaves just the lambda, so the loop still goes on to release whatever was set up.
    std::function<void()> create;
    std::function<void(FrameServices&)> release;
    std::function<bool()> released;
};

// The count is kept outside the object, since the tests read it after the object is gone. The int
// is borrowed and must outlive the singleton.
class CountingSingleton : public qel::ScriptSideSingleton {
public:
    explicit CountingSingleton(bool mayGo, int* deleted) : m_mayGo(mayGo), m_deleted(deleted) {}
    ~CountingSingleton() override { ++*m_deleted; }
    // A fixed answer to the release step's question. With false, ReleaseScriptSideSingleton
    // returns false and the object stays; replacing it through SetScriptSideSingleton deletes it
    // regardless.
    bool MayRelease() override { return m_mayGo; }

private:
    bool m_mayGo;
    int* m_deleted;
};

// Stands in a resource file slot. Both objects in the table share one counter, so a full release
// adds exactly 2.
class CountedFile : public ResourceFileObject {
public:
    explicit CountedFile(int* deleted) : m_deleted(deleted) {}
    ~CountedFile() override { ++*m_deleted; }

private:
    int* m_deleted;
};

// Its destructor is the evidence that ResetModalState deletes the object and does not merely null
// the pointer.
class CountedModalObject : public ModalStateObject {
public:
    explicit CountedModalObject(int* deleted) : m_deleted(deleted) {}
    ~CountedModalObject() override { ++*m_deleted; }

private:
    int* m_deleted;
};

// Memory for globals whose release step gives it back. It comes from the default allocator rather
// than new or malloc, because the side that frees a block must match the side that made it.
void* Block(size_t size) { return qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc); }

// Counts its clean-ups and deletes, and whether the clean-up came first.
class CountedInstanceObject : public InstanceSystemObject {
public:
    CountedInstanceObject(int* cleanups, int* deletes, bool* cleanedBeforeDelete)
        : m_cleanups(cleanups), m_deletes(deletes), m_cleanedBeforeDelete(cleanedBeforeDelete) {}
    // Judges the order at the moment of deletion: the flag becomes true if exactly one Cleanup ran
    // before. A delete without clean-up (count 0) and a doubled clean-up (count 2) both leave it
    // false.
    ~CountedInstanceObject() override {
        *m_cleanedBeforeDelete = *m_cleanups == 1;
        ++*m_deletes;
    }
    void Cleanup() override { ++*m_cleanups; }

private:
    int* m_cleanups;
    int* m_deletes;
    bool* m_cleanedBeforeDelete;
};

// Unlike the other counting classes this one tracks calls, not deletion. The tests keep it on the
// stack, so a registered instance must be taken out of its slot before the test returns.
class CountedReset : public ResettableGlobal {
public:
    void Reset() override { ++resets; }
    int resets = 0;
};

// Target for the handles and list entries of several rows. It has static storage, so its address
// stays valid throughout, and a release step may drop its reference but must not delete the
// instance.
Instance g_handleTarget;
InstanceRenderItemDef g_itemDef;
// Registered by address in the DestroyRenderItems row. Being static, it must only be unlinked by
// the step, not deleted.
InstanceRenderItem g_item{&g_itemDef, nullptr, 1, 2};

// A shared enemy record as the gameplay services make it, holding one live
// instance handle and one area reference in a record past its count.
// The area the record refers to, in a kit of one square.
NavAreaId g_areaId = 0;
// Needs a live navigation kit with an area at (50, 50) and expects the caller to have set the
// target's serial. The record ends up owned by the global ENEMY_SharedState pointer, and the
// release under test disposes of it.
void MakeSharedEnemyRecord() {
    // Placement new in an allocator block: the memory comes from the allocator while the
    // constructor still runs, so the release has to undo both parts.
    auto* state = new (Block(sizeof(EnemySharedState))) EnemySharedState();
    state->slots[34].handle.Set(&g_handleTarget);
    // Index 3 lies beyond the referenceCount of 1 set below, which covers index 0 alone. A release
    // that walked just the counted entries would skip this handle, and the area's count would stay
    // at 1 instead of falling to 0.
    state->references[3].handle = AreaHandle(navtest::AreaAt(50, 50));
    // Saved outside the record because the released check needs the id after the record itself has
    // been destroyed.
    g_areaId = state->references[3].handle.Id();
    state->referenceCount = 1;
    ENEMY_SharedState() = state;
}

// The rows run in table order on the same process-wide globals, so what one row leaves behind is
// the starting point of the next. A new row has to set up its own state and must not rely on a
// global an earlier row has released.
TEST(ReleaseSteps, EachLeavesItsGlobalsNullAndASecondCallDoesNothing) {
    // Declared before the table and the loop so that it outlives them: area handles are taken,
    // released and counted against this kit.
    navtest::Kit kit;
    kit.Add(datagen::NavGridGraph(0, 0, 1, 1, 100));
    // The counters are captured by reference and are not reset between rows. Each therefore serves
    // a single row; sharing one would break the exact comparisons.
    int singletonDeletes = 0;
    int fileDeletes = 0;
    int modalObjectDeletes = 0;
    int objectCleanups = 0;
    int objectDeletes = 0;
    bool cleanedBeforeDelete = false;
    const ReleaseCase cases[] = {
        {"ReleaseGameFlowStates", [] { GameFlow::CreateStates(); },
         [](FrameServices& s) { s.ReleaseGameFlowStates(); }, [] { return !GameFlow::StatesCreated(); }},
        {"ReleaseStreamGroupCallback", [] { STREAM_SetStreamingCallback(GetCSPCallback()); },
         [](FrameServices& s) { s.ReleaseStreamGroupCallback(); }, [] { return STREAM_GetStreamingCallback() == nullptr; }},
        {"ReleaseNetworkManager", [] { CreateNetworkManager(); },
         [](FrameServices& s) { s.ReleaseNetworkManager(); }, [] { return GetNetworkManager() == nullptr; }},
        {"ReleaseLeaderboardsInterface", [] { CreateLeaderboardsInterface(); },
         [](FrameServices& s) { s.ReleaseLeaderboardsInterface(); }, [] { return !LeaderboardsInterfaceCreated(); }},
        {"ReleasePlayerManager", [] { PlayerManager::Create(); },
         [](FrameServices& s) { s.ReleasePlayerManager(); }, [] { return PlayerManager::Get() == nullptr; }},
        {"ReleaseScriptUnitManager", [] { CreateScriptUnitManager(); },
         [](FrameServices& s) { s.ReleaseScriptUnitManager(); }, [] { return GetScriptUnitManager() == nullptr; }},
        {"ReleaseScriptSideSingleton",
         [&] { qel::SetScriptSideSingleton(new CountingSingleton(true, &singletonDeletes)); },
         [](FrameServices& s) { s.ReleaseScriptSideSingleton(); },
         [&] { return qel::GetScriptSideSingleton() == nullptr && singletonDeletes == 1; }},
        {"ReleaseHandleRecordTable",
         [] {
             // The rows that build the enemy record set this serial again, so they do not depend
             // on this row having run.
             g_handleTarget.serial = 7;
             // Two records far apart, one through its first handle and one through its second, so
             // a release that clears a single record or a single member fails the check.
             GetHandleRecord(0)->first.Set(&g_handleTarget);
             GetHandleRecord(55)->second.Set(&g_handleTarget);
         },
         [](FrameServices& s) { s.ReleaseHandleRecordTable(); },
         [] { return GetHandleRecord(0)->first.instance == nullptr && GetHandleRecord(55)->second.instance == nullptr; }},
        {"ReleaseDispatcherManager", [] { qel::CreateDispatcherManager(); },
         [](FrameServices& s) { s.ReleaseDispatcherManager(); }, [] { return qel::GetDispatcherManager() == nullptr; }},
        {"DestroyDispatcherList",
         [] {
             // The previous row released the manager, so it is created afresh. This step empties
             // the list but keeps the manager, which the check then dereferences; it is deleted
             // after the loop.
             qel::CreateDispatcherManager();
             // The address is used as a key. The target is not a ScriptObject, so registering and
             // looking it up must not dereference the pointer.
             qel::GetDispatcherManager()->Register(reinterpret_cast<qel::ScriptObject*>(&g_handleTarget));
         },
         [](FrameServices& s) { s.DestroyDispatcherList(); },
         [] { return !qel::GetDispatcherManager()->IsRegistered(reinterpret_cast<qel::ScriptObject*>(&g_handleTarget)); }},
        {"DestroyErrorDisplayManager", [] { CreateErrorDisplayManager(0); },
         [](FrameServices& s) { s.DestroyErrorDisplayManager(); }, [] { return GetErrorDisplayManager() == nullptr; }},
        {"DestroyScene", [] { ASSERT_TRUE(SCENE_InitWorldScene({})); },
         [](FrameServices& s) { s.DestroyScene(); }, [] { return SCENE_GetWorldScene() == nullptr; }},
        {"DestroySaveBuffers",
         [] {
             // Clears what earlier code may have left in the scratch. The step is expected to
             // empty the family scratch along with the two save buffers, so the check looks at
             // both.
             ResetObjectFamilyScratch();
             CreateSaveBuffers();
         },
         [](FrameServices& s) { s.DestroySaveBuffers(); },
         [] {
             return SAVE_GetWorkingBuffer() == nullptr && SAVE_GetCommittedBuffer() == nullptr &&
                    GetFamilyScratch().block == nullptr && GetFamilyScratch().size == 0;
         }},
        {"DestroyUnitDumpQueue", [] { CreateUnitDumpQueue(); },
         [](FrameServices& s) { s.DestroyUnitDumpQueue(); }, [] { return STREAM_GetUnitDumpQueue() == nullptr; }},
        {"DestroyEnemyNavList", [] { AI_GetNavigationList().PushBack(&g_handleTarget); },
         [](FrameServices& s) { s.DestroyEnemyNavList(); }, [] { return AI_GetNavigationList().IsEmpty(); }},
        {"DestroyRenderItems", [] { ASSERT_TRUE(INSTANCE_AddRenderItem(&g_item)); },
         [](FrameServices& s) { s.DestroyRenderItems(); }, [] { return INSTANCE_FindRenderItem(0) == nullptr; }},
        {"ReleaseUiManagers",
         [] {
             CreateUiMenuStateManager();
             EXPECT_EQ(InitUiManagers(), 6);
             // The result is dropped; the call is here for its side effect before the managers are
             // released.
             GetDialogConfirm();
         },
         [](FrameServices& s) { s.ReleaseUiManagers(); },
         [] {
             return GetUiMenuStateManager() == nullptr && GetDefaultMenuManager() == nullptr &&
                    GetPopupQueueManager() == nullptr && GetHudMenuScreen() == nullptr && GetPauseScreen() == nullptr &&
                    GetLoadScreen() == nullptr && GetScriptInfoScreen() == nullptr;
         }},
        {"ReleaseScriptInputManager", [] { qel::CreateScriptInputManager(); },
         [](FrameServices& s) { s.ReleaseScriptInputManager(); },
         [] { return qel::GetScriptInputManager() == nullptr; }},
        {"ReleaseUserManager", [] {}, [](FrameServices& s) { s.ReleaseUserManager(); },
         [] { return GetUserManager() == nullptr; }},
        {"FreeMiscBlock", [] { SetCoopMiscBlock(Block(32)); }, [](FrameServices& s) { s.FreeMiscBlock(); },
         [] { return GetCoopMiscBlock() == nullptr; }},
        {"ResetModalState",
         [&] {
             ModalStateBlock& m = GetModalState();
             // The count, flags and load state get values that differ from their reset values of
             // -1, 0 and 1, so a field the step left alone would show.
             m.recordCount = 2;
             m.records[0].buffer = Block(8);
             m.records[1].buffer = Block(8);
             m.object = new CountedModalObject(&modalObjectDeletes);
             m.dialogMode = kModalDialogOpen;
             m.flags = 3;
             m.lastLoadState = 6;
         },
         [](FrameServices& s) { s.ResetModalState(); },
         [&] {
             const ModalStateBlock& m = GetModalState();
             // The count ends at -1, not 0, so the second call starts from a negative count and
             // has to cope with it.
             return m.records[0].buffer == nullptr && m.records[1].buffer == nullptr && m.object == nullptr &&
                    modalObjectDeletes == 1 && m.recordCount == -1 && m.dialogMode == 0 && m.flags == 0 &&
                    m.lastLoadState == 1;
         }},
        {"DestroyNetworkBuffers",
         [] {
             SetNetworkBuffer(0, Block(64));
             SetNetworkBuffer(1, Block(64));
         },
         [](FrameServices& s) { s.DestroyNetworkBuffers(); },
         [] { return GetNetworkBuffer(0) == nullptr && GetNetworkBuffer(1) == nullptr; }},
        {"DestroyResourceFiles",
         [&] {
             // First and last slot, for files and for buffers alike. A loop that starts one late
             // or stops one early leaves a pointer behind and fails the check.
             SetResourceFileObject(0, new CountedFile(&fileDeletes));
             SetResourceFileObject(kResourceFileSlots - 1, new CountedFile(&fileDeletes));
             SetResourceBuffer(0, Block(16));
             SetResourceBuffer(kResourceBufferSlots - 1, Block(16));
         },
         [](FrameServices& s) { s.DestroyResourceFiles(); },
         [&] {
             return fileDeletes == 2 && GetResourceFileObject(0) == nullptr &&
                    GetResourceFileObject(kResourceFileSlots - 1) == nullptr && GetResourceBuffer(0) == nullptr &&
                    GetResourceBuffer(kResourceBufferSlots - 1) == nullptr;
         }},
        {"DestroyIntroUnitLists", [] { CreateIntroDepsManager(); },
         [](FrameServices& s) { s.DestroyIntroUnitLists(); }, [] { return GetIntroDepsManager() == nullptr; }},
        {"DestroyArrayHolder",
         [] {
             // Appending goes straight through the getter with no separate create step. The check
             // asks SharedArrayExists instead, because the getter hands out an array and cannot
             // report that there is none.
             for (uint32_t v : {1u, 2u, 3u}) GetSharedArray().Append(v);
         },
         [](FrameServices& s) { s.DestroyArrayHolder(); }, [] { return !SharedArrayExists(); }},
        {"DestroyLookupTables", [] { ASSERT_NE(STREAM_CreateLookupTables(4, 0, 8, 20), nullptr); },
         [](FrameServices& s) { s.DestroyLookupTables(); },
         [] { return STREAM_GetLookupTables() == nullptr && STREAM_GetLookupTablesMarker() == nullptr; }},
        {"ReleaseInstanceModel (animation pools and job record)",
         [] {
             AnimationPools& pools = GetAnimationPools();
             pools.recordStorage[0] = Block(128);
             pools.recordStorage[1] = Block(128);
             // Asserted because a pool without its arrays would pass the null checks below even if
             // the release did nothing.
             ASSERT_EQ(qel::IndexPool::Init(&pools.indexPool, 4, 8), 4);
             // The check sees just the record pointer go null; the chain and the entries hanging
             // from it are not compared.
             auto* record = new AnimJobRecord;
             record->chain = new qel::JobChain;
             record->entries.Append(7u);
             SetAnimJobRecord(record);
         },
         [](FrameServices& s) { s.ReleaseInstanceModel(); },
         [] {
             const AnimationPools& pools = GetAnimationPools();
             return pools.recordStorage[0] == nullptr && pools.recordStorage[1] == nullptr &&
                    pools.indexPool.freeIndices == nullptr && pools.indexPool.items == nullptr &&
                    GetAnimJobRecord() == nullptr;
         }},
        {"DestroyFrameList",
         [] {
             // Two entries, so removing one is not enough. The handles are empty, and the list
             // must still drop them.
             qel::GetFrameNotifyList().PushBack(qel::GCHandle());
             qel::GetFrameNotifyList().PushBack(qel::GCHandle());
         },
         [](FrameServices& s) { s.DestroyFrameList(); }, [] { return qel::GetFrameNotifyList().IsEmpty(); }},
        {"ReleaseSharedEnemyRecord",
         [] {
             g_handleTarget.serial = 7;
             MakeSharedEnemyRecord();
             // Confirms the reference was really taken. Without this, a count of 0 after the
             // release could mean that it had never risen.
             ASSERT_EQ(NAVKIT_AreaIdCount(g_areaId), 1u);
         },
         [](FrameServices&) { ReleaseSharedEnemyRecord(); },
         [] { return ENEMY_SharedState() == nullptr && NAVKIT_AreaIdCount(g_areaId) == 0; }},
        {"ReleaseInstanceModel (instance globals)",
         [&] {
             g_handleTarget.serial = 7;
             // The same step as in the animation row, now with the enemy record in place:
             // ReleaseInstanceModel has to release that record too.
             MakeSharedEnemyRecord();
             InstanceGlobals& g = GetInstanceGlobals();
             g.broadPhase = SweepAndPrune::Create(8, 8);
             // A box in the structure makes the step tear down a broad phase that is in use, not
             // an empty one.
             ASSERT_NE(g.broadPhase->AddBox(qel::Vector3(0, 0, 0), qel::Vector3(1, 1, 1), false), nullptr);
             ASSERT_NE(GetMultibodySystem().CreateGeometry(), nullptr);
             g.blocks[0] = Block(24);
             g.blocks[1] = Block(24);
             g.object = new CountedInstanceObject(&objectCleanups, &objectDeletes, &cleanedBeforeDelete);
             g.flags = 0x11;
         },
         [](FrameServices& s) { s.ReleaseInstanceModel(); },
         [&] {
             const InstanceGlobals& g = GetInstanceGlobals();
             // The multibody system is read through PeekMultibodySystem, which can answer null,
             // whereas the setup calls straight through GetMultibodySystem.
             return ENEMY_SharedState() == nullptr && NAVKIT_AreaIdCount(g_areaId) == 0 && g.broadPhase == nullptr &&
                    PeekMultibodySystem() == nullptr && g.blocks[0] == nullptr && g.blocks[1] == nullptr &&
                    g.object == nullptr && objectCleanups == 1 && objectDeletes == 1 && cleanedBeforeDelete &&
                    g.flags == 0;
         }},
    };
    FrameServices real;
    for (const ReleaseCase& c : cases) {
        c.create();
        c.release(real);
        EXPECT_TRUE(c.released()) << c.name;
        // Now the globals are already null. The same condition must still hold, which also catches
        // a delete count that moved from 1 to 2.
        c.release(real);
        EXPECT_TRUE(c.released()) << c.name << " (second call)";
    }
    // The dispatcher list row left its manager alive, so it is removed here.
    qel::DeleteDispatcherManager();
    // The reset leaves the mode at 0; the idle value is put back for whatever runs next in this
    // process.
    GetModalState().dialogMode = kModalDialogIdle;
}

// Calls the free function directly. Slot 0 is reset by both of the first two teardowns, slot 1
// just by the second, giving counts of 2 and 1.
TEST(ReleaseSteps, TheInstanceModelTeardownResetsTheRegisteredGlobalObjectsEachTime) {
    CountedReset first;
    CountedReset second;
    SetResettableGlobal(0, &first);
    SetResettableGlobal(kResettableGlobalCount, &second);   // no such slot: ignored
    ReleaseInstanceModel();
    EXPECT_EQ(first.resets, 1);
    EXPECT_EQ(second.resets, 0);
    SetResettableGlobal(1, &second);
    ReleaseInstanceModel();
    EXPECT_EQ(first.resets, 2);   // reset, not released: the objects stay registered
    EXPECT_EQ(second.resets, 1);
    // Both objects live on this stack frame, so the slots are cleared before they go out of scope;
    // a later teardown would otherwise call Reset through a dangling pointer.
    SetResettableGlobal(0, nullptr);
    SetResettableGlobal(1, nullptr);
    EXPECT_EQ(GetResettableGlobal(0), nullptr);
    ReleaseInstanceModel();   // nothing registered: nothing to reset
    EXPECT_EQ(first.resets, 2);
}

// Covers the refusal, which the table above cannot: its singleton agrees to go.
TEST(ReleaseSteps, AScriptSideSingletonThatRefusesStays) {
    int deletes = 0;
    qel::SetScriptSideSingleton(new CountingSingleton(false, &deletes));
    EXPECT_FALSE(qel::ReleaseScriptSideSingleton());
    EXPECT_NE(qel::GetScriptSideSingleton(), nullptr);
    EXPECT_EQ(deletes, 0);
    qel::SetScriptSideSingleton(new CountingSingleton(true, &deletes));   // replaces and deletes the first
    // The refusing singleton is gone although MayRelease returned false: replacement does not ask.
    EXPECT_EQ(deletes, 1);
    EXPECT_TRUE(qel::ReleaseScriptSideSingleton());
    EXPECT_EQ(deletes, 2);
    EXPECT_FALSE(qel::ReleaseScriptSideSingleton());   // nothing left to release
}

// The table sees just the state afterwards; here the return value is checked, true for a real
// release and false when there was nothing to release.
TEST(ReleaseSteps, TheLeaderboardsReleaseTellsWhetherTheInterfaceExisted) {
    CreateLeaderboardsInterface();
    EXPECT_TRUE(ReleaseLeaderboardsInterface());
    EXPECT_FALSE(ReleaseLeaderboardsInterface());
}

// A second create reports success and keeps the existing holder, so a true result does not mean
// that a new one was made.
TEST(ScriptObjectHolder, CreatedOnceAndEmpty) {
    ASSERT_TRUE(qel::CreateScriptObjectHolder());
    qel::ScriptObjectHolder* holder = qel::GetScriptObjectHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->object, nullptr);
    ASSERT_TRUE(qel::CreateScriptObjectHolder());
    EXPECT_EQ(qel::GetScriptObjectHolder(), holder);
}

}  // namespace
