#include "ir/serial_port.h"

#include "ir/capture.h"
#include "platform/bda.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "startup/program.h"

const uint8_t DeltaMask[3] = {0x01, 0x02, 0x08};
const uint8_t LevelMask[3] = {0x10, 0x20, 0x80};

// A stuck or absent UART must not hold the machine for longer than this,
// neither at installation nor inside an interrupt.
static const uint16_t kDrainPassLimit = 300;

uint8_t SerialVectorNumber(int16_t irq) {
    uint8_t line = static_cast<uint8_t>(irq & 0x0F);
    return line < 8 ? static_cast<uint8_t>(0x08 + line) : static_cast<uint8_t>(0x68 + line);
}

static uint8_t ReadUart(uint16_t base, uint16_t offset) { return InPort8(static_cast<uint16_t>(base + offset)); }
static void WriteUart(uint16_t base, uint16_t offset, uint8_t value) {
    OutPort8(static_cast<uint16_t>(base + offset), value);
}

static bool CausePending(uint16_t base) { return (ReadUart(base, kUartIir) & 0x01) == 0; }

// Reading IIR, MSR, LSR and RBR clears every cause the UART can raise.
static void ReadAllCauses(uint16_t base) {
    ReadUart(base, kUartIir);
    ReadUart(base, kUartMsr);
    ReadUart(base, kUartLsr);
    ReadUart(base, kUartRbr);
}

static void UnmaskLine(int16_t irq) {
    uint8_t line = static_cast<uint8_t>(irq & 0x0F);
    if (line < 8) {
        OutPort8(0x21, static_cast<uint8_t>(InPort8(0x21) & ~(1u << line)));
        OutPort8(0x20, static_cast<uint8_t>(0x60 + line));
    } else {
        OutPort8(0xA1, static_cast<uint8_t>(InPort8(0xA1) & ~(1u << (line - 8))));
        OutPort8(0xA0, static_cast<uint8_t>(0x60 + line - 8));
        OutPort8(0x21, static_cast<uint8_t>(InPort8(0x21) & ~0x04u));
    }
}

void InstallSerialPort(Program& program) {
    Config& config = program.config;
    SerialPort& port = program.serial;
    if (config.COMNumber >= 1 && config.COMNumber <= 4) {
        // A table entry of 0 means the BIOS found no such port; programming
        // "port 0" would hit the DMA controller, so COMADDR stays in force.
        uint16_t tableBase = ComPortBase(static_cast<uint8_t>(config.COMNumber));
        if (tableBase != 0) config.COMADDR = tableBase;
    }
    RemoveSerialPort(program);
    const uint16_t base = config.COMADDR;
    port.base = base;

    ReadUart(base, kUartRbr);
    WriteUart(base, kUartFcr, 0x00);
    WriteUart(base, kUartLcr, static_cast<uint8_t>(ReadUart(base, kUartLcr) | 0x80));
    WriteUart(base, kUartDll, 0x01);
    WriteUart(base, kUartDlm, 0x00);
    WriteUart(base, kUartLcr, static_cast<uint8_t>(ReadUart(base, kUartLcr) & 0x7F));
    ReadUart(base, kUartRbr);
    WriteUart(base, kUartIer, 0x00);
    WriteUart(base, kUartMcr, 0x1F);
    WriteUart(base, kUartMcr, static_cast<uint8_t>(ReadUart(base, kUartMcr) & 0x07));
    // The port that conventionally shares this one's interrupt line must not
    // drive it: its OUT2 and loopback go off.
    const uint16_t partner = static_cast<uint16_t>(base ^ 0x10);
    WriteUart(partner, kUartMcr, static_cast<uint8_t>(ReadUart(partner, kUartMcr) & 0x07));
    WriteUart(base, kUartIer, kIerModemStatus);
    WriteUart(base, kUartMcr, static_cast<uint8_t>(ReadUart(base, kUartMcr) | 0x03));
    Delay(50);
    for (uint16_t pass = 0; pass < kDrainPassLimit && CausePending(base); ++pass) {
        ReadAllCauses(base);
        Delay(10);
    }

    const uint8_t vector = SerialVectorNumber(config.COMIRQ);
    const FarPtr hook = CaptureHookAddress(program);
    const FarPtr present = GetVector(vector);
    if (present != hook) {
        port.OldSerialVector = present;
        SetVector(vector, hook);
    }
    // No burst has been captured yet: the first poll records whatever level
    // it sees.
    program.capture.LastLevel = 0xFF;
    UnmaskLine(config.COMIRQ);

    WriteUart(base, kUartMcr, static_cast<uint8_t>((ReadUart(base, kUartMcr) | 0x08) & 0x0F));
    WriteUart(base, kUartMcr, static_cast<uint8_t>(ReadUart(base, kUartMcr) | 0x03));
    port.ReceptionEnabled = 1;
}

void RemoveSerialPort(Program& program) {
    SerialPort& port = program.serial;
    port.ReceptionEnabled = 0;
    WriteUart(program.config.COMADDR, kUartIer, 0x00);
    if (!IsNull(port.OldSerialVector)) SetVector(SerialVectorNumber(program.config.COMIRQ), port.OldSerialVector);
    // No UART of ours any more: a later suspend or resume leaves it alone.
    port.base = 0;
}

void SuspendReception(SerialPort& port) {
    port.ReceptionEnabled = 0;
    const uint16_t base = port.base;
    if (base == 0) return;  // never installed: no UART of ours to quiet
    WriteUart(base, kUartIer, static_cast<uint8_t>(ReadUart(base, kUartIer) & 0xF7));
    // Bounded: this runs inside interrupts, where a stuck UART must not hang
    // the machine.
    for (uint16_t pass = 0; pass < kDrainPassLimit && CausePending(base); ++pass) ReadAllCauses(base);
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
    } while (pass < kDrainPassLimit && CausePending(base));
    port.ReceptionEnabled = 1;
}
