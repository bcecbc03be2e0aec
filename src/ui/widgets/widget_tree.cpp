#include "ui/widgets/widget_tree.h"

namespace {
WidgetTree s_tree;
uint64_t s_uiTextDraws = 0;
}  // namespace

WidgetTree& GetWidgetTree() { return s_tree; }

void DrawQueuedUIText() { ++s_uiTextDraws; }
uint64_t UIText_DrawCalls() { return s_uiTextDraws; }
