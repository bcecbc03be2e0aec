// A binding table in the engine arena (its references are Ref32), built from
// datagen's table description; freed with the fixture.
#pragma once
#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "datagen/binding_table_writer.h"
#include "input/binding_table.h"

namespace testsupport {

// Copies a table description into blocks from the default allocator and links them from a header,
// so that input code can read it as a table. The fixture keeps ownership of the header and both
// arrays, so pointers from Get or Condition end with it. An empty list gets no block and leaves
// its reference as a default header has it.
class ArenaBindingTable {
public:
    explicit ArenaBindingTable(const datagen::BindingTableSpec& spec) {
        m_header = static_cast<BindingTableHeader*>(Copy(nullptr, sizeof(BindingTableHeader)));
        *m_header = BindingTableHeader{};
        m_header->entryCount = static_cast<uint32_t>(spec.entries.size());
        m_header->conditionCount = static_cast<uint32_t>(spec.conditions.size());
        if (!spec.entries.empty())
            m_header->entries = static_cast<BindingEntry*>(
                Copy(spec.entries.data(), spec.entries.size() * sizeof(BindingEntry)));
        if (!spec.conditions.empty())
            m_header->conditions = static_cast<BindingCondition*>(
                Copy(spec.conditions.data(), spec.conditions.size() * sizeof(BindingCondition)));
    }
    ~ArenaBindingTable() {
        for (void* block : m_blocks) qel::GetDefaultAllocator()->Free(block);
    }
    // A copy would hold the same block pointers and free them a second time.
    ArenaBindingTable(const ArenaBindingTable&) = delete;
    ArenaBindingTable& operator=(const ArenaBindingTable&) = delete;

    BindingTableHeader* Get() { return m_header; }
    // `i` must be below conditionCount.
    BindingCondition& Condition(uint32_t i) { return m_header->conditions.Get()[i]; }

private:
    // With a null source the contents are not set here, so the constructor assigns a default
    // header right after.
    void* Copy(const void* from, size_t bytes) {
        void* block = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
        if (from != nullptr) std::memcpy(block, from, bytes);
        m_blocks.push_back(block);
        return block;
    }
    BindingTableHeader* m_header = nullptr;
    std::vector<void*> m_blocks;
};

}  // namespace testsupport
