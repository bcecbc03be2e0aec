// qel::UIModel: a 3D model instance drawn in the perspective layer, fitted
// into the widget's box on the axes whose fit flag is set (uniformly, by the
// smallest ratio) and turned by the widget's rotation about the model's
// centre. An axis on which the model is flat is left out of the fit. The
// widget owns its instance. From the UI heap. Main thread only.
#pragma once
#include <cstdint>

#include "ui/widgets/widget_base.h"

namespace qel {

class RenderMesh;
class CommonRenderModelInstance;

class UIModel : public UIWidgetBase {
public:
    // Layer 1; every fit flag on.
    UIModel();
    // Releases the instance.
    ~UIModel() override;

    // The model and its instance (owned); the instance held before is released.
    void SetModel(RenderMesh* model, CommonRenderModelInstance* instance);
    RenderMesh* Model() const { return m_model; }
    void SetFitAxes(bool x, bool y, bool z) {
        m_fit[0] = x ? 1 : 0;
        m_fit[1] = y ? 1 : 0;
        m_fit[2] = z ? 1 : 0;
    }
    bool FitX() const { return m_fit[0] != 0; }
    bool FitY() const { return m_fit[1] != 0; }
    bool FitZ() const { return m_fit[2] != 0; }

    // The instance draws with the model's matrices, the first the widget's
    // transform.
    void Draw() override;
    // Translate(-centre) R Scale(s), moved to the box's centre, then the
    // parent's transform.
    void ComputeTransform(Matrix4& out) override;
    // The fit scale (1 without a fitted axis).
    float FitScale();
    UIWidgetBase* Clone() override;

private:
    RenderMesh* m_model = nullptr;
    CommonRenderModelInstance* m_instance = nullptr;
    uint8_t m_fit[3] = {1, 1, 1};
};

}  // namespace qel
