#include "support/memory_files.h"

namespace qz::test {

bool MemoryFiles::open(const char* name) {
    opened.emplace_back(name);
    auto found = files.find(name);
    if (found == files.end()) return false;
    current_ = &found->second;
    copy_.reset();
    position_ = 0;
    return true;
}

bool MemoryFiles::length(std::uint32_t& bytes) {
    if (current_ == nullptr || current_->lengthUnknown) return false;
    // Only the answer changes; readByte() still ends where the bytes do.
    bytes = current_->reportedLength.value_or(static_cast<std::uint32_t>(current_->bytes.size()));
    return true;
}

bool MemoryFiles::readWhole(std::uint32_t bytes) {
    ++wholeReads;
    if (current_ == nullptr) return false;
    if (!copiesWhole) return true;
    // The byte after the last is asked for too, as the end's proof.
    if (current_->failAt && *current_->failAt <= bytes) return false;
    if (current_->bytes.size() != bytes) return false;
    copy_ = current_->bytes;
    return true;
}

bool MemoryFiles::readByte(std::uint8_t& byte) {
    if (current_ == nullptr) return false;
    if (copiesWhole) {
        if (!copy_ || position_ >= copy_->size()) return false;
        byte = (*copy_)[position_++];
        return true;
    }
    if (current_->failAt && position_ >= *current_->failAt) return false;
    if (position_ >= current_->bytes.size()) return false;
    byte = current_->bytes[position_++];
    return true;
}

void MemoryFiles::close() {
    current_ = nullptr;
    copy_.reset();
    ++closes;
}

std::vector<std::uint8_t> imageOf(std::uint8_t fill) {
    return std::vector<std::uint8_t>(61440, fill);
}

std::vector<std::uint8_t> countingImage() {
    std::vector<std::uint8_t> bytes(61440);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 256);
    return bytes;
}

}  // namespace qz::test
