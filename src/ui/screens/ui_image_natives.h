// The full-screen pictures and 3D models of the scripts' screens: the
// render-image value (NtUIRenderImage) and the model value (NtUIModel). Both
// are handles {widget, external} of the widget family: the widget is made on
// first need and owned; a copy, SetWidget or FromWidgetRef only refers. Their
// records have layouts of their own (no widget-base part, animation blocks
// or style source). Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "script/native_script_type.h"
#include "ui/screens/ui_widget_natives.h"

namespace qel {

class IRenderImage;
class UIRenderImg;

enum class UIImageValueKind : uint32_t { RenderImage, Model };

class NtUIImageFamilyScriptType : public UIHandleWidgetScriptType {
public:
    NtUIImageFamilyScriptType(const NativeTypeRow& row, UIImageValueKind kind);
    const char* GetName() const override { return m_name; }
    bool Bind(ScriptType* type) override;
    // Without a record: nothing held (owned); with one: built from it.
    void ConstructValue(void* address, const void* source) override;
    // An owned widget is deleted (releasing its image or its instance); a
    // referred one is left alone.
    void DestructValue(void* address) override;
    // The copy refers to the source's widget; a widget the destination owned
    // goes.
    void CopyValue(void* destination, const void* source) override;
    // Hangs the widget under a screen owner's root when it has no parent.
    void StartMember(void* address, ScriptObject* owner, ScriptFunctionEntry* function) override;
    UIImageValueKind Kind() const { return m_kind; }

private:
    UIImageValueKind m_kind;
};

template <UIImageValueKind K>
class NtUIImageTypeOf final : public NtUIImageFamilyScriptType {
public:
    explicit NtUIImageTypeOf(const NativeTypeRow& row) : NtUIImageFamilyScriptType(row, K) {}
};
using NtUIRenderImage_ScriptType = NtUIImageTypeOf<UIImageValueKind::RenderImage>;
using NtUIModel_ScriptType = NtUIImageTypeOf<UIImageValueKind::Model>;

// The (row, registry index) natives of each type, ascending by row.
const std::vector<std::pair<uint32_t, uint32_t>>& UIImageFamilyNatives(UIImageValueKind kind);

// The aspect the render layer keeps for the UI: 16/9 on a display wider
// than 4:3, else 4/3.
float UIRenderImage_ScreenAspect();
// Which variant AcquireImage takes on a screen of aspect `screen`: 0, 1 or
// 2 (names 1 to 3), -1 when all three names are empty. The nearest aspect
// of 4/3, 16/9 and 1.6 wins; on a tie the earlier variant stays.
int32_t UIRenderImage_ChooseVariant(const UIRenderImg* widget, float screen, float* aspect);
// Reads the render images' files; tests install their own and get the one
// they replace. The default reads "image\<name>.raw" of the data folder.
using UIRenderImageLoader = IRenderImage* (*)(const char* name);
UIRenderImageLoader UIRenderImage_SetLoader(UIRenderImageLoader loader);

}  // namespace qel

// Adds the two types to the native class registry.
void UI_RegisterImageClasses();
