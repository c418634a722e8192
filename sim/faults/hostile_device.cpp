/*
 * Each register or data read goes to the inner device first, when there is one, and its answer is
 * then bent in steps before the host gets it. Commands prepare part of the bending: a device reset
 * sets how long the signature hides, and an identify command starts the count by which readData()
 * finds the name words. The random decisions draw from state_, so an added or removed draw shifts
 * the answers that follow for the same seed.
 */
#include "sim/faults/hostile_device.h"

#include "sim/bus/ata.h"

namespace qz::sim {

namespace {

constexpr std::uint8_t floating = 0xFF;

// Byte counts that a careless comparison would take for the real ones.
constexpr std::uint16_t nearMisses[] = {
    0xD001, 0xCF00, 0xD100, 0x00D0, 0xD0D0,  // next to the transfer size
    0xEB15, 0xEA14, 0xEB04, 0x14EB, 0xEBEB,  // next to the packet signature
    0x0088, 0x1188, 0xD088, 0x8911, 0x8711,  // the error marker out of place
};
constexpr std::uint8_t nearMissCount = sizeof nearMisses / sizeof nearMisses[0];

// The control bytes a model name may carry to trouble the screen.
constexpr std::uint8_t nameTroubles[] = {0x00, 0x07, 0x08, 0x0A, 0x0D, 0xFF};
constexpr std::uint8_t nameTroubleCount = sizeof nameTroubles / sizeof nameTroubles[0];

// Identification words that reach the screen: the revision's first four
// characters (23-24) and the model's first eighteen (27-35).
constexpr bool shownWord(std::uint16_t word) {
    return word == 23 || word == 24 || (word >= 27 && word <= 35);
}

// Two of the five entries are zero, so about two profiles in five leave a given trouble off; the
// others mean roughly 0.8, 4.7 and 19 percent. The elements are single bytes, so sizeof is also
// their count.
constexpr std::uint8_t levels[] = {0, 0, 2, 12, 48};

// SplitMix64: the state steps by a fixed odd constant and only the returned copy is mixed, so any
// seed works, zero included.
std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 32 bits of the next number: the -m16 build has no 64-bit division.
std::uint32_t draw(std::uint64_t& state) {
    return static_cast<std::uint32_t>(splitMix(state) >> 32);
}

}  // namespace

HostileProfile HostileProfile::fromSeed(std::uint64_t seed) {
    std::uint64_t state = seed ^ 0x5EEDF00Dull;
    auto level = [&] { return levels[draw(state) % sizeof levels]; };
    HostileProfile p;
    p.anyValue = level();
    p.statusFlap = level();
    p.drqDrop = level();
    p.nearMiss = level();
    p.halfSignature = level();
    p.lostCommand = level();
    // The highest level gives 48 * 4 = 192, which still fits the byte; a level above 63 would
    // wrap.
    p.nameBytes = static_cast<std::uint8_t>(level() * 4);
    // About one seed in three gets a limit, from 0 to 1399. The second draw is taken only then, so
    // it stands last, where it cannot shift the other fields.
    p.lateSignatureMs = static_cast<std::uint16_t>(draw(state) % 3 == 0 ? draw(state) % 1400 : 0);
    return p;
}

HostileDevice::HostileDevice(const VirtualClock& clock, Device* inner, std::uint64_t seed,
                             const HostileProfile& profile)
    : clock_(clock), inner_(inner), profile_(profile), state_(seed) {}

std::uint32_t HostileDevice::next() {
    return draw(state_);
}

// A zero chance draws nothing and leaves the random sequence where it was. Even 255 misses one
// time in 256.
bool HostileDevice::chance(std::uint8_t in256) {
    return in256 != 0 && (next() & 0xFF) < in256;
}

std::uint8_t HostileDevice::bent(std::uint8_t original, std::uint8_t value) {
    if (value != original) ++counts_.bent;
    return value;
}

void HostileDevice::latch(std::uint8_t offset, std::uint8_t value) {
    if (inner_ != nullptr) inner_->latch(offset, value);
}

void HostileDevice::command(std::uint8_t opcode) {
    if (chance(profile_.lostCommand)) {
        ++counts_.lostCommands;
        return;
    }
    // The + 1u includes the limit itself: with 1399 the delay is 0 to 1399.
    if (opcode == ata::command::deviceReset && profile_.lateSignatureMs != 0)
        hideSignatureUntil_ = clock_.now() + next() % (profile_.lateSignatureMs + 1u);
    if (opcode == ata::command::identifyPacketDevice) identifyWord_ = 0;
    if (inner_ != nullptr) inner_->command(opcode);
}

std::uint8_t HostileDevice::bendStatus(std::uint8_t status) {
    if (drqDropLeft_ > 0) {
        --drqDropLeft_;
        status = static_cast<std::uint8_t>(status & ~ata::status::drq);
    } else if ((status & ata::status::drq) != 0 && chance(profile_.drqDrop)) {
        // 0 to 7 further reads; with this one the drop lasts 1 to 8.
        drqDropLeft_ = static_cast<std::uint8_t>(next() % 8);
        status = static_cast<std::uint8_t>(status & ~ata::status::drq);
    }
    // The flip comes after the drop, so it can bring DRQ back for one read in the middle of it.
    if (chance(profile_.statusFlap)) {
        static constexpr std::uint8_t flips[] = {ata::status::bsy, ata::status::drq,
                                                 ata::status::bsy | ata::status::drq};
        status = static_cast<std::uint8_t>(status ^ flips[next() % 3]);
    }
    return status;
}

// A false count is chosen when the high half is read, and its low half waits in pendingLow_ for
// the next low read: 0xCF00 gives 0xCF, then 0x00. Reads of other registers in between leave it
// waiting.
std::uint8_t HostileDevice::bendByteCount(std::uint8_t offset, std::uint8_t value) {
    if (offset == ata::reg::byteCountLow && lowPending_) {
        lowPending_ = false;
        return pendingLow_;
    }
    // Another high read before the low one discards the waiting half.
    lowPending_ = false;
    if (offset == ata::reg::byteCountHigh) {
        if (value == 0xEB && clock_.now() < hideSignatureUntil_) return 0x00;
        if (chance(profile_.nearMiss)) {
            const std::uint16_t miss = nearMisses[next() % nearMissCount];
            lowPending_ = true;
            pendingLow_ = static_cast<std::uint8_t>(miss & 0xFF);
            return static_cast<std::uint8_t>(miss >> 8);
        }
        if (value == 0xEB && chance(profile_.halfSignature)) {
            lowPending_ = true;
            pendingLow_ = static_cast<std::uint8_t>(next() & 0xFF);  // the low half gone astray
        }
        if (value != 0xEB && chance(profile_.halfSignature)) {
            lowPending_ = true;
            pendingLow_ = 0x14;  // the low half alone
        }
    }
    return value;
}

std::uint8_t HostileDevice::read(std::uint8_t offset) {
    ++counts_.reads;
    const std::uint8_t original = inner_ != nullptr ? inner_->read(offset) : floating;
    std::uint8_t value = original;
    if (offset == ata::reg::statusCommand) value = bendStatus(value);
    if (offset == ata::reg::byteCountLow || offset == ata::reg::byteCountHigh) value = bendByteCount(offset, value);
    // Comes last and overrides the bends above, but the state they changed stays: a pending low
    // half still follows a replaced high one.
    if (chance(profile_.anyValue)) value = static_cast<std::uint8_t>(next() & 0xFF);
    return bent(original, value);
}

std::uint8_t HostileDevice::bendNameByte(std::uint8_t byte) {
    if (!chance(profile_.nameBytes)) return byte;
    ++counts_.nameBytesBent;
    return nameTroubles[next() % nameTroubleCount];
}

std::uint16_t HostileDevice::readData() {
    ++counts_.reads;
    const std::uint16_t original = inner_ != nullptr ? inner_->readData() : 0xFFFF;
    std::uint16_t word = original;
    if (identifyWord_ != 0xFFFF) {
        if (shownWord(identifyWord_)) {
            const std::uint8_t high = bendNameByte(static_cast<std::uint8_t>(word >> 8));
            const std::uint8_t low = bendNameByte(static_cast<std::uint8_t>(word & 0xFF));
            word = static_cast<std::uint16_t>(high << 8 | low);
        }
        // After the last identification word the count switches off, so later data is no longer
        // treated as name bytes.
        if (++identifyWord_ == ata::identifyWords) identifyWord_ = 0xFFFF;
    }
    if (chance(profile_.anyValue)) word = static_cast<std::uint16_t>(next());
    if (word != original) ++counts_.bent;
    return word;
}

void HostileDevice::writeData(std::uint16_t word) {
    if (inner_ != nullptr) inner_->writeData(word);
}

}  // namespace qz::sim
