// The processor class: 0 for the 8086 family, 1 for the 80286, 2 for the
// 80386 and later.
#pragma once
#include "platform/types.h"

uint8_t FindProcessorClass();
