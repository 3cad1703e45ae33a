// The simulated PC's BIOS: its interrupt handlers (the timer tick, the
// keyboard interrupt and service, the video service into the text screen,
// the real-time clock's interrupt and the default IRQ handlers), working on
// the machine's memory and devices as a ROM BIOS does. Internal to sim/;
// tests reach the keyboard buffer and the screen through SimPc.
#pragma once
#include <cstdint>

#include "platform/types.h"

namespace sim {

class SimPc;

class SimBios {
public:
    explicit SimBios(SimPc& machine) : pc(machine) {}

    // Points the BIOS's vectors at its handlers.
    void Install();
    // The teletype output of int 10h function 0Eh (also DOS's console).
    void Teletype(char c);

private:
    void TimerTick();
    void KeyboardInterrupt();
    void KeyboardService();
    void VideoService();
    void DefaultIrq(int line);
    void RtcInterrupt();
    void ScrollUp(int lines, uint8_t attribute, int top, int left, int bottom, int right);
    // Takes (or with `remove` false, peeks at) the key word at the head of
    // the buffer; `translate` as functions 00h and 01h hand keys over.
    bool BufferPop(KeyCode& key, bool remove, bool translate);

    SimPc& pc;
};

}  // namespace sim
