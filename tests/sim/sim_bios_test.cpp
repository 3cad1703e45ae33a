/*
 * Exercises the BIOS side of a simulated PC: keyboard, teletype screen output, speaker and waits.
 * The platform functions take no machine argument and act on the simulated one, so each test
 * constructs its SimPc first. Key presses are scheduled at virtual times and arrive as interrupts
 * once RunUntil or a blocking call moves the clock past them. Results are then read back through
 * the platform calls or from the logs, buffers and screen cells of the SimPc.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bda.h"
#include "platform/bios.h"
#include "platform/handlers.h"
#include "platform/ports.h"
#include "platform/vectors.h"
#include "sim/sim_pc.h"

namespace {

using sim::kMs;

TEST(SimKeyboard, KeyPressGoesThroughIrq1IntoTheBuffer) {
    sim::SimPc pc;
    pc.PressKey(0x1E61, 0x1E, 5 * kMs);  // 'a'
    pc.RunUntil(4 * kMs);
    KeyCode key;
    EXPECT_FALSE(BiosPeekKey(key));
    pc.RunUntil(50 * kMs);
    EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{0x1E61});
    EXPECT_EQ(pc.InterruptCount(0x09), 2u);  // make and release
    EXPECT_EQ(BiosReadKey(), 0x1E61);
    // Equal head and tail pointers mean an empty ring.
    EXPECT_EQ(KeyboardHead(), KeyboardTail());
}

TEST(SimKeyboard, HookOnInt09SeesTheScanCodeBeforeTheBios) {
    sim::SimPc pc;
    std::vector<uint8_t> codes;
    FarPtr previous = GetVector(0x09);
    SetVector(0x09, pc.RegisterHandler(
                        [&] {
                            // The hook's read must leave the code at port 60h, because the chained
                            // BIOS handler reads it again to store the key.
                            codes.push_back(InPort8(0x60));
                            CallInterrupt(previous);
                        },
                        pc.ShellPsp()));
    pc.PressKey(0x1C0D, 0x1C, 1 * kMs);
    pc.RunUntil(100 * kMs);
    // The release code is the make code with bit 7 set: 0x1C | 0x80 = 0x9C.
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x1C, 0x9C}));
    EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{0x1C0D});
}

TEST(SimKeyboard, SoftwareInt09StoresNothing) {
    sim::SimPc pc;
    pc.PressKey(0x1E61, 0x1E, 1 * kMs, 0);
    pc.RunUntil(10 * kMs);
    // No new code waits at the keyboard, so running the handler by hand must not store the earlier
    // key twice.
    RaiseInterrupt(0x09);
    EXPECT_EQ(pc.KeyBuffer().size(), 1u);
}

TEST(SimKeyboard, BufferHoldsFifteenKeys) {
    sim::SimPc pc;
    // The ring has sixteen words, but one stays free, because a full ring would otherwise have
    // head equal to tail and look empty.
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(BiosStoreKey(static_cast<KeyCode>(0x1E61 + i))) << i;
    EXPECT_FALSE(BiosStoreKey(0x3062));
    KeyCode key = 0;
    ASSERT_TRUE(BiosPeekEnhancedKey(key));
    EXPECT_EQ(key, 0x1E61);
    EXPECT_EQ(pc.KeyBuffer().size(), 15u);  // peek leaves it
    for (int i = 0; i < 15; ++i) EXPECT_EQ(BiosReadKey(), 0x1E61 + i);
    EXPECT_FALSE(BiosPeekEnhancedKey(key));
    // The ring wraps: more keys fit after reading.
    EXPECT_TRUE(BiosStoreKey(0x3062));
    EXPECT_EQ(BiosReadKey(), 0x3062);
}

TEST(SimKeyboard, StandardReadTranslatesEnhancedKeys) {
    sim::SimPc pc;
    pc.StoreKey(0x48E0);  // grey up arrow
    pc.StoreKey(0x48E0);
    pc.StoreKey(0x8500);  // F11: only on an enhanced keyboard
    pc.StoreKey(0x1E61);
    sim::Registers& r = pc.Regs();
    // Function 00h turns the E0h low byte of a grey key into 00h, so 0x48E0 is returned as 0x4800.
    r.ax = 0x0000;
    pc.Interrupt(0x16);
    EXPECT_EQ(r.ax, 0x4800);
    r.ax = 0x1000;
    pc.Interrupt(0x16);
    EXPECT_EQ(r.ax, 0x48E0);  // function 10h: unchanged
    // Function 01h peeks. It discards the F11 word, which the standard functions cannot report,
    // and then finds 0x1E61; a clear zero flag means that a key is waiting.
    r.ax = 0x0100;
    pc.Interrupt(0x16);
    EXPECT_FALSE(r.zf);
    EXPECT_EQ(r.ax, 0x1E61);  // F11 dropped
}

TEST(SimKeyboard, BlockingReadWaitsForTheNextKey) {
    sim::SimPc pc;
    pc.PressKey(0x1071, 0x10, 300 * kMs);
    EXPECT_EQ(BiosReadKey(), 0x1071);
    EXPECT_GE(pc.Now(), 300 * kMs);
    EXPECT_LT(pc.Now(), 301 * kMs);
    // Ticks come about every 54.9 ms, and 300 / 54.9 is 5.46, so five have passed.
    EXPECT_EQ(TickCount(), 5u);  // ticks went on during the wait
}

TEST(SimKeyboard, CtrlBreakRaisesInt1BAndLeavesAZeroWord) {
    sim::SimPc pc;
    pc.StoreKey(0x1E61);
    SetVector(0x1B, BreakHandlerAddress());
    EXPECT_FALSE(BreakPending());
    pc.CtrlBreakAt(10 * kMs);
    pc.RunUntil(50 * kMs);
    EXPECT_TRUE(BreakPending());
    // The break empties the buffer first, so the 'a' stored above is gone and just the zero word
    // remains.
    EXPECT_EQ(pc.KeyBuffer(), std::vector<KeyCode>{0x0000});
    ClearBreak();
    EXPECT_FALSE(BreakPending());
}

TEST(SimScreen, CharactersWithAttributesAdvanceTheCursor) {
    sim::SimPc pc;
    for (char c : std::string("Hi")) BiosWriteCharacter(c, 0x0E);
    BiosWriteCharacter('!', 0x1F);
    EXPECT_EQ(pc.ScreenRow(0), "Hi!");
    EXPECT_EQ(pc.ScreenAttribute(0, 0), 0x0E);
    EXPECT_EQ(pc.ScreenAttribute(0, 2), 0x1F);
    EXPECT_EQ(pc.ScreenAttribute(0, 3), 0x07);
    EXPECT_EQ(pc.CursorColumn(), 3);
    // An attribute marker appears where the attribute changes, not before each character.
    EXPECT_EQ(pc.ScreenTextWithAttributes(), "<0E>Hi<1F>!\n");
    EXPECT_EQ(BiosAttributeAtCursor(), 0x07);
}

TEST(SimScreen, ControlCharactersActAsTheTeletypeDoes) {
    sim::SimPc pc;
    // The backspace moves the cursor back onto 'c' and X overwrites it; the bell is logged and
    // leaves the cursor alone.
    for (char c : std::string("abc\bX\r\nnext\a")) BiosWriteCharacter(c, 0x07);
    EXPECT_EQ(pc.ScreenText(), "abX\nnext\n");
    EXPECT_EQ(pc.BellLog().size(), 1u);
    EXPECT_EQ(pc.CursorRow(), 1);
    EXPECT_EQ(pc.CursorColumn(), 4);
}

TEST(SimScreen, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
    sim::SimPc pc;
    pc.SetCursor(24, 78);
    BiosWriteCharacter('x', 0x4E);
    BiosWriteCharacter('y', 0x4E);  // last cell: wraps and scrolls
    // The text was written on row 24; the scroll after 'y' moved it up to row 23.
    EXPECT_EQ(pc.ScreenRow(23), std::string(78, ' ') + "xy");
    EXPECT_EQ(pc.CursorRow(), 24);
    EXPECT_EQ(pc.CursorColumn(), 0);
    BiosWriteCharacter('\n', 0x4E);
    EXPECT_EQ(pc.ScreenRow(22), std::string(78, ' ') + "xy");
    EXPECT_EQ(pc.ScreenAttribute(24, 0), 0x07);  // the new line is blank in 07h
}

TEST(SimSpeaker, TonesAndWaitsAreLoggedOnTheVirtualClock) {
    sim::SimPc pc;
    SpeakerOn(1000);
    WaitMilliseconds(50);
    SpeakerOff();
    ASSERT_EQ(pc.SpeakerLog().size(), 2u);
    EXPECT_EQ(pc.SpeakerLog()[0].frequency, 1000);
    EXPECT_EQ(pc.SpeakerLog()[1].frequency, 0);
    // The clock also charges for port accesses, so the gap is the wait plus four of them.
    EXPECT_EQ(pc.SpeakerLog()[1].time - pc.SpeakerLog()[0].time, 50 * kMs + 4 * pc.costs().port);
}

TEST(SimSpeaker, WaitMillisecondsNeedsNoInterrupts) {
    sim::SimPc pc;
    DisableInterrupts();
    WaitMilliseconds(100);
    EXPECT_EQ(TickCount(), 0u);
    EnableInterrupts();
    // In the BIOS's mode 3 the timer's output falls half a tick after it
    // rose: the tick that waited longer is lost, the controller answers with
    // its spurious vector.
    EXPECT_EQ(pc.InterruptCount(0x0F), 1u);
    WaitMilliseconds(100);
    // Ticks fall due at about 55, 110 and 165 ms. The first was lost with interrupts off, which
    // leaves two.
    EXPECT_EQ(TickCount(), 2u);
}

}  // namespace
