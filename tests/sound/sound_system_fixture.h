// The sound system up for a test: the mixer (set up here unless it already
// is), the demo's sound info and the sound definitions the test names loaded
// into the data table. At the end the sounds are killed and let go, the items
// released and whatever the fixture set up taken down again.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/memory/arena.h"
#include "data/res/dtp_data_section.h"
#include "datagen/sound_definition_writer.h"
#include "sound/sound_info_fixture.h"
#include "sound/sound_kit.h"
#include "sound/sound_owner.h"
#include "sound/sound_system.h"
#include "sound/wave_section.h"

class ScopedSoundSystem {
public:
    // `silent`: ids of definitions that play nothing for an hour (sounds
    // that must live without a wave).
    explicit ScopedSoundSystem(std::initializer_list<uint32_t> silent = {}) {
        if (SOUND_GetAudioSystem() == nullptr) {
            SOUND_InitFMOD();
            m_startedMixer = true;
        }
        m_info = std::make_unique<ScopedSoundInfo>();
        for (uint32_t id : silent) Define(datagen::BuildSilentSoundDefinition(id));
    }
    ~ScopedSoundSystem() {
        SOUND_StopAllOwners();
        SoundOwnerList::Get().Update(-1.0f);
        SoundOwnerList::Get().Clear();
        for (int32_t id : m_ids) m_table.ReleaseResource(id);
        for (int32_t id : m_waveIds) m_waves.ReleaseResource(id);
        if (qel::GetWaveSection() == &m_waves) qel::SetWaveSection(nullptr);
        m_info.reset();
        if (m_startedMixer) SOUND_Shutdown();
    }
    ScopedSoundSystem(const ScopedSoundSystem&) = delete;
    ScopedSoundSystem& operator=(const ScopedSoundSystem&) = delete;

    // Loads a data-table item as the resource loader would: its bytes, its
    // table-0 fix-ups inside the item, then the end of its file.
    void Define(const datagen::ResSectionSpec& item) {
        bool skip = false;
        const uint32_t size = static_cast<uint32_t>(item.data.size());
        const int32_t at = m_table.StartTypedResource(item.id, item.subType, item.handlerArg, size, &skip);
        ASSERT_FALSE(skip) << "item " << item.id << " is loaded already";
        m_table.HandleResourceData(at, item.data.data(), size, 0);
        auto* data = static_cast<uint8_t*>(m_table.GetBaseResourcePointer(at));
        for (const datagen::ResSectionSpec::Local& f : item.table0) {
            const uint32_t word = qel::ArenaOffsetOf(data + f.targetOffset);
            std::memcpy(data + f.patchOffset, &word, 4);
        }
        ResSectionRecord record{};
        record.dataSize = size;
        record.type = 7;
        record.id = item.id;
        m_table.HandleResourceLoaded(at, record);
        m_ids.push_back(at);
    }
    // Loads a wave into the fixture's wave section, which nodes then find
    // their waves in (when no other section is in place).
    void LoadWave(const datagen::ResSectionSpec& wave) {
        if (qel::GetWaveSection() == nullptr) qel::SetWaveSection(&m_waves);
        bool skip = false;
        const int32_t at = m_waves.StartResource(wave.id, 0, static_cast<uint32_t>(wave.data.size()), &skip);
        ASSERT_FALSE(skip) << "wave " << wave.id;
        m_waves.HandleResourceData(at, wave.data.data(), static_cast<uint32_t>(wave.data.size()), 0);
        m_waveIds.push_back(at);
    }
    // Releases one item now (its last reference), as a dumped unit would.
    void Release(int32_t id) {
        for (size_t i = 0; i < m_ids.size(); ++i) {
            if (m_ids[i] != id) continue;
            m_table.ReleaseResource(id);
            m_ids.erase(m_ids.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }

private:
    bool m_startedMixer = false;
    std::unique_ptr<ScopedSoundInfo> m_info;
    DTPDataSection m_table;
    std::vector<int32_t> m_ids;
    qel::WaveSection m_waves;
    std::vector<int32_t> m_waveIds;
};
