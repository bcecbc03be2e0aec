/*
 * Keeps its own copy of a shader's token stream and makes the device shader from it on request.
 * The constructor parses the entry once; after that CreateDeviceShader and OnDestroyDevice only
 * add or drop the device object. The tokens stay through both, so the shader can be made again for
 * a new device.
 */
#include "render/backend/pc_shader.h"

#include <cstring>

#include "core/debug/debug_channels.h"

namespace qel {

PCShaderBase::PCShaderBase(const uint8_t* entry, uint32_t size, bool hasHeader) {
    if (!entry) return;
    uint32_t offset = 0;
    if (hasHeader) {
        if (size < sizeof(ShaderEntryHeader)) return;
        std::memcpy(&m_header, entry, sizeof m_header);
        offset = sizeof m_header;
        // The header's length can only narrow the range. With size 64 and length 40, (40 - 16) / 4
        // gives 6 tokens; a length below 16, or of 64 and more, leaves size at 64 and gives 12.
        if (m_header.length >= sizeof m_header && m_header.length < size) size = m_header.length;
    }
    const uint32_t words = (size - offset) / 4;
    m_tokens.resize(words);
    if (words) std::memcpy(m_tokens.data(), entry + offset, static_cast<size_t>(words) * 4);
    // The device wants the end token; a stream cut short gets one.
    if (!m_tokens.empty() && m_tokens.back() != 0x0000FFFFu) m_tokens.push_back(0x0000FFFFu);
}

bool PCVertexShader::CreateDeviceShader(gfx::IGfxDevice* device) {
    if (m_shader) return true;
    if (!device || m_tokens.empty()) return false;
    if (!gfx::Succeeded(device->CreateVertexShader(m_tokens.data(), &m_shader))) {
        QEL_DPRINTF(g_dcRender, "CreateVertexShader failed: %s\n", device->LastError().c_str());
        m_shader = nullptr;
        return false;
    }
    return true;
}

void PCVertexShader::OnDestroyDevice() {
    if (m_shader) m_shader->Release();
    // Nulled because the destructor calls this again, and CreateDeviceShader takes a non-null
    // pointer as already made.
    m_shader = nullptr;
}

bool PCPixelShader::CreateDeviceShader(gfx::IGfxDevice* device) {
    if (m_shader) return true;
    if (!device || m_tokens.empty()) return false;
    if (!gfx::Succeeded(device->CreatePixelShader(m_tokens.data(), &m_shader))) {
        QEL_DPRINTF(g_dcRender, "CreatePixelShader failed: %s\n", device->LastError().c_str());
        m_shader = nullptr;
        return false;
    }
    return true;
}

void PCPixelShader::OnDestroyDevice() {
    if (m_shader) m_shader->Release();
    m_shader = nullptr;
}

}  // namespace qel
