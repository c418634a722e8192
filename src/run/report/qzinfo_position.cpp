#include "run/report/qzinfo_position.h"

#include "drive/drive_state.h"
#include "run/text/plain_text.h"
#include "run/text/wrapped_lines.h"

namespace qz {

namespace {

using Seen = PositionReport::Seen;

// What the flasher's screen shows of the drive it takes.
constexpr unsigned shownModel = 18;
constexpr unsigned shownRevision = 4;

}  // namespace

bool lookAtPosition(const ProbePosition& where, Ports& ports, Clock& clock, PositionReport& position) {
    if (!answersReset(where, ports, clock)) {
        position.seen = Seen::noAnswer;
        return true;
    }
    DriveState drive;
    takePosition(drive, where);
    DriveInfo info;
    if (identifyDrive(drive, ports, clock, info, &position.identity) != 0) {
        position.seen = Seen::notIdentified;
        return false;
    }
    position.seen = Seen::identified;
    return true;
}

void putLine(StandardOutput& out, const char* text) {
    putText(out, text);
    putText(out, "\n");
}

void putNamedField(StandardOutput& out, const char* name, const char* bytes, std::size_t length) {
    putText(out, name);
    putField(out, bytes, trimBlanks(bytes, length));
}

void putUnbroken(StandardOutput& out, const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        const char shown = *c == ' ' ? WrappedLines::glue : *c;
        out.write(&shown, 1);
    }
}

// The probe reads only the signature: a disk and an empty position look
// the same to it, so neither is called more than "no packet device".
void putFindings(StandardOutput& out, const PositionReport& position) {
    switch (position.seen) {
    case Seen::notProbed:
        putLine(out, ": not probed");
        return;
    case Seen::noAnswer:
        putLine(out, ": no packet device");
        return;
    case Seen::notIdentified:
        putLine(out, ": packet device, does not identify itself");
        return;
    case Seen::identified:
        break;
    }
    const DriveIdentity& id = position.identity;
    // Without a word before the model, a model of 40 characters still fits
    // the row of the longest position's name.
    putUnbroken(out, ": packet device ");
    putField(out, id.model, trimBlanks(id.model, DriveIdentity::modelLength));
    putNamedField(out, " revision ", id.revision, DriveIdentity::revisionLength);
    putNamedField(out, " serial ", id.serial, DriveIdentity::serialLength);
    putText(out, "\n");
}

// The screen shows the model and the revision up to their first zero byte.
void putTakenEnding(StandardOutput& out, const PositionReport& position) {
    if (position.seen != Seen::identified) {
        putLine(out, ", which does not identify itself: it stops with Error2");
        return;
    }
    const DriveIdentity& id = position.identity;
    putNamedField(out, " and shows model ", id.model, textLength(id.model, shownModel));
    putNamedField(out, " revision ", id.revision, textLength(id.revision, shownRevision));
    putText(out, "\n");
}

}  // namespace qz
