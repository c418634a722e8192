/*
 * Plays a packet drive that knows two commands, reset and identification. Each sets BSY and
 * records in pending_ and until_ what is to finish and when. settle completes it once the clock
 * has reached that time.
 */
#include "sim/drives/other_cdrom.h"

namespace qz::sim {

const CommandEntry<OtherCdrom> OtherCdrom::commands_[2] = {
    {ata::command::deviceReset, &OtherCdrom::deviceReset},
    {ata::command::identifyPacketDevice, &OtherCdrom::identifyPacketDevice},
};

void OtherCdrom::configure(const char* model) {
    powerOnRegisters();
    fillField(model_, modelChars, model);
    fillField(revision_, revisionChars, "K3.07");
    fillField(serial_, serialChars, "CD52X00381");
    pending_ = Pending::nothing;
    showSignature();
}

void OtherCdrom::command(std::uint8_t opcode) {
    settle();
    // DEVICE RESET gets through even while BSY is set; other opcodes are counted and dropped.
    if (busy() && opcode != ata::command::deviceReset) {
        countIgnoredCommand();
        return;
    }
    // Forgets an operation still running, so that settle cannot finish it after the new command.
    pending_ = Pending::nothing;
    dispatch(*this, commands_, opcode);
    forgetHostWrites();
}

void OtherCdrom::settle() {
    if (pending_ == Pending::nothing || now() < until_) return;
    if (pending_ == Pending::reset) {
        showSignature();
        error_ = ata::error::diagnosticPassed;
        status_ = ata::status::afterReset;
    } else {
        startDataIn(ata::identifyWords, ata::status::dataRequest);
    }
    pending_ = Pending::nothing;
}

void OtherCdrom::deviceReset() {
    stopData(ata::status::bsy);
    // Clears the old signature, which settle shows again only when the reset is over.
    setByteCount(0x0000);
    pending_ = Pending::reset;
    until_ = now() + resetMs;
}

void OtherCdrom::identifyPacketDevice() {
    stopData(ata::status::bsy);
    error_ = 0;
    pending_ = Pending::identify;
    until_ = now() + identifyBusyMs;
}

void OtherCdrom::showSignature() {
    setByteCount(ata::packetSignature);
    regs_[ata::reg::sectorCount] = 0x01;
    regs_[ata::reg::sectorNumber] = 0x01;
}

std::uint16_t OtherCdrom::dataInWord(std::uint16_t index) {
    const IdentifyFields fields{0x85C0, serial_, revision_, model_, 0x0F00};
    return identifyWord(fields, index);
}

}  // namespace qz::sim
