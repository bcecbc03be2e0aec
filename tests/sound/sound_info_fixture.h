// The demo's sound info (or another), loaded into the arena and installed as
// the volume-group tree for as long as the fixture lives.
#pragma once
#include <gtest/gtest.h>

#include "data/objects/loaded_section.h"
#include "datagen/sound_info_writer.h"
#include "sound/sound_system.h"

class ScopedSoundInfo {
public:
    explicit ScopedSoundInfo(const datagen::SoundInfoSpec& spec = datagen::DemoSoundInfo())
        : m_section(datagen::BuildSoundInfoBankSection(1, spec)), m_loaded(m_section) {
        SOUND_InitSoundInfo(m_loaded.As<void>(), m_loaded.Size());
    }
    ~ScopedSoundInfo() { SOUND_InstallSoundInfo(nullptr); }
    ScopedSoundInfo(const ScopedSoundInfo&) = delete;
    ScopedSoundInfo& operator=(const ScopedSoundInfo&) = delete;
    const LoadedSection& Loaded() const { return m_loaded; }

private:
    datagen::ResSectionSpec m_section;
    LoadedSection m_loaded;
};
