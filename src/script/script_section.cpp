#include "script/script_section.h"
