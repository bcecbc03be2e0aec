// An enemy object of the enemy class placed in the arena from a datagen
// definition (its table-0 references resolved, as the loader resolves them),
// and live enemy instances of it with or without a data block.
#pragma once
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ai/enemy_data_block.h"
#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/object_tracker.h"
#include "datagen/enemy_data_writer.h"
#include "datagen/object_writer.h"
#include "instance/record/instance_pool.h"

// A record's bytes, as a component slot of an enemy data spec takes them.
template <class T>
std::vector<uint8_t> RecordBytes(const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

class EnemyTestObject {
public:
    explicit EnemyTestObject(const datagen::EnemyDataSpec& data, uint32_t classFlags = kObjectClassEnemy) {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = classFlags;
        spec.enemyData = data;
        Place(datagen::BuildObjectSection(1, spec));
    }
    explicit EnemyTestObject(const datagen::ObjectDefinitionSpec& spec) { Place(datagen::BuildObjectSection(1, spec)); }
    ~EnemyTestObject() { qel::GetDefaultAllocator()->Free(m_bytes); }
    EnemyTestObject(const EnemyTestObject&) = delete;
    EnemyTestObject& operator=(const EnemyTestObject&) = delete;

    const ObjectDefinition* Definition() const { return reinterpret_cast<const ObjectDefinition*>(m_bytes); }
    EnemyObjectDataRecord* Record() const {
        return reinterpret_cast<EnemyObjectDataRecord*>(Definition()->familyData.Get());
    }
    uint8_t* Bytes() const { return m_bytes; }
    uint32_t Size() const { return m_size; }
    const EnemyComponentSet* Set(uint32_t i) const { return Record()->sets.Get()[i].Get(); }

    ObjectTrackerEntry entry;

private:
    void Place(const datagen::ResSectionSpec& section) {
        m_size = static_cast<uint32_t>(section.data.size());
        m_bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(m_size, qel::kMemTagMisc));
        std::memcpy(m_bytes, section.data.data(), m_size);
        for (const auto& f : section.table0) {
            const uint32_t ref = qel::ArenaOffsetOf(m_bytes + f.targetOffset);
            std::memcpy(m_bytes + f.patchOffset, &ref, 4);
        }
        entry.objectData = m_bytes;
        entry.dataSize = m_size;
        entry.objectId = 1;
    }
    uint8_t* m_bytes = nullptr;
    uint32_t m_size = 0;
};

// A pooled instance of the object; with `withBlock` its data block is built
// and stored in its family-data slot (the constructor's processes join
// their lists), and its selector starts on set `startSet` when one is given.
class EnemyTestInstance {
public:
    EnemyTestInstance(const EnemyTestObject& object, bool withBlock = true) {
        instance = INSTANCE_Alloc();
        instance->object = &object.entry;
        instance->objectData = object.Record();
        INSTANCE_EnsureExtraBlock(instance);
        if (withBlock) instance->familyData = block = new EnemyDataBlock(instance);
    }
    ~EnemyTestInstance() {
        instance->familyData = nullptr;
        delete block;
    }
    EnemyTestInstance(const EnemyTestInstance&) = delete;
    EnemyTestInstance& operator=(const EnemyTestInstance&) = delete;

    Instance* instance = nullptr;
    EnemyDataBlock* block = nullptr;
};

// While one lives, the lines written on the "Enemy" channel are kept in
// Lines() (emptied at construction) instead of reaching the log.
class EnemyLineCapture {
public:
    EnemyLineCapture() : m_sink(qel::SetDebugSink(&Keep)), m_threshold(qel::GetDebugLogThreshold()) {
        Lines().clear();
        qel::SetDebugLogThreshold(10);
    }
    ~EnemyLineCapture() {
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
    }
    EnemyLineCapture(const EnemyLineCapture&) = delete;
    EnemyLineCapture& operator=(const EnemyLineCapture&) = delete;
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Keep(const qel::DebugChannel* channel, const char* text) {
        if (channel != nullptr && std::strcmp(channel->m_name, "Enemy") == 0) Lines().emplace_back(text);
    }
    qel::DebugSink m_sink;
    int32_t m_threshold;
};
