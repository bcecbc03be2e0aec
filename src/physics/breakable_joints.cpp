/*
 * Keeps break records in one static table indexed by the world's joint index, so registering,
 * finding and unregistering are direct lookups through Slot. Only registering binds the table to
 * the current world; the other calls give up when it belongs to a different one. The update walks
 * the whole table and compares each live joint's last feedback force with its group's limit.
 */
#include "physics/breakable_joints.h"

#include <vector>

#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {

struct Table {
    const MultibodySystemImpl* world = nullptr;
    std::vector<BreakableJointEntry> entries;
};
Table s_table;
BreakableJointHandler s_handler = nullptr;

// The entry of the joint's slot in the game's world, or null outside it;
// the table is made (or remade) for the world it is asked about.
BreakableJointEntry* Slot(const Joint* joint, bool make) {
    const MultibodySystemImpl* world = PeekMultibodySystem();
    if (world == nullptr || joint == nullptr || !world->IsPoolJoint(joint)) return nullptr;
    if (s_table.world != world) {
        if (!make) return nullptr;
        // Rebinding resets every entry, since joint pointers kept from the previous world would no
        // longer match these slots.
        s_table.world = world;
        s_table.entries.assign(static_cast<size_t>(world->GetDesc().maxJoints), BreakableJointEntry{});
    }
    const int32_t index = world->GetJointIndex(joint);
    if (index < 0 || static_cast<size_t>(index) >= s_table.entries.size()) return nullptr;
    return &s_table.entries[static_cast<size_t>(index)];
}

// The magnitude of the force the joint's rows put on body 2 in the last solve.
float Load(const Joint& joint) {
    qel::Vector3 f;
    joint.GetFeedbackForce(f);
    return qel::Vector3Length(qel::Vector3(f.x, f.y, f.z, 0.0f));
}

}  // namespace

bool BreakableJoints_Register(Joint* joint, Instance* owner, uint8_t group) {
    BreakableJointEntry* entry = Slot(joint, true);
    if (entry == nullptr) return false;
    *entry = BreakableJointEntry{joint, owner, group};
    return true;
}

void BreakableJoints_Unregister(Joint* joint) {
    // A null joint marks the slot free; owner and group stay behind until the next registration
    // overwrites them.
    if (BreakableJointEntry* entry = Slot(joint, false); entry != nullptr && entry->joint == joint) entry->joint = nullptr;
}

const BreakableJointEntry* BreakableJoints_Find(const Joint* joint) {
    const BreakableJointEntry* entry = Slot(joint, false);
    return entry != nullptr && entry->joint == joint ? entry : nullptr;
}

float BreakableJoints_GroupLimit(uint8_t group) { return static_cast<float>(group) * kBreakableJointForcePerGroup; }

void BreakableJoints_SetBreakHandler(BreakableJointHandler handler) { s_handler = handler; }

int32_t BreakableJoints_Update() {
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (world == nullptr || s_table.world != world || (world->GetLockFlags() & kLockJoints)) return 0;
    int32_t broken = 0;
    for (BreakableJointEntry& entry : s_table.entries) {
        Joint* joint = entry.joint;
        if (joint == nullptr) continue;
        // Tested before anything reads the joint, because the entry can outlive it.
        if (!world->IsLiveJoint(joint)) {
            entry.joint = nullptr;
            continue;
        }
        // Group 0 has a limit of 0, so without its own test any load would break it. Group 3 still
        // holds at exactly 300 and breaks above that.
        if (entry.group == 0 || !joint->IsEnabled() || Load(*joint) <= BreakableJoints_GroupLimit(entry.group)) continue;
        Instance* owner = entry.owner;
        // Cleared before the handler runs, so a registration the handler makes in this slot is not
        // wiped afterwards.
        entry.joint = nullptr;
        ++broken;
        if (s_handler != nullptr && s_handler(owner, joint)) continue;
        world->DestroyJoint(joint);
    }
    return broken;
}

void BreakableJoints_ForgetWorld(const MultibodySystemImpl* world) {
    // A table already rebound to another world is left intact.
    if (world == nullptr || s_table.world != world) return;
    s_table.world = nullptr;
    s_table.entries.clear();
}
