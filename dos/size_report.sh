#!/bin/sh
# Prints the use of the two 64 KB segments of a DOS executable (code; data,
# BSS and stack), from the section symbols of the linker script.
set -eu
elf="$1"
name="$2"
sym() { printf '%d' "0x$(nm "$elf" | awk -v s="$1" '$3 == s { print $1 }')"; }
text=$(( $(sym __text_end) - $(sym __text_start) ))
rodata=$(( $(sym __rodata_end) - $(sym __rodata_start) ))
data=$(( $(sym __data_end) - $(sym __data_start) ))
bss=$(( $(sym __bss_end) - $(sym __bss_start) ))
stack=$(( $(sym __stack_top) - $(sym __stack_bottom) ))
data_total=$(( $(sym __stack_top) ))
file=$(( $(sym __file_size) ))
printf '%s: code %d of 65536 bytes (%d free); rodata %d, data %d, bss %d, stack %d = %d of 65536 bytes (%d free); file %d bytes\n' \
    "$name" "$text" $((65536 - text)) "$rodata" "$data" "$bss" "$stack" "$data_total" $((65536 - data_total)) "$file"
resident_code=$(( $(sym __resident_code_paragraphs) * 16 ))
resident_data=$(( $(sym __resident_data_paragraphs) * 16 ))
printf '%s: resident code %d, data with stack %d, block with the PSP %d bytes; %d bytes of transient code given back\n' \
    "$name" "$resident_code" "$resident_data" $((256 + resident_code + resident_data)) $(( $(sym __code_paragraphs) * 16 - resident_code ))
