/*
 * Keeps the latest formatted line, the cursor it was printed at and a running count, all in
 * file-level state. Printing does not move the cursor.
 */
#include "render/backend/debug_text.h"

#include <cstdarg>
#include <cstdio>

#include "render/backend/render_device.h"

namespace {
DebugTextCursor s_cursor;
DebugTextCursor s_lastCursor;
std::string s_lastLine;
int s_lines = 0;
}  // namespace

DebugTextCursor DebugText_GetCursor() { return s_cursor; }
void DebugText_SetCursor(const DebugTextCursor& cursor) { s_cursor = cursor; }

void DebugText_Print(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Copied, because the buffer ends with this call.
    s_lastLine = text;
    s_lastCursor = s_cursor;
    ++s_lines;
}

const std::string& DebugText_LastLine() { return s_lastLine; }
DebugTextCursor DebugText_LastCursor() { return s_lastCursor; }
int DebugText_LineCount() { return s_lines; }
float DebugText_NearDistance() { return qel::GetCurrentViewNearPlane(); }
