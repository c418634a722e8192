// Opening a file that a program only reads (the firmware image, a
// recording) without opening anything else by mistake. The name is judged
// before the open: a device, a FIFO, a socket or a directory, or a link to
// one, is refused without being opened, since the open itself can act (a
// watchdog device starts its countdown when it is opened) or block (a FIFO
// with no writer). A link to a regular file is followed.
#pragma once

#include <string>

namespace qz::linux_host {

// Opens `name` read-only when it is a regular file or a link to one, and
// only then. Returns the descriptor, or -1 with `why` set to the words
// that follow the name on a line saying why ("is a FIFO, not a regular
// file: it was not opened"); `why` stays empty when there is nothing by
// that name. The open never blocks, never takes a terminal, and reaches
// only the file that was judged: a name changed in between is refused.
int openRegularFile(const char* name, std::string& why);

}  // namespace qz::linux_host
