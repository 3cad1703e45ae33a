# QEMUCTL.COM - the batch's side of the FreeDOS runner's handshake.
#
#   QEMUCTL n    record that the batch has reached step n (decimal, 0-255):
#                0040:00F0 becomes "KT" and 0040:00F2 the step, in the BIOS
#                data area's inter-application bytes, which the runner reads
#                through QEMU's monitor
#   QEMUCTL X    end the emulator: a byte written to the debug exit port
#                (F4h) stops QEMU; anywhere else the program ends with
#                exit code 1
# Prints nothing; exit code 0.

        .code16
        .text
        .globl  _start
_start:
        cld
        mov     $0x81, %si
1:      lodsb
        cmp     $' ', %al
        je      1b
        and     $0xdf, %al
        cmp     $'X', %al
        je      quit
        dec     %si
        xor     %bx, %bx                # BL = step
2:      lodsb
        sub     $'0', %al
        jb      3f
        cmp     $9, %al
        ja      3f
        mov     %al, %cl
        mov     %bl, %al
        mov     $10, %ah
        mul     %ah
        add     %cl, %al
        mov     %al, %bl
        jmp     2b
3:      push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        movw    $0x544b, %es:0xf0       # "KT"
        mov     %bl, %es:0xf2
        pop     %es
        mov     $0x4c00, %ax
        int     $0x21

quit:
        mov     $0xf4, %dx
        xor     %al, %al
        out     %al, %dx
        mov     $0x4c01, %ax
        int     $0x21
