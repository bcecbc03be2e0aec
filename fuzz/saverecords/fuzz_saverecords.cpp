// The saved per-object records a restore hands back, each read over the
// input: the uber object's stream loaded into a fresh uber object, the
// articulated and breakable records sent to a fresh door and wall as their
// saved script data, the grab-joint snapshot, the link-joint block and the
// intro-record decoder. A record must come back refused or restored, never
// read outside itself: a refused link-joint block leaves its joints as they
// were, and an uber object that took a stream saves one that loads again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "instance/messages/instance_message.h"
#include "objects/family/object_joints.h"
#include "objects/uber/uber_object.h"
#include "saverecords_world.h"

namespace {

std::vector<uint8_t> SaveOf(UberObjectComposite& c) {
    SaveSizedWriter measure;
    measure.countOnly = true;
    if (!c.Save(measure)) __builtin_trap();   // measuring never fails
    std::vector<uint8_t> out(measure.used);
    SaveSizedWriter writer{0, static_cast<uint32_t>(out.size()), out.data(), false};
    if (!c.Save(writer) || writer.used != measure.used) __builtin_trap();
    return out;
}

void LinkJoints(const std::vector<uint8_t>& bytes) {
    SaveLinkJoint joints[3] = {{"a", false, 0, 1.0f, 2.0f}, {"b", true, 1, 3.0f, 4.0f}, {"c", false, 5, 5.0f, 6.0f}};
    SaveSizedReader reader{bytes.data(), static_cast<uint32_t>(bytes.size())};
    if (SAVE_ReadLinkJoints(reader, joints, 3)) return;
    if (reader.failure == nullptr) __builtin_trap();   // a refusal says why
    if (joints[0].engaged || joints[0].body1Coord != 1.0f || joints[2].body2Coord != 6.0f) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static saverecords_fuzz::World world;
    // Exactly the input bytes on the heap, so a read past them is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    InstanceScriptData record{static_cast<int32_t>(size), bytes.data()};

    if (Instance* uber = world.uber->Birth()) {
        UberObjectComposite* c = GetUberObjectComposite(uber);
        if (c == nullptr) __builtin_trap();
        SaveSizedReader reader{bytes.data(), static_cast<uint32_t>(size)};
        if (c->Load(reader)) {
            const std::vector<uint8_t> again = SaveOf(*c);
            Instance* fresh = world.uber->Birth();
            SaveSizedReader back{again.data(), static_cast<uint32_t>(again.size())};
            if (fresh != nullptr && !GetUberObjectComposite(fresh)->Load(back)) __builtin_trap();
        } else if (reader.failure == nullptr) {
            __builtin_trap();   // a refusal says why
        }
    }
    if (Instance* door = world.door->Birth()) INSTANCE_PostMessage(door, kInstanceMessageScriptData, reinterpret_cast<uintptr_t>(&record));
    if (Instance* wall = world.wall->Birth()) INSTANCE_PostMessage(wall, kInstanceMessageScriptData, reinterpret_cast<uintptr_t>(&record));
    if (size >= kJointSnapshotBytes) {
        JointSnapshot snapshot;
        (void)JointSnapshot_Read(bytes.data(), &snapshot);
    }
    LinkJoints(bytes);
    if (size >= 4 && SaveRecordSize(bytes.data()) <= size) {
        SavedIntroRequest request;
        (void)SAVE_DecodeIntroRecord(bytes.data(), &request);
    }
    world.Clear();
    return 0;
}
