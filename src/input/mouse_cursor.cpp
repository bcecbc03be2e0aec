/*
 * Holds the single cursor state, shared by reference with its callers.
 */
#include "input/mouse_cursor.h"

namespace {
MouseCursorState s_cursor;
}  // namespace

MouseCursorState& GetMouseCursorState() { return s_cursor; }
