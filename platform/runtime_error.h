// The run-time error report: "Runtime error <n> at <where>", and <n> as the
// exit code. DOS failures report the DOS error code; the program's own
// errors use the numbers below.
#pragma once
#include "platform/console.h"

constexpr uint16_t kErrorInvalidNumber = 106;

[[noreturn]] void RuntimeError(Console& console, uint16_t error, const char* where);
