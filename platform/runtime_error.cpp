/*
 * Builds the error line, prints it in the normal attribute and ends the program.
 */
#include "platform/runtime_error.h"

#include "platform/text.h"

void RuntimeError(Console& console, uint16_t error, const char* where) {
    char line[80] = "Runtime error ";
    AppendUnsigned(line, sizeof line, error);
    AppendText(line, sizeof line, " at ");
    AppendText(line, sizeof line, where);
    RestoreNormalAttribute(console);
    WriteLine(console, line);
    // The exit code keeps only the low byte: 256 would become 0.
    EndProgram(console, static_cast<uint8_t>(error));
}
