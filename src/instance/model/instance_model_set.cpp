/*
 * Keeps a per-bone vector cache sized to the current model and stores shader parameters by slot.
 * The cache is resized lazily inside SetBoneVectorsMasked, so a changed model shows in
 * boneVectorCount only after the next such call.
 */
#include "instance/model/instance_model_set.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "render/backend/model.h"

// The set owns the vector cache alone; the model and the bone mask are left untouched.
InstanceModelSet::~InstanceModelSet() {
    if (boneVectors) qel::GetDefaultAllocator()->Free(boneVectors);
}

void InstanceModelSet::SetBoneVectorsMasked(InstanceModelSet* set, const qel::Vector4* vectors, int32_t count,
                                            uint32_t mask) {
    if (!set || !vectors) return;
    const int32_t n = set->model ? set->model->segmentCount : 0;
    if (n != set->boneVectorCount) {
        if (set->boneVectors) qel::GetDefaultAllocator()->Free(set->boneVectors);
        set->boneVectors = nullptr;
        if (n > 0) {
            const size_t bytes = static_cast<size_t>(n) * sizeof(qel::Vector4);
            set->boneVectors = static_cast<qel::Vector4*>(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
            // Zeroed so that bones beyond the caller's count, and lanes outside the mask, hold 0
            // until something writes them.
            std::memset(static_cast<void*>(set->boneVectors), 0, bytes);
        }
        set->boneVectorCount = n;
    }
    // A negative count, or a set without a model (n is 0), ends at the check below.
    const int32_t copied = count < n ? count : n;
    if (copied <= 0) return;
    if ((mask & 15u) == 15u) {
        std::memcpy(static_cast<void*>(set->boneVectors), vectors, static_cast<size_t>(copied) * sizeof(qel::Vector4));
        return;
    }
    // Each weight is 1 or 0 and picks source or cached lane without a branch in the loop: mask 5
    // takes x and z and keeps y and w.
    const float ex = (mask & 1u) ? 1.0f : 0.0f;
    const float ey = (mask & 2u) ? 1.0f : 0.0f;
    const float ez = (mask & 4u) ? 1.0f : 0.0f;
    const float ew = (mask & 8u) ? 1.0f : 0.0f;
    for (int32_t i = 0; i < copied; ++i) {
        qel::Vector4& c = set->boneVectors[i];
        const qel::Vector4& s = vectors[i];
        c.x = s.x * ex + c.x * (1.0f - ex);
        c.y = s.y * ey + c.y * (1.0f - ey);
        c.z = s.z * ez + c.z * (1.0f - ez);
        c.w = s.w * ew + c.w * (1.0f - ew);
    }
}

bool InstanceModelSet::SetParameter(InstanceModelSet* set, int32_t slot, const qel::Vector4& value) {
    if (set == nullptr || slot < 0 || slot >= kParameterSlots) return false;
    set->parameters[slot] = value;
    return true;
}
