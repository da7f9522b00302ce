#include "app/editor/timeline/editor_screen_state.h"
