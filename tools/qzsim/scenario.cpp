#include "tools/qzsim/scenario.h"

#include "platform/platform.h"

namespace qz::qzsim {

namespace {

sim::QzDriveSetup driveSetup(const Options& options) {
    sim::QzDriveSetup drive;
    drive.fault = options.fault;
    if (options.flashGiven) drive.flashMs = options.flashMs;
    if (options.drqDropGiven) drive.drqDropBytes = options.drqDropBytes;
    if (options.model != nullptr) drive.model = options.model;
    if (options.oldRevision != nullptr) drive.oldRevision = options.oldRevision;
    if (options.revision != nullptr) drive.newRevision = options.revision;
    return drive;
}

// The controllers of --pci-ide with their devices, the QZ drive among them.
// Without any, the machine is the old PC with no PCI BIOS that the DOS
// emulators show, so that its runs and reports match theirs.
void addPciControllers(const Options& options, sim::MachineSetup& setup) {
    setup.pciPresent = options.pciIdeCount > 0;
    for (std::uint8_t c = 0; c < options.pciIdeCount; ++c) {
        sim::PciControllerSetup* controller = setup.addController(options.pciIde[c].function);
        if (controller == nullptr) return;
        for (std::uint8_t p = 0; p < sim::positionCount; ++p) {
            controller->positions[p].kind = options.pciIde[c].kinds[p];
            if (controller->positions[p].kind == sim::DeviceKind::qz) controller->positions[p].qz = driveSetup(options);
        }
    }
}

}  // namespace

sim::MachineSetup machineSetup(const Options& options) {
    sim::MachineSetup setup;
    if (options.bootLoader) setup = sim::MachineSetup::bootLoader(driveSetup(options));
    else if (!options.noDrive && !options.qzOnPci) setup = sim::MachineSetup::qzAt(options.drive, driveSetup(options));
    for (std::uint8_t i = 0; i < options.deviceCount; ++i) setup.at(options.devices[i].position).kind = options.devices[i].kind;
    addPciControllers(options, setup);
    return setup;
}

bool scriptKeys(const Options& options, sim::ScriptedKeyboard& keyboard) {
    constexpr std::uint16_t enter = 13;
    if (options.escGiven && !keyboard.add(options.escAtMs, Keyboard::esc)) return false;
    return !options.enterGiven || keyboard.add(options.enterAtMs, enter);
}

ProgramArguments programArguments(const Options& options) {
    ProgramArguments arguments;
    arguments.argv[arguments.argc++] = options.info ? infoProgramName : programName;
    for (std::uint8_t i = 0; i < options.argumentCount; ++i) arguments.argv[arguments.argc++] = options.arguments[i];
    // The Linux spelling of the question's switch; qzinfo runs as on DOS.
    if (options.info && options.confirm) arguments.argv[arguments.argc++] = "/C";
    arguments.argv[arguments.argc] = nullptr;
    return arguments;
}

}  // namespace qz::qzsim
