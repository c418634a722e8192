#include "platform/dos/start/start.h"

#include <cstdint>

#include "platform/dos/start/command_tail.h"

// Placed by the linker on the program segment prefix.
extern "C" const std::uint8_t psp_command_tail_length;
extern "C" const char psp_command_tail[];

namespace {

qz::dos::ArgumentList arguments;

}  // namespace

// Called by the start-up code once the data is cleared and the
// constructors have run.
extern "C" int dosStart() {
    qz::dos::splitCommandTail(psp_command_tail, psp_command_tail_length, qz::dos::programName, arguments);
    return qz::dos::programMain(arguments.count, arguments.words);
}
