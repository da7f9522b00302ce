#pragma once
// The stereo level reading the meters show and the level measurement produces: the peak and the rms
// of each channel as linear amplitudes (1.0 is full scale). The struct itself is one of the model's
// value types; this header is where the editor's meter and measurement code include it from.

#include "app/model/value_types.h"
