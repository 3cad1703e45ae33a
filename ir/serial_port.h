// The serial port used as an interrupting input pin: the UART is programmed so
// that every change of a modem-status input (CTS, DSR or DCD) raises its
// interrupt, which the capture handler serves. No serial data is sent or
// received.
#pragma once
#include "platform/far.h"
#include "platform/types.h"
#include "platform/uart8250.h"

struct Config;
struct Program;

// Indexed by COMInputSignal (0 CTS, 1 DSR, 2 DCD): the modem-status bit that
// reports a change of the pin, and the bit that gives its level.
extern const uint8_t DeltaMask[3];
extern const uint8_t LevelMask[3];

struct SerialPort {
    volatile uint8_t ReceptionEnabled;  // installed and not suspended
    FarPtr OldSerialVector;             // null until installed, or when the slot held no handler
    bool VectorHooked;                  // the line's vector is ours until RemoveSerialPort
    uint16_t base;                      // the UART that was installed; 0 before
};

// The request line (0-15) of a COMIRQ setting, and its vector: 08h + n on
// the master, 70h + (n - 8) on the slave.
inline uint8_t SerialLine(int16_t irq) { return static_cast<uint8_t>(irq & 0x0F); }
uint8_t SerialVectorNumber(int16_t irq);

// Below this lie the system board's own chips (DMA, interrupt controllers,
// timer, keyboard controller): no serial port can be programmed there.
constexpr uint16_t kLowestPortAddress = 0x100;

// COMADDR := the BIOS table's entry when COMNumber is 1 to 4 and the BIOS
// found that port; otherwise COMADDR stays.
void ResolvePortBase(Config& config);
// The lines of the timer (0), the keyboard (1), the cascade (2) and the
// real-time clock (8), by the low four bits as the vector is chosen: a hook
// there without chaining would stop the machine.
bool IsSystemBoardLine(int16_t irq);

// Resolves the base address (BIOS table for COMNumber 1 to 4, else COMADDR),
// programs the UART for modem-status interrupts, puts the capture handler's
// entry `captureHook` on the line's vector, unmasks the line and enables
// reception. Runs with interrupts disabled by the caller. Needs HandlerStackTop set. No burst has
// been captured before it, so LastLevel takes its load value FFh here.
void InstallSerialPort(Program& program, FarPtr captureHook);
// Disables reception and every UART interrupt and puts the saved vector
// back. The line stays unmasked, unless its vector held no handler before
// (0000:0000), and the modem-control lines stay as they are.
void RemoveSerialPort(Program& program);

// Stops modem-status interrupts and drains the UART (reception off).
void SuspendReception(SerialPort& port);
// Turns modem-status interrupts back on and drains the UART, so changes made
// while suspended are lost (reception on).
void ResumeReception(SerialPort& port);
