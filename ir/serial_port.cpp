#include "ir/serial_port.h"

#include "platform/bda.h"
#include "platform/pic8259.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "startup/program.h"
#include "platform/transient.h"

const uint8_t DeltaMask[3] = {kMsrDcts, kMsrDdsr, kMsrDdcd};
const uint8_t LevelMask[3] = {kMsrCts, kMsrDsr, kMsrDcd};

// A stuck or absent UART must not hold the machine for longer than this,
// neither at installation nor inside an interrupt.
static const uint16_t kDrainPassLimit = 300;

// The port that conventionally shares a port's interrupt line: COM1 and
// COM3, COM2 and COM4.
static const uint16_t kSharedLinePartner = 0x10;

uint8_t SerialVectorNumber(int16_t irq) { return IrqVector(SerialLine(irq)); }

// Reading IIR, then LSR, RBR and MSR, clears every cause the UART can raise.
static void ReadAllCauses(uint16_t base) {
    ReadUart(base, kUartIir);
    ClearUartCauses(base);
}

// Modem-control values of the installation.
static const uint8_t kMcrAll = kMcrDtr | kMcrRts | kMcrOut1 | kMcrOut2 | kMcrLoop;
static const uint8_t kMcrOutputsOnly = kMcrDtr | kMcrRts | kMcrOut1;  // OUT2 and loopback off

TRANSIENT_CODE void ResolvePortBase(Config& config) {
    if (config.COMNumber >= 1 && config.COMNumber <= 4) {
        // A table entry of 0 means the BIOS found no such port; programming
        // "port 0" would hit the DMA controller, so COMADDR stays in force.
        uint16_t tableBase = ComPortBase(static_cast<uint8_t>(config.COMNumber));
        if (tableBase != 0) config.COMADDR = tableBase;
    }
}

TRANSIENT_CODE bool IsSystemBoardLine(int16_t irq) {
    const uint8_t line = SerialLine(irq);
    return line == kIrqTimer || line == kIrqKeyboard || line == kIrqCascade || line == kIrqRtc;
}

TRANSIENT_CODE void InstallSerialPort(Program& program, FarPtr captureHook) {
    Config& config = program.config;
    SerialPort& port = program.serial;
    ResolvePortBase(config);
    RemoveSerialPort(program);
    const uint16_t base = config.COMADDR;
    port.base = base;

    ReadUart(base, kUartRbr);
    WriteUart(base, kUartFcr, 0x00);
    WriteUart(base, kUartLcr, static_cast<uint8_t>(ReadUart(base, kUartLcr) | kLcrDlab));
    WriteUart(base, kUartDll, 0x01);
    WriteUart(base, kUartDlm, 0x00);
    WriteUart(base, kUartLcr, static_cast<uint8_t>(ReadUart(base, kUartLcr) & ~kLcrDlab));
    ReadUart(base, kUartRbr);
    WriteUart(base, kUartIer, 0x00);
    WriteUart(base, kUartMcr, kMcrAll);
    WriteUart(base, kUartMcr, static_cast<uint8_t>(ReadUart(base, kUartMcr) & kMcrOutputsOnly));
    // The port that conventionally shares this one's interrupt line must not
    // drive it: its OUT2 and loopback go off.
    const uint16_t partner = static_cast<uint16_t>(base ^ kSharedLinePartner);
    WriteUart(partner, kUartMcr, static_cast<uint8_t>(ReadUart(partner, kUartMcr) & kMcrOutputsOnly));
    WriteUart(base, kUartIer, kIerModemStatus);
    WriteUart(base, kUartMcr, static_cast<uint8_t>(ReadUart(base, kUartMcr) | kMcrDtr | kMcrRts));
    Delay(50);
    for (uint16_t pass = 0; pass < kDrainPassLimit && UartCausePending(base); ++pass) {
        ReadAllCauses(base);
        Delay(10);
    }

    const uint8_t vector = SerialVectorNumber(config.COMIRQ);
    const FarPtr present = GetVector(vector);
    if (present != captureHook) {
        port.OldSerialVector = present;
        SetVector(vector, captureHook);
    }
    port.VectorHooked = true;
    // No burst has been captured yet: the first poll records whatever level
    // it sees.
    program.capture.LastLevel = 0xFF;
    UnmaskIrq(SerialLine(config.COMIRQ));

    WriteUart(base, kUartMcr, static_cast<uint8_t>((ReadUart(base, kUartMcr) | kMcrOut2) & (kMcrOutputsOnly | kMcrOut2)));
    WriteUart(base, kUartMcr, static_cast<uint8_t>(ReadUart(base, kUartMcr) | kMcrDtr | kMcrRts));
    port.ReceptionEnabled = 1;
}

void RemoveSerialPort(Program& program) {
    SerialPort& port = program.serial;
    port.ReceptionEnabled = 0;
    WriteUart(program.config.COMADDR, kUartIer, 0x00);
    // No UART of ours any more: a later suspend or resume leaves it alone.
    port.base = 0;
    if (!port.VectorHooked) return;
    port.VectorHooked = false;
    // Set back even when it was empty, so nothing points into a program
    // that has ended.
    SetVector(SerialVectorNumber(program.config.COMIRQ), port.OldSerialVector);
    // A line whose vector held no handler is masked again: an interrupt on
    // it would jump to address 0.
    if (IsNull(port.OldSerialVector)) MaskIrq(SerialLine(program.config.COMIRQ));
}

void SuspendReception(SerialPort& port) {
    port.ReceptionEnabled = 0;
    const uint16_t base = port.base;
    if (base == 0) return;  // never installed: no UART of ours to quiet
    WriteUart(base, kUartIer, static_cast<uint8_t>(ReadUart(base, kUartIer) & ~kIerModemStatus));
    // Bounded: this runs inside interrupts, where a stuck UART must not hang
    // the machine.
    for (uint16_t pass = 0; pass < kDrainPassLimit && UartCausePending(base); ++pass) ReadAllCauses(base);
}

void ResumeReception(SerialPort& port) {
    const uint16_t base = port.base;
    if (base == 0) return;
    WriteUart(base, kUartIer, static_cast<uint8_t>(ReadUart(base, kUartIer) | kIerModemStatus));
    // Bounded like the drain of the installation, for the same reason as in
    // SuspendReception.
    uint16_t pass = 0;
    do {
        ReadAllCauses(base);
        Delay(1);
        ++pass;
    } while (pass < kDrainPassLimit && UartCausePending(base));
    port.ReceptionEnabled = 1;
}
