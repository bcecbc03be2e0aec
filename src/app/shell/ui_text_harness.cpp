#include "app/shell/ui_text_harness.h"

#include <cstdlib>
#include <string>

#include "ui/text/screen_text.h"

namespace {

constexpr float kSystemMessageY = 380.0f;

std::string s_text;
bool s_on = false;

}  // namespace

void UiTextHarness_ReadEnvironment() {
    const char* text = std::getenv("VEMRA_UI_TEXT");
    s_on = text != nullptr && *text != '\0';
    s_text = s_on ? text : "";
}

void UiTextHarness_Tick() {
    if (!s_on) return;
    PrintCentred(s_text.c_str(), kSystemMessageY, true);
}
