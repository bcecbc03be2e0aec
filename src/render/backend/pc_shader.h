// Vertex and pixel shader objects: one compiled entry (a 16-byte header, then
// the shader token stream) and the device shader made from it on first bind.
// Device shaders survive a reset and are dropped with the device.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_api.h"
#include "render/backend/pc_internal_resource.h"

namespace qel {

// Header of a shader entry: family id, entry length (header included), 0,
// 64-bit hash (0: never shared).
struct ShaderEntryHeader {
    uint32_t familyId;
    uint16_t length;
    uint16_t zero;
    uint32_t hashLow;
    uint32_t hashHigh;
};
static_assert(sizeof(ShaderEntryHeader) == 16);

class PCShaderBase : public PCInternalResource {
public:
    // `entry` holds `size` bytes: the header (when `hasHeader`) and the tokens.
    // The tokens are copied. A malformed entry gives a shader without code,
    // which never binds.
    PCShaderBase(const uint8_t* entry, uint32_t size, bool hasHeader);

    uint32_t Identifier() const { return m_header.familyId; }
    const ShaderEntryHeader& Header() const { return m_header; }
    const std::vector<uint32_t>& Tokens() const { return m_tokens; }
    int32_t refCount = 1;
    // One bit per sampler that the shader reads as a cube map.
    uint32_t cubeSamplerMask = 0;
    // The data file the shader came from (the first one, when libraries share
    // it); empty for the built-in tables. A device that refuses a shader of a
    // file shows the file damaged.
    const std::string& Source() const { return m_source; }
    void SetSource(const std::string& file) {
        if (m_source.empty()) m_source = file;
    }

protected:
    ShaderEntryHeader m_header{};
    std::vector<uint32_t> m_tokens;
    std::string m_source;
};

class PCVertexShader final : public PCShaderBase {
public:
    using PCShaderBase::PCShaderBase;
    ~PCVertexShader() override { OnDestroyDevice(); }
    // Makes the device shader when missing; false when the device refuses it.
    bool CreateDeviceShader(gfx::IGfxDevice* device);
    gfx::IGfxVertexShader* DeviceShader() const { return m_shader; }
    bool OnCreateDevice() override { return true; }
    void OnDestroyDevice() override;
    bool OnResetDevice() override { return m_shader ? true : OnCreateDevice(); }
    void OnLostDevice() override {}

private:
    gfx::IGfxVertexShader* m_shader = nullptr;
};

class PCPixelShader final : public PCShaderBase {
public:
    using PCShaderBase::PCShaderBase;
    ~PCPixelShader() override { OnDestroyDevice(); }
    bool CreateDeviceShader(gfx::IGfxDevice* device);
    gfx::IGfxPixelShader* DeviceShader() const { return m_shader; }
    bool OnCreateDevice() override { return true; }
    void OnDestroyDevice() override;
    bool OnResetDevice() override { return m_shader ? true : OnCreateDevice(); }
    void OnLostDevice() override {}

private:
    gfx::IGfxPixelShader* m_shader = nullptr;
};

}  // namespace qel
