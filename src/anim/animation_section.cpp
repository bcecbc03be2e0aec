#include "anim/animation_section.h"
