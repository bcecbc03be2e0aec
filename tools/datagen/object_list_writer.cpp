#include "datagen/object_list_writer.h"
#include "datagen/point_crate.h"
#include "datagen/demo_enemy.h"
#include "datagen/yard_traversal.h"
#include "datagen/weapon_objects.h"

#include <cstring>

namespace datagen {
namespace {

void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::string BuildObjectListText(const std::map<int32_t, ObjectListEntry>& objects) {
    std::string text = std::to_string(objects.size()) + "\r\n";
    for (const auto& [id, entry] : objects) text += std::to_string(id) + "," + entry.name + "\r\n";
    return text;
}

Bytes BuildObjectListBinary(const std::map<int32_t, ObjectListEntry>& objects) {
    const int32_t highest = objects.empty() ? 0 : objects.rbegin()->first;
    const uint32_t count = static_cast<uint32_t>(highest) + 1;
    Bytes out;
    Put32(out, count);
    for (uint32_t id = 0; id < count; ++id) {
        Bytes record(132, 0);
        auto it = objects.find(static_cast<int32_t>(id));
        if (it != objects.end())
            std::memcpy(record.data(), it->second.name.data(), std::min<size_t>(it->second.name.size(), 127));
        out.insert(out.end(), record.begin(), record.end());
    }
    for (uint32_t id = 0; id < count; ++id) {
        auto it = objects.find(static_cast<int32_t>(id));
        if (it == objects.end() || it->second.name.empty()) continue;
        Put16(out, static_cast<uint16_t>(it->second.dependencies.size()));
        for (uint16_t d : it->second.dependencies) Put16(out, d);
    }
    return out;
}

std::string ObjectListTextPath(const std::string& folder) { return "\\zev\\" + folder + "\\objectlist.txt"; }
std::string ObjectListBinaryPath(const std::string& folder) { return "\\zev\\" + folder + "\\objlist.dat"; }

const std::map<int32_t, ObjectListEntry>& DemoObjects() {
    static const std::map<int32_t, ObjectListEntry> objects = {
        {1, {"generalbank", {}}}, {2, {"particle", {}}}, {3, {"waterfx", {2}}}, {4, {"rainfx", {2}}},
        {5, {"bullet_hit", {2}}},
        // The water volumes' global object, requested again by the start-up screen.
        {6, {"watervolume", {}}},
        // The global data banks game initialisation loads.
        {10, {"playerweaponsbank", {}}}, {11, {"playerartifactsbank", {}}}, {12, {"playerrelicsbank", {}}},
        {13, {"playercharactersbank", {}}}, {14, {"menulistbank", {}}}, {15, {"menuitemsbank", {}}},
        {16, {"onlinedatabank", {}}}, {17, {"levelinfosbank", {}}}, {18, {"globalsoundinfo", {}}},
        {19, {"globalaniminfo", {}}}, {20, {"globalfingerprint", {}}},
        // The object the demo level places.
        {kDemoCrateObjectId, {"demo_crate", {}}},
        // An object with cloth (not placed).
        {kDemoClothObjectId, {"demo_cloth", {}}},
        // Swinging bones and a cloth strand, placed in the start unit.
        {kDemoSwingObjectId, {"demo_swing", {}}},
        // A box with a rigid body that falls from the start unit's sky.
        {kDemoDropBoxObjectId, {"demo_dropbox", {}}},
        // A box with a ledge on it that falls beside the player start.
        {kDemoLedgeCrateObjectId, {"demo_ledgecrate", {}}},
        {kDemoWaterObjectId, {"demo_water", {}}},
        // The yard's push block and pool on the hero's route.
        {kYardBlockObjectId, {"yard_block", {}}},
        {kYardPoolObjectId, {"yard_pool", {}}},
        // A carryable torch lying free in the start unit.
        {kDemoTorchObjectId, {"demo_torch", {}}},
        // A gear item lying loose in the start unit.
        {kDemoGearObjectId, {"demo_gear", {}}},
        // A grapple item with its rope tuning (not placed).
        {kDemoGrappleObjectId, {"demo_grapple", {}}},
        // A skeleton that turns, playing the stored "demo_turn".
        {kDemoTurntableObjectId, {"demo_turntable", {}}},
        // The same skeleton animated by a graph (not placed).
        {kDemoGraphPropObjectId, {"demo_graphprop", {}}},
        // An engagement object that burns and reacts, placed in the start unit.
        {kDemoLeverObjectId, {"demo_lever", {}}},
        // A bike parked in the start unit.
        {kDemoBikeObjectId, {"demo_bike", {}}},
        // A breakable wall and an articulated door, placed in the start unit.
        {kDemoWallObjectId, {"demo_wall", {}}},
        {kDemoDoorObjectId, {"demo_door", {}}},
        // The demo model, placed in "corridor" and "side".
        {kDemoSquareObjectId, {"demo_square", {}}},
        // An arm whose limb IK and spring link run every frame.
        {kDemoArmObjectId, {"demo_arm", {}}},
        // Physical objects of the two families without state of their own.
        {kDemoInertObjectId, {"demo_inert", {}}},
        {kDemoStateOnlyObjectId, {"demo_stateonly", {}}},
        // An uber object of two sections, placed in the start unit.
        {kDemoUberObjectId, {"demo_uber", {}}},
        // Objects of the event, spline and generator demo intros.
        {kDemoEventProbeObjectId, {"eventprobe", {}}},
        {kDemoGeneratorObjectId, {"demo_generator", {kDemoSpawnedObjectId}}},
        {kDemoSpawnedObjectId, {"demo_spawned", {}}},
        {kDemoSplineObjectId, {"demo_splinebox", {}}},
        {kDemoTriggerVolumeObjectId, {"demo_triggervolume", {}}},
        // The player character placed at the start unit's player start.
        {kDemoPlayerObjectId, {"demo_player", {}}},
        // A checkpoint at the player start.
        {kDemoCheckpointObjectId, {"demo_checkpoint", {}}},
        // The player's default weapon.
        {kDemoSpearObjectId, {"demo_spear", {kDemoBoltObjectId, kDemoRoundObjectId}}},
        // A rigid-body weapon lying beside the loose spear.
        {kDemoRbWeaponObjectId, {"demo_rbweapon", {}}},
        // A fade object, an animated prop and a collectable holder in the start unit.
        {kDemoFadeObjectId, {"demo_fade", {}}},
        {kDemoPropObjectId, {"demo_prop", {}}},
        {kDemoHolderObjectId, {"demo_holder", {}}},
        // A projectile that idles beside the player start.
        {kDemoBoltObjectId, {"demo_bolt", {}}},
        // The hitscan round the player's weapon fires.
        {kDemoRoundObjectId, {"demo_round", {}}},
        // A lift riding its intro spline on a path-driven joint.
        {kDemoLiftObjectId, {"demo_lift", {}}},
        // Three crates with a target point each, in the start unit.
        {kDemoPointCrateObjectId, {"demo_pointcrate", {}}},
        // The demo enemy (datagen/demo_enemy.h).
        {kDemoEnemyObjectId, {"demo_enemy", {}}},
        {kDemoEnemyWeaponObjectId, {"demo_enemyweapon", {}}},
        {kDemoEnemyChunksObjectId, {"demo_enemychunks", {}}},
        // The cameras: the shake key table, and the object that shakes
        // player 0's camera once, placed in the start unit.
        {kDemoCameraShakesObjectId, {"camerashakes", {}}},
        {kDemoShakerObjectId, {"demo_shaker", {}}},
    };
    return objects;
}

void AddDemoObjectLists(ArchiveWriter& archive, const std::string& folder) {
    archive.AddText(ObjectListTextPath(folder), BuildObjectListText(DemoObjects()));
    archive.AddFile(ObjectListBinaryPath(folder), BuildObjectListBinary(DemoObjects()));
}

}  // namespace datagen
