/*
 * Tests for and clears UART interrupt causes; the reads matter, not their values.
 */
#include "platform/uart8250.h"

bool UartCausePending(uint16_t base) { return (ReadUart(base, kUartIir) & kIirNoCause) == 0; }

void ClearUartCauses(uint16_t base) {
    ReadUart(base, kUartLsr);
    ReadUart(base, kUartRbr);
    ReadUart(base, kUartMsr);
}
