// The service log in the simulated PC: the entry's exact bytes, appending,
// the cases that leave no trace, and DOS left in the interrupted program's
// PSP and DTA on every path, also when the disk fills up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

#include "ir/code_forming.h"
#include "ir/robust_forming.h"
#include "platform/dos.h"
#include "sim/sim_pc.h"
#include "tests/ir/burst_builder.h"

namespace {

const FarPtr kInterruptedDta{0x5000, 0x0080};
const uint32_t kMicrosecondCounts = 1000000;

struct Coder {
    PulseBuffer pulses;
    DecoderState state;
    CodeFormingWork work;
    ServiceLog log;
    ServiceLogText logText;
    DosContext dos;
};

class ServiceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kovrin-log-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        pc_ = std::make_unique<sim::SimPc>(root_);
        coder_ = std::make_unique<Coder>();
        ResetDecoderState(coder_->state);
        coder_->dos = DosContext{};
        InitServiceLog(coder_->log, coder_->logText, "C:\\KOVRIN\\", coder_->dos);
        pc_->MakeDirectory("C:\\KOVRIN");
    }
    void TearDown() override {
        pc_.reset();
        std::system(("rm -rf '" + root_ + "'").c_str());
    }

    // Forms the codes of the bursts inside a program whose PSP and DTA are
    // the program's own; each burst arrives while another program's PSP and
    // DTA are current, as in an interrupt.
    std::vector<std::string> Form(const std::vector<std::vector<uint32_t>>& bursts, uint32_t hz = kMicrosecondCounts,
                                  bool firstLow = true, bool robust = false) {
        std::vector<std::string> codes;
        pc_->RunProcess("C:\\KOVRIN\\KOVRIN.EXE", "", [&] {
            Coder& c = *coder_;
            c.dos.ProgramPsp = DosGetPsp();
            TakeDosAddresses(c.dos);
            c.dos.ProgramDta = DosGetDta();
            programPsp_ = c.dos.ProgramPsp;
            programDta_ = c.dos.ProgramDta;
            for (const auto& burst : bursts) {
                DosSetPsp(pc_->ShellPsp());
                DosSetDta(kInterruptedDta);
                BuildBurst(c.pulses, burst, firstLow, hz);
                codes.push_back(robust ? FormRobustCode(c.pulses, c.state, RealFromUint32(hz), c.work, c.log)
                                       : FormIrCode(c.pulses, c.state, RealFromUint32(hz), c.work, c.log));
                // Back where the interrupted program was, and no file left open.
                EXPECT_EQ(DosGetPsp(), pc_->ShellPsp());
                EXPECT_EQ(DosGetDta(), kInterruptedDta);
                EXPECT_EQ(pc_->OpenFileCount(), 0);
                EXPECT_EQ(c.dos.ProgramDta, programDta_);
            }
        });
        return codes;
    }

    std::string Log() const { return pc_->FileExists("C:\\KOVRIN\\LOG.TXT") ? pc_->ReadFile("C:\\KOVRIN\\LOG.TXT") : "<none>"; }

    std::string root_;
    std::unique_ptr<sim::SimPc> pc_;
    std::unique_ptr<Coder> coder_;
    uint16_t programPsp_ = 0;
    FarPtr programDta_{0, 0};
};

// Pulses 1.2 ms (1) or 0.6 ms (0), spaces 0.6 ms: bits 101101, 12 changes.
const std::vector<uint32_t> kTwelveChanges = {1200, 600, 600, 600, 1200, 600, 1200, 600, 600, 600, 1200};

const char kTwelveChangeEntry[] =
    ";----------------------------------------\r\n"
    "     0.000\t1\r\n"
    "     1.200\t1\t     1.200\r\n"
    "     1.200\t0\r\n"
    "     1.800\t0\t     0.600\r\n"
    "     1.800\t1\r\n"
    "     2.400\t1\t     0.600\r\n"
    "     2.400\t0\r\n"
    "     3.000\t0\t     0.600\r\n"
    "     3.000\t1\r\n"
    "     4.200\t1\t     1.200\r\n"
    "     4.200\t0\r\n"
    "     4.800\t0\t     0.600\r\n"
    "     4.800\t1\r\n"
    "     6.000\t1\t     1.200\r\n"
    "     6.000\t0\r\n"
    "     6.600\t0\t     0.600\r\n"
    "     6.600\t1\r\n"
    "     7.200\t1\t     0.600\r\n"
    "     7.200\t0\r\n"
    "     7.800\t0\t     0.600\r\n"
    "     7.800\t1\r\n"
    "     9.000\t1\t     1.200\r\n"
    "     9.000\t0\r\n"
    "Code= 2D;  ShiftCoded=FALSE ; KOVrin version 0.13\r\n";

TEST_F(ServiceLogTest, TwelveChangesGiveTheEntryByteForByte) {
    EXPECT_EQ(Form({kTwelveChanges}), std::vector<std::string>{"2D"});
    EXPECT_EQ(Log(), kTwelveChangeEntry);
}

// The same entry from the robust former, its code line marked.
TEST_F(ServiceLogTest, RobustFormerMarksItsCodeLine) {
    EXPECT_EQ(Form({kTwelveChanges}, kMicrosecondCounts, true, true), std::vector<std::string>{"2D"});
    std::string entry = kTwelveChangeEntry;
    const std::string standardLine = "Code= 2D;  ShiftCoded=FALSE ; KOVrin version 0.13\r\n";
    entry.replace(entry.size() - standardLine.size(), standardLine.size(),
                  "Code= 2D;  ShiftCoded=FALSE ; Former=Robust ; KOVrin version 0.13\r\n");
    EXPECT_EQ(Log(), entry);
}

TEST_F(ServiceLogTest, EntriesAreAppended) {
    pc_->WriteFile("C:\\KOVRIN\\LOG.TXT", "kept\r\n");
    Form({kTwelveChanges, kTwelveChanges});
    EXPECT_EQ(Log(), std::string("kept\r\n") + kTwelveChangeEntry + kTwelveChangeEntry);
}

TEST_F(ServiceLogTest, ShiftCodedLineAndNumbersOfTheTimer) {
    // Bi-phase 3175 stamped by the system timer: the first 0.889 ms half-bit
    // ends at count 1060, which is 0.888 ms.
    const std::vector<int> bits = {1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1};
    EXPECT_EQ(Form({BiphaseFrame(bits)}, kPitHz), std::vector<std::string>{"3175"});
    const std::string log = Log();
    const std::string start = ";----------------------------------------\r\n     0.000\t1\r\n     0.888\t1\t     0.888\r\n";
    EXPECT_EQ(log.substr(0, start.size()), start);
    const std::string codeLine = "Code= 3175;  ShiftCoded=TRUE ; KOVrin version 0.13\r\n";
    ASSERT_GE(log.size(), codeLine.size());
    EXPECT_EQ(log.substr(log.size() - codeLine.size()), codeLine);
}

TEST_F(ServiceLogTest, NoTraceWithoutAFullBurstOrWithDosBusy) {
    // Too short, a repeat burst after a long frame, and DOS busy.
    std::vector<uint32_t> eleven(10, 600);
    EXPECT_EQ(Form({eleven}), std::vector<std::string>{""});
    EXPECT_EQ(Log(), "<none>");
    coder_->state.LongFrame = true;
    coder_->state.RepeatArmed = true;
    EXPECT_EQ(Form({NecRepeat()}), std::vector<std::string>{""});
    EXPECT_EQ(Log(), "<none>");
    pc_->SetInDos(1);
    EXPECT_EQ(Form({kTwelveChanges}), std::vector<std::string>{"2D"});
    EXPECT_EQ(Log(), "<none>");
    pc_->SetInDos(0);
    coder_->log.enabled = false;  // ServiceMode 0
    EXPECT_EQ(Form({kTwelveChanges}), std::vector<std::string>{"2D"});
    EXPECT_EQ(Log(), "<none>");
    EXPECT_EQ(pc_->DosCallCount(0x3C) + pc_->DosCallCount(0x3D), 0u);
}

TEST_F(ServiceLogTest, FailuresLeaveTheInterruptedContext) {
    // Neither open nor create works (a missing directory).
    InitServiceLog(coder_->log, coder_->logText, "C:\\NOWHERE\\", coder_->dos);
    EXPECT_EQ(Form({kTwelveChanges}), std::vector<std::string>{"2D"});
    InitServiceLog(coder_->log, coder_->logText, "C:\\KOVRIN\\", coder_->dos);

    // The disk fills up within the change lines: the entry stops there.
    pc_->SetDiskFree(100);
    EXPECT_EQ(Form({kTwelveChanges, kTwelveChanges}), (std::vector<std::string>{"2D", "2D"}));
    EXPECT_EQ(Log(), std::string(kTwelveChangeEntry).substr(0, 100));

    // A write error, then room for the burst lines but not the code line.
    pc_->WriteFile("C:\\KOVRIN\\LOG.TXT", "");
    pc_->SetDiskFree(0, kDosWriteFault);
    EXPECT_EQ(Form({kTwelveChanges}), std::vector<std::string>{"2D"});
    const std::string entry = kTwelveChangeEntry;
    const size_t codeLine = entry.find("Code=");
    pc_->SetDiskFree(static_cast<int64_t>(codeLine) + 10);
    EXPECT_EQ(Form({kTwelveChanges}), std::vector<std::string>{"2D"});
    EXPECT_EQ(Log(), entry.substr(0, codeLine + 10));

    // The failures changed nothing in code forming.
    pc_->SetDiskFree(-1);
    EXPECT_EQ(Form({NecFrame(0x20DF10EF)}, kPitHz), std::vector<std::string>{"20DF10EF"});
}

#ifdef KOVRIN_DECODE_PATH
// What the log holds is enough for the host decoder to give the same codes.
TEST_F(ServiceLogTest, HostDecoderReadsTheLogBack) {
    const std::vector<int> bits = {1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1};
    EXPECT_EQ(Form({NecFrame(0x20DF10EF), BiphaseFrame(bits), NecFrame(0x20DF40BF)}, kPitHz),
              (std::vector<std::string>{"20DF10EF", "3175", "20DF40BF"}));
    const std::string command = std::string("'") + KOVRIN_DECODE_PATH + "' '" + pc_->HostPath("C:\\KOVRIN\\LOG.TXT") +
                                "' > '" + root_ + "/decoded'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(root_ + "/decoded");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "20DF10EF\n3175\n20DF40BF\n");
}
#endif

}  // namespace
