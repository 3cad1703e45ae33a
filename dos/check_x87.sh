#!/bin/sh
# Fails when the code section of a DOS executable holds an x87 instruction.
# The code is 16-bit with operand- and address-size prefixes, so it is
# disassembled as 8086-mode code, where objdump honours those prefixes.
set -eu
elf="$1"
work="${elf}.text.bin"
objcopy -O binary -j .text "$elf" "$work"
listing="${elf}.text.lst"
objdump -D -b binary -m i8086 "$work" > "$listing"
# Mnemonic is the third tab-separated field of an instruction line.
found=$(awk -F'\t' 'NF >= 3 { split($3, m, " "); if (m[1] ~ /^f/ || m[1] == "wait" || m[1] == "fwait") print }' "$listing" || true)
if [ -n "$found" ]; then
    echo "$elf: x87 instructions in the code:" >&2
    echo "$found" | head -20 >&2
    exit 1
fi
