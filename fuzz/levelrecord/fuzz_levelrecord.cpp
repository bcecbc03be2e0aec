// Feeds arbitrary bytes as a unit's resource file through the unit load: the
// resource loader, then the level record's checks and the load-end steps (a
// scene block that passes the check is built into a cell group of the world
// scene and queried; the collision meshes are walked by face queries and ray
// casts), then a dump, which destroys the group, and the free. A
// damaged level must be refused with a message, never read outside its
// section; nothing may stay loaded afterwards. The camera splines that pass
// are flown by spline players, in time and at a speed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../container/memory_file_system.h"
#include "camera/camera_spline_player.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_object.h"
#include "data/res/resolve_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_groups.h"
#include "data/stream/stream_relocation.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_dump_queue.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/markup/markup_manager.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/world_scene.h"

namespace {

const bool s_verbose = std::getenv("VEMRA_FUZZ_VERBOSE") != nullptr;
void Report(const char* what, const char* why) {
    if (s_verbose) std::fprintf(stderr, "%s: %s\n", what, why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const bool ready = [] {
        InitResolveSections("");
        CreateUnitDumpQueue();
        STREAM_SetStreamingCallback(GetCSPCallback());
        // The unit's markup records and sources go through the markup manager.
        SetMarkupManager(new VQMarkupManager);
        return true;
    }();
    (void)ready;
    // Units join the world scene as cell groups; one scene per input.
    if (!SCENE_InitWorldScene({})) __builtin_trap();
    SetResolveCorruptHandler([](const char* f, const char* why) { Report(f, why); });
    STREAM_SetCorruptHandler([](const char* u, const char* why) { Report(u, why); });
    STREAM_SetHookFailureHandler([](const char* why) { Report("hook", why); });

    fuzzfs::MemoryFileSystem memory;
    memory.m_chunk = 1 + static_cast<uint32_t>(size % 997);
    memory.m_files["unit.res"] = std::vector<uint8_t>(data, data + size);
    memory.SetLanguageMask(0);
    qel::SetMultiFileSystemWrapper(&memory);

    StreamUnit* unit = STREAM_LoadUnit("unit", nullptr, true);
    for (int i = 0; i < 2000000 && memory.GetStatus() == 1; ++i) memory.Process();
    if (memory.GetStatus() == 1) __builtin_trap();  // a stall
    // The unit's occupancy groups and points are read by the occupancy map.
    static EnemyOccupancyMap* occupancy = new EnemyOccupancyMap;
    if (unit != nullptr && unit->loadState == kStreamUnitLoaded) {
        occupancy->AddUnitRecords(unit);
        occupancy->RemoveUnitRecords(unit->unitId);
        if (occupancy->Count() != 0) __builtin_trap();   // every record of the unit went
        const float inside[3] = {0, 0, 0};
        STREAM_UpdateStreamGroups(unit, inside);
        if (qel::SceneCellGroup* group = unit->cellGroup) {
            qel::SceneCell* found[8];
            const qel::Vector4 centre(inside[0], inside[1], inside[2], 0.0f);
            group->GetCellsInSphere(found, 8, &centre, 500.0f);
            SCENE_GetWorldScene()->FindCell(centre);
        }
        // The collision meshes that passed the check are walked by the face
        // queries and ray casts of the physics code.
        if (const LevelCollisionMeshBlock* meshes = unit->level->collisionMeshes.Get()) {
            for (uint32_t i = 0; i < meshes->count; ++i) {
                const CollisionMesh& mesh = meshes->meshes[i].mesh;
                int32_t faces[64];
                const qel::Vector3 lo(-1e6f, -1e6f, -1e6f), hi(1e6f, 1e6f, 1e6f);
                const int32_t count = mesh.QueryFaces(faces, 64, lo, hi, 0xFF);
                for (int32_t f = 0; f < count; ++f) {
                    qel::Vector3 corners[3];
                    if (const CollisionFace* face = mesh.FaceAt(faces[f])) mesh.GetFaceVertices(*face, corners);
                }
                const qel::Vector3 origin = mesh.Origin();
                qel::Vector3 point, normal;
                mesh.RayCast(point, normal, origin + qel::Vector3(1, 1, 1000), origin - qel::Vector3(-1, -1, 1000), 0xFF);
            }
        }
        // The unit signals a crossing or the unit's water applies, and their
        // payloads, as the signal code reads them.
        volatile uint32_t signalBytes = 0;
        for (const LevelUnitSignal* signal : {LevelRecord_EnterSignal(unit->level, unit->levelSize),
                                              LevelRecord_SurfaceSignal(unit->level, unit->levelSize),
                                              LevelRecord_FindUnitSignal(unit->level, unit->levelSize, 100)})
            if (signal != nullptr && !signal->payload.IsNull())
                for (uint32_t k = 0; k < kUnitSignalPayloadSize; ++k) signalBytes = signalBytes + signal->payload.Get()[k];
        // The level's current objective, as the objective menu reads it.
        signalBytes = signalBytes + static_cast<uint32_t>(LevelRecord_Objective(unit->level, unit->levelSize).index);
        // The jump helpers and the link groups they name.
        const LevelList<LevelJumpHelper> helpers = LevelRecord_JumpHelpers(unit->level, unit->levelSize);
        const LevelList<LevelNavLinkGroup> groups = LevelRecord_NavLinkGroups(unit->level, unit->levelSize);
        for (uint32_t i = 0; i < helpers.count; ++i) {
            const int32_t group = helpers.first.Get()[i].linkGroup;
            if (group >= 0) signalBytes = signalBytes + groups.first.Get()[group].pointCount;
        }
        const LevelList<CameraSplineRecord> splines = LevelRecord_CameraSplines(unit->level, unit->levelSize);
        for (uint32_t i = 0; i < splines.count && i < 16; ++i) {
            const CameraSplineRecord& record = splines.first.Get()[i];
            CameraSplinePlayer position, lookAt;
            if (position.BuildFromPositionSpline(record)) {
                position.SetDuration(2.0f);
                position.Start();
                for (int32_t step = 0; step < 200 && position.State() == CameraSplinePlayer::kActive; ++step)
                    position.Advance(0.05f);
            }
            if (lookAt.BuildFromLookAtSpline(record)) {
                lookAt.Start();
                for (int32_t step = 0; step < 200 && lookAt.State() == CameraSplinePlayer::kActive; ++step)
                    lookAt.Advance(0.05f);
            }
            // The keys' and points' event lists, which the camera runs.
            uint32_t kinds = 0;
            for (uint32_t k = 0; k < record.keyCount; ++k)
                for (uint32_t e = 0; e < record.keys.Get()[k].eventCount; ++e)
                    kinds += static_cast<uint32_t>(record.keys.Get()[k].events.Get()[e].kind);
            for (uint32_t k = 0; k < record.lookAtCount; ++k)
                for (uint32_t e = 0; e < record.lookAt.Get()[k].eventCount; ++e)
                    kinds += static_cast<uint32_t>(record.lookAt.Get()[k].events.Get()[e].kind);
            if (!record.name.IsNull()) kinds += static_cast<uint32_t>(std::strlen(record.name.Get()));
            (void)kinds;
        }
        const float offset[3] = {3.5f, -2.5f, 1.0f};
        STREAM_RelocateUnit(unit, offset);
    }
    if (unit != nullptr) STREAM_DumpUnit(unit, false);
    STREAM_FreeUnitResources();
    STREAM_ResetStreamGroups();
    memory.Process();
    if (FirstResolveObject() != nullptr) __builtin_trap();
    for (int32_t i = 0; i < kStreamUnitSlotCount; ++i)
        if (STREAM_GetUnitSlot(i)->loadState != kStreamUnitFree) __builtin_trap();
    if (GetMarkupManager()->UsedCount() != 0) __builtin_trap();   // the dump took every markup item
    if (SCENE_GetWorldScene()->GetCellGroupCount() != 2) __builtin_trap();   // the dump took the unit's group

    STREAM_ResetUnitTable();
    STREAM_ResetRelocation();
    DestroyScene();
    qel::SetMultiFileSystemWrapper(nullptr);
    return 0;
}
