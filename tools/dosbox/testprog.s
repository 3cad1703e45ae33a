# TESTPROG.COM - a stand-in program for testing the DOSBox harness itself.
#
#   TESTPROG n [P] [D] [S]
#   TESTPROG L
#
# Prints "Hello" in colour 0Ah and "world" in colour 1Ch through the BIOS,
# then reads n keys (a digit 0-9), printing each key word in hex on its own
# line. P: wait for each key by polling with AH=01h first. D: before each
# key, drain pending keys with AH=01h/00h. S: read through DOS (int 21h
# AH=07h, one byte per read, so a two-part key takes two reads) and print
# the byte. Exit code: the character byte of
# the last key, or 42 when no key was read. L: read one line through DOS's
# buffered input (int 21h AH=0Ah, which waits inside DOS) and print it on
# the next line; exit code: its length. Moves int 60h to 1234:5678 and
# leaves it there, so that vector comparisons have a change to find.

        .code16
        .text
        .globl  _start
_start:
        cld
        mov     $0x81, %si
        xor     %cx, %cx                # CL = key count
        xor     %dx, %dx                # DL = poll, DH = drain
1:      lodsb
        cmp     $'\r', %al
        je      2f
        cmp     $'0', %al
        jb      1b
        cmp     $'9', %al
        ja      3f
        sub     $'0', %al
        mov     %al, %cl
        jmp     1b
3:      and     $0xdf, %al
        cmp     $'P', %al
        jne     4f
        mov     $1, %dl
4:      cmp     $'D', %al
        jne     5f
        mov     $1, %dh
5:      cmp     $'L', %al
        jne     6f
        movb    $1, line_read
6:      cmp     $'S', %al
        jne     1b
        movb    $1, dos_read
        jmp     1b
2:
        push    %cx
        push    %dx
        mov     $hello, %si
        mov     $0x0a, %bl
        call    put_colour
        mov     $world, %si
        mov     $0x1c, %bl
        call    put_colour
        call    newline
        pop     %dx
        pop     %cx

        push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        movw    $0x5678, 0x180
        movw    $0x1234, 0x182
        pop     %ds

        cmpb    $0, line_read
        jne     line_input
        mov     $42, %bp
        jcxz    done
key_loop:
        or      %dh, %dh
        jz      5f
6:      mov     $0x01, %ah
        int     $0x16
        jz      5f
        mov     $0x00, %ah
        int     $0x16
        jmp     6b
5:      or      %dl, %dl
        jz      7f
8:      mov     $0x01, %ah
        int     $0x16
        jz      8b
7:      cmpb    $0, dos_read
        jne     dos_key
        mov     $0x00, %ah
        int     $0x16
        mov     %ax, %bp
        push    %ax
        mov     %ah, %al
        call    put_hex
        pop     %ax
        call    put_hex
        call    newline
        loop    key_loop
done:
        mov     %bp, %ax
        mov     $0x4c, %ah
        int     $0x21

dos_key:
        push    %dx
        mov     $0x07, %ah
        int     $0x21
        pop     %dx
        xor     %ah, %ah
        mov     %ax, %bp
        call    put_hex
        call    newline
        loop    key_loop
        mov     %bp, %ax
        mov     $0x4c, %ah
        int     $0x21

line_input:
        mov     $line_buf, %dx
        mov     $0x0a, %ah
        int     $0x21
        call    newline
        mov     $line_buf+2, %si
        mov     line_buf+1, %cl
        xor     %ch, %ch
        mov     %cx, %bp
        jcxz    2f
1:      lodsb
        mov     $0x0e, %ah
        xor     %bh, %bh
        int     $0x10
        loop    1b
2:      call    newline
        mov     %bp, %ax
        mov     $0x4c, %ah
        int     $0x21

# SI -> ASCIIZ, BL = attribute: write with AH=09h, moving the cursor.
put_colour:
        lodsb
        or      %al, %al
        jz      9f
        push    %bx
        mov     $0x09, %ah
        xor     %bh, %bh
        mov     $1, %cx
        int     $0x10
        mov     $0x03, %ah
        int     $0x10
        inc     %dl
        mov     $0x02, %ah
        int     $0x10
        pop     %bx
        jmp     put_colour
9:      ret

newline:
        mov     $0x0e0d, %ax
        int     $0x10
        mov     $0x0e0a, %ax
        int     $0x10
        ret

put_hex:
        push    %ax
        shr     $4, %al
        call    put_nibble
        pop     %ax
put_nibble:
        and     $0x0f, %al
        add     $'0', %al
        cmp     $'9', %al
        jbe     1f
        add     $7, %al
1:      mov     $0x0e, %ah
        xor     %bh, %bh
        int     $0x10
        ret

dos_read: .byte 0
line_read: .byte 0
hello:  .asciz  "Hello "
world:  .asciz  "world"
line_buf:
        .byte   80, 0
        .space  81
