// Runs the device manager on the null graphics backend with scripted adapters.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"

namespace testing_gfx {

class NullSystemTest : public ::testing::Test {
protected:
    // Installs the adapters; the manager is made by Acquire.
    void Use(std::vector<qel::gfx::NullAdapter> adapters) {
        m_adapters = std::move(adapters);
        qel::SetGfxSystemFactory([this]() -> std::unique_ptr<qel::gfx::IGfxSystem> {
            auto system = std::make_unique<qel::gfx::NullGfxSystem>(m_adapters);
            system_ = system.get();
            return system;
        });
    }
    qel::PCDeviceManager* Acquire() {
        manager = qel::AcquireDeviceManager();
        return manager;
    }
    // One adapter, a device made with `settings` (their mode made valid).
    qel::PCDeviceManager* StartDevice(qel::gfx::NullAdapter adapter, qel::PCDeviceManager::Settings settings = {}) {
        Use({std::move(adapter)});
        if (!Acquire()) return nullptr;
        settings.fullscreenModeId = manager->Adapters()[0].resolutions[0].modes[0].modeId;
        if (!manager->CreateDevice(nullptr, false, settings)) return nullptr;
        return manager->State() == qel::PCDeviceManager::kStateRunning ? manager : nullptr;
    }
    void TearDown() override {
        while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
        qel::SetGfxSystemFactory(nullptr);
    }
    std::vector<std::string> Log() const { return system_->Log().Lines(); }
    // Index of the first line equal to `line`, or -1.
    int Find(const std::string& line) const {
        const auto lines = Log();
        auto it = std::find(lines.begin(), lines.end(), line);
        return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
    }
    int Count(const std::string& line) const {
        const auto lines = Log();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    int CountPrefix(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : Log()) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    std::vector<qel::gfx::NullAdapter> m_adapters;
    qel::gfx::NullGfxSystem* system_ = nullptr;
    qel::PCDeviceManager* manager = nullptr;
};

// Settings that pass validation on DefaultNullAdapter: the first mode.
inline qel::PCDeviceManager::Settings ValidSettings(const qel::PCDeviceManager& m) {
    qel::PCDeviceManager::Settings s;
    s.fullscreenModeId = m.Adapters()[0].resolutions[0].modes[0].modeId;
    return s;
}

}  // namespace testing_gfx
