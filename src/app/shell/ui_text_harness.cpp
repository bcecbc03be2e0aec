#include "app/shell/ui_text_harness.h"

#include <cstdlib>
#include <string>

#include "ui/text/screen_text.h"
#include "ui/text/text_renderer.h"
#include "ui/text/text_widget.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_meter.h"
#include "ui/widgets/ui_timeline.h"
#include "ui/widgets/widget_tree.h"

namespace {

constexpr float kSystemMessageY = 380.0f;

std::string s_text;
bool s_on = false;
bool s_built = false;

// The screen a script would build: a container on the focus stack holding
// the text in its middle, fitted inside and centred, its alpha rising from 0
// to 1 over the first second, and a meter below it.
void BuildScreen() {
    auto* screen = new qel::UISuperWidget();
    auto* text = new qel::UIDebugText();
    text->SetPosition(0.5f, 0.5f, 0.5f);
    text->SetSize(0.8f, 0.2f, 0.0f);
    text->SetFitInside();
    text->SetAlignmentFlags(kTextAlignCentreX | kTextAlignCentreY);
    text->SetColor(1.0f, 0.5f, 0.0f, 1.0f);
    text->SetText(s_text.c_str());
    screen->AddChild(text);
    // A gauge a quarter full below the text, its parts untextured: the
    // filled quarter in the fill colour, the rest white.
    auto* meter = new qel::UIMeter();
    meter->SetPosition(0.5f, 0.2f, 0.5f);
    meter->SetSize(0.6f, 0.05f, 0.0f);
    meter->SetValue(25.0f);
    screen->AddChild(meter);
    GetWidgetTree().focusStack.FindOrAdd(screen);
    auto* fade = new qel::UIColorTimeLine();
    fade->mode = qel::kTimelineLinear;
    fade->AddKey(qel::Vector4(1.0f, 0.5f, 0.0f, 0.0f), 0.0f);
    fade->AddKey(qel::Vector4(1.0f, 0.5f, 0.0f, 1.0f), 1.0f);
    fade->BindProperty(&text->Colour());
    UI_UpdateClock();
    fade->Start();
}

}  // namespace

void UiTextHarness_ReadEnvironment() {
    const char* text = std::getenv("VEMRA_UI_TEXT");
    s_on = text != nullptr && *text != '\0';
    s_text = s_on ? text : "";
}

void UiTextHarness_Tick() {
    if (!s_on) return;
    if (!s_built) {
        s_built = true;
        BuildScreen();
    }
    PrintCentred(s_text.c_str(), kSystemMessageY, true);
}
