// Seeds of the save-record target: the records the demo's uber object, wall
// and door save as born, after the wall broke and the door's motor ran, a
// link-joint block and intro records of each kind.
#include <cstdint>
#include <string>
#include <vector>

#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "instance/messages/instance_message.h"
#include "objects/family/object_joints.h"
#include "objects/uber/uber_object.h"
#include "saverecords_world.h"
#include "seeds/seed_registry.h"

namespace {

// Copies what query 23 returns, so a seed taken earlier is unaffected by later messages to the
// same instance. A null reply, null data or a size of zero or less gives an empty result.
fuzzseeds::Bytes ScriptDataOf(Instance* instance) {
    const auto* data = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(instance, 23));
    if (data == nullptr || data->data == nullptr || data->size <= 0) return {};
    return fuzzseeds::Bytes(data->data, data->data + data->size);
}

}  // namespace

VEMRA_FUZZ_SEEDS(saverecords) {
    saverecords_fuzz::World world;
    if (Instance* uber = world.uber->Birth()) {
        GetUberObjectComposite(uber)->CreateSections(uber);
        seeds.Input("uber", ScriptDataOf(uber));
    }
    if (Instance* wall = world.wall->Birth()) {
        // Read before the message is posted, so this seed holds the wall as born; the same
        // instance then gives the second one.
        seeds.Input("wall", ScriptDataOf(wall));
        INSTANCE_PostMessage(wall, 394, 1);   // one piece gone
        seeds.Input("wall-piece-gone", ScriptDataOf(wall));
    }
    if (Instance* door = world.door->Birth()) {
        seeds.Input("door", ScriptDataOf(door));
        INSTANCE_PostMessage(door, 53, 1);   // its motor on
        seeds.Input("door-motor", ScriptDataOf(door));
    }
    // The instances were born from tracker entries that world owns, so the pool is emptied while
    // those still exist.
    world.Clear();

    const SaveLinkJoint joints[2] = {{"a", true, 0, 1.5f, -2.0f}, {"b", false, 1, 0.25f, 4.0f}};
    fuzzseeds::Bytes block(32);
    SaveSizedWriter writer{0, static_cast<uint32_t>(block.size()), block.data(), false};
    SAVE_WriteLinkJoints(writer, joints, 2);
    seeds.Input("link-joints", block);
    JointSnapshot snapshot;
    snapshot.present = 1;
    snapshot.flags = 0x9;
    // The target skips the snapshot read for inputs shorter than this size.
    fuzzseeds::Bytes stored(kJointSnapshotBytes);
    JointSnapshot_Store(snapshot, stored.data());
    seeds.Input("snapshot", stored);
    for (uint32_t type : {2u, 3u, 4u, 5u}) {
        fuzzseeds::Bytes intro(64, 0);
        // Size in words sits above the type byte: 64 / 4 = 16, so type 2 gives 0x1002. The target
        // decodes only if that size fits the input, here exactly 64 bytes.
        SaveStoreU32(intro.data(), (64u / 4) << 8 | type);
        // The save-part seeds have their 70x word at byte 8 in types 2 and 5, but at byte 20 in
        // type 4, so both are filled.
        SaveStoreU32(intro.data() + 8, 701);
        SaveStoreU32(intro.data() + 20, 701);
        seeds.Input("intro-type-" + std::to_string(type), intro);
    }
    seeds.Word32("link-engaged", kSaveLinkEngaged);
    seeds.Word32("no-record", 0xFFFF);
}
