// Recording a run: wrappers around the platform's ports, pauses, keys,
// stages, port request and PCI configuration that note each event on its
// way through, so that the program never knows it is being recorded.
// Written once for every target; each target's recorder takes the events
// (the Linux recorder into its file descriptor, QZINFO.COM's into its new
// file). Freestanding.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "recording/entry.h"

namespace qz::record {

// What a recorder is told: each entry as the program makes it, untimed,
// in the order the program makes them. The recorder stamps the time.
// An access entry's value is the answer to the program's request for the
// ports (0 granted, or the exit code of the refusal), before its cut to a
// byte; a waiting entry says that the program looked for a key and one was
// waiting (looks that find none are not kept: a replay answers "none"
// unless this comes next).
class Events {
public:
    virtual void note(const Line& entry) = 0;

protected:
    ~Events() = default;
};

class RecordingPorts final : public Ports {
public:
    RecordingPorts(Ports& inner, Events& recorder) : inner_(inner), recorder_(recorder) {}
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t in16(std::uint16_t port) override;
    void out16(std::uint16_t port, std::uint16_t value) override;

private:
    Ports& inner_;
    Events& recorder_;
};

class RecordingClock final : public Clock {
public:
    RecordingClock(Clock& inner, Events& recorder) : inner_(inner), recorder_(recorder) {}
    void pause(std::uint32_t milliseconds) override;

private:
    Clock& inner_;
    Events& recorder_;
};

class RecordingKeyboard final : public Keyboard {
public:
    RecordingKeyboard(Keyboard& inner, Events& recorder) : inner_(inner), recorder_(recorder) {}
    bool keyWaiting() override;
    std::uint16_t readKey() override;

private:
    Keyboard& inner_;
    Events& recorder_;
};

class RecordingInterruptions final : public Interruptions {
public:
    RecordingInterruptions(Interruptions& inner, Events& recorder) : inner_(inner), recorder_(recorder) {}
    void hold() override { inner_.hold(); }
    void release() override { inner_.release(); }
    void reached(RunStage stage) override;

private:
    Interruptions& inner_;
    Events& recorder_;
};

class RecordingPortAccess final : public PortAccess {
public:
    RecordingPortAccess(PortAccess& inner, Events& recorder) : inner_(inner), recorder_(recorder) {}
    int acquire() override;

private:
    PortAccess& inner_;
    Events& recorder_;
};

class RecordingPci final : public PciConfiguration {
public:
    RecordingPci(PciConfiguration& inner, Events& recorder) : inner_(inner), recorder_(recorder) {}
    bool present() override;
    std::uint8_t lastBus() override;
    std::uint32_t read32(PciAddress at, std::uint8_t offset) override;
    bool mayUse(const NativeChannel& channel) override;

private:
    PciConfiguration& inner_;
    Events& recorder_;
};

}  // namespace qz::record
