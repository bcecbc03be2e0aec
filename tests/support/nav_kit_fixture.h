// A path-finding kit for a test: made in its own arena with the standard
// components and the volume graphs, its warnings collected, and given back
// when the fixture ends. Images added through it stay alive with it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datagen/nav_image_writer.h"
#include "platform/nav/nav_kit.h"

namespace navtest {

class WarningLog final : public PathLogDevice {
public:
    void Write(const char* text) override { lines.emplace_back(text); }
    bool Has(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

class Kit {
public:
    explicit Kit(size_t arenaSize = 2u << 20) : m_arena(new uint64_t[arenaSize / 8]) {
        NAVKIT_SetLogDevice(&log);
        NAVKIT_Create(m_arena.get(), arenaSize);
        NAVKIT_RegisterStandardComponents();
        NAVKIT_RegisterComponent(kNavComponentVolume);
        NAVKIT_RegisterResourceType(kNavTypeVolumeGraph);
        NAVKIT_Start();
    }
    ~Kit() {
        NAVKIT_Destroy();
        NAVKIT_SetLogDevice(nullptr);
    }
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    // A copy of the image the kit may write into, kept as long as the fixture.
    uint8_t* Keep(const datagen::Bytes& image) {
        m_images.emplace_back(new uint64_t[(image.size() + 7) / 8 + 1]);
        auto* at = reinterpret_cast<uint8_t*>(m_images.back().get());
        std::copy(image.begin(), image.end(), at);
        return at;
    }
    NavResourceHandle Add(const datagen::Bytes& image, const float position[3] = nullptr, float rotation = 0.0f,
                          int32_t layerOffset = 0) {
        return NAVKIT_AddResource(Keep(image), static_cast<uint32_t>(image.size()), position, rotation, layerOffset);
    }
    NavResourceHandle Add(const datagen::NavGraphSpec& graph) {
        datagen::NavImageSpec spec;
        spec.graphs = {graph};
        return Add(datagen::BuildNavImage(spec));
    }

    WarningLog log;

private:
    std::unique_ptr<uint64_t[]> m_arena;
    std::vector<std::unique_ptr<uint64_t[]>> m_images;
};

// The area of layer 0 under a point.
inline NavAreaRef AreaAt(float x, float y, float z = 0.0f) {
    const float p[3] = {x, y, z};
    NavAreaRef area;
    float closest[3];
    NAVKIT_ClosestArea(0, p, NavSearchParams{}, area, closest);
    return area;
}

}  // namespace navtest
