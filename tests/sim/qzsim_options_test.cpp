// qzsim's command line: what each option sets, the GNU forms, and every
// kind of bad command line refused with its reason before anything runs.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/qzsim_parse.h"
#include "tools/qzsim/options.h"
#include "tools/qzsim/scenario.h"

namespace qz::qzsim {
namespace {

using sim::DeviceKind;
using sim::Fault;
using sim::Position;

// Feeds whole command lines to the option parser and checks the request it returns, the fields it
// fills and the message it leaves. Accepted options are followed one step further: machineSetup
// turns them into devices at bus positions, and programArguments turns the leftover words into the
// argv of the simulated program. Tables hold one command line per row, and the quoted words in a
// failure text tell which row broke. Fields are read after the request has been asserted, with the
// parser's own message shown if it refused the line. The help tests gather writeHelp's output in a
// string and search it.
std::string shown(std::initializer_list<const char*> words) {
    std::string text;
    for (const char* word : words) text += std::string(text.empty() ? "" : " ") + "'" + word + "'";
    return text;
}

// Copies the words into strings, so that a comparison is by content and not by pointer. The two
// pointers do not convert to a string, so the braces pick the vector's iterator-range constructor
// and not a list of two elements. An argumentCount of 0 gives an empty vector.
std::vector<std::string> arguments(const Options& options) {
    return {options.arguments, options.arguments + options.argumentCount};
}

TEST(QzsimOptions, DefaultsAreOneUserModeDriveAtThePrimaryMaster) {
    const Parsed p = parse({"fw"});
    // An ASSERT ends the test here, because the fields below mean nothing once the line is
    // refused.
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    EXPECT_EQ(p.options.drive, Position::primaryMaster);
    EXPECT_FALSE(p.options.bootLoader);
    EXPECT_FALSE(p.options.noDrive);
    EXPECT_EQ(p.options.fault, Fault::none);
    // The speed factor is kept as a whole number of thousandths: 1000 is the factor 1, and "0.5"
    // becomes 500.
    EXPECT_EQ(p.options.speedThousandths, 1000u);
    EXPECT_FALSE(p.options.instant);
    EXPECT_FALSE(p.options.escGiven);
    EXPECT_EQ(p.options.startAttribute, 0x07);
    EXPECT_EQ(p.options.redirect, nullptr);
    EXPECT_EQ(arguments(p.options), std::vector<std::string>{"fw"});

    // The second half checks that the same defaults survive the step from options to machine.
    const sim::MachineSetup setup = machineSetup(p.options);
    EXPECT_EQ(setup.at(Position::primaryMaster).kind, DeviceKind::qz);
    EXPECT_FALSE(setup.at(Position::primaryMaster).qz.bootLoader);
    // Compared with a fresh QzDriveSetup and not with a number: with no --flash-seconds, the drive
    // must keep its own default, whatever that is.
    EXPECT_EQ(setup.at(Position::primaryMaster).qz.flashMs, sim::QzDriveSetup{}.flashMs);
    for (Position other : {Position::primarySlave, Position::secondaryMaster, Position::secondarySlave})
        EXPECT_EQ(setup.at(other).kind, DeviceKind::none) << sim::positionName(other);
}

TEST(QzsimOptions, ValuesComeSeparateOrAfterAnEqualsSign) {
    // Both spellings go through the same checks, so they must fill the same fields. The list of
    // Parsed objects lives until the loop ends, which keeps the reference p valid.
    for (const Parsed& p : {parse({"--drive", "secondary-master", "--fault", "chksum", "fw"}),
                            parse({"--drive=secondary-master", "--fault=chksum", "fw"})}) {
        ASSERT_EQ(p.request, Request::run) << p.options.message;
        EXPECT_EQ(p.options.drive, Position::secondaryMaster);
        EXPECT_EQ(p.options.fault, Fault::chksum);
    }
}

// The values differ from the defaults checked above, so an option that is parsed but never stored
// shows up as a failure. --instant, --boot-loader and --no-drive cannot join this line: the parser
// refuses the first beside --speed and the other two beside --drive.
TEST(QzsimOptions, EveryOptionReachesItsField) {
    const Parsed p = parse({"--drive", "primary-slave", "--device", "primary-master:disk", "--device",
                            "secondary-slave:cdrom", "--fault", "unknown-code", "--flash-seconds", "6.25",
                            "--drq-drop", "511", "--model", "QZ EMU CD-ROM", "--old-revision", "E7.2-QZ",
                            "--revision", "2.10", "--speed", "0.5", "--esc-at", "4000",
                            "--start-attribute", "1F", "--redirect", "out.txt", "--screen", "s.txt",
                            "--attributes", "a.txt", "--video", "v.bin", "--trace", "t.txt", "--headless", "fw"});
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    const Options& o = p.options;
    EXPECT_EQ(o.drive, Position::primarySlave);
    // Asserted before devices[0] and devices[1] are read. The entries stay in the order in which
    // the --device options were given.
    ASSERT_EQ(o.deviceCount, 2);
    EXPECT_EQ(o.devices[0].position, Position::primaryMaster);
    EXPECT_EQ(o.devices[0].kind, DeviceKind::disk);
    EXPECT_EQ(o.devices[1].position, Position::secondarySlave);
    EXPECT_EQ(o.devices[1].kind, DeviceKind::cdrom);
    EXPECT_EQ(o.fault, Fault::unknownCode);
    // Seconds with a fraction are stored as whole milliseconds: "6.25" becomes 6250.
    EXPECT_EQ(o.flashMs, 6250u);
    // 511 sits right below 512, which the table of bad command lines expects to be refused.
    EXPECT_EQ(o.drqDropBytes, 511);
    EXPECT_STREQ(o.model, "QZ EMU CD-ROM");
    EXPECT_STREQ(o.oldRevision, "E7.2-QZ");
    EXPECT_STREQ(o.revision, "2.10");
    EXPECT_EQ(o.speedThousandths, 500u);
    EXPECT_TRUE(o.escGiven);
    EXPECT_EQ(o.escAtMs, 4000u);
    // The attribute is read as two hex digits with no prefix, so "1F" is 0x1F; "7" and "0x07" are
    // refused further down.
    EXPECT_EQ(o.startAttribute, 0x1F);
    EXPECT_STREQ(o.redirect, "out.txt");
    EXPECT_STREQ(o.screenFile, "s.txt");
    EXPECT_STREQ(o.attributesFile, "a.txt");
    EXPECT_STREQ(o.videoFile, "v.bin");
    EXPECT_STREQ(o.traceFile, "t.txt");
    EXPECT_TRUE(o.headless);

    // Both --device entries and the drive must land at their own positions, and secondaryMaster,
    // which no option names, must stay empty.
    const sim::MachineSetup setup = machineSetup(o);
    EXPECT_EQ(setup.at(Position::primaryMaster).kind, DeviceKind::disk);
    EXPECT_EQ(setup.at(Position::primarySlave).kind, DeviceKind::qz);
    EXPECT_EQ(setup.at(Position::secondaryMaster).kind, DeviceKind::none);
    EXPECT_EQ(setup.at(Position::secondarySlave).kind, DeviceKind::cdrom);
    // The drive's options belong to the position that holds the QZ drive, so they are read from
    // primarySlave. Here --revision arrives as newRevision, beside the oldRevision from
    // --old-revision.
    const sim::QzDriveSetup& drive = setup.at(Position::primarySlave).qz;
    EXPECT_EQ(drive.fault, Fault::unknownCode);
    EXPECT_EQ(drive.flashMs, 6250u);
    EXPECT_EQ(drive.drqDropBytes, 511);
    EXPECT_STREQ(drive.model, "QZ EMU CD-ROM");
    EXPECT_STREQ(drive.oldRevision, "E7.2-QZ");
    EXPECT_STREQ(drive.newRevision, "2.10");
}

// --boot-loader moves the drive by itself, away from its default at the primary master, which is
// why a CD-ROM can be put there. Giving --drive as well is refused, since the position is already
// settled.
TEST(QzsimOptions, BootLoaderPutsTheDriveAtTheSecondarySlave) {
    const Parsed p = parse({"--boot-loader", "--device", "primary-master:cdrom", "fw"});
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    const sim::MachineSetup setup = machineSetup(p.options);
    EXPECT_EQ(setup.at(Position::secondarySlave).kind, DeviceKind::qz);
    EXPECT_TRUE(setup.at(Position::secondarySlave).qz.bootLoader);
    EXPECT_EQ(setup.at(Position::primaryMaster).kind, DeviceKind::cdrom);
    // The text in why is streamed only if the expectation fails, and by then check has run.
    const char* why = nullptr;
    EXPECT_TRUE(setup.check(why)) << why;
}

// Without --no-drive this --device would be refused, because the QZ drive sits at the primary
// master by default. The loop makes sure the drive has not moved to another position instead.
TEST(QzsimOptions, NoDriveLeavesOnlyTheOtherDevices) {
    const Parsed p = parse({"--no-drive", "--device", "primary-master:cdrom", "fw"});
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    const sim::MachineSetup setup = machineSetup(p.options);
    EXPECT_EQ(setup.at(Position::primaryMaster).kind, DeviceKind::cdrom);
    for (Position other : {Position::primarySlave, Position::secondaryMaster, Position::secondarySlave})
        EXPECT_EQ(setup.at(other).kind, DeviceKind::none) << sim::positionName(other);
}

// A prefix works with and without "=value". It must fit one option only: --rev is long enough,
// while --re would also fit --redirect, and --d is refused as ambiguous. The 70 is read as hex and
// gives 0x70, not 70 decimal.
TEST(QzsimOptions, UniquePrefixesNameTheirOption) {
    const Parsed p = parse({"--inst", "--boot", "--start=70", "--rev=ABCD", "fw"});
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    EXPECT_TRUE(p.options.instant);
    EXPECT_TRUE(p.options.bootLoader);
    EXPECT_EQ(p.options.startAttribute, 0x70);
    EXPECT_STREQ(p.options.revision, "ABCD");
}

// The program gets its words as they come, in order, options mixed in; a
// missing or extra word is the program's business, not a bad option.
TEST(QzsimOptions, TheProgramsWordsPassThroughAsGiven) {
    // The list does not own its words. Their arrays live as long as the cases table, so a Case
    // must not be kept beyond this test.
    struct Case {
        std::initializer_list<const char*> words;
        std::vector<std::string> program;
    };
    // An empty command line still runs, with no words for the program. A lone "-" is a word, not
    // an option. The first "--" ends the options and is dropped; whatever follows passes through,
    // even "--instant" or a second "--". A name too long for --make-image passes as well, since
    // the program judges it.
    const Case cases[] = {
        {{}, {}},
        {{"fw", "--instant"}, {"fw"}},
        {{"a", "--instant", "b"}, {"a", "b"}},
        {{"toolongname"}, {"toolongname"}},
        {{"-"}, {"-"}},
        {{"--", "--instant", "-x"}, {"--instant", "-x"}},
        {{"--instant", "--", "--"}, {"--"}},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.words);
        ASSERT_EQ(p.request, Request::run) << shown(c.words) << ": " << p.options.message;
        EXPECT_EQ(arguments(p.options), c.program) << shown(c.words);
        // The words are checked again in the form the program receives: its name first, then the
        // words, then a null pointer.
        const ProgramArguments program = programArguments(p.options);
        // argc counts the name too, so the words "a" and "b" give 3. It is asserted first because
        // the lines below index argv by these counts.
        ASSERT_EQ(program.argc, static_cast<int>(c.program.size()) + 1);
        EXPECT_STREQ(program.argv[0], programName);
        // Comparing with a std::string makes this a comparison of text, not of pointers; argv is
        // one place ahead because of the name.
        for (std::size_t i = 0; i < c.program.size(); ++i) EXPECT_EQ(program.argv[i + 1], c.program[i]);
        EXPECT_EQ(program.argv[program.argc], nullptr);
    }
}

// Words are taken from left to right, and the first help or version option decides the request. A
// program word in front of it, as in "fw --version", does not stand in the way.
TEST(QzsimOptions, HelpAndVersionStopAtOnce) {
    EXPECT_EQ(parse({"--help"}).request, Request::help);
    EXPECT_EQ(parse({"-h"}).request, Request::help);
    EXPECT_EQ(parse({"fw", "--version"}).request, Request::version);
    // Met before a bad word, they win; met after one, the bad word does.
    EXPECT_EQ(parse({"--help", "--bogus"}).request, Request::help);
    EXPECT_EQ(parse({"--bogus", "--help"}).request, Request::bad);
}

// --make-image is a request of its own: the name goes to the makeImage field and not among the
// program's words. With no --revision the field stays null, which tells "not given" apart from any
// text.
TEST(QzsimOptions, MakeImageTakesARevisionAndNothingToRun) {
    Parsed p = parse({"--make-image", "fw", "--revision", "2.10"});
    ASSERT_EQ(p.request, Request::makeImage) << p.options.message;
    EXPECT_STREQ(p.options.makeImage, "fw");
    EXPECT_STREQ(p.options.revision, "2.10");
    p = parse({"--make-image=abcdefgh"});
    ASSERT_EQ(p.request, Request::makeImage) << p.options.message;
    EXPECT_EQ(p.options.revision, nullptr);
}

// --make-image takes the names the media scripts take: the flasher's
// argument, as typed at a DOS prompt and in a shell script alike.
TEST(QzsimOptions, MakeImageTakesOnlyANameTheMediaScriptsTake) {
    // The refusal is a fragment of the expected message, and the rows also fix which reason wins.
    // "ABCDEFGH.QZF" has 12 characters but is refused for its extension, not its length. ".qzf"
    // has nothing before the extension and is refused for its characters. In "\x82t" the escape
    // ends before the t, which is no hex digit, so the name is two bytes long.
    struct Case {
        const char* name;
        const char* refusal;  // null: taken
    } cases[] = {
        {"fw", nullptr}, {"ABCDEFGH", nullptr}, {"a_b-1", nullptr}, {"-", nullptr},
        {"", "1 to 8 characters"}, {"abcdefghi", "1 to 8 characters"},
        {"fw.qzf", "without .QZF"}, {"ABCDEFGH.QZF", "without .QZF"}, {".qzf", "letters, digits"},
        {"a b", "letters, digits"}, {"sub/fw", "letters, digits"}, {"a:\\fw", "letters, digits"},
        {"fw.", "letters, digits"}, {"\x82t", "letters, digits"}, {"fw*", "letters, digits"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse({"--make-image", c.name});
        // An accepted name has no reason to look for, so the row ends here.
        if (c.refusal == nullptr) {
            EXPECT_EQ(p.request, Request::makeImage) << c.name << ": " << p.options.message;
            continue;
        }
        EXPECT_EQ(p.request, Request::bad) << c.name;
        EXPECT_NE(std::string(p.options.message).find(c.refusal), std::string::npos)
            << c.name << ": " << p.options.message;
    }
    // --force is accepted ahead of the --make-image it depends on, so whether the two belong
    // together can only be judged after the later words have been read.
    const Parsed forced = parse({"--force", "--make-image", "fw"});
    ASSERT_EQ(forced.request, Request::makeImage) << forced.options.message;
    EXPECT_TRUE(forced.options.force);
    EXPECT_FALSE(parse({"--make-image", "fw"}).options.force);
}

// --confirm is the Linux qzinfo's spelling of /C: qzinfo gets /C after
// the words given for it.
TEST(QzsimOptions, ConfirmAsksQzinfosQuestion) {
    // --info changes argv[0] to infoProgramName. --confirm is not kept among the words:
    // programArguments adds it as "/C", so even with no words argc is 2.
    const Parsed p = parse({"--info", "--confirm"});
    ASSERT_EQ(p.request, Request::run) << p.options.message;
    const ProgramArguments program = programArguments(p.options);
    ASSERT_EQ(program.argc, 2);
    EXPECT_STREQ(program.argv[0], infoProgramName);
    EXPECT_STREQ(program.argv[1], "/C");
    EXPECT_EQ(program.argv[2], nullptr);
    // The most words, and /C still has its room.
    const Parsed full = parse({"--info", "a", "b", "c", "d", "e", "f", "g", "h", "--confirm"});
    // Eight words are the limit, and --confirm does not count as one. The name, 8 words and "/C"
    // make argc 10, and the null at index 10 means that argv needs room for 11 pointers.
    ASSERT_EQ(full.request, Request::run) << full.options.message;
    const ProgramArguments all = programArguments(full.options);
    ASSERT_EQ(all.argc, 10);
    EXPECT_STREQ(all.argv[9], "/C");
    EXPECT_EQ(all.argv[10], nullptr);
}

// The name is put in upper case, path included, and ".QZF" is added without looking for an
// extension, so "fw.qzf" becomes "FW.QZF.QZF". The byte 0x82 stays as it is while the t after it
// changes, so the conversion must leave bytes above 0x7F alone.
TEST(QzsimOptions, ImageNamesAreBuiltAsTheProgramBuildsThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"fw", "FW.QZF"}, {"abcdefgh", "ABCDEFGH.QZF"}, {"a:\\fw", "A:\\FW.QZF"},
        {"d/Fw_1", "D/FW_1.QZF"}, {"\x82t", "\x82T.QZF"}, {"fw.qzf", "FW.QZF.QZF"},
    };
    for (const auto& [name, expected] : cases) {
        // The longest result here, "ABCDEFGH.QZF", needs 13 bytes with its terminating zero, so
        // imageNameSize must not fall below that.
        char built[imageNameSize];
        buildImageName(name, built);
        EXPECT_STREQ(built, expected) << name;
    }
}

// Each bad command line: refused, and the reason names what is wrong.
TEST(QzsimOptions, BadCommandLinesAreRefusedWithTheirReason) {
    // The reason is a fragment that must occur somewhere in the message, so the wording around it
    // may change without touching the table.
    struct Case {
        std::initializer_list<const char*> words;
        const char* reason;
    };
    // Many rows sit just past a limit or fix which reason comes first. 4294967296 is one more than
    // 32 unsigned bits can hold, and 0.0001 is less than one thousandth. The fifth --device
    // repeats primary-master, yet the reason is the number of devices, not the repetition. "--=1"
    // counts as unknown, not as a prefix of everything. Options that exclude each other are
    // refused in either order, as --no-drive before --model and after --old-revision show. A
    // repeated option is refused even with the same value, and "--dri" is reported by its full
    // name.
    const Case cases[] = {
        {{"--bogus", "fw"}, "unknown option '--bogus'"},
        {{"-x", "fw"}, "unknown option '-x'"},
        {{"--d=1", "fw"}, "'--d' is ambiguous"},
        {{"--=1", "fw"}, "unknown option '--'"},
        {{"--instant=yes", "fw"}, "'--instant' takes no value"},
        {{"fw", "--drive"}, "'--drive' needs a value: POSITION"},
        {{"--drive", "tertiary-master", "fw"}, "not 'tertiary-master'"},
        {{"--drive", "", "fw"}, "'--drive' wants"},
        {{"--device", "primary-slave", "fw"}, "not 'primary-slave'"},
        {{"--device", "primary-slave:tape", "fw"}, "not 'primary-slave:tape'"},
        {{"--device", "primary-slave:qz", "fw"}, "not 'primary-slave:qz'"},
        {{"--device", "primary-slave:none", "fw"}, "not 'primary-slave:none'"},
        {{"--device", "primary-master:disk", "fw"}, "the QZ drive is there"},
        {{"--boot-loader", "--device", "secondary-slave:cdrom", "fw"}, "the QZ drive is there"},
        {{"--device", "primary-slave:disk", "--device", "primary-slave:cdrom", "fw"}, "given twice"},
        {{"--no-drive", "--device=primary-master:disk", "--device=primary-slave:disk",
          "--device=secondary-master:disk", "--device=secondary-slave:disk", "--device=primary-master:cdrom", "fw"},
         "more devices than the bus has positions"},
        {{"--fault", "melted", "fw"}, "not 'melted'"},
        {{"--flash-seconds", "-1", "fw"}, "not '-1'"},
        {{"--flash-seconds", "1.2345", "fw"}, "not '1.2345'"},
        {{"--flash-seconds", "3601", "fw"}, "not '3601'"},
        {{"--flash-seconds", ".", "fw"}, "not '.'"},
        {{"--flash-seconds", "6s", "fw"}, "not '6s'"},
        {{"--drq-drop", "512", "fw"}, "not '512'"},
        {{"--speed", "0", "fw"}, "not '0'"},
        {{"--speed", "0.0001", "fw"}, "not '0.0001'"},
        {{"--speed", "1000001", "fw"}, "not '1000001'"},
        {{"--speed", "", "fw"}, "not ''"},
        {{"--esc-at", "4294967296", "fw"}, "not '4294967296'"},
        {{"--esc-at", "+5", "fw"}, "not '+5'"},
        {{"--start-attribute", "7", "fw"}, "not '7'"},
        {{"--start-attribute", "0x07", "fw"}, "not '0x07'"},
        {{"--start-attribute", "g0", "fw"}, "not 'g0'"},
        {{"--revision", "2.1", "fw"}, "not '2.1'"},
        {{"--revision", "2.100", "fw"}, "not '2.100'"},
        {{"--revision", "2.1\t", "fw"}, "4 printable characters"},
        {{"--model", "", "fw"}, "1 to 40 printable characters"},
        {{"--model", "QZ-4800A ATAPI CD-ROM WITH A MODEL NAME LONGER", "fw"}, "1 to 40 printable characters"},
        {{"--model", "QZ\x7f", "fw"}, "1 to 40 printable characters"},
        {{"--old-revision", "", "fw"}, "1 to 8 printable characters"},
        {{"--old-revision", "E7.2-QZ-1", "fw"}, "1 to 8 printable characters"},
        {{"--no-drive", "--model", "QZ", "fw"}, "--model is about the QZ drive"},
        {{"--old-revision", "1.00", "--no-drive", "fw"}, "--old-revision is about the QZ drive"},
        {{"--make-image", "fw", "--model", "QZ"}, "leave out --model"},
        {{"--screen=", "fw"}, "'--screen' needs a file name"},
        {{"--make-image", "abcdefghi"}, "1 to 8 characters"},
        {{"--make-image", "fw", "--instant"}, "leave out --instant"},
        {{"--make-image", "fw", "fw"}, "leave out 'fw'"},
        {{"--no-drive", "--drive", "primary-slave", "fw"}, "--no-drive leaves no QZ drive to place with --drive"},
        {{"--no-drive", "--boot-loader", "fw"}, "with --boot-loader"},
        {{"--no-drive", "--fault", "verify", "fw"}, "--fault is about the QZ drive"},
        {{"--flash-seconds", "2", "--no-drive", "fw"}, "--flash-seconds is about the QZ drive"},
        {{"--no-drive", "--revision", "2.10", "fw"}, "--revision is about the QZ drive"},
        {{"--boot-loader", "--drive", "primary-master", "fw"}, "leave out --drive"},
        {{"--instant", "--speed", "2", "fw"}, "--speed has nothing to scale"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "more than 8 words for the program"},
        // Given twice, one of the two would go unused without a word.
        {{"--drive", "primary-slave", "--drive", "primary-master", "fw"}, "'--drive' is given twice"},
        {{"--drive=primary-slave", "--dri=primary-slave", "fw"}, "'--drive' is given twice"},
        {{"--fault", "verify", "--fault=chksum", "fw"}, "'--fault' is given twice"},
        {{"--esc-at", "10", "fw", "--esc-at", "20"}, "'--esc-at' is given twice"},
        {{"--instant", "--instant", "fw"}, "'--instant' is given twice"},
        {{"--screen", "a.txt", "--screen", "b.txt", "fw"}, "'--screen' is given twice"},
        {{"--make-image", "a", "--make-image", "b"}, "'--make-image' is given twice"},
        {{"--force", "fw"}, "--force only goes with --make-image"},
        {{"--confirm", "fw"}, "--confirm is qzinfo's: it goes with --info"},
        {{"--make-image", "fw", "--confirm"}, "--confirm is qzinfo's"},
    };
    // EXPECT is used in place of ASSERT so that one broken row does not hide the rows after it.
    for (const Case& c : cases) {
        const Parsed p = parse(c.words);
        EXPECT_EQ(p.request, Request::bad) << shown(c.words);
        EXPECT_NE(std::string(p.options.message).find(c.reason), std::string::npos)
            << shown(c.words) << "\n  message: " << p.options.message << "\n  wanted:  " << c.reason;
    }
}

TEST(QzsimOptions, AParseStartsFromTheDefaults) {
    // One Options object goes through two parses, with parseOptions called directly. The first is
    // refused and leaves a message behind; the second must clear it and count its own single word.
    // Word 0 is the program's name, so a count of 2 means one real word.
    Options options;
    const char* first[] = {"qzsim", "--bogus"};
    parseOptions(2, first, options);
    const char* second[] = {"qzsim", "fw"};
    EXPECT_EQ(parseOptions(2, second, options), Request::run);
    EXPECT_STREQ(options.message, "");
    EXPECT_EQ(options.argumentCount, 1);
}

// A TextOut that keeps all it is given, so the help can be searched as one string however many
// writes it came in.
class Collect final : public TextOut {
public:
    std::string text;
    // Goes by count and not by a terminating zero, so the bytes need none.
    void write(const char* bytes, std::size_t count) override { text.append(bytes, count); }
};

// The names come from faultTable itself, so a fault added there without a line in the help fails
// this test.
TEST(QzsimOptions, HelpListsEveryFaultAndFitsAnEightyColumnScreen) {
    Collect help;
    writeHelp(help);
    // The line feed and two spaces in front tie the name to the start of a line, and the space
    // behind it keeps a longer name from matching a shorter one.
    for (std::uint8_t i = 0; i < sim::faultCount; ++i)
        EXPECT_NE(help.text.find(std::string("\n  ") + sim::faultTable[i].name + " "), std::string::npos)
            << sim::faultTable[i].name;
    for (const char* option : {"--drive POSITION", "--device POSITION:KIND", "--make-image NAME", "--speed X"})
        EXPECT_NE(help.text.find(option), std::string::npos) << option;
    // Walks the help line by line, with start at the first character of each. An empty line has
    // length 0 and passes.
    std::size_t start = 0;
    while (start < help.text.size()) {
        const std::size_t end = help.text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the help must end with a line feed";
        // The length leaves out the line feed, and 79 is the most allowed: an 80th character would
        // already move the cursor to the next row, and the line feed would then add a blank one.
        EXPECT_LT(end - start, 80u) << help.text.substr(start, end - start);
        // Steps over the line feed. After the last one, start equals the size and the loop ends.
        start = end + 1;
    }
}

TEST(QzsimOptions, DosHelpListsOnlyWhatQzsimComTakes) {
    Collect host;
    Collect dos;
    writeHelp(host);
    writeHelp(dos, HelpFor::dos);
    // Every option listed must be in the host's help; onDos says whether the DOS help must show it
    // or must not.
    struct Case {
        const char* option;
        bool onDos;
    };
    const Case cases[] = {
        {"\n  --screen FILE", false},    {"\n  --attributes FILE", false}, {"\n  --trace FILE", false},
        {"\n  --stats FILE", false},     {"\n  --start-attribute HH", false}, {"\n  --video FILE", true},
        {"\n  --redirect FILE", true},   {"\n  --speed X", true},          {"\n  --headless", true},
        {"\n  --info", false},           {"\n  --enter-at MS", true},
    };
    for (const Case& c : cases) {
        EXPECT_NE(host.text.find(c.option), std::string::npos) << c.option;
        // Comparing the two bools catches both errors: an option missing from the DOS help and one
        // that should not be there.
        EXPECT_EQ(dos.text.find(c.option) != std::string::npos, c.onDos) << c.option;
    }
}

}  // namespace
}  // namespace qz::qzsim
