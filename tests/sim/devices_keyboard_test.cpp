#include <gtest/gtest.h>

#include "sim/devices/keyboard_controller.h"
#include "sim/devices/irq_wired_or.h"

namespace {

// Records every level change the device drives, so tests can see edges.
struct IrqRecorder : sim::IrqLines {
    std::vector<std::pair<int, bool>> changes;
    bool level[16] = {};
    void SetIrq(int line, bool value) override {
        changes.emplace_back(line, value);
        level[line] = value;
    }
    // Replays the log of one line from a low start, so a repeated high counts once: high, high,
    // low, high gives 2.
    int RisingEdges(int line) const {
        int edges = 0;
        bool last = false;
        for (auto [l, v] : changes) {
            if (l != line) continue;
            if (v && !last) ++edges;
            last = v;
        }
        return edges;
    }
};

TEST(KeyboardController, PortSixtyGivesTheLatchedCodeAndReadDropsIrq1) {
    IrqRecorder irq;
    sim::KeyboardController kbc(irq);
    kbc.PressScanCode(0x1E, 100);
    EXPECT_TRUE(irq.level[1]);
    EXPECT_EQ(kbc.Read(0x64, 110) & 0x01, 0x01);
    EXPECT_EQ(kbc.Read(0x60, 120), 0x1E);
    EXPECT_FALSE(irq.level[1]);
    EXPECT_EQ(kbc.Read(0x64, 130) & 0x01, 0x00);
    // Chained handlers read the same code again.
    EXPECT_EQ(kbc.Read(0x60, 140), 0x1E);
    kbc.PressScanCode(0x9E, 200);  // the release
    EXPECT_EQ(kbc.Read(0x60, 210), 0x9E);
    EXPECT_EQ(irq.RisingEdges(1), 2);
}

TEST(KeyboardController, CodeArrivingBeforeTheReadGivesAFreshEdge) {
    IrqRecorder irq;
    sim::KeyboardController kbc(irq);
    kbc.PressScanCode(0x10, 0);
    kbc.PressScanCode(0x11, 10);
    // Nothing was read in between, so the line must have dropped and risen again for the second
    // code; a line merely held high would give 1.
    EXPECT_EQ(irq.RisingEdges(1), 2);
    EXPECT_EQ(kbc.Read(0x60, 20), 0x11);
    kbc.SetScanCode(0x2C);
    EXPECT_EQ(kbc.Read(0x60, 30), 0x2C);
    EXPECT_EQ(irq.RisingEdges(1), 2);
}

TEST(IrqWiredOr, LineStaysHighWhileAnyInputDrivesIt) {
    IrqRecorder irq;
    sim::IrqWiredOr wired(irq);
    sim::IrqLines& a = wired.AddInput();
    sim::IrqLines& b = wired.AddInput();
    a.SetIrq(4, true);
    b.SetIrq(4, true);
    a.SetIrq(4, false);
    EXPECT_TRUE(irq.level[4]);
    b.SetIrq(4, false);
    EXPECT_FALSE(irq.level[4]);
    // Four input calls, two changes: the second rise and the first fall are not passed on.
    EXPECT_EQ(irq.changes.size(), 2u);
}

}  // namespace
