// Where an installed copy keeps the service log's buffers: right after the
// key names, the last data a resident copy keeps, so that a copy without the
// log keeps none of them, and writing the log leaves the names untouched.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ir/reception_rig.h"
#include "tests/support/installed_program.h"
#include "tests/support/key_name_table.h"

namespace {

TEST(ServiceLogBuffers, OnlyALogThatIsOnKeepsThemAfterTheKeyNames) {
    for (const int16_t serviceMode : {0, 1}) {
        SCOPED_TRACE(serviceMode);
        test::InstalledProgram installed;
        sim::SimPc& pc = installed.pc();
        installed.Run(
            [&](Program& p) {
                const KeyNameTable& names = p.keyNames;
                ASSERT_GT(names.count, 200u);
                const std::vector<uint8_t> entries(names.pool, names.pool + names.used);
                const auto spelled = test::KeyNameEntries(names);
                if (serviceMode == 0) {
                    EXPECT_EQ(names.kept, names.used);
                    EXPECT_EQ(p.serviceLog.text, nullptr);
                } else {
                    EXPECT_EQ(names.kept, names.used + sizeof(ServiceLogText));
                    EXPECT_EQ(reinterpret_cast<const uint8_t*>(p.serviceLog.text), names.pool + names.used);
                }
                const uint64_t t = pc.Now() + 5 * sim::kMs;
                pc.PlayPinDurations(pc.Com(1), sim::ModemPin::Dsr, t, test::NecFrame(0x20DF10EF), true);
                pc.RunUntil(t + 200 * sim::kMs);
                EXPECT_EQ(pc.FileExists("C:\\LOG.TXT"), serviceMode != 0);
                EXPECT_EQ(std::vector<uint8_t>(names.pool, names.pool + names.used), entries);
                EXPECT_EQ(test::KeyNameEntries(names), spelled);
            },
            [&](Program& p) { p.config.ServiceMode = serviceMode; });
    }
}

}  // namespace
