// The 8250-family UART: its registers by offset from the port's base address
// and their bits, and the few operations built on them.
#pragma once
#include "platform/ports.h"

// Registers; DLL and DLM take the place of RBR/THR and IER while LCR's DLAB
// bit is set.
constexpr uint16_t kUartRbr = 0, kUartThr = 0, kUartDll = 0, kUartIer = 1, kUartDlm = 1, kUartIir = 2, kUartFcr = 2,
                   kUartLcr = 3, kUartMcr = 4, kUartLsr = 5, kUartMsr = 6, kUartScr = 7;

// IER: the causes that may interrupt.
constexpr uint8_t kIerReceivedData = 0x01, kIerTransmitterEmpty = 0x02, kIerLineStatus = 0x04,
                  kIerModemStatus = 0x08;

// IIR: bit 0 is clear while a cause is pending; bits 1-2 name the highest.
constexpr uint8_t kIirNoCause = 0x01, kIirCause = 0x06;
constexpr uint8_t kIirModemStatus = 0x00, kIirTransmitterEmpty = 0x02, kIirReceivedData = 0x04,
                  kIirLineStatus = 0x06;

// LCR: the divisor latch access bit.
constexpr uint8_t kLcrDlab = 0x80;

// MCR: OUT2 connects the chip's interrupt to its IRQ line.
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08, kMcrLoop = 0x10;

// LSR.
constexpr uint8_t kLsrDataReady = 0x01, kLsrOverrun = 0x02, kLsrErrors = 0x1E, kLsrTransmitterEmpty = 0x20,
                  kLsrTransmitterIdle = 0x40;

// MSR: bits 0-3 report a change since the last read, bits 4-7 the levels.
constexpr uint8_t kMsrDcts = 0x01, kMsrDdsr = 0x02, kMsrTeri = 0x04, kMsrDdcd = 0x08, kMsrCts = 0x10, kMsrDsr = 0x20,
                  kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr uint8_t kMsrChanges = 0x0F;

inline uint8_t ReadUart(uint16_t base, uint16_t reg) { return InPort8(static_cast<uint16_t>(base + reg)); }
inline void WriteUart(uint16_t base, uint16_t reg, uint8_t value) {
    OutPort8(static_cast<uint16_t>(base + reg), value);
}

// Reads IIR: is a cause pending?
bool UartCausePending(uint16_t base);
// Reading LSR, RBR and MSR ends the line-status, received-data and
// modem-status causes.
void ClearUartCauses(uint16_t base);
