// Small fixtures of the instance tests: an object definition in the engine
// arena (its references are Ref32s), optionally with a first model whose bones
// carry markers and spheres, and a log the fakes write events into.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "game_hooks_environment.h"
#include "core/math/vector.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/messages/anchor.h"

namespace instance_test {

// A static inside an inline function is one object for the whole program, so fakes and tests in
// different sources share this log. It keeps its lines between tests until someone clears it.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// An anchor at a fixed place.
class PointAnchor final : public qel::IAnchor {
public:
    explicit PointAnchor(const qel::Vector3& at) : m_at(at) {}
    // The copy is made with new and belongs to the caller.
    IAnchor* Clone() const override { return new PointAnchor(m_at); }
    void GetPosition(qel::Vector3& out) const override { out = m_at; }
    void GetRotation(qel::Vector3& out) const override { out = qel::Vector3(); }
    int32_t GetStreamUnitID() const override { return 0; }
    void LinkAttach(Instance*) const override {}
    void WarpAttach(Instance*) const override {}

private:
    qel::Vector3 m_at;
};

// Memory from the engine's default allocator, which a Ref32 can point into. No constructor runs,
// so all-zero bytes are the start state of whatever is placed here. The caller frees it through
// the same allocator.
inline void* ArenaZeroed(size_t bytes) {
    void* p = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
    std::memset(p, 0, bytes);
    return p;
}

// One marker to place; bone is an index into the bone table and must be below the bones count
// given to TestObject.
struct MarkerSpec {
    uint32_t bone;
    uint16_t id;
    uint16_t secondId;
    qel::Vector3 offset;
};

// A loaded object: definition block, one model slot (with a bone table when
// markers or spheres are given), its tracker entry.
struct TestObject {
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    std::vector<void*> blocks;

    explicit TestObject(uint32_t flags = 0, uint32_t flags2 = 0, int32_t bones = 4,
                        const std::vector<MarkerSpec>& markers = {}, uint32_t sphereBone = 0xFFFFFFFF) {
        def = static_cast<ObjectDefinition*>(Keep(sizeof(ObjectDefinition)));
        block = static_cast<ObjectDefinitionBlock*>(Keep(sizeof(ObjectDefinitionBlock)));
        block->flags = flags;
        block->flags2 = flags2;
        // The block starts zeroed, which would scale the object to nothing.
        block->scale[0] = block->scale[1] = block->scale[2] = 1.0f;
        block->defaultAnim = -1;
        def->block = qel::Ref32<ObjectDefinitionBlock>(block);
        const bool withBones = !markers.empty() || sphereBone != 0xFFFFFFFF;
        // The bone table sits directly behind the header, reached as model + 1, so one allocation
        // has to cover both.
        const size_t modelBytes =
            sizeof(ObjectModelHeader) + (withBones ? sizeof(ObjectModelBoneTable) : 0);
        auto* model = static_cast<ObjectModelHeader*>(Keep(modelBytes));
        model->version = kObjectModelVersion;
        model->segmentCount = bones;
        if (withBones) {
            model->flags = kObjectModelFlagBones;
            auto* table = reinterpret_cast<ObjectModelBoneTable*>(model + 1);
            auto* boneRecords = static_cast<ObjectModelBone*>(Keep(sizeof(ObjectModelBone) * bones));
            table->boneCount = static_cast<uint32_t>(bones);
            table->bones = qel::Ref32<ObjectModelBone>(boneRecords);
            for (const MarkerSpec& m : markers) {
                auto* record = static_cast<ObjectMarkerRecord*>(Keep(sizeof(ObjectMarkerRecord)));
                record->id = m.id;
                record->secondId = m.secondId;
                record->offset[0] = m.offset.x;
                record->offset[1] = m.offset.y;
                record->offset[2] = m.offset.z;
                // The count is set, not raised: a bone holds one marker, and a second spec for the
                // same bone replaces the first. The replaced record is still in blocks and gets
                // freed.
                boneRecords[m.bone].markerCount = 1;
                boneRecords[m.bone].markers = qel::Ref32<uint8_t>(reinterpret_cast<uint8_t*>(record));
            }
            if (sphereBone != 0xFFFFFFFF) {
                boneRecords[sphereBone].sphereCount = 1;
                // The sphere's data stays zeroed; just its presence on the bone is set up.
                boneRecords[sphereBone].spheres = qel::Ref32<uint8_t>(static_cast<uint8_t*>(Keep(kObjectSphereSize)));
            }
        }
        // The definition refers to a list of references, so the list itself must also lie in the
        // arena, even with a single model.
        auto* slots = static_cast<qel::Ref32<ObjectModelHeader>*>(Keep(sizeof(qel::Ref32<ObjectModelHeader>)));
        slots[0] = qel::Ref32<ObjectModelHeader>(model);
        def->models = qel::Ref32<qel::Ref32<ObjectModelHeader>>(slots);
        def->modelCount = 1;
        entry.objectData = def;
        entry.state = kObjectStateLoaded;
        entry.name = "testobject";
    }
    // Frees the blocks the instances' definition lives in, so the object has to outlive any
    // instance that still uses it.
    ~TestObject() {
        for (void* p : blocks) qel::GetDefaultAllocator()->Free(p);
    }
    // A copy would hold the same block pointers and free them a second time.
    TestObject(const TestObject&) = delete;
    TestObject& operator=(const TestObject&) = delete;

private:
    // All arena memory of the object goes through here, so the destructor finds each block in the
    // list.
    void* Keep(size_t bytes) {
        blocks.push_back(ArenaZeroed(bytes));
        return blocks.back();
    }
};

}  // namespace instance_test
