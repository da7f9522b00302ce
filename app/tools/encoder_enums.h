#pragma once
// The video encoders and render qualities the FFmpeg service builds arguments for: both are
// application enumerations (app/model/enums.h), with x264 as the Linux build's software encoder.

#include "app/model/enums.h"
