// The sim's BIOS: the timer tick, the keyboard interrupt and service, the
// video service into the text screen, and the default IRQ handlers.
#include <algorithm>
#include <cstdio>

#include "platform/rtc146818.h"
#include "sim/devices/keyboard_controller.h"
#include "sim/devices/pic8259.h"
#include "sim/layout.h"
#include "sim/sim_pc.h"

namespace sim {

namespace {
constexpr uint32_t kBda = kBdaSegment << 4;
constexpr uint32_t kVideo = static_cast<uint32_t>(kVideoSegment) << 4;
}  // namespace

void SimPc::InstallBios() {
    auto install = [&](uint8_t number, const std::string& name, std::function<void()> body) {
        InstallSystemVector(kBiosSegment, kBiosHandlerOffset, "BIOS", number, name, std::move(body));
    };
    auto iret = [] {};
    for (int n = 0x00; n <= 0x1F; ++n) install(static_cast<uint8_t>(n), "default", iret);
    install(0x08, "timer tick", [this] { BiosTimerTick(); });
    install(0x09, "keyboard", [this] { BiosKeyboardInterrupt(); });
    for (int line = 2; line <= 7; ++line)
        install(static_cast<uint8_t>(0x08 + line), "IRQ " + std::to_string(line), [this, line] { DefaultIrq(line); });
    install(0x10, "video", [this] { BiosVideoService(); });
    install(0x16, "keyboard service", [this] { BiosKeyboardService(); });
    install(0x1B, "Ctrl-Break", iret);
    install(0x1C, "user tick", iret);
    install(0x61, "user vector", iret);
    install(0x70, "real-time clock", [this] { BiosRtcInterrupt(); });
    for (int line = 9; line <= 15; ++line)
        install(static_cast<uint8_t>(0x70 + line - 8), "IRQ " + std::to_string(line), [this, line] { DefaultIrq(line); });
}

void SimPc::BiosTimerTick() {
    uint32_t ticks = TickCount() + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        Poke8(kBda + kBdaMidnight, 1);
    }
    SetTickCount(ticks);
    // As the AT BIOS: the user tick first, then the end of interrupt.
    Interrupt(0x1C);
    BusWrite(kPicMasterCommand, kPicNonSpecificEoi);
}

void SimPc::DefaultIrq(int line) {
    if (line >= 8) {
        if (pic_->SlaveIsr() & (1u << (line - 8))) BusWrite(kPicSlaveCommand, kPicNonSpecificEoi);
        BusWrite(kPicMasterCommand, kPicNonSpecificEoi);
    } else if (pic_->MasterIsr() & (1u << line)) {
        BusWrite(kPicMasterCommand, kPicNonSpecificEoi);  // not for a spurious IRQ 7
    }
}

void SimPc::BiosRtcInterrupt() {
    BusWrite(kCmosIndex, kRtcRegisterC);
    BusRead(kCmosData);
    BusWrite(kPicSlaveCommand, kPicNonSpecificEoi);
    BusWrite(kPicMasterCommand, kPicNonSpecificEoi);
}

// ---------------------------------------------------------------- keyboard

bool SimPc::StoreKey(KeyCode key) {
    uint16_t tail = Peek16(kBda + kBdaKeyTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= kBdaKeyBufferEnd) next = kBdaKeyBufferStart;
    if (next == Peek16(kBda + kBdaKeyHead)) return false;
    Poke16(kBda + tail, key);
    Poke16(kBda + kBdaKeyTail, next);
    return true;
}

std::vector<KeyCode> SimPc::KeyBuffer() const {
    std::vector<KeyCode> keys;
    uint16_t head = Peek16(kBda + kBdaKeyHead);
    uint16_t tail = Peek16(kBda + kBdaKeyTail);
    for (int guard = 0; head != tail && guard < 16; ++guard) {
        keys.push_back(Peek16(kBda + head));
        head = static_cast<uint16_t>(head + 2);
        if (head >= kBdaKeyBufferEnd) head = kBdaKeyBufferStart;
    }
    return keys;
}

void SimPc::ClearKeyBuffer() { Poke16(kBda + kBdaKeyHead, Peek16(kBda + kBdaKeyTail)); }

// Function 00h/01h hand enhanced keys over as a standard BIOS would: the
// grey-key marker E0h becomes 00h and keys only an enhanced keyboard has are
// dropped; 10h/11h return every word unchanged.
bool SimPc::BufferPop(KeyCode& key, bool remove, bool translate) {
    for (;;) {
        uint16_t head = Peek16(kBda + kBdaKeyHead);
        if (head == Peek16(kBda + kBdaKeyTail)) return false;
        key = Peek16(kBda + head);
        uint16_t next = static_cast<uint16_t>(head + 2);
        if (next >= kBdaKeyBufferEnd) next = kBdaKeyBufferStart;
        uint8_t scan = static_cast<uint8_t>(key >> 8);
        if (translate && scan > 0x84) {
            Poke16(kBda + kBdaKeyHead, next);
            continue;
        }
        if (translate && (key & 0xFF) == 0xE0 && scan != 0) key = static_cast<KeyCode>(key & 0xFF00);
        if (remove) Poke16(kBda + kBdaKeyHead, next);
        return true;
    }
}

void SimPc::BiosKeyboardInterrupt() {
    uint8_t code = BusRead(kKeyboardData);
    // Only a code the keyboard sent since the last run is a new keystroke: a
    // software int 09h finds the old code in port 60h and stores nothing.
    if (scanGeneration_ != scanProcessed_) {
        scanProcessed_ = scanGeneration_;
        auto it = scanWords_.find(scanGeneration_);
        if (it != scanWords_.end()) {
            KeyInjection injection = it->second;
            if (injection.ctrlBreak) {
                ClearKeyBuffer();
                Poke8(kBda + kBdaBreak, 0x80);
                Interrupt(0x1B);
                StoreKey(0x0000);
            } else if (code < kScanCodeRelease) {
                if (!StoreKey(injection.key)) bellLog_.push_back(now_);  // full: the BIOS beeps
            }
        }
        scanWords_.erase(scanWords_.begin(), scanWords_.upper_bound(scanGeneration_));
    }
    BusWrite(kPicMasterCommand, kPicNonSpecificEoi);
}

void SimPc::BiosKeyboardService() {
    KeyCode key = 0;
    switch (regs_.ah()) {
    case 0x00:
    case 0x10:
        while (!BufferPop(key, true, regs_.ah() == 0x00)) WaitForNextEvent("int 16h waits for a key");
        regs_.ax = key;
        break;
    case 0x01:
    case 0x11:
        regs_.zf = !BufferPop(key, false, regs_.ah() == 0x01);
        if (!regs_.zf) regs_.ax = key;
        break;
    case 0x02:
        regs_.SetAl(Peek8(kBda + kBdaKeyFlags));
        break;
    case 0x05:
        regs_.SetAl(StoreKey(regs_.cx) ? 0 : 1);
        break;
    case 0x12:
        regs_.ax = Peek16(kBda + kBdaKeyFlags);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- video

int SimPc::CursorRow() const { return Peek8(kBda + kBdaCursor + 1); }
int SimPc::CursorColumn() const { return Peek8(kBda + kBdaCursor); }

void SimPc::SetCursor(int row, int column) {
    Poke8(kBda + kBdaCursor, static_cast<uint8_t>(column));
    Poke8(kBda + kBdaCursor + 1, static_cast<uint8_t>(row));
}

char SimPc::ScreenChar(int row, int column) const {
    return static_cast<char>(Peek8(kVideo + static_cast<uint32_t>((row * kColumns + column) * 2)));
}

uint8_t SimPc::ScreenAttribute(int row, int column) const {
    return Peek8(kVideo + static_cast<uint32_t>((row * kColumns + column) * 2 + 1));
}

void SimPc::ClearScreen(uint8_t attribute) {
    for (int i = 0; i < kRows * kColumns; ++i) {
        Poke8(kVideo + static_cast<uint32_t>(2 * i), ' ');
        Poke8(kVideo + static_cast<uint32_t>(2 * i + 1), attribute);
    }
    SetCursor(0, 0);
}

std::string SimPc::ScreenRow(int row) const {
    std::string text;
    for (int c = 0; c < kColumns; ++c) text.push_back(ScreenChar(row, c));
    while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.pop_back();
    return text;
}

std::string SimPc::ScreenText() const {
    int last = kRows - 1;
    while (last >= 0 && ScreenRow(last).empty()) --last;
    std::string text;
    for (int r = 0; r <= last; ++r) text += ScreenRow(r) + "\n";
    return text;
}

std::string SimPc::ScreenTextWithAttributes() const {
    int last = kRows - 1;
    while (last >= 0 && ScreenRow(last).empty()) --last;
    std::string text;
    for (int r = 0; r <= last; ++r) {
        int length = static_cast<int>(ScreenRow(r).size());
        uint8_t previous = 0x07;
        for (int c = 0; c < length; ++c) {
            uint8_t attribute = ScreenAttribute(r, c);
            if (attribute != previous) {
                char marker[8];
                std::snprintf(marker, sizeof marker, "<%02X>", attribute);
                text += marker;
                previous = attribute;
            }
            text.push_back(ScreenChar(r, c));
        }
        text.push_back('\n');
    }
    return text;
}

void SimPc::ScrollUp(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    bottom = std::min(bottom, kRows - 1);
    right = std::min(right, kColumns - 1);
    int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            uint32_t to = kVideo + static_cast<uint32_t>((r * kColumns + c) * 2);
            if (r + lines <= bottom) {
                uint32_t from = kVideo + static_cast<uint32_t>(((r + lines) * kColumns + c) * 2);
                Poke16(to, Peek16(from));
            } else {
                Poke8(to, ' ');
                Poke8(to + 1, attribute);
            }
        }
    }
}

void SimPc::Teletype(char c) {
    int row = CursorRow();
    int column = CursorColumn();
    switch (c) {
    case '\r': column = 0; break;
    case '\n': ++row; break;
    case '\b':
        if (column > 0) --column;
        break;
    case '\a': bellLog_.push_back(now_); break;
    default:
        Poke8(kVideo + static_cast<uint32_t>((row * kColumns + column) * 2), static_cast<uint8_t>(c));
        if (++column >= kColumns) {
            column = 0;
            ++row;
        }
        break;
    }
    if (row >= kRows) {
        ScrollUp(1, 0x07, 0, 0, kRows - 1, kColumns - 1);
        row = kRows - 1;
    }
    SetCursor(row, column);
}

void SimPc::BiosVideoService() {
    const uint32_t cell = kVideo + static_cast<uint32_t>((CursorRow() * kColumns + CursorColumn()) * 2);
    switch (regs_.ah()) {
    case 0x02:
        SetCursor(regs_.dx >> 8, regs_.dx & 0xFF);
        break;
    case 0x03:
        regs_.dx = static_cast<uint16_t>((CursorRow() << 8) | CursorColumn());
        regs_.cx = 0x0607;
        break;
    case 0x06:
        ScrollUp(regs_.al(), static_cast<uint8_t>(regs_.bx >> 8), regs_.cx >> 8, regs_.cx & 0xFF, regs_.dx >> 8,
                 regs_.dx & 0xFF);
        break;
    case 0x08:
        regs_.ax = Peek16(cell);
        break;
    case 0x09:
    case 0x0A:
        for (uint32_t i = 0; i < regs_.cx && cell + 2 * i < kVideo + kRows * kColumns * 2; ++i) {
            Poke8(cell + 2 * i, regs_.al());
            if (regs_.ah() == 0x09) Poke8(cell + 2 * i + 1, static_cast<uint8_t>(regs_.bx));
        }
        break;
    case 0x0E:
        Teletype(static_cast<char>(regs_.al()));
        break;
    case 0x0F:
        regs_.ax = static_cast<uint16_t>((kColumns << 8) | Peek8(kBda + kBdaVideoMode));
        regs_.bx = 0;
        break;
    default:
        break;
    }
}

}  // namespace sim
