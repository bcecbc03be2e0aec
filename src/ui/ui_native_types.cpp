/*
 * Hands the class name and row source unchanged to RegisterWordValueClass.
 */
#include "ui/ui_native_types.h"

namespace qel {

void UI_RegisterWordValueClass(const char* className, NativeRowSource rows) { RegisterWordValueClass(className, rows); }

}  // namespace qel
