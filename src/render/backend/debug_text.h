// Debug text on the screen: a cursor in the 512 x 448 virtual screen's
// coordinates and a print at it. Least form until the device draws debug
// text: a print only keeps its line (the last one) for those who look.
// Main thread only.
#pragma once
#include <string>

struct DebugTextCursor {
    float x = 0.0f;
    float y = 0.0f;
};

DebugTextCursor DebugText_GetCursor();
void DebugText_SetCursor(const DebugTextCursor& cursor);
void DebugText_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last line printed and where, and how many lines were printed.
const std::string& DebugText_LastLine();
DebugTextCursor DebugText_LastCursor();
int DebugText_LineCount();
// The camera's near distance: nothing nearer is written.
float DebugText_NearDistance();
