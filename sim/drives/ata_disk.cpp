/*
 * Answers one command, identification, and leaves the handling of other opcodes to dispatch.
 * identifyDevice only sets BSY and notes a deadline; settle opens the word transfer once the clock
 * has reached it, and dataInDone returns to the ready status.
 */
#include "sim/drives/ata_disk.h"

namespace qz::sim {

const CommandEntry<AtaDisk> AtaDisk::commands_[1] = {
    {ata::command::identifyDevice, &AtaDisk::identifyDevice},
};

// The ATA signature: sector count and number 1, cylinder 0.
void AtaDisk::configure() {
    powerOnRegisters();
    fillField(model_, modelChars, "HD-1080 FIXED DISK");
    fillField(revision_, revisionChars, "2.1A");
    fillField(serial_, serialChars, "HD10800042");
    regs_[ata::reg::sectorCount] = 0x01;
    regs_[ata::reg::sectorNumber] = 0x01;
    status_ = readyStatus;
    identifyPending_ = false;
}

void AtaDisk::command(std::uint8_t opcode) {
    // Settling first ends a busy period that has already run out, so the new opcode is not ignored
    // because of it.
    settle();
    if (busy()) {
        countIgnoredCommand();
        return;
    }
    dispatch(*this, commands_, opcode);
    forgetHostWrites();
}

void AtaDisk::settle() {
    if (!identifyPending_ || now() < until_) return;
    identifyPending_ = false;
    startDataIn(ata::identifyWords, readyStatus | ata::status::drq);
}

void AtaDisk::identifyDevice() {
    stopData(ata::status::bsy);
    error_ = 0;
    identifyPending_ = true;
    // A command at 500 ms can be answered from 501 ms on.
    until_ = now() + identifyBusyMs;
}

void AtaDisk::dataInDone() { status_ = readyStatus; }

std::uint16_t AtaDisk::dataInWord(std::uint16_t index) {
    const IdentifyFields fields{0x0040, serial_, revision_, model_, 0x0F00};
    return identifyWord(fields, index);
}

}  // namespace qz::sim
