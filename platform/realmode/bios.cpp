// PC BIOS services (int 16h keyboard, int 10h video) and the speaker and
// millisecond wait through the 8254 timer.
#include "platform/bios.h"
#include "platform/bda.h"
#include "platform/pit8254.h"
#include "platform/ports.h"
#include "platform/realmode/service_call.h"
#include "platform/transient.h"

namespace {

// AX, BX and CX in: all the keyboard and video calls take.
template <uint8_t kService>
[[gnu::always_inline]] inline ServiceRegisters Bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
    ServiceRegisters r(ax, bx, cx);
    CallService<kService>(r);
    return r;
}

[[gnu::always_inline]] inline ServiceRegisters Keyboard(uint16_t function, uint16_t cx = 0) {
    return Bios<kKeyboardService>(function, 0, cx);
}

// Function 01h or 11h: the key word at the head of the buffer, left there.
bool PeekKeyWith(uint16_t function, KeyCode& key) {
    const ServiceRegisters r = Keyboard(function);
    if (r.Zero()) return false;
    key = r.ax;
    return true;
}

[[gnu::always_inline]] inline ServiceRegisters Video(uint16_t ax, uint16_t bx, uint16_t cx = 0) {
    return Bios<kVideoService>(ax, bx, cx);
}

}  // namespace

bool BiosStoreKey(KeyCode key) { return (Keyboard(0x0500, key).ax & 0xFF) == 0; }

TRANSIENT_CODE bool BiosPeekEnhancedKey(KeyCode& key) { return PeekKeyWith(0x1100, key); }

TRANSIENT_CODE KeyCode BiosReadKey() { return Keyboard(0x0000).ax; }

TRANSIENT_CODE bool BiosPeekKey(KeyCode& key) { return PeekKeyWith(0x0100, key); }

TRANSIENT_CODE void BiosWriteCharacter(char character, uint8_t attribute) {
    uint8_t c = static_cast<uint8_t>(character);
    uint16_t page = static_cast<uint16_t>(ActiveVideoPage()) << 8;
    if (c != '\r' && c != '\n' && c != '\a' && c != '\b') {
        // The teletype service does not take an attribute in text mode:
        // write character and attribute first, then let teletype advance.
        Video(static_cast<uint16_t>(0x0900 | c), static_cast<uint16_t>(page | attribute), 1);
    }
    Video(static_cast<uint16_t>(0x0E00 | c), page);
}

TRANSIENT_CODE uint8_t BiosAttributeAtCursor() {
    return static_cast<uint8_t>(Video(0x0800, static_cast<uint16_t>(ActiveVideoPage() << 8)).ax >> 8);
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
