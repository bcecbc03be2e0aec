/*
 * Places a 3D model in the middle of a widget's rectangle, scaled to fit, and draws it through a
 * render instance. Draw takes its matrix from ComputeTransform, which takes the scale from
 * FitScale. SetModel must have supplied both a model and an instance, or Draw does nothing.
 */
#include "ui/widgets/ui_model.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "render/backend/pc_render_model.h"
#include "render/backend/render_model_instance.h"
#include "ui/widgets/ui_heap.h"

namespace qel {

namespace {

constexpr float kDegreesToRadians = 0.0174532924f;

// The factors are passed in reverse, so the result applies first and then second.
Matrix4 Then(const Matrix4& first, const Matrix4& second) {
    Matrix4 out;
    Matrix4Multiply(out, second, first);
    return out;
}

}  // namespace

UIModel::UIModel() { m_flags.Set(m_flags.Value() | kUIFlagLayer1); }

UIModel::~UIModel() { SetModel(nullptr, nullptr); }

void UIModel::SetModel(RenderMesh* model, CommonRenderModelInstance* instance) {
    // The widget releases the instance it held, but setting the same one again must not release
    // it. The model pointer is merely replaced.
    if (m_instance != nullptr && m_instance != instance) m_instance->Release();
    m_model = model;
    m_instance = instance;
}

// The smallest ratio among the chosen axes wins, so the model fits on all of them. A box of 2 by 1
// around a 4 by 4 model gives 0.5 and 0.25, hence 0.25. The extents are those before rotation.
// With no usable axis the scale is 1.
float UIModel::FitScale() {
    if (m_model == nullptr) return 1.0f;
    float lo[4] = {}, hi[4] = {};
    m_model->GetBoundingBox(lo, hi);
    UIRect w;
    ComputeScreenRect(w, true);
    const float box[3] = {w.max.x - w.min.x, w.max.y - w.min.y, w.max.z - w.min.z};
    float s = FLT_MAX;
    bool fitted = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (!m_fit[axis]) continue;
        const float extent = hi[axis] - lo[axis];
        // A flat model has nothing to fit on this axis (0 / 0 would lose the
        // whole transform).
        if (!(extent != 0.0f) || !std::isfinite(extent)) continue;
        const float ratio = box[axis] / extent;
        if (ratio < s) s = ratio;
        fitted = true;
    }
    return fitted ? s : 1.0f;
}

void UIModel::ComputeTransform(Matrix4& out) {
    const Vector3& rotation = m_rotation.Value();
    Matrix4 r;
    const float angles[3] = {rotation.x * kDegreesToRadians, rotation.y * kDegreesToRadians,
                             rotation.z * kDegreesToRadians};
    Matrix4RotateX(r, std::sin(angles[0]), std::cos(angles[0]));
    Matrix4RotateY(r, std::sin(angles[1]), std::cos(angles[1]));
    Matrix4RotateZ(r, std::sin(angles[2]), std::cos(angles[2]));
    float centre[4] = {}, radius = 0.0f;
    if (m_model != nullptr) m_model->GetBoundingSphere(centre, &radius);
    const float s = FitScale();
    Matrix4 toCentre;
    // Moving the sphere's centre to the origin first makes the model turn and scale about its own
    // middle.
    toCentre.m[3][0] = -centre[0];
    toCentre.m[3][1] = -centre[1];
    toCentre.m[3][2] = -centre[2];
    Matrix4 scale;
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = s;
    Matrix4 m = Then(Then(toCentre, r), scale);
    UIRect w;
    ComputeScreenRect(w, true);
    // Added after scaling, so the shift to the rectangle's centre is not itself scaled.
    m.m[3][0] += (w.min.x + w.max.x) * 0.5f;
    m.m[3][1] += (w.min.y + w.max.y) * 0.5f;
    m.m[3][2] += (w.min.z + w.max.z) * 0.5f;
    Matrix4 parent;
    if (m_parent != nullptr) m_parent->ComputeTransform(parent);
    out = Then(m, parent);
}

void UIModel::Draw() {
    if (m_hidden.Value() || m_model == nullptr || m_instance == nullptr) return;
    const uint32_t n = m_model->GetMatrixCount() > 0 ? m_model->GetMatrixCount() : 1;
    auto* matrices = static_cast<Matrix4*>(UIHeap_Alloc(sizeof(Matrix4) * n));
    // The heap returns raw memory, so each matrix is set before use. Only the first then receives
    // the widget's transform.
    for (uint32_t i = 0; i < n; ++i) matrices[i] = Matrix4();
    ComputeTransform(matrices[0]);
    m_instance->DrawWithMatrices(&matrices[0].m[0][0]);
    UIHeap_Free(matrices);
}

UIWidgetBase* UIModel::Clone() {
    auto* clone = new UIModel();
    CopyPropertiesTo(clone);
    return clone;
}

}  // namespace qel
