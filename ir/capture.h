// The capture handler on the serial port's interrupt: on a change of the
// selected pin it polls the pin inside the interrupt and stamps every change
// of the whole burst into the PulseBuffer, then hands the burst on.
#pragma once
#include "ir/pulse_buffer.h"
#include "platform/far.h"
#include "platform/hooks.h"
#include "platform/real.h"
#include "platform/types.h"

struct Program;

// Takes a finished burst from the capture handler, interrupts disabled.
using BurstHandOver = void (*)(Program& program);

constexpr int16_t kGapCountThreshold = 10;  // changes before the gap time-out applies

struct CaptureState {
    uint8_t LastLevel;  // FFh at load: the first poll always records an entry
    // In whole counts of the active source; set once CountsPerSecond is known.
    int32_t FirstEdgeTimeout;  // 30 ms
    int32_t GapTimeout;        // 12.8 ms
    BurstHandOver handOver;
    Hook hook;
    // The entry's check (end of interrupt, reception test) runs here, apart
    // from every other stack, since it runs before the busy test, with
    // interrupts disabled. Its deepest path was measured at 24 bytes; a
    // fifth more, rounded up to 16.
    alignas(4) uint8_t checkStack[32];
};

// FirstEdgeTimeout and GapTimeout from the source's frequency, each rounded
// to the nearest whole count (halves away from zero); from about 71.6 GHz
// the first-edge time-out, and from about 167.8 GHz the gap time-out too,
// is 2^31 - 1.
void SetCaptureTimeouts(CaptureState& capture, Real countsPerSecond);

// Start-up's share of the capture once CountsPerSecond is known: the
// time-outs, no burst yet, the decoder as at load, and the service log as
// ServiceMode asks.
void PrepareCapture(Program& program);

// The address of CaptureHook's entry, with its description filled in from
// the settings and HandlerStackTop; every burst it captures goes to
// `handOver`.
FarPtr CaptureHookAddress(Program& program, BurstHandOver handOver);

// Polls the selected pin until the burst is over; fills PulseBuffer and
// LastEdgeIndex. Always true.
bool CaptureBurst(Program& program);
