# TSRHOOK.COM - a resident program of the tests' own, for chain safety: it
# hooks the timer (08h) and keyboard (09h) interrupts over whatever holds
# them and passes each interrupt on to the handler it found. It counts the
# interrupts in the BIOS data area's inter-application bytes, timer ticks in
# the word at 0040:00F4 and keyboard interrupts in the word at 0040:00F6
# (both set to 0 at installation), so a test sees that it keeps running.
# It gives back its environment and keeps only its handlers.

        .code16
        .text
        .globl  _start
_start:
        jmp     install

timer:
        push    %ds
        push    %ax
        mov     $0x40, %ax
        mov     %ax, %ds
        incw    0xf4
        pop     %ax
        pop     %ds
        ljmp    *%cs:old08

keyboard:
        push    %ds
        push    %ax
        mov     $0x40, %ax
        mov     %ax, %ds
        incw    0xf6
        pop     %ax
        pop     %ds
        ljmp    *%cs:old09

old08:  .word   0, 0
old09:  .word   0, 0
resident_end:

install:
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        movw    $0, %es:0xf4
        movw    $0, %es:0xf6
        mov     $0x3508, %ax
        int     $0x21
        mov     %bx, old08
        mov     %es, old08+2
        mov     $0x3509, %ax
        int     $0x21
        mov     %bx, old09
        mov     %es, old09+2
        pop     %es
        mov     $0x2508, %ax
        mov     $timer, %dx
        int     $0x21
        mov     $0x2509, %ax
        mov     $keyboard, %dx
        int     $0x21
        mov     0x2c, %ax
        mov     %ax, %es
        mov     $0x49, %ah
        int     $0x21
        movw    $0, 0x2c
        mov     $(resident_end - _start + 0x100 + 15) / 16, %dx
        mov     $0x3100, %ax
        int     $0x21
