/*
 * Copies the path without its last three characters, then appends; a path shorter than three
 * contributes nothing.
 */
#include "config/file_names.h"

#include "platform/text.h"

void MakeProgramFileName(const char* exePath, const char* extension, char* name) {
    uint16_t length = TextLength(exePath);
    CopyTextN(name, kFileNameMax + 1, exePath, length >= 3 ? static_cast<uint16_t>(length - 3) : 0);
    AppendText(name, kFileNameMax + 1, extension);
}
