// Recording a run and replaying it: the format read back as written, damaged
// recordings refused with their line, the recorder's writes kept out of the
// data block, and whole runs on the simulated machine (each drive fault,
// hostile devices, Esc) replayed to the same screen and exit code.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/linux/terminal/screen_message_line.h"
#include "recording/reader.h"
#include "recording/record_header.h"
#include "recording/recorder.h"
#include "recording/run_recording.h"
#include "run/qzload.h"
#include "run/text/version.h"
#include "sim/console/captured_output.h"
#include "sim/host/host_image.h"
#include "sim/faults/hostile_device.h"
#include "sim/machine.h"
#include "sim/console/memory_screen.h"
#include "sim/replay.h"
#include "sim/console/screen_dump.h"
#include "support/memory_files.h"
#include "support/test_rig.h"

namespace qz::test {
namespace {

namespace fs = std::filesystem;
using record::EntryKind;

// A folder of its own for each test, gone afterwards.
class Scratch {
public:
    // mkdtemp creates the folder and writes its real name over the six X's, so the pattern has to
    // be a writable array of its own and cannot be a pointer to the literal.
    Scratch() {
        char pattern[] = "/tmp/qz-recording-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    // Whatever a test declares after its Scratch is destroyed before it, so a recorder is gone by
    // the time its folder is removed. Files must be read while the Scratch still lives.
    ~Scratch() { fs::remove_all(path_); }
    // Joins the name to the folder and creates nothing. An empty name gives the folder itself with
    // a slash at its end, which one test below uses as a path that is no regular file.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads in binary so that the text has the bytes the file has: tests compare it with what was
// written and search it for line ends. A file that cannot be opened gives an empty string.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The path must not exist yet, since creating a recording refuses a file that is there. A failure
// marks the test as failed but does not stop it, and the negative descriptor is still returned.
int createNew(const std::string& path) {
    std::string why;
    const int fd = record::createRecordingFile(path.c_str(), why);
    EXPECT_GE(fd, 0) << why;
    return fd;
}

// --- the format -------------------------------------------------------------

record::Entry entry(EntryKind kind, std::uint16_t port, std::uint32_t value) {
    // Fills the fields that most kinds share; the others stay at their defaults until a test sets
    // them. The fixed time is why the formatted lines expected below begin with 1234.
    record::Entry e;
    e.us = 1234;
    e.kind = kind;
    e.port = port;
    e.value = value;
    return e;
}

TEST(RecordingFormat, EveryKindOfEntryReadsBackAsWritten) {
    // Kinds without a port pass 0, which the formatted line leaves out. The pause is the largest
    // 32-bit value, one less than the 4294967296 that the damage table expects to be refused.
    std::vector<record::Entry> entries = {
        entry(EntryKind::in8, 0x1F7, 0x50),      entry(EntryKind::out8, 0x176, 0xB0),
        entry(EntryKind::in16, 0x1F0, 0x85C0),   entry(EntryKind::out16, 0xC000, 0x0001),
        entry(EntryKind::pause, 0, 4294967295u), entry(EntryKind::key, 0, 27),
        entry(EntryKind::stage, 0, static_cast<std::uint32_t>(RunStage::blockSent)),
    };
    // For a run of words the value is the number of 16-bit words, here 26624 or 53248 bytes, and
    // the hash stands for their contents.
    record::Entry words = entry(EntryKind::words, 0x1F0, 26624);
    words.hash = 0xE852A575;
    entries.push_back(words);
    // A configuration read keeps the dword in the value and the register in the offset. Bus 0,
    // device 1, function 1 is written as 00:01.1.
    record::Entry read = entry(EntryKind::pci, 0, 0x0101818A);
    read.pci = record::PciOp::read;
    read.at = PciAddress{0, 1, 1};
    read.offset = 0x08;
    entries.push_back(read);
    // This operation uses the shared fields differently: the offset holds the channel, the port
    // holds the I/O base and the value holds the answer. They come out in the order address,
    // channel, base, answer: 12:1f.7 1 c000 1.
    record::Entry mayUse = entry(EntryKind::pci, 0xC000, 1);
    mayUse.pci = record::PciOp::mayUse;
    mayUse.at = PciAddress{0x12, 0x1F, 7};
    mayUse.offset = 1;
    entries.push_back(mayUse);
    // The operation is left unset on purpose: the default one is expected to format as "pci
    // present 1".
    record::Entry present = entry(EntryKind::pci, 0, 1);
    entries.push_back(present);
    record::Entry lastBus = entry(EntryKind::pci, 0, 255);
    lastBus.pci = record::PciOp::lastBus;
    entries.push_back(lastBus);
    // The shown field holds four hex digits for each row, so 0123abcd is two rows. The text comes
    // last because it may contain blanks and runs to the end of the line.
    record::Entry end = entry(EntryKind::end, 0, 1);
    end.text = "Not Found CD-ROM Drive -- Error1";
    end.shown = "0123abcd";
    entries.push_back(end);

    std::string text = "qzrecord 1\nprogram qzload 1.0.0 linux\n";
    for (const record::Entry& e : entries) text += record::formatEntry(e) + "\n";
    record::Recording recording;
    const record::ParseResult result = record::parseRecording(text, recording);
    ASSERT_TRUE(result.ok) << "line " << result.line << ": " << result.why << "\n" << text;
    ASSERT_EQ(recording.entries.size(), entries.size());
    // Entries are compared through their formatted text, so a field that the format leaves out for
    // a kind is not compared here.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(record::formatEntry(recording.entries[i]), record::formatEntry(entries[i]));
        EXPECT_EQ(recording.lineOfEntry[i], i + 3);
    }
    // The exact text is pinned as well: a writer and a reader that changed in the same way would
    // still pass the round trip above, yet could no longer read older recordings.
    EXPECT_EQ(record::formatEntry(recording.entries[0]), "1234 in8 1f7 50");
    EXPECT_EQ(record::formatEntry(recording.entries[7]), "1234 words 1f0 26624 e852a575");
    EXPECT_EQ(record::formatEntry(recording.entries[8]), "1234 pci read 00:01.1 08 0101818a");
    EXPECT_EQ(record::formatEntry(recording.entries[9]), "1234 pci mayuse 12:1f.7 1 c000 1");
    EXPECT_EQ(record::formatEntry(recording.entries[10]), "1234 pci present 1");
    EXPECT_EQ(record::formatEntry(recording.entries[11]), "1234 pci lastbus 255");
    EXPECT_EQ(record::formatEntry(recording.entries[12]), "1234 end 1 shown:0123abcd Not Found CD-ROM Drive -- Error1");
}

// The port request's answer and the exit code are written as the byte a
// shell sees, whatever the program passed.
TEST(RecordingFormat, AnswersAndExitCodesKeepTheirLowByte) {
    // 0x1F3 is 499, and 499 - 256 leaves 243. In the same way 0xFFFFFFFF keeps 255, and 256 keeps
    // 0, so a nonzero code can be recorded as 0.
    EXPECT_EQ(record::formatEntry(entry(EntryKind::access, 0, 0x1F3)), "1234 access 243");
    EXPECT_EQ(record::formatEntry(entry(EntryKind::end, 0, 0xFFFFFFFFu)), "1234 end 255");
    EXPECT_EQ(record::formatEntry(entry(EntryKind::end, 0, 256)), "1234 end 0");
}

TEST(RecordingFormat, HeaderTextIsFreeAndCarriageReturnsAreTaken) {
    // The kernel line holds doubled blanks, which must survive in a header although entries refuse
    // them. The arguments line has a name and no value, as for a run started without any.
    const std::string text =
        "qzrecord 1\r\nprogram qzinfo 1.0.0 linux\r\nkernel Linux 6.1 #1 SMP  Jan  1 x86_64\r\n"
        "arguments\r\n0 in8 1f7 50\r\n";
    record::Recording recording;
    const record::ParseResult result = record::parseRecording(text, recording);
    ASSERT_TRUE(result.ok) << result.line << ": " << result.why;
    EXPECT_EQ(recording.headerValue("kernel"), "Linux 6.1 #1 SMP  Jan  1 x86_64");
    EXPECT_EQ(recording.headerValue("arguments"), "");
    // An empty value alone does not tell an empty header from an absent one; hasHeader makes that
    // difference.
    EXPECT_TRUE(recording.hasHeader("arguments"));
}

struct Damage {
    const char* name;
    std::string text;
    std::size_t line;
    const char* why;  // a part of the reason
};

TEST(RecordingFormat, DamagedRecordingsAreRefusedWithTheirLineAndWhy) {
    // These two good lines come first in most cases, so the damaged line is number 3, or number 4
    // where a good entry has to stand before it.
    const std::string head = "qzrecord 1\nprogram qzload 1.0.0 linux\n";
    // A line that does not begin with a digit is judged as a header, which is why the time x1 is
    // refused as an unknown header. The zero byte case passes its length, 13, because a string
    // made from the bare literal would stop at the zero. Its neighbours test limits by one step:
    // 26 rows where 25 are allowed, 15 words where a run needs 16, key 65536, exit code 256.
    const std::vector<Damage> cases = {
        {"empty", "", 0, "empty"},
        {"not a recording", "hello\n", 1, "not a recording"},
        {"another format", "qzrecord 2\n", 1, "format 2"},
        {"no version number", "qzrecord x\n", 1, "not a version"},
        {"cut short", head + "0 in8 1f7", 3, "no line end"},
        {"no program line", "qzrecord 1\nkernel x\n0 in8 1f7 50\n", 0, "no program line"},
        {"unknown header", head + "colour red\n", 3, "unknown header line 'colour'"},
        {"unknown entry", head + "0 inb 1f7 50\n", 3, "unknown entry 'inb'"},
        {"time that is no number", head + "x1 in8 1f7 50\n", 3, "unknown header"},
        {"time too large", head + "99999999999999999999 in8 1f7 50\n", 3, "time"},
        {"entry with a time only", head + "12\n", 3, "nothing else"},
        {"byte out of range", head + "0 in8 1f7 100\n", 3, "a byte"},
        {"byte in upper case", head + "0 in8 1f7 5A\n", 3, "a byte"},
        {"word too short", head + "0 in16 1f0 5a\n", 3, "a word"},
        {"port out of range", head + "0 out8 10000 00\n", 3, "a port"},
        {"pause too long", head + "0 pause 4294967296\n", 3, "pause in milliseconds"},
        {"negative pause", head + "0 pause -1\n", 3, "pause in milliseconds"},
        {"key out of range", head + "0 key 65536\n", 3, "key code"},
        {"unknown stage", head + "0 stage flashing\n", 3, "unknown stage"},
        {"exit code out of range", head + "0 end 256\n", 3, "exit code"},
        {"shown rows cut", head + "0 end 0 shown:0123ab done\n", 3, "what the run showed"},
        {"shown rows none", head + "0 end 0 shown: done\n", 3, "what the run showed"},
        {"shown rows in upper case", head + "0 end 0 shown:ABCD done\n", 3, "what the run showed"},
        {"shown rows too many", head + "0 end 0 shown:" + std::string(4 * 26, '0') + "\n", 3, "1 to 25 rows"},
        {"short run of words", head + "0 words 1f0 15 00000000\n", 3, "16 or more"},
        {"hash too short", head + "0 words 1f0 26624 e852\n", 3, "a hash"},
        {"pci unknown", head + "0 pci write 00:01.1 08 00000000\n", 3, "unknown pci entry"},
        {"pci function", head + "0 pci read 00:20.0 08 00000000\n", 3, "a PCI function"},
        {"pci offset", head + "0 pci read 00:01.1 09 00000000\n", 3, "multiple of 4"},
        {"pci dword", head + "0 pci read 00:01.1 08 0000\n", 3, "a dword"},
        {"pci present", head + "0 pci present 2\n", 3, "0 or 1"},
        {"pci channel", head + "0 pci mayuse 00:01.1 2 c000 1\n", 3, "a channel"},
        {"too many fields", head + "0 in8 1f7 50 51\n", 3, "too many fields"},
        {"too few fields", head + "0 out8 1f7\n", 3, "too few fields"},
        {"two blanks", head + "0  in8 1f7 50\n", 3, "one blank apart"},
        {"trailing blank", head + "0 in8 1f7 50 \n", 3, "one blank apart"},
        {"tab", head + "0\tin8 1f7 50\n", 3, "control character"},
        {"zero byte", head + std::string("0 in8 1f7 5\0\n", 13), 3, "control character"},
        {"empty line", head + "\n", 3, "empty line"},
        {"header among entries", head + "0 in8 1f7 50\nkernel x\n", 4, "among the entries"},
        {"line after the end", head + "0 end 0\n1 in8 1f7 50\n", 4, "after the end"},
        {"line too long", head + "0 end 0 " + std::string(500, 'x') + "\n", 3, "longer than 400"},
    };
    for (const Damage& c : cases) {
        // A fresh recording for each case, so that nothing read from an earlier text can influence
        // the next.
        record::Recording recording;
        const record::ParseResult result = record::parseRecording(c.text, recording);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.line, c.line) << c.name << ": " << result.why;
        // Looks for a part of the reason, so its wording can change around the words in the table.
        // The line number above is compared exactly.
        EXPECT_NE(result.why.find(c.why), std::string::npos) << c.name << ": '" << result.why << "'";
    }
}

TEST(RecordingFormat, AFileBiggerThanAnyRecordingIsRefusedUnread) {
    Scratch scratch;
    const std::string path = scratch.file("huge.rec");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // One byte over the limit is the smallest size that must be refused. Setting the length
    // instead of writing data keeps the test fast and needs almost no disk space.
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(record::largestFile) + 1), 0);  // sparse: no bytes written
    ::close(fd);
    record::Recording recording;
    const record::ParseResult result = record::readRecordingFile(path, recording);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.why.find("bigger than 32 MiB"), std::string::npos) << result.why;

    // A file that is absent and a path that is a folder must give different reasons, so that a
    // user can tell a mistyped name from a wrong kind of path.
    const record::ParseResult missing = record::readRecordingFile(scratch.file("none.rec"), recording);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.why.find("cannot read"), std::string::npos) << missing.why;
    const record::ParseResult folder = record::readRecordingFile(scratch.file(""), recording);
    EXPECT_FALSE(folder.ok);
    EXPECT_NE(folder.why.find("not a regular file"), std::string::npos) << folder.why;
}

// --- the recorder -----------------------------------------------------------

class SteppedTime final : public record::TimeSource {
public:
    // Time stands still until a test sets this field, which makes the time of each recorded line
    // exactly predictable.
    std::uint64_t now = 0;
    std::uint64_t microseconds() override { return now; }
};

TEST(Recorder, WritesAtPausesAndStagesAndNothingInsideTheDataBlock) {
    Scratch scratch;
    const std::string path = scratch.file("run.rec");
    SteppedTime time;
    record::Recorder recorder(createNew(path), time);
    recorder.header("program", "qzload 1.0.0 linux");
    recorder.access(EntryKind::out8, 0x1F6, 0xA0);
    // The size comes from the file system, so it counts only what the recorder has already handed
    // over. Lines still gathered in memory do not show, and that is how this test sees when writes
    // happen.
    EXPECT_EQ(fs::file_size(path), 0u) << "an access alone writes nothing";
    // A pause is a moment when the program waits anyway, so what has gathered goes out here. The
    // header and the access leave together in one write.
    recorder.pause(1);
    EXPECT_EQ(recorder.figures().writes, 1u);
    const auto beforeBlock = fs::file_size(path);
    EXPECT_GT(beforeBlock, 0u);

    // From this stage until blockSent the recorder may only gather. The stage itself must reach
    // the file first, or a run that dies in the block would leave no sign of having got there.
    recorder.stage(RunStage::awaitingBlock);
    const auto atBlock = fs::file_size(path);
    EXPECT_GT(atBlock, beforeBlock) << "the stage is written before the block begins";
    // Waiting for the drive comes after the stage and already counts as part of the block: these
    // pauses would cause writes anywhere else and must not do so here.
    for (int poll = 0; poll < 5; ++poll) {
        recorder.access(EntryKind::in8, 0x1F7, 0x80);
        recorder.pause(1);
    }
    // The counter is also the data, so the words differ from one another. 26624 fits in 16 bits,
    // so the loop ends.
    for (std::uint16_t word = 0; word < 26624; ++word) recorder.access(EntryKind::out16, 0x1F0, word);
    EXPECT_EQ(fs::file_size(path), atBlock) << "nothing is written inside the data block";
    recorder.stage(RunStage::blockSent);
    // Leaving the block writes what was gathered in it: the five polls, their pauses and the
    // words.
    EXPECT_GT(fs::file_size(path), atBlock);
    recorder.end(0, "Done");

    const std::string text = readWhole(path);
    EXPECT_NE(text.find(" words 1f0 26624 "), std::string::npos) << "the block is one entry, not its bytes";
    // At one line for each word the text would be hundreds of thousands of bytes. This limit holds
    // only if the words are folded into one entry with a count and a hash.
    EXPECT_LT(text.size(), 1000u);
    record::Recording recording;
    const record::ParseResult result = record::parseRecording(text, recording);
    EXPECT_TRUE(result.ok) << result.line << ": " << result.why << "\n" << text;
}

TEST(Recorder, ShortRunsOfWordsStayOneLineEach) {
    struct Case {
        std::uint32_t words;
        std::size_t lines;  // entries the run of writes makes
    };
    // The cases stand on both sides of the shortest run that is folded. 15 words stay 15 lines,
    // while 16 and 17 become one entry.
    for (const Case c : {Case{1, 1}, Case{15, 15}, Case{16, 1}, Case{17, 1}}) {
        Scratch scratch;
        const std::string path = scratch.file("words.rec");
        SteppedTime time;
        {
            // The inner block ends the recorder's life before the file is read back.
            record::Recorder recorder(createNew(path), time);
            recorder.header("program", "qzload 1.0.0 linux");
            for (std::uint32_t i = 0; i < c.words; ++i) {
                // Each write gets its own index as its time, so a line can be recognized by its
                // time alone.
                time.now = i;
                // Repeats one hex digit four times: word 3 is 0x3333 and word 14 is 0xEEEE. The
                // remainder starts again at 0 for word 15, so the value stays within 16 bits and
                // matches the digit string used below.
                recorder.access(EntryKind::out16, 0x1F0, 0x1111 * (i % 15));
            }
            recorder.access(EntryKind::out16, 0x170, 0x0001);  // another port ends the run
            recorder.end(0, "");
        }
        record::Recording recording;
        ASSERT_TRUE(record::parseRecording(readWhole(path), recording).ok);
        // The two extra entries are the write to the other port and the end.
        ASSERT_EQ(recording.entries.size(), c.lines + 2) << c.words << " words";
        // A short run must keep each word with its own time and value. With 15 words the last one
        // reads "14 out16 1f0 eeee".
        if (c.words < record::shortestWordRun) {
            EXPECT_EQ(record::formatEntry(recording.entries[c.words - 1]),
                      std::to_string(c.words - 1) + " out16 1f0 " +
                          std::string(4, "0123456789abcde"[(c.words - 1) % 15]));
        } else {
            EXPECT_EQ(recording.entries[0].kind, EntryKind::words);
            EXPECT_EQ(recording.entries[0].value, c.words);
        }
        // The write to the other port was made without moving the time on, so it carries the time
        // of the last word: for 16 words, "15 out16 170 0001". It must also come after the run,
        // never before or inside it.
        EXPECT_EQ(record::formatEntry(recording.entries[c.lines]), std::to_string(c.words - 1) + " out16 170 0001");
    }
}

TEST(Recorder, ASignalLeavesTheRecordingWholeWithItsEnd) {
    Scratch scratch;
    const std::string path = scratch.file("cut.rec");
    SteppedTime time;
    record::Recorder recorder(createNew(path), time);
    recorder.header("program", "qzload 1.0.0 linux");
    recorder.pause(10);
    time.now = 777;
    // No pause or stage follows this access, so only the signal's ending can bring it into the
    // file.
    recorder.access(EntryKind::in8, 0x1F7, 0x50);  // gathered, not yet written
    // The call takes nothing but the signal number, as a handler has no more to give, so it finds
    // the live recorder by itself. What was gathered must be written before the end entry, or the
    // last accesses would be lost.
    record::endRecordingFromSignal(2);
    const std::string text = readWhole(path);
    record::Recording recording;
    const record::ParseResult result = record::parseRecording(text, recording);
    ASSERT_TRUE(result.ok) << result.line << ": " << result.why << "\n" << text;
    // The three are the pause, the access and the end; the header line is no entry.
    ASSERT_EQ(recording.entries.size(), 3u);
    EXPECT_EQ(record::formatEntry(recording.entries[1]), "777 in8 1f7 50");
    // The code is 128 plus the signal's number, as a shell reports it: 128 + 2 is 130.
    EXPECT_EQ(record::formatEntry(recording.entries[2]), "777 end 130 stopped by signal 2");
}

TEST(Recorder, AnExistingFileIsNeverReplaced) {
    Scratch scratch;
    const std::string path = scratch.file("kept.rec");
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the next call meets it.
    std::ofstream(path) << "precious\n";
    std::string why;
    EXPECT_LT(record::createRecordingFile(path.c_str(), why), 0);
    EXPECT_NE(why.find("exists"), std::string::npos) << why;
    EXPECT_EQ(readWhole(path), "precious\n");
    // A missing folder is not created on the way; the system's own reason is passed on.
    EXPECT_LT(record::createRecordingFile(scratch.file("no/such/folder.rec").c_str(), why), 0);
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

// A run refused before it asked for the ports leaves no file; a file that
// took the recording's name meanwhile is not the recorder's, and stays.
TEST(Recorder, DiscardRemovesOnlyTheFileItWrote) {
    Scratch scratch;
    const std::string path = scratch.file("new.rec");
    const std::string other = scratch.file("other.rec");
    std::string why;
    {
        SteppedTime time;
        record::Recorder recorder(record::createRecordingFile(path.c_str(), why), time);
        // No answer to a port request has been recorded yet. This is the state in which a run
        // counts as refused early and its file may be discarded.
        EXPECT_FALSE(recorder.portsGranted());
        recorder.discard(path.c_str());
    }
    // Checked after the recorder is gone, so its destructor must not bring the file back either.
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        SteppedTime time;
        record::Recorder recorder(record::createRecordingFile(path.c_str(), why), time);
        std::ofstream(other) << "precious\n";
        // The rename puts another file under the recording's name, while the recorder's descriptor
        // still refers to the one it created. Discarding by name alone would delete the newcomer,
        // so the two have to be compared as files.
        std::filesystem::rename(other, path);
        recorder.discard(path.c_str());
    }
    EXPECT_EQ(readWhole(path), "precious\n");
}

// A disk that takes only part of the recording (a file size limit stands
// for it, in a child process): the run goes on to its end, the file is cut
// back to its last whole line, and the words say so with the run's own
// result, which stands.
TEST(RunRecording, AFullDiskLeavesAWholeLineAndTellsTheRunsResult) {
    Scratch scratch;
    const std::string path = scratch.file("full.rec");
    // Carries the child's error output to the parent, which compares it word for word.
    int words[2];
    ASSERT_EQ(pipe(words), 0);
    // The size limit and the ignored signal apply to a whole process, so they are set in a child
    // and cannot disturb the tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(words[1], STDERR_FILENO);
        // Going over the size limit raises this signal, which ends a process by default. With it
        // ignored, the write fails with "File too large", and that is the error under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // 1000 bytes for any regular file the child writes. The pipe is not subject to this limit,
        // so the messages still get through.
        const rlimit small{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &small);
        const char* argv[] = {"qzload", "--record", path.c_str(), "fw", nullptr};
        record::RecordOption option(4, argv, "qzload");
        // The child leaves through _exit so that it does not run the test framework's exit work a
        // second time. Codes 3 and 4 tell the parent which step of the preparation failed.
        if (!option.ready()) _exit(3);
        record::RunRecording recording(option);
        sim::Machine machine(sim::MachineSetup::qzAt(sim::Position::primaryMaster));
        // The wrappers below stand between the run and the machine. The loop uses only their
        // references, so each read and each pause is recorded as it passes.
        GrantedAccess granted;
        Ports& ports = recording.ports(machine.bus());
        Clock& clock = recording.clock(machine.clock());
        if (recording.portAccess(granted).acquire() != 0) _exit(4);
        // A read and a pause take at least 13 and 11 bytes as lines, so 200 rounds need 4800 or
        // more and pass the limit well before the end. The loop must still run through, since a
        // failed recording must not stop a run.
        for (int i = 0; i < 200; ++i) {
            ports.in8(0x1F7);
            clock.pause(10);
        }
        // The end comes after the recording has failed. It can no longer be written, but its code
        // and words are kept for the message that follows.
        recording.end(8, "No Update QZ CD-ROM Drive -- Error3", shown::Rows{});
        recording.tellIfIncomplete();
        _exit(0);
    }
    ::close(words[1]);
    std::string said;
    char chunk[256];
    // The parent has closed its own writing end, or this read would never see the end of the pipe.
    // Reading comes before waitpid so that the child cannot block on a full pipe while the parent
    // waits for it.
    for (ssize_t n; (n = ::read(words[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(n));
    ::close(words[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said;
    // A long name goes on in an indented row: the lines as a script joins them.
    for (std::size_t row; (row = said.find("\n  ")) != std::string::npos;) said.replace(row, 3, " ");
    EXPECT_EQ(said, "qzload: the recording " + path + " is incomplete: File too large\n"
                    "qzload: it stops at its last whole line; the run went on to its own end:\n"
                    "qzload: exit code 8: No Update QZ CD-ROM Drive -- Error3\n");
    const std::string text = readWhole(path);
    // Something must remain, within the limit and ending in a line end. A partly written line
    // would make the reader refuse the file as cut short.
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), 1000u);
    EXPECT_EQ(text.back(), '\n');
    // Without an end entry a reader can tell that the recording stops before the run did.
    EXPECT_EQ(text.find(" end "), std::string::npos);
}

// qzinfo's end: its last line whole, its indented rows joined, a question
// waiting for its key included; the rows' hashes of the last 25 lines, one
// changed byte changing its row's alone.
TEST(ShownLines, KeepTheWholeLastLineAndTheLastRows) {
    // Feeds the text in a single write and returns both things that are kept: the last line,
    // joined, and the hashes of the last rows.
    const auto kept = [](const std::string& text) {
        shown::Lines lines;
        lines.write(text.data(), text.size());
        return std::pair<std::string, shown::Rows>(lines.lastLine(), lines.rows());
    };
    struct Case {
        std::string text;
        std::string lastLine;
    };
    // A row indented by two blanks continues the line before it and is joined with one blank. Rows
    // that are empty or all blanks are passed over, so "two" is still the last line after them. An
    // indented row with nothing before it has no line to continue and keeps its blanks, and a line
    // of 300 characters is cut to the longest length.
    const std::vector<Case> cases = {
        {"", ""},
        {"one\n", "one"},
        {"one\ntwo\n\n   \n", "two"},
        {"QZLOAD takes 1 SECONDARY MASTER and shows model \"X\"\n  revision \"1.10\"\n", 
         "QZLOAD takes 1 SECONDARY MASTER and shows model \"X\" revision \"1.10\""},
        {"report\nEnter flashes PRIMARY MASTER \"QZ\" (revision \"1.10\").\n  Esc stops.", 
         "Enter flashes PRIMARY MASTER \"QZ\" (revision \"1.10\"). Esc stops."},
        {"report\nEnter flashes it.\n  Esc stops.\n\n", "Enter flashes it. Esc stops."},
        {"  indented first\n", "  indented first"},
        {std::string(300, 'x') + "\n", std::string(shown::Lines::longestLine, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(kept(c.text).first, c.lastLine) << c.text;

    std::string many;
    for (int i = 0; i < 30; ++i) many += "line " + std::to_string(i) + "\n";
    const shown::Rows rows = kept(many).second;
    ASSERT_EQ(rows.count, shown::mostRows);
    std::string changed = many;
    changed[changed.find("line 3")] = 'L';  // before the last 25: not shown
    EXPECT_EQ(record::shownHex(kept(changed).second), record::shownHex(rows));
    changed[changed.find("line 12")] = 'L';  // row 8 of the last 25
    EXPECT_EQ(record::firstDifferentRow(record::shownHex(rows), record::shownHex(kept(changed).second)), 8);
    EXPECT_EQ(kept("a\nb").second.count, 2) << "the row not yet ended counts";
}

TEST(RecordOption, IsTakenOutOfTheCommandLineWhereverItStands) {
    // Each case is a command line with its expected outcome. The words left do not include the
    // program's name, and they are compared only where there is no complaint.
    struct Case {
        std::vector<const char*> words;
        const char* path;         // null: not wanted
        std::vector<std::string> left;
        const char* bad;          // a part of the complaint, or null
    };
    Scratch scratch;
    const std::string twice = scratch.file("never-made.rec");
    // Both spellings are covered, with the name as a separate word or after an equals sign, before
    // and after the other argument. A longer word that merely begins the same way, --recorder, is
    // not this option and must be left for the program's own parser.
    const std::vector<Case> cases = {
        {{"qzload", "fw"}, nullptr, {"fw"}, nullptr},
        {{"qzload", "--record", "r.rec", "fw"}, "r.rec", {"fw"}, nullptr},
        {{"qzload", "fw", "--record=r.rec"}, "r.rec", {"fw"}, nullptr},
        {{"qzload", "--record"}, nullptr, {}, "needs a file name"},
        {{"qzload", "--record=", "fw"}, nullptr, {"fw"}, "needs a file name"},
        {{"qzload", "--record", twice.c_str(), "--record", "b"}, twice.c_str(), {}, "twice"},
        {{"qzload", "--recorder", "fw"}, nullptr, {"--recorder", "fw"}, nullptr},
    };
    for (const Case& c : cases) {
        record::RecordOption option(static_cast<int>(c.words.size()), c.words.data(), "qzload");
        EXPECT_EQ(option.wanted(), c.path != nullptr);
        if (c.path != nullptr) {
            EXPECT_STREQ(option.path(), c.path);
        }
        // Word 0 is the program's name, so the remaining words are collected from 1.
        std::vector<std::string> left;
        for (int i = 1; i < option.argc(); ++i) left.push_back(option.argv()[i]);
        // The shortened list ends with a null pointer just as main's does, so code that walks to
        // the null works with it unchanged.
        EXPECT_EQ(option.argv()[option.argc()], nullptr);
        if (c.bad == nullptr) {
            EXPECT_EQ(left, c.left) << c.words.size();
            continue;
        }
        // A bad option is refused before any file is made.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(option.ready());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(option.exitCode(), record::badRecordOptionExitCode);
        EXPECT_NE(said.find(c.bad), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(twice));
    }
}

TEST(RecordHeader, NamesEachIdeControllerWithItsPortsAndDriver) {
    Scratch scratch;
    const fs::path root = scratch.file("devices");
    // Builds one device folder as Linux shows it in sysfs: a class file, and a resource file with
    // one line for each range. The folder is returned so that a driver link can be added.
    auto function = [&](const std::string& address, const std::string& classCode, const std::string& resource) {
        fs::create_directories(root / address);
        std::ofstream(root / address / "class") << classCode << "\n";
        std::ofstream(root / address / "resource") << resource;
        return root / address;
    };
    // Each resource line gives the first address, the last address and the flags. The flags mark
    // the fifth range as memory, so it is left out of the ports, and the range that is all zeros
    // is unused. A range of one port, 3f6, is written as a single number.
    const fs::path ide = function("0000:00:01.1", "0x01018a",
                                  "0x00000000000001f0 0x00000000000001f7 0x0000000000000110\n"
                                  "0x00000000000003f6 0x00000000000003f6 0x0000000000000110\n"
                                  "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
                                  "0x000000000000c000 0x000000000000c00f 0x0000000000040101\n"
                                  "0x00000000febf0000 0x00000000febf0fff 0x0000000000040200\n");
    // This folder lies among the devices but has no class file, so the listing also has to pass
    // over folders that are not devices.
    fs::create_directories(root / "drivers/ata_piix");
    // The target is relative to the device's folder and leads back to the drivers folder beside
    // it. The driver's name is the last part of that path.
    fs::create_symlink("../drivers/ata_piix", ide / "driver");
    // An IDE controller with no ranges and no driver must still be listed, with "none" in both
    // places.
    function("0000:00:05.0", "0x010185", "");
    // This one has I/O ports but class 0106, and the next is class 0300. Only 0101 counts as an
    // IDE controller, so neither may appear.
    function("0000:00:1f.2", "0x010601", "0x000000000000d000 0x000000000000d007 0x0000000000040101\n");
    function("0000:00:02.0", "0x030000", "");
    const std::vector<std::string> lines = record::ideControllers(root.string());
    ASSERT_EQ(lines.size(), 2u);
    // The class file's 01018a is split into class 0101 and interface 8a. A folder's entries come
    // in no fixed order, yet the lines are expected in the order of their addresses.
    EXPECT_EQ(lines[0], "0000:00:01.1 class 0101 interface 8a ports 1f0-1f7,3f6,c000-c00f driver ata_piix");
    EXPECT_EQ(lines[1], "0000:00:05.0 class 0101 interface 85 ports none driver none");
    // A system without such a folder gives an empty list and no error, so a recording can still be
    // made there.
    EXPECT_TRUE(record::ideControllers(scratch.file("nothing-here")).empty());
}

// --- whole runs: record, then replay ------------------------------------------

class VirtualMicroseconds final : public record::TimeSource {
public:
    // Holds a reference to the clock, which therefore has to outlive this object.
    explicit VirtualMicroseconds(const sim::VirtualClock& clock) : clock_(clock) {}
    // The virtual clock counts milliseconds and the recorder wants microseconds, so recorded times
    // move in steps of 1000.
    std::uint64_t microseconds() override { return clock_.now() * 1000; }

private:
    const sim::VirtualClock& clock_;
};

// What one run left behind, copied out because the screen it came from is gone when the run
// returns. The code starts at -1, so a run that did not happen cannot pass for a success.
struct RunResult {
    int code = -1;
    std::vector<std::string> screen;
    std::string message;
    shown::Rows rows;
};

// The recorder and its wrappers around a run's services.
struct Recording {
    Recording(const std::string& path, const sim::VirtualClock& clock) : time(clock), recorder(createNew(path), time) {
        // The reader refuses a recording without a program line. The version in it is the one a
        // replay compares with its own.
        recorder.header("program", std::string("qzload ") + programVersion + " dos simulated");
        recorder.header("arguments", "fw");
    }
    // The time source has to stay declared before the recorder: members are built in this order,
    // and the recorder's constructor is given a reference to it.
    VirtualMicroseconds time;
    record::Recorder recorder;
};

RunResult runWith(Ports& ports, Clock& clock, Keyboard& keyboard, Interruptions& interruptions, PortAccess& access,
                  const std::vector<std::uint8_t>& image) {
    // Screen, output and files are made anew for each run. A recorded run and its replay thus
    // differ only in the services passed in, and any difference between their results comes from
    // those.
    sim::MemoryScreen screen;
    sim::CapturedOutput output(true);
    MemoryFiles files;
    // The argument is just "fw"; the program has to find the file under this full name.
    files.files["FW.QZF"] = MemoryFile(image);
    Platform platform{ports, clock, screen, output, keyboard, files, interruptions, access};
    const char* argv[] = {"QZLOAD", "fw", nullptr};
    RunResult result;
    result.code = runQzload(2, argv, platform);
    // The results are read from the screen the program has drawn, so they show what a user would
    // have seen.
    result.screen = sim::characterLines(screen);
    result.message = screenMessageLine(screen);
    result.rows = shown::screenRows(screen);
    return result;
}

// Runs the program on the machine (its bus perhaps behind hostile devices)
// and records it into `path`.
// A refusal of the ports, as a kernel without port access answers.
class RefusedAccess final : public PortAccess {
public:
    // An answer other than 0 means that the ports were not granted. The test of refused ports
    // expects this 5 to come back as the program's exit code.
    int acquire() override { return 5; }
};

RunResult recordRun(sim::Machine& machine, const std::string& path, const std::vector<std::uint8_t>& image,
                    bool refused = false) {
    // Recorded times follow the machine's own virtual clock, so they do not depend on how fast the
    // test runs.
    Recording recording(path, machine.clock());
    CountingInterruptions interruptions;
    GrantedAccess granted;
    RefusedAccess refusal;
    // Both choices need one common type for the conditional, so the first is cast to the
    // interface. The wrapper then records the answer whichever object gives it.
    record::RecordingPortAccess access(refused ? static_cast<PortAccess&>(refusal) : granted, recording.recorder);
    record::RecordingPorts ports(machine.bus(), recording.recorder);
    record::RecordingClock clock(machine.clock(), recording.recorder);
    record::RecordingKeyboard keyboard(machine.keyboard(), recording.recorder);
    record::RecordingInterruptions stages(interruptions, recording.recorder);
    RunResult result = runWith(ports, clock, keyboard, stages, access, image);
    // The program knows nothing of the recorder, so its end has to be added here with the code,
    // the message and the rows it showed.
    recording.recorder.end(result.code, result.message, &result.rows);
    return result;
}

// The outcome of a replay with the verdict and the report copied out, since the replay object does
// not outlive the function that runs it.
struct ReplayResult {
    RunResult run;
    bool diverged = false;
    std::string report;
};

// Replays the recording at `path`; records the replay into `again` if given.
ReplayResult replayRun(const std::string& path, const std::vector<std::uint8_t>& image, const std::string& again = "") {
    record::Recording recorded;
    const record::ParseResult parsed = record::readRecordingFile(path, recorded);
    EXPECT_TRUE(parsed.ok) << parsed.line << ": " << parsed.why;
    sim::VirtualClock clock;
    CountingInterruptions interruptions;
    // The replay stands in for the machine: it implements all five services and answers each
    // request from the recording, which it follows entry by entry.
    sim::Replay replay(recorded, clock, interruptions);
    ReplayResult result;
    if (again.empty()) {
        // The same object is passed five times, because accesses, pauses, keys, stages and the
        // port request share one sequence and have to be checked in that order.
        result.run = runWith(replay, replay, replay, replay, replay, image);
    } else {
        // For a second recording the wrappers go around the replay just as they went around the
        // machine, so both files are made by the same path and can be compared.
        Recording recording(again, clock);
        record::RecordingPorts ports(replay, recording.recorder);
        record::RecordingClock paced(replay, recording.recorder);
        record::RecordingKeyboard keys(replay, recording.recorder);
        record::RecordingInterruptions stages(replay, recording.recorder);
        record::RecordingPortAccess access(replay, recording.recorder);
        result.run = runWith(ports, paced, keys, stages, access, image);
        recording.recorder.end(result.run.code, result.run.message, &result.run.rows);
    }
    // finish has to come after the run and before the verdict is read, because an end that differs
    // from the recorded one can only be found here.
    replay.finish(result.run.code, result.run.message, result.run.rows, result.run.message);
    result.diverged = replay.divergence().happened;
    result.report = replay.report("run.rec", "", programVersion);
    return result;
}

// The entries without their times.
std::vector<std::string> untimed(const std::string& path) {
    record::Recording recording;
    EXPECT_TRUE(record::readRecordingFile(path, recording).ok) << path;
    std::vector<std::string> lines;
    for (const record::Entry& e : recording.entries) lines.push_back(record::describeEntry(e));
    return lines;
}

void expectSameRun(const RunResult& replayed, const RunResult& original, const std::string& what) {
    // The code and the full text of the screen are enough here; the message is itself a line taken
    // from that screen.
    EXPECT_EQ(replayed.code, original.code) << what;
    EXPECT_EQ(replayed.screen, original.screen) << what;
}

TEST(Replay, EveryDriveFaultReplaysToTheSameScreenAndExitCode) {
    const std::vector<std::uint8_t> image = sim::sampleImage("2.10");
    for (std::uint8_t i = 0; i < sim::faultCount; ++i) {
        const sim::FaultInfo& fault = sim::faultTable[i];
        Scratch scratch;
        sim::QzDriveSetup drive;
        // One fault at a time, with the rest of the drive as it is by default, so a failure points
        // to the fault named in its message.
        drive.fault = fault.fault;
        sim::Machine machine(sim::MachineSetup::qzAt(sim::Position::secondaryMaster, drive));
        const RunResult original = recordRun(machine, scratch.file("run.rec"), image);
        const ReplayResult replayed = replayRun(scratch.file("run.rec"), image, scratch.file("again.rec"));
        EXPECT_FALSE(replayed.diverged) << fault.name << "\n" << replayed.report;
        expectSameRun(replayed.run, original, fault.name);
        // The same screen alone could hide a different path to it. Recording the replay and
        // comparing all entries shows that the program also made the same accesses.
        EXPECT_EQ(untimed(scratch.file("again.rec")), untimed(scratch.file("run.rec"))) << fault.name;
    }
}

TEST(Replay, RunsWithEscAndBootLoaderAndNoDriveReplay) {
    struct Case {
        const char* name;
        sim::MachineSetup setup;
        std::int64_t escAtMs;  // -1: none; -2: none, and the ports refused
    };
    const std::vector<Case> cases = {
        {"esc in the final wait", sim::MachineSetup::qzAt(sim::Position::primaryMaster), 6000},
        {"boot loader", sim::MachineSetup::bootLoader(), -1},
        {"no drive", sim::MachineSetup{}, -1},
        {"ports refused", sim::MachineSetup::qzAt(sim::Position::primaryMaster), -2},
    };
    const std::vector<std::uint8_t> image = sim::sampleImage("2.10");
    for (const Case& c : cases) {
        Scratch scratch;
        sim::Machine machine(c.setup);
        // The key is added before the run and takes effect when the virtual clock reaches its
        // time, so Esc arrives at the same point in each run of the test.
        if (c.escAtMs >= 0) machine.keyboard().add(static_cast<std::uint64_t>(c.escAtMs), Keyboard::esc);
        const RunResult original = recordRun(machine, scratch.file("run.rec"), image, c.escAtMs == -2);
        const ReplayResult replayed = replayRun(scratch.file("run.rec"), image);
        EXPECT_FALSE(replayed.diverged) << c.name << "\n" << replayed.report;
        expectSameRun(replayed.run, original, c.name);
        if (c.escAtMs == -2) {
            // Two runs that both went wrong could still agree, so the code is also held against
            // the answer of the refused request.
            EXPECT_EQ(replayed.run.code, 5);
        }
    }
}

TEST(Replay, HostileDevicesRunsReplay) {
    const std::vector<std::uint8_t> image = sim::sampleImage("2.10");
    // The seed fixes how the devices behave, so a failing run can be repeated from the number in
    // its message.
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        Scratch scratch;
        sim::Machine machine(sim::MachineSetup::qzAt(sim::Position::primarySlave));
        std::vector<std::unique_ptr<sim::HostileDevice>> hostile;
        for (std::uint8_t p = 0; p < sim::positionCount; ++p) {
            const auto position = static_cast<sim::Position>(p);
            sim::Device* inner = machine.bus().device(sim::channelOf(position), sim::slotOf(position));
            // Each position gets a seed of its own while sharing the profile: seed 2 gives 62 for
            // the first position and 63 for the next. The device already on the bus is wrapped and
            // passed on, not lost.
            hostile.push_back(std::make_unique<sim::HostileDevice>(machine.clock(), inner, seed * 31 + p,
                                                                   sim::HostileProfile::fromSeed(seed)));
            // The bus gets a plain pointer, and ownership stays with the vector. Because the
            // vector holds pointers, a device does not move in memory when more are added.
            machine.bus().attach(sim::channelOf(position), sim::slotOf(position), hostile.back().get());
        }
        const RunResult original = recordRun(machine, scratch.file("run.rec"), image);
        const ReplayResult replayed = replayRun(scratch.file("run.rec"), image);
        EXPECT_FALSE(replayed.diverged) << "seed " << seed << "\n" << replayed.report;
        expectSameRun(replayed.run, original, "seed " + std::to_string(seed));
    }
}

// The recording's text with one line changed.
void editLine(const std::string& path, std::size_t line, const std::string& text) {
    // Lines count from 1, as lineOf returns them, so callers have to make sure that the number is
    // not 0. The whole file is read and then written again with one line exchanged.
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Closed before the same file is opened for writing, which empties it.
    in.close();
    ASSERT_LE(line, lines.size());
    lines[line - 1] = text;
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& l : lines) out << l << "\n";
}

// The file's first `count` lines, as a run cut short leaves it.
void keepLines(const std::string& path, std::size_t count) {
    // Each step moves just past the next line end, so the text kept ends with a whole line. The
    // count must not exceed the lines there are: a search that finds nothing would take the
    // position back to 0.
    const std::string text = readWhole(path);
    std::size_t at = 0;
    for (std::size_t line = 0; line < count; ++line) at = text.find('\n', at) + 1;
    std::ofstream(path, std::ios::trunc) << text.substr(0, at);
}

// The line number of the n-th entry (from 0) that describes as `what`.
std::size_t lineOf(const std::string& path, const std::string& what, std::size_t n = 0) {
    // Returns 0 after marking the test as failed, which no real line can have, so a caller can
    // check for it.
    record::Recording recording;
    EXPECT_TRUE(record::readRecordingFile(path, recording).ok);
    // The counter goes down only at an entry that matches, because the second half of the
    // condition is not evaluated otherwise. With n at 20 the 21st match is returned.
    for (std::size_t i = 0; i < recording.entries.size(); ++i)
        if (record::describeEntry(recording.entries[i]) == what && n-- == 0) return recording.lineOfEntry[i];
    ADD_FAILURE() << "no " << what << " in " << path;
    return 0;
}

TEST(Replay, AnEditedValueDivergesAtThatEntryWithTheReport) {
    struct Edit {
        const char* name;
        const char* entry;    // the entry edited (its first)
        const char* becomes;  // its new text after the time
        const char* recorded;
        const char* done;
    };
    // A changed value of a write is seen when the program makes its own. In the last case the port
    // of a read differs, so no answer is given and the program's side shows "in8 1f4" without a
    // value. A run of words with the same count but another hash gets the added question about the
    // image.
    const std::vector<Edit> edits = {
        {"a written byte", "out8 1f7 35", "out8 1f7 36", "out8 1f7 36", "out8 1f7 35"},
        {"a pause", "pause 50", "pause 51", "pause 51", "pause 50"},
        {"a stage", "stage blockSent", "stage driveEnded", "stage driveEnded", "stage blockSent"},
        {"the words", "words 1f0 26624 e852a575", "words 1f0 26624 e852a576", "words 1f0 26624 e852a576",
         "words 1f0 26624 e852a575 (other words: is it the same image?)"},
        {"a read's port", "in8 1f4 00", "in8 1f3 00", "in8 1f3 00", "in8 1f4"},
    };
    const std::vector<std::uint8_t> image = sim::sampleImage("2.00");
    for (const Edit& edit : edits) {
        Scratch scratch;
        const std::string path = scratch.file("run.rec");
        sim::Machine machine(sim::MachineSetup::qzAt(sim::Position::primaryMaster));
        recordRun(machine, path, image);
        // The number is looked up before the edit, as the entry can no longer be found by its old
        // text afterwards.
        const std::size_t line = lineOf(path, edit.entry);
        ASSERT_GT(line, 0u) << edit.name;
        // The line gets the time 5 whatever it had before, so the report has to name the entry's
        // contents and not its time.
        editLine(path, line, "5 " + std::string(edit.becomes));
        const ReplayResult replayed = replayRun(path, image);
        ASSERT_TRUE(replayed.diverged) << edit.name;
        EXPECT_NE(replayed.report.find("at line " + std::to_string(line) + ":"), std::string::npos)
            << edit.name << "\n" << replayed.report;
        EXPECT_NE(replayed.report.find("recorded:    " + std::string(edit.recorded) + "\n"), std::string::npos)
            << edit.name << "\n" << replayed.report;
        EXPECT_NE(replayed.report.find("the program: " + std::string(edit.done) + "\n"), std::string::npos)
            << edit.name << "\n" << replayed.report;
        // The report also quotes the recording around the place and marks the line itself with an
        // arrow.
        EXPECT_NE(replayed.report.find("> " + std::to_string(line) + ": 5 " + edit.becomes), std::string::npos)
            << edit.name << "\n" << replayed.report;
    }
}

TEST(Replay, ADifferentEndOrAnotherVersionIsSaid) {
    const std::vector<std::uint8_t> image = sim::sampleImage("2.10");
    Scratch scratch;
    const std::string path = scratch.file("run.rec");
    sim::Machine machine(sim::MachineSetup::qzAt(sim::Position::primaryMaster));
    const RunResult original = recordRun(machine, path, image);
    ASSERT_EQ(original.code, 0);
    // The end entry is found by its complete text: code, hashes of the rows and message.
    const std::size_t endLine = lineOf(path, "end 0 shown:" + record::shownHex(original.rows) + " " + original.message);
    // The code becomes 8 and the hashes are left out, while the message stays. The code is
    // therefore a difference that the end must show.
    editLine(path, endLine, "5 end 8 " + original.message);
    editLine(path, 2, "program qzload 0.9.0 dos simulated");
    const ReplayResult replayed = replayRun(path, image);
    ASSERT_TRUE(replayed.diverged);
    EXPECT_NE(replayed.report.find("the program: the program ended: end 0 " + original.message), std::string::npos)
        << replayed.report;
    EXPECT_NE(replayed.report.find("made by version 0.9.0, this is " + std::string(programVersion)), std::string::npos)
        << replayed.report;
}

TEST(Replay, ARecordingCutShortEndsTheReplayWithoutAHang) {
    const std::vector<std::uint8_t> image = sim::sampleImage("2.10");
    Scratch scratch;
    const std::string path = scratch.file("run.rec");
    sim::Machine machine(sim::MachineSetup::qzAt(sim::Position::primaryMaster));
    recordRun(machine, path, image);
    // As a machine switched off in the final wait leaves it: whole lines up
    // to a pause, no end entry.
    const std::size_t cut = lineOf(path, "pause 100", 20);
    keepLines(path, cut);
    // The program is still waiting when the recording runs out. The replay has to bring it to an
    // end from there, or this call would not return.
    const ReplayResult replayed = replayRun(path, image);
    ASSERT_TRUE(replayed.diverged);
    EXPECT_NE(replayed.report.find("goes past the end"), std::string::npos) << replayed.report;
    EXPECT_NE(replayed.report.find("no end entry"), std::string::npos) << replayed.report;
}

}  // namespace
}  // namespace qz::test

namespace qz::test {
namespace {

TEST(Replay, ARunASignalEndedEndsThereWithItsCode) {
    const std::vector<std::uint8_t> image = sim::sampleImage("2.10");
    Scratch scratch;
    const std::string path = scratch.file("run.rec");
    sim::Machine machine(sim::MachineSetup::qzAt(sim::Position::primaryMaster));
    recordRun(machine, path, image);
    // As the handler leaves it: what had gathered, then the signal's end.
    const std::size_t cut = lineOf(path, "pause 100", 30);
    // The 31st pause becomes the end entry. Until the next step cuts the file there, lines still
    // follow the end and the reader would refuse it.
    editLine(path, cut, "5 end 130 stopped by signal 2");
    keepLines(path, cut);

    record::Recording recorded;
    ASSERT_TRUE(record::readRecordingFile(path, recorded).ok);
    sim::VirtualClock clock;
    CountingInterruptions interruptions;
    // The replay is built by hand here because the callback must be set before the run begins.
    sim::Replay replay(recorded, clock, interruptions);
    // Stays -1 if the callback is never called, which no exit code of a signal can be.
    int told = -1;
    std::size_t followedThen = 0;
    replay.onSignalEnd([&](int code) {
        told = code;
        // Taken inside the callback, so it shows how far the replay had come at that moment and
        // not after the program had finished.
        followedThen = replay.followed();
    });
    // The result is dropped: once the signal's end is reached, what the program still does is no
    // longer part of the recorded run.
    runWith(replay, replay, replay, replay, replay, image);
    EXPECT_EQ(told, 130);
    EXPECT_EQ(followedThen, recorded.entries.size()) << "the signal ends the run after the last recorded entry";
    EXPECT_TRUE(replay.endedBySignal());
    EXPECT_FALSE(replay.divergence().happened) << replay.report("run.rec", "", programVersion);
    // After a signal the words and rows are not compared, since the handler had recorded none of
    // the screen. That is why any text passes here.
    EXPECT_TRUE(replay.finish(130, "whatever the screen shows", {}, ""));
}

}  // namespace
}  // namespace qz::test

#include "tools/qzsim/options.h"

namespace qz::test {
namespace {

// What describes the simulated machine, its keys or its program has no say
// in a replay: the recording is all of that.
TEST(ReplayOptions, TheMachinesOptionsAreRefusedWithIt) {
    // Each case is an option with its value, if it takes one. The first word is also the name that
    // the refusal has to give.
    const std::vector<std::vector<const char*>> clashes = {
        {"--drive", "secondary-slave"}, {"--boot-loader"},       {"--no-drive"},
        {"--device", "primary-slave:disk"}, {"--fault", "verify"}, {"--flash-seconds", "2"},
        {"--drq-drop", "10"},           {"--model", "X"},         {"--old-revision", "1.00"},
        {"--revision", "2.00"},         {"--esc-at", "5"},        {"--enter-at", "5"},
        {"--info"},
    };
    for (const auto& clash : clashes) {
        // The option goes between the recording's name and the program's argument, so the command
        // line would be complete and correct without it.
        std::vector<const char*> argv = {"qzsim", "--replay", "run.rec"};
        argv.insert(argv.end(), clash.begin(), clash.end());
        argv.push_back("fw");
        // One object serves all the cases, so a message left by the case before would show up in
        // the check below as the wrong option's name.
        static qzsim::Options options;
        EXPECT_EQ(qzsim::parseOptions(static_cast<int>(argv.size()), argv.data(), options), qzsim::Request::bad)
            << clash[0];
        EXPECT_NE(std::string(options.message).find(std::string("leave out ") + clash[0]), std::string::npos)
            << options.message;
    }
    // These options only say how a replay is watched, paced or recorded again, so they go together
    // with it. The array has 12 words, the count passed below.
    const char* fine[] = {"qzsim", "--replay", "run.rec", "--record", "again.rec", "--screen", "s.txt",
                          "--speed", "2", "--trace", "t.txt", "fw"};
    // This is a different object from the one in the loop, so nothing from the refused command
    // lines is left in it.
    static qzsim::Options options;
    EXPECT_EQ(qzsim::parseOptions(12, fine, options), qzsim::Request::run) << options.message;
    EXPECT_STREQ(options.replayFile, "run.rec");
    EXPECT_STREQ(options.recordFile, "again.rec");
    EXPECT_TRUE(options.speedGiven);
}

}  // namespace
}  // namespace qz::test
