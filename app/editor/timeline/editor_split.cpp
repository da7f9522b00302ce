#include "app/editor/timeline/editor_controller.h"
