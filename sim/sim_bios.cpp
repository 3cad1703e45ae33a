// The simulated PC's BIOS (sim_bios.h), and the machine's views of the BIOS
// data: the keyboard buffer, the cursor and the text screen.
#include <algorithm>
#include <cstdio>

#include "platform/rtc146818.h"
#include "sim/devices/keyboard_controller.h"
#include "sim/devices/pic8259.h"
#include "sim/layout.h"
#include "sim/sim_bios.h"
#include "sim/sim_pc.h"

namespace sim {

namespace {
constexpr uint32_t kBda = kBdaSegment << 4;
// A segment times 16 is its linear address: B800h becomes B8000h.
constexpr uint32_t kVideo = static_cast<uint32_t>(kVideoSegment) << 4;
}  // namespace

void SimBios::Install() {
    auto install = [&](uint8_t number, const std::string& name, std::function<void()> body) {
        pc.InstallSystemVector(kBiosSegment, kBiosHandlerOffset, "BIOS", number, name, std::move(body));
    };
    auto iret = [] {};
    // The defaults go in first, so that the installs below can take the place of those that have a
    // real service.
    for (int n = 0x00; n <= 0x1F; ++n) install(static_cast<uint8_t>(n), "default", iret);
    install(0x08, "timer tick", [this] { TimerTick(); });
    install(0x09, "keyboard", [this] { KeyboardInterrupt(); });
    // IRQs 2-7 arrive at vectors 0Ah-0Fh. The loop further down maps IRQs 9-15 to 71h-77h; IRQ 8
    // is the clock at 70h.
    for (int line = 2; line <= 7; ++line)
        install(static_cast<uint8_t>(0x08 + line), "IRQ " + std::to_string(line), [this, line] { DefaultIrq(line); });
    install(0x10, "video", [this] { VideoService(); });
    install(0x16, "keyboard service", [this] { KeyboardService(); });
    install(0x1B, "Ctrl-Break", iret);
    install(0x1C, "user tick", iret);
    install(0x61, "user vector", iret);
    install(0x70, "real-time clock", [this] { RtcInterrupt(); });
    for (int line = 9; line <= 15; ++line)
        install(static_cast<uint8_t>(0x70 + line - 8), "IRQ " + std::to_string(line), [this, line] { DefaultIrq(line); });
}

void SimBios::TimerTick() {
    uint32_t ticks = pc.TickCount() + 1;
    // The count runs from 0 to 1800AFh. The next tick returns it to 0 and sets the midnight flag,
    // which is set and not counted up, so two unread midnights look like one.
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        pc.Poke8(kBda + kBdaMidnight, 1);
    }
    // Stored before int 1Ch, so a user tick handler already sees the new count.
    pc.SetTickCount(ticks);
    // As the AT BIOS: the user tick first, then the end of interrupt.
    pc.Interrupt(0x1C);
    pc.BusWrite(kPicMasterCommand, kPicNonSpecificEoi);
}

void SimBios::DefaultIrq(int line) {
    if (line >= 8) {
        // A spurious slave interrupt sets no in-service bit on the slave, so it gets no EOI there.
        // The master still has its cascade line in service and needs one either way.
        if (pc.pic_->SlaveIsr() & (1u << (line - 8))) pc.BusWrite(kPicSlaveCommand, kPicNonSpecificEoi);
        pc.BusWrite(kPicMasterCommand, kPicNonSpecificEoi);
    } else if (pc.pic_->MasterIsr() & (1u << line)) {
        pc.BusWrite(kPicMasterCommand, kPicNonSpecificEoi);  // not for a spurious IRQ 7
    }
}

void SimBios::RtcInterrupt() {
    // Reading register C drops IRQ 8; without that the line would stay high and no new interrupt
    // could rise. The CMOS index is left at 0Ch.
    pc.BusWrite(kCmosIndex, kRtcRegisterC);
    pc.BusRead(kCmosData);
    pc.BusWrite(kPicSlaveCommand, kPicNonSpecificEoi);
    pc.BusWrite(kPicMasterCommand, kPicNonSpecificEoi);
}

// ---------------------------------------------------------------- keyboard

bool SimPc::StoreKey(KeyCode key) {
    uint16_t tail = Peek16(kBda + kBdaKeyTail);
    // One slot stays unused, since head equal to tail has to mean empty: a 16-word buffer holds 15
    // keys. When the tail would run into the head, the key is refused and nothing changes.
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
    // The guard ends the walk if a program has left pointers that never meet, such as one odd and
    // one even.
    for (int guard = 0; head != tail && guard < 16; ++guard) {
        keys.push_back(Peek16(kBda + head));
        head = static_cast<uint16_t>(head + 2);
        if (head >= kBdaKeyBufferEnd) head = kBdaKeyBufferStart;
    }
    return keys;
}

// Moves the head up to the tail, so the tail stays valid as the next place to store.
void SimPc::ClearKeyBuffer() { Poke16(kBda + kBdaKeyHead, Peek16(kBda + kBdaKeyTail)); }

// Function 00h/01h hand enhanced keys over as a standard BIOS would: the
// grey-key marker E0h becomes 00h and keys only an enhanced keyboard has are
// dropped; 10h/11h return every word unchanged.
bool SimBios::BufferPop(KeyCode& key, bool remove, bool translate) {
    for (;;) {
        uint16_t head = pc.Peek16(kBda + kBdaKeyHead);
        if (head == pc.Peek16(kBda + kBdaKeyTail)) return false;
        key = pc.Peek16(kBda + head);
        uint16_t next = static_cast<uint16_t>(head + 2);
        if (next >= kBdaKeyBufferEnd) next = kBdaKeyBufferStart;
        uint8_t scan = static_cast<uint8_t>(key >> 8);
        if (translate && scan > 0x84) {
            // The dropped key leaves the buffer even when the caller only peeks, so that function
            // 01h can look at the key behind it.
            pc.Poke16(kBda + kBdaKeyHead, next);
            continue;
        }
        // 48E0h (grey up arrow) becomes 4800h. With scan code 0 the E0h is a character in its own
        // right and stays.
        if (translate && (key & 0xFF) == 0xE0 && scan != 0) key = static_cast<KeyCode>(key & 0xFF00);
        if (remove) pc.Poke16(kBda + kBdaKeyHead, next);
        return true;
    }
}

void SimBios::KeyboardInterrupt() {
    uint8_t code = pc.BusRead(kKeyboardData);
    // Only a code the keyboard sent since the last run is a new keystroke: a
    // software int 09h finds the old code in port 60h and stores nothing.
    if (pc.scanGeneration_ != pc.scanProcessed_) {
        // Marked before int 1Bh can run, so a nested int 09h does not handle the same code twice.
        pc.scanProcessed_ = pc.scanGeneration_;
        auto it = pc.scanWords_.find(pc.scanGeneration_);
        if (it != pc.scanWords_.end()) {
            // Copied, because a nested run during int 1Bh may erase the map entry.
            SimPc::KeyInjection injection = it->second;
            if (injection.ctrlBreak) {
                // Ctrl-Break throws away the keys typed ahead and sets bit 7 of the break byte
                // before int 1Bh, so the handler finds both done. The 0000h word stored afterwards
                // wakes a program waiting for a key.
                pc.ClearKeyBuffer();
                pc.Poke8(kBda + kBdaBreak, 0x80);
                pc.Interrupt(0x1B);
                pc.StoreKey(0x0000);
            } else if (code < kScanCodeRelease) {
                if (!pc.StoreKey(injection.key)) pc.bellLog_.push_back(pc.now_);  // full: the BIOS beeps
            }
        }
        // Also removes entries for earlier codes that no run picked up, so the map does not keep
        // growing.
        pc.scanWords_.erase(pc.scanWords_.begin(), pc.scanWords_.upper_bound(pc.scanGeneration_));
    }
    pc.BusWrite(kPicMasterCommand, kPicNonSpecificEoi);
}

void SimBios::KeyboardService() {
    KeyCode key = 0;
    switch (pc.regs_.ah()) {
    // Any event may be the keyboard interrupt that stores a key, so the buffer is tested again
    // after each wait. For function 00h, a key that gets dropped does not end the wait.
    case 0x00:
    case 0x10:
        while (!BufferPop(key, true, pc.regs_.ah() == 0x00)) pc.WaitForNextEvent("int 16h waits for a key");
        pc.regs_.ax = key;
        break;
    case 0x01:
    case 0x11:
        // ZF set reports an empty buffer, and AX then keeps its old value.
        pc.regs_.zf = !BufferPop(key, false, pc.regs_.ah() == 0x01);
        if (!pc.regs_.zf) pc.regs_.ax = key;
        break;
    case 0x02:
        pc.regs_.SetAl(pc.Peek8(kBda + kBdaKeyFlags));
        break;
    case 0x05:
        pc.regs_.SetAl(pc.StoreKey(pc.regs_.cx) ? 0 : 1);
        break;
    case 0x12:
        // AL gets the same flag byte as function 02h, AH the byte after it.
        pc.regs_.ax = pc.Peek16(kBda + kBdaKeyFlags);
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
    // A cell is two bytes, character then attribute, so with 80 columns row 1, column 0 starts at
    // offset 160.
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

// Blank rows at the bottom are left out, while those above the last text remain as empty lines. A
// blank screen gives an empty string.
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
        // Each row starts from 07h again, so "Hi" in 1Fh gives "<1F>Hi" and plain text gets no
        // marker. Coloured blanks at the end of a row do not show, since ScreenRow has cut them
        // off.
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

void SimBios::ScrollUp(int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    bottom = std::min(bottom, SimPc::kRows - 1);
    right = std::min(right, SimPc::kColumns - 1);
    int height = bottom - top + 1;
    // A count of 0 blanks the whole window, as does one larger than its height.
    if (lines == 0 || lines > height) lines = height;
    // Goes from top to bottom because each source row lies below its target and must be read
    // before it is overwritten. Scrolling rows 0-24 by 1 copies row 1 to row 0 and so on, then
    // blanks row 24.
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            uint32_t to = kVideo + static_cast<uint32_t>((r * SimPc::kColumns + c) * 2);
            if (r + lines <= bottom) {
                uint32_t from = kVideo + static_cast<uint32_t>(((r + lines) * SimPc::kColumns + c) * 2);
                pc.Poke16(to, pc.Peek16(from));
            } else {
                pc.Poke8(to, ' ');
                pc.Poke8(to + 1, attribute);
            }
        }
    }
}

void SimBios::Teletype(char c) {
    int row = pc.CursorRow();
    int column = pc.CursorColumn();
    switch (c) {
    case '\r': column = 0; break;
    case '\n': ++row; break;
    case '\b':
        // Backspace only moves the cursor; it erases nothing and stops at the left edge.
        if (column > 0) --column;
        break;
    case '\a': pc.bellLog_.push_back(pc.now_); break;
    default:
        // Writes the character byte alone, so the cell keeps the attribute it had.
        pc.Poke8(kVideo + static_cast<uint32_t>((row * SimPc::kColumns + column) * 2), static_cast<uint8_t>(c));
        if (++column >= SimPc::kColumns) {
            column = 0;
            ++row;
        }
        break;
    }
    if (row >= SimPc::kRows) {
        ScrollUp(1, 0x07, 0, 0, SimPc::kRows - 1, SimPc::kColumns - 1);
        row = SimPc::kRows - 1;
    }
    pc.SetCursor(row, column);
}

void SimBios::VideoService() {
    // Worked out from the cursor at entry, for the services that read or write the cell under it.
    const uint32_t cell = kVideo + static_cast<uint32_t>((pc.CursorRow() * SimPc::kColumns + pc.CursorColumn()) * 2);
    switch (pc.regs_.ah()) {
    case 0x02:
        pc.SetCursor(pc.regs_.dx >> 8, pc.regs_.dx & 0xFF);
        break;
    case 0x03:
        pc.regs_.dx = static_cast<uint16_t>((pc.CursorRow() << 8) | pc.CursorColumn());
        pc.regs_.cx = 0x0607;
        break;
    case 0x06:
        ScrollUp(pc.regs_.al(), static_cast<uint8_t>(pc.regs_.bx >> 8), pc.regs_.cx >> 8, pc.regs_.cx & 0xFF, pc.regs_.dx >> 8,
                 pc.regs_.dx & 0xFF);
        break;
    case 0x08:
        pc.regs_.ax = pc.Peek16(cell);
        break;
    case 0x09:
    case 0x0A:
        // The run may cross into the following rows but stops at the end of the screen, however
        // large CX is. Function 0Ah leaves the attributes alone, and neither function moves the
        // cursor.
        for (uint32_t i = 0; i < pc.regs_.cx && cell + 2 * i < kVideo + SimPc::kRows * SimPc::kColumns * 2; ++i) {
            pc.Poke8(cell + 2 * i, pc.regs_.al());
            if (pc.regs_.ah() == 0x09) pc.Poke8(cell + 2 * i + 1, static_cast<uint8_t>(pc.regs_.bx));
        }
        break;
    case 0x0E:
        Teletype(static_cast<char>(pc.regs_.al()));
        break;
    case 0x0F:
        // AH returns the number of columns and AL the mode; BH, the active page, is reported as 0.
        pc.regs_.ax = static_cast<uint16_t>((SimPc::kColumns << 8) | pc.Peek8(kBda + kBdaVideoMode));
        pc.regs_.bx = 0;
        break;
    default:
        break;
    }
}

}  // namespace sim
