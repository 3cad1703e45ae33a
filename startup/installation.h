// Installation of the hooks for "-r" and "-d", and the foreground run of
// "-d" that ends on a capital "Q".
#pragma once

struct Program;

// Processor check, time source and capture limits, the timing report, then
// with interrupts disabled the timer, keyboard and DOS-idle hooks, the
// real-time clock and the serial port. Leaves interrupts disabled.
// Ends the start, before anything is removed or installed, when the port
// settings would make the installation program the system board's chips or
// hook one of their lines.
void RefuseSystemBoardPort(Program& program);
void InstallProgram(Program& program);

// InstallProgram's steps, which the tests of a part of the installation run
// alone. The processor check, the time source's frequency and the capture's
// limits:
void PrepareTiming(Program& program);
// System-timer timing stamps by the count of PIT channel 0, which must step
// by one per clock: with that source the channel goes to mode 2 (mode 3
// steps by two), with count 65536 keeping the tick rate.
void InstallPitTiming(const Program& program);
// With interrupts disabled and HandlerStackTop set: the real-time clock
// (RTC timing only) and the serial port, whose capture handler hands every
// burst to the scheduler.
void InstallReception(Program& program);
// Sets back the serial port and the real-time clock.
void RemoveReception(Program& program);

// Sets back what InstallProgram hooked: the serial port, the real-time
// clock, then vectors 28h, 61h, 09h and 08h.
void UndoInstallation(Program& program);

// "-d": installs, echoes keys until "Q", undoes the installation, sounds
// the end signal and ends with exit code 0. Ctrl-Break undoes the
// installation too before the program ends with 255.
[[noreturn]] void RunForeground(Program& program);
