/*
 * Registers a function-local static as handler, so its address outlives the call.
 */
#include "ui/pda_map_section.h"

void RegisterPDAMapSection() {
    static PDAMapSection s_section;
    RegisterSectionHandler(13, &s_section);
}
