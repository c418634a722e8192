// Names that are not regular files are refused before anything opens them:
// each kind, and a link to each, in a scratch folder, for the image and for
// a recording. An inotify watch on each target proves that nothing opened
// it. An alarm interrupts an open that would block (a FIFO with no writer),
// so that such a fault fails the case instead of hanging the suite.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/linux/files/host_files.h"
#include "platform/linux/files/regular_file.h"
#include "recording/reader.h"

namespace qz::linux_host {
namespace {

namespace fs = std::filesystem;

constexpr const char* notOpened = ", not a regular file: it was not opened";

// Every kind of file there is, and a link to each.
class Kinds : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qz_kinds_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = fs::canonical(pattern);  // as a link's target is named
        std::ofstream(dir / "regular") << "bytes";
        fs::create_directory(dir / "directory");
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
        makeSocket(dir / "socket");
        // A null device of our own: no other process opens it while we watch.
        hasDevice = mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        for (const char* kind : {"regular", "directory", "fifo", "socket", "device"})
            fs::create_symlink(kind, dir / (std::string("link-") + kind));
        fs::create_symlink("link-fifo", dir / "link-link-fifo");
        fs::create_symlink("nothing", dir / "dangling");
    }
    void TearDown() override { fs::remove_all(dir); }

    static void makeSocket(const fs::path& path) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.string().size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }

    fs::path dir;
    bool hasDevice = false;
};

// Watches one file for opens; a directory's watch sees its own opens too.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    bool works() const { return fd_ >= 0; }
    bool sawAnOpen() {
        char events[4096];
        return read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
};

// Runs `call` with SIGALRM set to interrupt it after a few seconds.
template <class Call>
auto interruptedIfItBlocks(Call call) {
    struct sigaction interrupt {};
    struct sigaction before {};
    interrupt.sa_handler = [](int) {};  // no SA_RESTART: a blocked open returns EINTR
    sigaction(SIGALRM, &interrupt, &before);
    alarm(5);
    auto result = call();
    alarm(0);
    sigaction(SIGALRM, &before, nullptr);
    return result;
}

TEST_F(Kinds, OnlyARegularFileOrALinkToOneIsOpened) {
    struct Case {
        const char* name;
        const char* target;  // the file watched
        std::string why;     // "": opened
    } cases[] = {
        {"regular", "regular", ""},
        {"link-regular", "regular", ""},
        {"directory", "directory", std::string("is a directory") + notOpened},
        {"fifo", "fifo", std::string("is a FIFO") + notOpened},
        {"socket", "socket", std::string("is a socket") + notOpened},
        {"device", "device", std::string("is a device") + notOpened},
        {"link-directory", "directory", "is a link to a directory (" + (dir / "directory").string() + ")" + notOpened},
        {"link-fifo", "fifo", "is a link to a FIFO (" + (dir / "fifo").string() + ")" + notOpened},
        {"link-link-fifo", "fifo", "is a link to a FIFO (" + (dir / "fifo").string() + ")" + notOpened},
        {"link-socket", "socket", "is a link to a socket (" + (dir / "socket").string() + ")" + notOpened},
        {"link-device", "device", "is a link to a device (" + (dir / "device").string() + ")" + notOpened},
        {"dangling", "directory", "is a link that cannot be followed: No such file or directory"},
    };
    struct stat regular;
    ASSERT_EQ(::stat((dir / "regular").c_str(), &regular), 0);
    for (const Case& c : cases) {
        if (std::string(c.target) == "device" && !hasDevice) continue;  // mknod needs root
        OpenWatch watch(dir / c.target);
        ASSERT_TRUE(watch.works());
        std::string why = "untouched";
        const int fd = interruptedIfItBlocks([&] { return openRegularFile((dir / c.name).c_str(), why); });
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(watch.sawAnOpen(), c.why.empty()) << c.name;
        if (c.why.empty()) {
            ASSERT_GE(fd, 0) << c.name;
            struct stat opened;
            ASSERT_EQ(fstat(fd, &opened), 0);
            EXPECT_EQ(opened.st_ino, regular.st_ino) << c.name;
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads of the file as usual";
            close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.name;
        }
    }
    std::string why = "untouched";
    EXPECT_EQ(openRegularFile((dir / "missing").c_str(), why), -1);
    EXPECT_EQ(why, "") << "nothing by that name: nothing to say beyond the open error";
}

// The image and the recording go through the same judgement, and say it.
TEST_F(Kinds, TheImageAndTheRecordingAreRefusedAlike) {
    for (const char* name : {"fifo", "link-fifo", "device", "link-device"}) {
        if (std::string(name).find("device") != std::string::npos && !hasDevice) continue;
        const std::string path = (dir / name).string();
        HostFiles files;
        EXPECT_FALSE(interruptedIfItBlocks([&] { return files.open(path.c_str()); })) << name;
        EXPECT_FALSE(files.isOpen());
        EXPECT_NE(files.failure().find(notOpened), std::string::npos) << name << ": " << files.failure();
        record::Recording recording;
        const record::ParseResult read =
            interruptedIfItBlocks([&] { return record::readRecordingFile(path, recording); });
        EXPECT_FALSE(read.ok) << name;
        EXPECT_EQ(read.why, path + " " + files.failure()) << name;
    }
}

}  // namespace
}  // namespace qz::linux_host
