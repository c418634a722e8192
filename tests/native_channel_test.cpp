// The drive on a PCI IDE controller in native mode, on the simulated
// machine: which channels are looked at and in what order, what is left
// alone and why, and that a PC whose legacy channels answer sees nothing of
// it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "drive/native_channels.h"
#include "support/sim_run.h"

namespace qz::test {
namespace {

using sim::DeviceKind;
using sim::MachineSetup;
using sim::PciFunctionSetup;
using sim::Position;

// A native-mode controller with its primary task file at `primary` and
// its secondary at `secondary` (I/O BARs), I/O space on.
PciFunctionSetup nativeController(std::uint8_t device, std::uint16_t primary, std::uint16_t secondary,
                                  std::uint8_t interface = 0x8F) {
    PciFunctionSetup f;
    f.address = {0, device, 0};
    f.classCode = 0x010100u | interface;
    f.bars[0] = primary | 1u;
    f.bars[1] = (primary + 0x10u) | 1u;
    f.bars[2] = secondary | 1u;
    f.bars[3] = (secondary + 0x10u) | 1u;
    return f;
}

// The bases whose device/head register the run wrote, in order, once each.
std::vector<std::uint16_t> selectOrder(const SimRun& run) {
    std::vector<std::uint16_t> order;
    for (const sim::TraceEvent& e : run.trace.events()) {
        if (!sim::isWrite(e.op) || (e.port & 7) != 6) continue;
        const std::uint16_t base = static_cast<std::uint16_t>(e.port - 6);
        if (order.empty() || order.back() != base) order.push_back(base);
    }
    return order;
}

TEST(NativeChannels, ADriveBehindANativeChannelIsFoundFlashedAndNamed) {
    MachineSetup setup;
    sim::PciControllerSetup* card = setup.addController(nativeController(5, 0x1000, 0x1020));
    card->at(Position::primaryMaster).kind = DeviceKind::qz;
    SimRun run(setup);
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.text(56, 10, 18), "00:05.0 PRI MASTER");
    EXPECT_TRUE(run.machine.qz(0, Position::primaryMaster).updated());
    EXPECT_EQ(run.machine.qz(0, Position::primaryMaster).identifications(), 2u);
    EXPECT_FALSE(run.machine.bus().stray().happened) << "the control block is never touched";
}

}  // namespace
}  // namespace qz::test
