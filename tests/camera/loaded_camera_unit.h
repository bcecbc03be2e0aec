// A stream unit slot holding a level the test lays out, as the streaming code
// leaves a loaded unit; the slot is put back as it was when the scope ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/level_writer.h"

class LoadedCameraUnit {
public:
    LoadedCameraUnit(int32_t slot, int32_t unitId) : m_slot(slot), m_unitId(unitId) {}
    ~LoadedCameraUnit() { Unload(); }
    LoadedCameraUnit(const LoadedCameraUnit&) = delete;
    LoadedCameraUnit& operator=(const LoadedCameraUnit&) = delete;

    // The spec's level (its unit id replaced) checked and loaded in the slot.
    void Load(datagen::LevelSpec spec) {
        spec.unitId = m_unitId;
        m_section = std::make_unique<LoadedSection>(datagen::BuildLevelSection(spec));
        std::string why;
        ASSERT_TRUE(LevelRecord_Check(Level(), m_section->Size(), &why)) << why;
        StreamUnit* slot = Unit();
        if (!m_loaded) m_saved = *slot;
        slot->unitId = m_unitId;
        slot->loadState = kStreamUnitLoaded;
        slot->level = Level();
        slot->levelSize = m_section->Size();
        slot->cellGroup = nullptr;
        m_loaded = true;
    }
    // The slot as it was (the unit dumped).
    void Unload() {
        if (m_loaded) *Unit() = m_saved;
        m_loaded = false;
    }
    StreamUnit* Unit() const { return STREAM_GetUnitSlot(m_slot); }
    LevelRecord* Level() const { return m_section->As<LevelRecord>(); }
    uint32_t Size() const { return m_section->Size(); }

private:
    int32_t m_slot;
    int32_t m_unitId;
    std::unique_ptr<LoadedSection> m_section;
    StreamUnit m_saved;
    bool m_loaded = false;
};
