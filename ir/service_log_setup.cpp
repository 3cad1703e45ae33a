// Setting the service log up at installation. The whole unit is transient:
// an enabled log takes its path and the texts of its lines along into the
// place its owner gives it, so that a copy without the log keeps none of
// them.
#include "ir/service_log.h"

#include "platform/text.h"
#include "startup/console_texts.h"

namespace {

const ServiceLogTexts kTexts = {
    ";----------------------------------------", "Code= ", ";  ShiftCoded=", "TRUE", "FALSE", " ; ",
    "Former=Robust ; ", "",
};

static_assert(sizeof VersionText <= sizeof kTexts.version, "the version fits the log's copy");

}  // namespace

void InitServiceLogDisabled(ServiceLog& log) {
    log.enabled = false;
    log.dos = nullptr;
    log.text = nullptr;
    log.pending = 0;
    log.writeFailed = false;
}

void InitServiceLog(ServiceLog& log, ServiceLogText& text, const char* exeDir, DosContext& dos) {
    InitServiceLogDisabled(log);
    // Made once here: the executable's directory is the start's, which a
    // resident copy does not keep.
    CopyText(text.path, sizeof text.path, exeDir);
    AppendText(text.path, sizeof text.path, "log.txt");
    text.texts = kTexts;
    CopyText(text.texts.version, sizeof text.texts.version, VersionText);
    log.enabled = true;
    log.dos = &dos;
    log.text = &text;
}
