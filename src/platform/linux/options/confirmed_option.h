// qzload's --confirmed DRIVE: the drive that qzinfo --confirm --drive-file
// wrote, which the boot medium passes on so that no other drive is
// flashed. Taken out of the words wherever it stands, before the other
// options are looked at.
#pragma once

#include <vector>

namespace qz::linux_host {

class ConfirmedOption {
public:
    ConfirmedOption(int argc, const char* const* argv);

    // False when the option is given twice or without its value; the
    // reason and the usage are then on standard error (exit code 2).
    bool ready() const;
    // The description as given (the program judges it); null when the
    // option is not there.
    const char* drive() const { return drive_; }
    // The words without the option.
    int argc() const { return static_cast<int>(words_.size()) - 1; }
    const char* const* argv() const { return words_.data(); }

private:
    const char* drive_ = nullptr;
    const char* bad_ = nullptr;
    std::vector<const char*> words_;
};

}  // namespace qz::linux_host
