#!/bin/sh
# Prints the use of the two 64 KB segments of a DOS executable (code; data,
# BSS and stack), from the section symbols of the linker script, and what of
# them a resident copy keeps.
set -eu
elf="$1"
name="$2"
sym() { printf '%d' "0x$(nm "$elf" | awk -v s="$1" '$3 == s { print $1 }')"; }
text=$(( $(sym __text_end) - $(sym __text_start) ))
rodata=$(( $(sym __rodata_end) - $(sym __rodata_start) ))
data=$(( $(sym __data_end) - $(sym __data_start) ))
bss=$(( $(sym __bss_end) - $(sym __bss_start) ))
stack=$(( $(sym __stack_top) - $(sym __stack_bottom) ))
transient_data=$(( $(sym __transient_data_end) - $(sym __transient_data_start) ))
transient_bss=$(( $(sym __transient_bss_end) - $(sym __transient_bss_start) ))
data_total=$(( $(sym __transient_bss_end) ))
file=$(( $(sym __file_size) ))
printf '%s: code %d of 65536 bytes (%d free); rodata %d, data %d, bss %d, stack %d, transient data %d and bss %d = %d of 65536 bytes (%d free); file %d bytes\n' \
    "$name" "$text" $((65536 - text)) "$rodata" "$data" "$bss" "$stack" "$transient_data" "$transient_bss" \
    "$data_total" $((65536 - data_total)) "$file"
code_segment=$(( $(sym __code_paragraphs) * 16 ))
# The optional code (the robust former's) is kept only when the settings
# choose it; the figures are those of a copy that gives it back.
resident_code=$(( $(sym __optional_code_paragraphs) * 16 ))
optional_code=$(( $(sym __resident_code_paragraphs) * 16 - resident_code ))
resident_data=$(( $(sym __resident_data_paragraphs) * 16 ))
# KOVRIN.EXE keeps only the first bytes of its Program, the last object of
# the resident data: the first word of kovrin_image_layout; and after them
# the part of the key-name pool that the key file fills.
if nm "$elf" | grep -q ' kovrin_image_layout$'; then
    at=$(sym kovrin_image_layout)
    kept=$(objdump -s -j .rodata --start-address="$at" --stop-address=$((at + 2)) "$elf" |
        awk '/^ [0-9a-f]+ / { print substr($2, 3, 2) substr($2, 1, 2); exit }')
    resident_data=$(( ($(sym program) + 0x$kept + 15) / 16 * 16 ))
    # The last word: the size of the hooks' regions, which the linker's
    # stack must match.
    regions=$(objdump -s -j .rodata --start-address=$((at + 14)) --stop-address=$((at + 16)) "$elf" |
        awk '/^ [0-9a-f]+ / { print substr($2, 3, 2) substr($2, 1, 2); exit }')
    if [ $((0x$regions)) -ne "$stack" ]; then
        echo "$name: the stack (STACK_SIZE in dos/kovrin.ld.in) is $stack bytes, the regions of resident/flags.h $((0x$regions))" >&2
        exit 1
    fi
fi
printf '%s: resident %d bytes with the PSP, before the key names: code %d (optional code %d more), data %d, stack %d; given back at going resident: %d bytes of code, %d of data\n' \
    "$name" $((256 + resident_code + resident_data)) "$resident_code" "$optional_code" $((resident_data - stack)) "$stack" \
    $((code_segment - resident_code)) $(( ($(sym __alloc_paragraphs) * 16 + $(sym __image_end)) - resident_data ))
