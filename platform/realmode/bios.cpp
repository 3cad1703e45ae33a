// PC BIOS services (int 16h keyboard, int 10h video) and the speaker and
// millisecond wait through the 8254 timer.
#include "platform/bios.h"
#include "platform/bda.h"
#include "platform/pit8254.h"
#include "platform/ports.h"

bool BiosStoreKey(KeyCode key) {
    uint16_t ax = 0x0500;
    asm volatile("int $0x16" : "+a"(ax) : "c"(static_cast<uint32_t>(key)) : "cc", "memory");
    return (ax & 0xFF) == 0;
}

namespace {

// Function 01h or 11h: the key word at the head of the buffer, left there.
bool PeekKeyWith(uint16_t function, KeyCode& key) {
    uint16_t ax = function;
    bool empty;
    asm volatile("int $0x16\n\tsetz %1" : "+a"(ax), "=qm"(empty) : : "cc", "memory");
    if (empty) return false;
    key = ax;
    return true;
}

}  // namespace

bool BiosPeekEnhancedKey(KeyCode& key) { return PeekKeyWith(0x1100, key); }

KeyCode BiosReadKey() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
    return ax;
}

bool BiosPeekKey(KeyCode& key) { return PeekKeyWith(0x0100, key); }

namespace {

// Some BIOSes change BP (and SI/DI) in int 10h when they scroll.
void Int10(uint16_t ax, uint16_t bx, uint16_t cx) {
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx)
                 :
                 : "edx", "esi", "edi", "cc", "memory");
}

}  // namespace

void BiosWriteCharacter(char character, uint8_t attribute) {
    uint8_t c = static_cast<uint8_t>(character);
    uint16_t page = static_cast<uint16_t>(ActiveVideoPage()) << 8;
    if (c != '\r' && c != '\n' && c != '\a' && c != '\b') {
        // The teletype service does not take an attribute in text mode:
        // write character and attribute first, then let teletype advance.
        Int10(static_cast<uint16_t>(0x0900 | c), static_cast<uint16_t>(page | attribute), 1);
    }
    Int10(static_cast<uint16_t>(0x0E00 | c), page, 0);
}

uint8_t BiosAttributeAtCursor() {
    uint16_t ax = 0x0800;
    uint16_t bx = static_cast<uint16_t>(ActiveVideoPage()) << 8;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "cc", "memory");
    return static_cast<uint8_t>(ax >> 8);
}

namespace {

// Port 61h: bit 0 gates timer channel 2, bit 1 connects its output to the
// speaker.
constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kSpeakerGateAndData = 0x03;

}  // namespace

void SpeakerOn(uint16_t frequency) {
    if (frequency < 19) frequency = 19;  // the divisor must fit 16 bits
    ProgramPitChannel(2, kPitSquareWave, static_cast<uint16_t>(kPitHz / frequency));
    OutPort8(kSpeakerPort, static_cast<uint8_t>(InPort8(kSpeakerPort) | kSpeakerGateAndData));
}

void SpeakerOff() {
    OutPort8(kSpeakerPort, static_cast<uint8_t>(InPort8(kSpeakerPort) & ~kSpeakerGateAndData));
}

// Counts timer input clocks from channel 0, which always runs with the
// period 65536 (BIOS mode 3, or mode 2 after the program's timing set-up):
// the 16-bit difference of two counts is right across a reload.
void WaitMilliseconds(uint16_t milliseconds) {
    const uint32_t target = static_cast<uint32_t>(milliseconds) * (kPitHz / 1000);
    uint32_t elapsed2 = 0;  // in half clocks
    uint16_t previous = ReadBackChannel0().count;
    while (elapsed2 < 2 * target) {
        const PitReading now = ReadBackChannel0();
        uint16_t fall = static_cast<uint16_t>(previous - now.count);
        previous = now.count;
        // Mode 3 counts down by two per input clock.
        elapsed2 += PitSquareWaveStatus(now.status) ? fall : 2u * fall;
    }
}
