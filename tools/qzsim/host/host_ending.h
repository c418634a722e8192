// Host only: how a signal ends qzsim. The handler only notes the signal;
// the run ends at its next pause, in ordinary code, so that the terminal
// is handed back and every output file is written whole, up to that
// moment. The signals are those that end qzload, and they are held back
// during the data block just as there.
#pragma once

namespace qz::qzsim {

// Installs the noting handler for each ending signal, in place of the one
// that ends the process at once. Call after SignalInterruptions is made.
void noteEndingSignals();

// The ending signal noted, or 0.
int endingSignal();

}  // namespace qz::qzsim
