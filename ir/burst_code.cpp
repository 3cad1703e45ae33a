/*
 * Reads the setting on every call and passes both formers the same decoder state and work area, so
 * calls must not overlap.
 */
#include "ir/burst_code.h"

#include "config/settings.h"
#include "ir/code_forming.h"
#include "ir/robust_forming.h"
#include "startup/program.h"

const char* FormBurstCode(Program& program) {
    if (program.config.CodeFormer == kFormerRobust) {
        return FormRobustCode(program.pulses, program.decoder, program.timing.CountsPerSecond, program.codeForming,
                              program.serviceLog);
    }
    // Any CodeFormer value other than kFormerRobust falls through to this default former.
    return FormIrCode(program.pulses, program.decoder, program.timing.CountsPerSecond, program.codeForming,
                      program.serviceLog);
}
