// I/O ports and the interrupt flag on a real-mode PC.
#include "platform/ports.h"
#include "platform/transient.h"

uint8_t InPort8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void OutPort8(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

void DisableInterrupts() {
    // The memory clobber keeps the compiler from moving memory accesses out of the protected
    // stretch.
    asm volatile("cli" : : : "memory");
}

void EnableInterrupts() {
    asm volatile("sti" : : : "memory");
}

bool InterruptsEnabled() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
    // Bit 9 of the flags is the interrupt flag.
    return (flags & 0x0200) != 0;
}

TRANSIENT_CODE void WaitForInterrupt() {
    // `sti` takes effect after the next instruction, so an interrupt already waiting still wakes
    // the `hlt`.
    asm volatile("sti\n\thlt" : : : "memory");
}
