// The serial port as an input pin in the simulated PC: which port and line,
// the register writes of the installation in their order, the vector and the
// interrupt controllers, and suspending and resuming reception.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vectors.h"
#include "tests/ir/reception_rig.h"

namespace {

using namespace std::chrono_literals;
using sim::kMs;
using test::ReceptionRig;

// The write logs are cleared inside the running process just before Install, so the comparison
// sees the installation's own writes and nothing from the simulated PC's earlier set-up.
TEST(SerialPort, InstallationWritesEveryRegisterInItsOrder) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        pc.Com(1).ClearWriteLog();
        pc.Pic().ClearLogs();
        rig.Install(kTimingTime);
        struct Write {
            uint16_t offset;
            uint8_t value;
            bool dlab;
        };
        // Each entry is a register offset, the value and the state of the divisor latch bit at
        // that write. Writing 83h to offset 3 sets that bit, so the next writes to offsets 0 and 1
        // load the divisor, 01h and 00h giving 1; writing 03h then clears it and offset 1 is the
        // interrupt enable register again. The order therefore matters as much as the values.
        const std::vector<Write> expected = {
            {1, 0x00, false},  // the removal that precedes every installation
            {2, 0x00, false}, {3, 0x83, false}, {0, 0x01, true}, {1, 0x00, true},  {3, 0x03, false},
            {1, 0x00, false}, {4, 0x1F, false}, {4, 0x07, false}, {1, 0x08, false}, {4, 0x07, false},
            {4, 0x0F, false}, {4, 0x0F, false},
        };
        const auto& log = pc.Com(1).WriteLog();
        // The sizes must agree before the loop, which indexes both lists by the log's length. A
        // failed ASSERT leaves only this lambda, not the whole test function.
        ASSERT_EQ(log.size(), expected.size());
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].offset, expected[i].offset) << "write " << i;
            EXPECT_EQ(log[i].value, expected[i].value) << "write " << i;
            EXPECT_EQ(log[i].dlab, expected[i].dlab) << "write " << i;
        }
        EXPECT_EQ(pc.Com(1).Divisor(), 1);
        // The partner port at 3E8h is absent: its MCR gets FFh AND 07h.
        bool partnerWritten = false;
        // No simulated UART answers at 3E8h, so its modem control write, at 3E8h + 4 = 3ECh, shows
        // up only among the unclaimed writes.
        for (const auto& w : pc.UnclaimedWrites())
            if (w.port == 0x3EC && w.value == 0x07) partnerWritten = true;
        EXPECT_TRUE(partnerWritten);
        // The 50 ms wait comes before the vector is set.
        EXPECT_GE(log[11].time - log[10].time, 50 * kMs);

        // IRQ 4 is on the master controller, whose vectors start at 08h: 08h + 4 = 0Ch. Its mask
        // bit is 1 << 4 = 10h, and a clear bit lets the line through.
        EXPECT_EQ(pc.Vector(0x0C), CaptureHookAddress(p, HandOverBurst));
        EXPECT_EQ(pc.Pic().MasterMask() & 0x10, 0);
        // A specific end of interrupt is 60h plus the line, so IRQ 4 gives 64h at port 20h.
        bool eoi = false;
        for (const auto& w : pc.Pic().WriteLog())
            if (w.port == 0x20 && w.value == 0x64) eoi = true;
        EXPECT_TRUE(eoi);
        EXPECT_EQ(p.serial.ReceptionEnabled, 1);
        // Bit 3 alone is set: the UART interrupts on modem status changes and not on data or line
        // errors.
        EXPECT_EQ(pc.Com(1).Ier(), 0x08);
    });
}

struct PortCase {
    const char* name;
    test::PortChoice port;
    uint16_t tableBase;  // BIOS table entry of COMNumber (when 1 to 4)
    // Base address that COMADDR must hold after installation, whether it came from the table or
    // the setting. It also picks the UART whose pin the test drives.
    uint16_t usedBase;
    // Master lines start at 08h and slave lines at 70h, so IRQ 3 gives 0Bh and IRQ 10 gives 70h +
    // 2 = 72h.
    uint8_t vector;
    // Mask bits that must be 0 after installation. IRQ 10 needs two: bit 2 on the slave for itself
    // and bit 2 on the master for the cascade, both 04h.
    uint8_t masterBitsCleared;
    uint8_t slaveBitsCleared;
};

class SerialPorts : public testing::TestWithParam<PortCase> {};

TEST_P(SerialPorts, PortFromTheTableOrTheSettingCapturesOnItsLine) {
    const PortCase& c = GetParam();
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    sim::Uart8250& uart = c.usedBase == 0x2E8 ? pc.AddUart(0x2E8, 10) : pc.Com(c.usedBase == 0x3F8 ? 1 : 2);
    // Only numbers 1 to 4 have a BIOS table entry, so cases with 0 or 5 leave the table as it is.
    // The entry must be in place before Install looks the port up.
    if (c.port.COMNumber >= 1 && c.port.COMNumber <= 4) pc.SetComPortBase(c.port.COMNumber, c.tableBase);
    rig.Run([&] {
        const FarPtr before = pc.Vector(c.vector);
        rig.Install(kTimingAuto, kPinDsr, c.port);
        EXPECT_EQ(p.config.COMADDR, c.usedBase);
        EXPECT_EQ(pc.Vector(c.vector), CaptureHookAddress(p, HandOverBurst));
        EXPECT_EQ(pc.Pic().MasterMask() & c.masterBitsCleared, 0);
        EXPECT_EQ(pc.Pic().SlaveMask() & c.slaveBitsCleared, 0);
        std::vector<uint64_t> edges = rig.Play(uart, sim::ModemPin::Dsr, pc.Now() + 5 * kMs, test::NecFrame(0x1234));
        pc.RunUntil(edges.back() + 40 * kMs);
        // The frame has 2 + 64 + 1 = 67 durations, hence 68 edges with the opening one, and the
        // last has index 67 counting from 0.
        EXPECT_EQ(p.pulses.LastEdgeIndex, 67);
        // An in-service bit still set here would mean an interrupt without its end of interrupt. A
        // slave line has to be ended on both controllers.
        EXPECT_EQ(pc.Pic().MasterIsr(), 0);
        EXPECT_EQ(pc.Pic().SlaveIsr(), 0);
        rig.Remove();
        EXPECT_EQ(pc.Vector(c.vector), before);
        EXPECT_EQ(uart.Ier(), 0);
    });
}

INSTANTIATE_TEST_SUITE_P(, SerialPorts,
                         testing::Values(
                             // The table wins over COMADDR.
                             PortCase{"Com2OnIrq3", {2, 0x3F8, 3}, 0x2F8, 0x2F8, 0x0B, 0x08, 0x00},
                             PortCase{"Com1OnIrq4", {1, 0x2F8, 4}, 0x3F8, 0x3F8, 0x0C, 0x10, 0x00},
                             // Slave line: its bit and the cascade.
                             PortCase{"AddressOnIrq10", {0, 0x2E8, 10}, 0, 0x2E8, 0x72, 0x04, 0x04},
                             PortCase{"NumberFiveUsesTheAddress", {5, 0x2E8, 10}, 0, 0x2E8, 0x72, 0x04, 0x04},
                             // No port in the table: COMADDR stays in force.
                             PortCase{"EmptyTableEntryKeepsTheAddress", {3, 0x2F8, 3}, 0, 0x2F8, 0x0B, 0x08, 0x00}),
                         [](const testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

// DOSBox leaves the slave's unused vectors at 0000:0000: after removal the
// vector is empty again and the line masked, so that nothing points into the
// ended program and no interrupt can jump to address 0.
TEST(SerialPort, AnEmptyVectorIsSetBackAndItsLineMaskedAtRemoval) {
    for (int16_t irq : {10, 11, 13, 14, 15, 5}) {
        SCOPED_TRACE(irq);
        ReceptionRig rig;
        sim::SimPc& pc = rig.pc();
        pc.AddUart(0x2E8, static_cast<uint8_t>(irq));
        const uint8_t vector = SerialVectorNumber(irq);
        pc.SetVectorRaw(vector, FarPtr{0, 0});
        rig.Run([&] {
            // Taken before installation, because removal may add only the line's own bit to the
            // mask and must leave the other lines as they were.
            const uint8_t masterBefore = pc.Pic().MasterMask();
            rig.Install(kTimingAuto, kPinDsr, {0, 0x2E8, irq});
            EXPECT_EQ(pc.Vector(vector), CaptureHookAddress(rig.program(), HandOverBurst));
            rig.Remove();
            EXPECT_EQ(pc.Vector(vector), (FarPtr{0, 0}));
            // Line number within its controller: IRQ 10 becomes 2 on the slave, IRQ 5 stays 5 on
            // the master.
            const uint8_t line = static_cast<uint8_t>(irq & 7);
            if (irq >= 8) {
                EXPECT_NE(pc.Pic().SlaveMask() & (1u << line), 0u);
                EXPECT_EQ(pc.Pic().MasterMask() & 0x04, 0) << "the cascade serves the other slave lines";
            } else {
                EXPECT_EQ(pc.Pic().MasterMask(), masterBefore | (1u << line));
            }
        });
    }
}

TEST(SerialPort, SlaveLineGetsItsSpecificEndOfInterruptAtInstallation) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    pc.AddUart(0x2E8, 10);
    rig.Run([&] {
        pc.Pic().ClearLogs();
        rig.Install(kTimingAuto, kPinDsr, {0, 0x2E8, 10});
        std::vector<std::pair<uint16_t, uint8_t>> eois;
        // The top three bits 011 mark a specific end of interrupt. 62h passes the filter, while
        // the non-specific 20h does not.
        for (const auto& w : pc.Pic().WriteLog())
            if ((w.port == 0x20 || w.port == 0xA0) && (w.value & 0xE0) == 0x60) eois.emplace_back(w.port, w.value);
        ASSERT_FALSE(eois.empty());
        // The slave's command must come first: 60h + (10 - 8) = 62h at port A0h.
        EXPECT_EQ(eois.front(), std::make_pair(uint16_t{0xA0}, uint8_t{0x62}));
    });
}

// If the second installation saved the vector again, it would save the program's own hook, and
// removal would then leave the vector pointing into the program.
TEST(SerialPort, InstallingTwiceKeepsTheVectorFoundFirst) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        const FarPtr original = pc.Vector(0x0C);
        rig.Install(kTimingAuto);
        DisableInterrupts();
        InstallSerialPort(p, CaptureHookAddress(p, HandOverBurst));
        EnableInterrupts();
        EXPECT_EQ(pc.Vector(0x0C), CaptureHookAddress(p, HandOverBurst));
        EXPECT_EQ(p.serial.OldSerialVector, original);
        rig.Remove();
        EXPECT_EQ(pc.Vector(0x0C), original);
    });
}

TEST(SerialPort, RemovingWithoutInstallationLeavesTheVectorAlone) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        p.config.COMADDR = 0x3F8;
        p.config.COMIRQ = 4;
        const FarPtr original = pc.Vector(0x0C);
        RemoveSerialPort(p);
        EXPECT_EQ(pc.Vector(0x0C), original);
        EXPECT_EQ(p.serial.ReceptionEnabled, 0);
    });
}

TEST(SerialPort, ChangesWhileSuspendedAreLostAndReceptionGoesOnAfterResume) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    rig.Run([&] {
        rig.Install(kTimingAuto);
        DisableInterrupts();
        SuspendReception(p.serial);
        EnableInterrupts();
        EXPECT_EQ(p.serial.ReceptionEnabled, 0);
        EXPECT_EQ(pc.Com(1).Ier() & 0x08, 0);
        std::vector<uint64_t> lost = rig.Play(pc.Com(1), sim::ModemPin::Dsr, pc.Now() + 5 * kMs, {600us});
        pc.RunUntil(lost.back() + 10 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, -1);
        // Bit 1 of the modem status register is the latched DSR change. It is still set because
        // nothing read the register while reception was suspended.
        EXPECT_NE(pc.Com(1).PeekMsr() & 0x02, 0);
        ResumeReception(p.serial);
        EXPECT_EQ(p.serial.ReceptionEnabled, 1);
        EXPECT_EQ(pc.Com(1).Ier() & 0x08, 0x08);
        EXPECT_EQ(pc.Com(1).PeekMsr() & 0x0F, 0) << "the resume drains the old change";
        // Time passes with the pin at rest, so a leftover change that raised a late interrupt
        // would show as a first entry instead of -1.
        pc.RunUntil(pc.Now() + 10 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, -1);
        std::vector<uint64_t> edges = rig.Play(pc.Com(1), sim::ModemPin::Dsr, pc.Now() + 5 * kMs, test::NecFrame(5));
        pc.RunUntil(edges.back() + 40 * kMs);
        EXPECT_EQ(p.pulses.LastEdgeIndex, 67);
    });
}

// A UART that always reports a pending cause.
class StuckUart : public sim::Device {
public:
    explicit StuckUart(uint16_t base) : base_(base) {}
    bool Claims(uint16_t port) const override { return port >= base_ && port < base_ + 8; }
    uint8_t Read(uint16_t port, uint64_t) override {
        ++reads;
        (void)port;
        // In the interrupt identification register a clear bit 0 means a cause is pending, so a
        // loop waiting for that bit to be set would never end on this device.
        return 0x00;
    }
    void Write(uint16_t, uint8_t, uint64_t) override {}
    int reads = 0;

private:
    uint16_t base_;
};

TEST(SerialPort, StuckUartEndsEveryDrainAfterThreeHundredPasses) {
    ReceptionRig rig;
    sim::SimPc& pc = rig.pc();
    Program& p = rig.program();
    // The simulated PC takes ownership of the device; the reference is kept to read and reset its
    // counter.
    StuckUart& stuck = static_cast<StuckUart&>(pc.AddDevice(std::make_unique<StuckUart>(0x2E8)));
    rig.Run([&] {
        p.config.COMNumber = 0;
        p.config.COMADDR = 0x2E8;
        p.config.COMIRQ = 10;
        p.HandlerStackTop = ResidentStackTop();
        const uint64_t start = pc.Now();
        DisableInterrupts();
        InstallSerialPort(p, CaptureHookAddress(p, HandOverBurst));
        EXPECT_LT(pc.Now() - start, 4 * sim::kSecond);

        stuck.reads = 0;
        SuspendReception(p.serial);
        // One read plus 300 x 5 gives 1501.
        EXPECT_EQ(stuck.reads, 1 + 300 * 5);  // IER, then 300 x (a test and four reads)
        EXPECT_EQ(p.serial.ReceptionEnabled, 0);
        stuck.reads = 0;
        const uint64_t resumed = pc.Now();
        ResumeReception(p.serial);
        // The last pass skips the test, so the count is 1 + 1200 + 299 = 1500, one fewer than for
        // suspending.
        EXPECT_EQ(stuck.reads, 1 + 300 * 4 + 299);  // IER, 300 x four reads, a test after all but the last
        EXPECT_LT(pc.Now() - resumed, sim::kSecond);
        EXPECT_EQ(p.serial.ReceptionEnabled, 1);
        EnableInterrupts();
    });
}

}  // namespace
