// The script unit manager: the owner of the script units the levels bring.
// Least form: created once during the global data set-up; the script units
// join it when the level scripts are built.
#pragma once

class VQScriptUnitManager {
public:
    int unitCount = 0;
};

// Creates the manager (once; later calls keep it) and returns it.
VQScriptUnitManager* CreateScriptUnitManager();
VQScriptUnitManager* GetScriptUnitManager();   // null before creation
void DestroyScriptUnitManager();
