#include "tools/former-bench/corpus.h"

#include <cmath>

namespace {

typedef std::vector<int> BitList;

// The command of each of the six buttons: neighbours that differ in one
// bit, the last bit among them.
const uint32_t kCommands[6] = {0x0C, 0x0D, 0x20, 0x21, 0x5A, 0xF3};

void AppendLsbFirst(BitList& bits, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bits.push_back((value >> i) & 1);
}
void AppendMsbFirst(BitList& bits, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
}

struct PulseTiming {
    uint32_t leaderMark, leaderSpace;  // 0: no leader
    uint32_t bitMark, zeroSpace, oneSpace;
};

// Pulse distance: each bit a mark and a space whose length is the bit;
// a stop mark ends the frame.
Levels PulseDistance(const PulseTiming& t, const BitList& bits, bool leader = true) {
    Levels d;
    if (leader && t.leaderMark != 0) {
        d.push_back(t.leaderMark);
        d.push_back(t.leaderSpace);
    }
    for (int bit : bits) {
        d.push_back(t.bitMark);
        d.push_back(bit != 0 ? t.oneSpace : t.zeroSpace);
    }
    d.push_back(t.bitMark);
    return d;
}

// Runs of equal half-bits (true: mark) as levels, the idle ones before
// the first mark and after the last dropped.
Levels FromHalves(const std::vector<bool>& halves, uint32_t unitUs) {
    Levels d;
    size_t i = 0;
    while (i < halves.size() && !halves[i]) ++i;
    size_t end = halves.size();
    while (end > i && !halves[end - 1]) --end;
    while (i < end) {
        size_t j = i;
        while (j < end && halves[j] == halves[i]) ++j;
        d.push_back(static_cast<uint32_t>((j - i) * unitUs));
        i = j;
    }
    return d;
}

const PulseTiming kNec = {9000, 4500, 560, 560, 1690};
const Levels kNecRepeat = {9000, 2250, 560};

void Repeated(PressFrames& out, const Levels& frame, uint32_t periodUs, const Levels* repeat = nullptr) {
    out.frames = {frame, repeat != nullptr ? *repeat : frame, repeat != nullptr ? *repeat : frame};
    out.periodUs = periodUs;
}

void NecPress(int button, int, PressFrames& out) {
    BitList b;
    const uint32_t address = 0x04, command = kCommands[button];
    AppendLsbFirst(b, address, 8);
    AppendLsbFirst(b, ~address, 8);
    AppendLsbFirst(b, command, 8);
    AppendLsbFirst(b, ~command, 8);
    Repeated(out, PulseDistance(kNec, b), 108000, &kNecRepeat);
}

void NecExtendedPress(int button, int, PressFrames& out) {
    BitList b;
    const uint32_t command = kCommands[button];
    AppendLsbFirst(b, 0x3BC4, 16);
    AppendLsbFirst(b, command, 8);
    AppendLsbFirst(b, ~command, 8);
    Repeated(out, PulseDistance(kNec, b), 108000, &kNecRepeat);
}

void Nec42Press(int button, int, PressFrames& out) {
    BitList b;
    const uint32_t address = 0x1A5B, command = kCommands[button];
    AppendLsbFirst(b, address, 13);
    AppendLsbFirst(b, ~address, 13);
    AppendLsbFirst(b, command, 8);
    AppendLsbFirst(b, ~command, 8);
    Repeated(out, PulseDistance(kNec, b), 125000, &kNecRepeat);
}

void Samsung32Press(int button, int, PressFrames& out) {
    BitList b;
    const uint32_t command = kCommands[button];
    AppendLsbFirst(b, 0x07, 8);
    AppendLsbFirst(b, 0x07, 8);
    AppendLsbFirst(b, command, 8);
    AppendLsbFirst(b, ~command, 8);
    Repeated(out, PulseDistance({4500, 4500, 560, 560, 1690}, b), 108000);
}

// Pulse width: a 2.4 ms leader, then each bit a mark of 1.2 ms (1) or
// 0.6 ms (0) and a 0.6 ms space; no stop mark.
Levels Sirc(const BitList& bits) {
    Levels d = {2400, 600};
    for (int bit : bits) {
        d.push_back(bit != 0 ? 1200 : 600);
        d.push_back(600);
    }
    d.pop_back();
    return d;
}

void SircPress(int bitsWide, int button, PressFrames& out) {
    BitList b;
    AppendLsbFirst(b, kCommands[button] & 0x7F, 7);
    if (bitsWide == 12) AppendLsbFirst(b, 0x01, 5);
    if (bitsWide == 15) AppendLsbFirst(b, 0x97, 8);
    if (bitsWide == 20) {
        AppendLsbFirst(b, 0x1A, 5);
        AppendLsbFirst(b, 0x5C, 8);
    }
    Repeated(out, Sirc(b), 45000);
}
void Sirc12Press(int button, int, PressFrames& out) { SircPress(12, button, out); }
void Sirc15Press(int button, int, PressFrames& out) { SircPress(15, button, out); }
void Sirc20Press(int button, int, PressFrames& out) { SircPress(20, button, out); }

// Repeats without the leader.
void JvcPress(int button, int, PressFrames& out) {
    BitList b;
    AppendLsbFirst(b, 0x03, 8);
    AppendLsbFirst(b, kCommands[button], 8);
    const PulseTiming t = {8400, 4200, 526, 526, 1574};
    const Levels repeat = PulseDistance(t, b, false);
    Repeated(out, PulseDistance(t, b), 55000, &repeat);
}

void KaseikyoPress(int button, int, PressFrames& out) {
    BitList b;
    const uint32_t vendor = 0x2002, device = 0x80, subdevice = 0x00, command = kCommands[button];
    const uint32_t parity = (vendor ^ (vendor >> 4) ^ (vendor >> 8) ^ (vendor >> 12)) & 0xF;
    AppendLsbFirst(b, vendor, 16);
    AppendLsbFirst(b, parity, 4);
    AppendLsbFirst(b, 0, 4);
    AppendLsbFirst(b, device, 8);
    AppendLsbFirst(b, subdevice, 8);
    AppendLsbFirst(b, command, 8);
    AppendLsbFirst(b, device ^ subdevice ^ command, 8);
    Repeated(out, PulseDistance({3456, 1728, 432, 432, 1296}, b), 130000);
}

// Sharp and Denon send each press a second time with the command bits
// inverted, which no former can know to belong to the first: a press is
// the first frame.
void SharpPress(int button, int, PressFrames& out) {
    BitList b;
    AppendLsbFirst(b, 0x01, 5);
    AppendLsbFirst(b, kCommands[button], 8);
    b.push_back(1);  // expansion
    b.push_back(0);  // check
    out.frames = {PulseDistance({0, 0, 320, 680, 1680}, b)};
    out.periodUs = 40000;
}

void DenonPress(int button, int, PressFrames& out) {
    BitList b;
    AppendLsbFirst(b, 0x08, 5);
    AppendLsbFirst(b, kCommands[button], 8);
    AppendLsbFirst(b, 0, 2);
    out.frames = {PulseDistance({0, 0, 275, 775, 1900}, b)};
    out.periodUs = 65000;
}

void MitsubishiPress(int button, int, PressFrames& out) {
    BitList b;
    AppendMsbFirst(b, 0x46, 8);
    AppendMsbFirst(b, kCommands[button], 8);
    Repeated(out, PulseDistance({0, 0, 300, 700, 1700}, b), 53000);
}

void RcaPress(int button, int, PressFrames& out) {
    BitList b;
    const uint32_t address = 0x0F & 0x5, command = kCommands[button];
    AppendMsbFirst(b, address, 4);
    AppendMsbFirst(b, command, 8);
    AppendMsbFirst(b, ~address, 4);
    AppendMsbFirst(b, ~command, 8);
    Repeated(out, PulseDistance({4000, 4000, 500, 1000, 2000}, b), 80000);
}

// Bi-phase, half-bit 889 us: 1 = idle then mark. Start bits 1 1, the
// toggle bit (flips every press), 5 address bits, 6 command bits.
void Rc5Press(int button, int press, PressFrames& out) {
    BitList b = {1, 1, press & 1};
    AppendMsbFirst(b, 0x05, 5);
    AppendMsbFirst(b, kCommands[button] & 0x3F, 6);
    std::vector<bool> halves;
    for (int bit : b) {
        halves.push_back(bit == 0);
        halves.push_back(bit != 0);
    }
    Repeated(out, FromHalves(halves, 889), 113778);
}

// Mode 0, unit 444 us: a 6-unit leader mark and 2-unit space, the start
// bit 1, mode 000, the double-length toggle bit, 8 address and 8 command
// bits; 1 = mark then idle.
void Rc6Press(int button, int press, PressFrames& out) {
    std::vector<bool> halves(6, true);
    halves.push_back(false);
    halves.push_back(false);
    auto bit = [&](int value, int units) {
        for (int u = 0; u < units; ++u) halves.push_back(value != 0);
        for (int u = 0; u < units; ++u) halves.push_back(value == 0);
    };
    bit(1, 1);
    for (int i = 0; i < 3; ++i) bit(0, 1);
    bit(press & 1, 2);
    BitList b;
    AppendMsbFirst(b, 0x04, 8);
    AppendMsbFirst(b, kCommands[button], 8);
    for (int value : b) bit(value, 1);
    Repeated(out, FromHalves(halves, 444), 106667);
}

// 24 bits as 12 two-bit symbols, each a 167 us mark and a space of 278,
// 444, 611 or 778 us; a 417 us leader mark and 278 us space, a stop mark.
void RcmmPress(int button, int, PressFrames& out) {
    const uint32_t data = 0x2C3000 | (kCommands[button] << 2) | 1;
    const uint32_t spaces[4] = {278, 444, 611, 778};
    Levels d = {417, 278};
    for (int i = 11; i >= 0; --i) {
        d.push_back(167);
        d.push_back(spaces[(data >> (2 * i)) & 3]);
    }
    d.push_back(167);
    Repeated(out, d, 28000);
}

double Gaussian(std::mt19937_64& random) { return std::normal_distribution<double>(0.0, 1.0)(random); }
double Uniform(std::mt19937_64& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

struct Edge {
    double us;
    bool mark;  // the level after the change is light
};

// The frames' edges on the receiver's output, in microseconds.
std::vector<Edge> ReceiverEdges(const PressFrames& press, Receiver receiver, std::mt19937_64& random) {
    std::vector<Edge> edges;
    const double stretch = Uniform(random, 50, 150);  // per press
    for (size_t f = 0; f < press.frames.size(); ++f) {
        const Levels& levels = press.frames[f];
        double t = static_cast<double>(f) * press.periodUs;
        for (size_t i = 0; i <= levels.size(); ++i) {
            const bool markStarts = i % 2 == 0 && i < levels.size();
            if (receiver == Receiver::Harsh) {
                edges.push_back({t, markStarts});
                if (i < levels.size()) {
                    const double length = levels[i] * (1.0 + 0.03 * Gaussian(random)) + Uniform(random, -60, 60);
                    t += length < 1 ? 1 : length;
                }
            } else {
                // A mark starts on time and ends late by the press's stretch
                // and its own jitter; every edge is seen up to 30 us late.
                const double late = markStarts ? 0 : stretch + Uniform(random, -10, 10);
                edges.push_back({t + late + Uniform(random, 0, 30), markStarts});
                if (i < levels.size()) t += levels[i];
            }
        }
    }
    for (size_t i = 1; i < edges.size(); ++i) {
        if (edges[i].us <= edges[i - 1].us) edges[i].us = edges[i - 1].us + 1;
    }
    return edges;
}

}  // namespace

const std::vector<Protocol>& Protocols() {
    static const std::vector<Protocol> list = {
        {"NEC", 6, true, NecPress},         {"NECext", 6, true, NecExtendedPress},
        {"Samsung32", 6, true, Samsung32Press}, {"SIRC12", 6, true, Sirc12Press},
        {"SIRC15", 6, true, Sirc15Press},   {"SIRC20", 6, true, Sirc20Press},
        {"JVC", 6, true, JvcPress},         {"Kaseikyo", 6, true, KaseikyoPress},
        {"Sharp", 6, false, SharpPress},    {"Denon", 6, false, DenonPress},
        {"Mitsubishi", 6, true, MitsubishiPress}, {"NEC42", 6, true, Nec42Press},
        {"RCA", 6, true, RcaPress},         {"RC5", 6, true, Rc5Press},
        {"RC6-0", 6, true, Rc6Press},       {"RC-MM", 6, true, RcmmPress},
    };
    return list;
}

const std::vector<Clock>& Clocks() {
    static const std::vector<Clock> list = {{"PIT", 1193180}, {"RTC", 8192}, {"TSC", 90000000}};
    return list;
}

std::vector<Burst> CapturePress(const PressFrames& press, Receiver receiver, const Clock& clock, bool inverted,
                                std::mt19937_64& random) {
    const std::vector<Edge> edges = ReceiverEdges(press, receiver, random);
    const double phase = Uniform(random, 0, 1e6 / static_cast<double>(clock.hz));
    const int64_t firstEdgeTimeout = std::llround(static_cast<double>(clock.hz) * 0.03);
    const int64_t gapTimeout = std::llround(static_cast<double>(clock.hz) * 0.0128);
    const uint16_t mask = 0x20;
    std::vector<Burst> bursts;
    size_t k = 0;
    while (k < edges.size()) {
        Burst burst;
        int64_t start = 0, last = 0;
        for (; k < edges.size(); ++k) {
            const int64_t stamp =
                static_cast<int64_t>(std::floor((edges[k].us + phase) * static_cast<double>(clock.hz) / 1e6));
            const size_t stored = burst.entries.size();
            if (stored == 0) start = stamp;
            if (stored >= static_cast<size_t>(kPulseBufferSize)) break;
            if (stored > 0 && stored < 10 && stamp - start > firstEdgeTimeout) break;
            if (stored >= 10 && stamp - last > gapTimeout) break;
            const bool low = edges[k].mark != inverted;
            burst.entries.push_back({static_cast<uint8_t>(low ? 0 : mask), stamp});
            last = stamp;
        }
        bursts.push_back(burst);
    }
    return bursts;
}

void LoadBurst(const Burst& burst, PulseBuffer& pulses) {
    for (size_t i = 0; i < burst.entries.size(); ++i)
        StorePulse(pulses, static_cast<int16_t>(i), burst.entries[i].level, burst.entries[i].stamp);
    pulses.LastEdgeIndex = static_cast<int16_t>(burst.entries.size() - 1);
}
