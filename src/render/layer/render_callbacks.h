// Per-object render callbacks: records {key, data, callback} on one global list
// that the render layer runs for the objects drawn with that key, so game code
// can set shader constants and textures of those objects. Least form: the list,
// the render object a callback fills, the shared texture provider and the
// switch that pauses the callbacks. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

namespace qel {

class PCTexture;

// What a callback may change of an object about to be drawn.
struct RenderObject {
    static constexpr int32_t kConstantCount = 8;
    static constexpr int32_t kTextureCount = 4;
    Vector3 constants[kConstantCount];
    PCTexture* textures[kTextureCount] = {};
};

// True when the callback set the object up.
using RenderCallbackFn = bool (*)(RenderObject* object, void* data);

struct RenderCallbackRecord {
    uint32_t key = 0;
    void* data = nullptr;
    RenderCallbackFn callback = nullptr;
};

// The list owns its records from here on (null is ignored).
void RENDER_AppendCallback(RenderCallbackRecord* record);
int32_t RENDER_CallbackCount();
RenderCallbackRecord* RENDER_GetCallback(int32_t index);
// Takes the record off the list and frees it.
void RENDER_RemoveCallback(RenderCallbackRecord* record);
void RENDER_ClearCallbacks();

// While set, callbacks that honour it do nothing and answer false.
void RENDER_SetCallbacksPaused(bool paused);
bool RENDER_CallbacksPaused();

// Two shared textures some callbacks bind (absent until the render layer
// installs a provider).
class RenderTextureProvider {
public:
    virtual ~RenderTextureProvider() = default;
    virtual PCTexture* FirstTexture() = 0;
    virtual PCTexture* SecondTexture() = 0;
};
RenderTextureProvider* RENDER_GetTextureProvider();
void RENDER_SetTextureProvider(RenderTextureProvider* provider);

}  // namespace qel
