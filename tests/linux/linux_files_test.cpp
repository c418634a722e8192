// The host's files on real temporary files: lengths, the whole read that
// takes the copy (exactly the length, no byte more), the copy standing
// whatever the file does afterwards, read errors and oversized files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/files/host_files.h"

namespace qz::linux_host {
namespace {

class HostFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qz_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (const std::string& path : made_) unlink(path.c_str());
        rmdir(dir_.c_str());
    }

    std::string make(const char* name, const std::vector<std::uint8_t>& bytes) {
        std::string path = dir_ + "/" + name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0) << path;
        if (!bytes.empty()) {
            EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        ::close(fd);
        made_.push_back(path);
        return path;
    }

    std::vector<std::uint8_t> readAll(HostFiles& files, std::size_t limit) {
        std::vector<std::uint8_t> out;
        std::uint8_t byte = 0;
        while (out.size() < limit && files.readByte(byte)) out.push_back(byte);
        return out;
    }

    std::string dir_;
    std::vector<std::string> made_;
};

std::vector<std::uint8_t> pattern(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = std::uint8_t(i * 7 + i / 256);
    return bytes;
}

TEST_F(HostFilesTest, LengthAndEveryByteInOrder) {
    // Sizes around a 4 KiB page and the image's own size.
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 61439u, 61440u, 61441u, 126976u}) {
        const std::vector<std::uint8_t> bytes = pattern(size);
        HostFiles files;
        ASSERT_TRUE(files.open(make("IMAGE.QZF", bytes).c_str())) << size;
        EXPECT_TRUE(files.isOpen());
        std::uint32_t length = 0xDEADBEEF;
        ASSERT_TRUE(files.length(length)) << size;
        EXPECT_EQ(length, size);
        ASSERT_TRUE(files.readWhole(length)) << size;
        const std::vector<std::uint8_t> got = readAll(files, size + 10);
        EXPECT_EQ(got.size(), size) << "the end of the file must stop the reads";
        EXPECT_TRUE(got == bytes) << "bytes differ for a file of " << size;
        std::uint8_t byte = 0;
        EXPECT_FALSE(files.readByte(byte)) << "a read after the end must fail again";
    }
}

TEST_F(HostFilesTest, TheWholeReadTakesExactlyTheLengthAskedFor) {
    struct Case {
        std::size_t size;
        std::uint32_t asked;
        const char* failure;  // null: the copy is taken
    } cases[] = {
        {61440, 61440, nullptr},
        {0, 0, nullptr},
        {61439, 61440, "ended after 61439 of its 61440 bytes"},
        {0, 61440, "ended after 0 of its 61440 bytes"},
        {61441, 61440, "holds more bytes than the 61440 its length gave"},
        {126976, 61440, "holds more bytes than the 61440 its length gave"},
    };
    for (const Case& c : cases) {
        HostFiles files;
        ASSERT_TRUE(files.open(make("W.QZF", pattern(c.size)).c_str()));
        EXPECT_EQ(files.readWhole(c.asked), c.failure == nullptr) << c.size << " for " << c.asked;
        EXPECT_EQ(files.failure(), c.failure == nullptr ? "" : c.failure) << c.size << " for " << c.asked;
        std::uint8_t byte = 0;
        if (c.failure != nullptr) {
            EXPECT_FALSE(files.readByte(byte)) << "no byte of a file not read whole";
        }
    }
}

// What the run sends comes from the copy: a file written over, cut short or
// replaced on disk after the whole read changes nothing that is read.
TEST_F(HostFilesTest, TheCopyStandsWhateverTheFileDoesAfterwards) {
    const std::vector<std::uint8_t> checked = pattern(61440);
    const std::vector<std::uint8_t> other(61440, 0xEE);
    enum class Change { writtenOver, cutShort, replaced };
    for (Change change : {Change::writtenOver, Change::cutShort, Change::replaced}) {
        const std::string path = make("COPY.QZF", checked);
        HostFiles files;
        ASSERT_TRUE(files.open(path.c_str()));
        std::uint8_t byte = 0;
        EXPECT_FALSE(files.readByte(byte)) << "nothing is read before the copy is taken";
        ASSERT_TRUE(files.readWhole(61440));
        if (change == Change::writtenOver) make("COPY.QZF", other);
        if (change == Change::cutShort) {
            ASSERT_EQ(truncate(path.c_str(), 10), 0);
        }
        if (change == Change::replaced) {
            ASSERT_EQ(rename(make("NEW.QZF", other).c_str(), path.c_str()), 0);
        }
        EXPECT_TRUE(readAll(files, 70000) == checked) << static_cast<int>(change);
    }
}

TEST_F(HostFilesTest, WhatCannotBeOpened) {
    HostFiles files;
    EXPECT_FALSE(files.open((dir_ + "/MISSING.QZF").c_str()));
    EXPECT_FALSE(files.isOpen());
    EXPECT_FALSE(files.open(dir_.c_str())) << "a directory is not a file of bytes";
    EXPECT_FALSE(files.isOpen());
    const std::string locked = make("LOCKED.QZF", {1, 2, 3});
    chmod(locked.c_str(), 0);
    if (geteuid() != 0) {
        EXPECT_FALSE(files.open(locked.c_str())) << "no read permission";
    }
    // Names are taken exactly: case and backslashes are part of them.
    make("FW.QZF", {1});
    EXPECT_FALSE(files.open((dir_ + "/fw.qzf").c_str()));
    EXPECT_TRUE(files.open((dir_ + "/FW.QZF").c_str()));
}

TEST_F(HostFilesTest, ClosedFileHasNoLengthAndNoBytes) {
    HostFiles files;
    std::uint32_t length = 0;
    std::uint8_t byte = 0;
    EXPECT_FALSE(files.length(length)) << "never opened";
    EXPECT_FALSE(files.readByte(byte)) << "never opened";
    ASSERT_TRUE(files.open(make("B.QZF", pattern(5000)).c_str()));
    ASSERT_TRUE(files.readWhole(5000));
    ASSERT_TRUE(files.readByte(byte));
    files.close();
    EXPECT_FALSE(files.isOpen());
    EXPECT_FALSE(files.length(length));
    EXPECT_FALSE(files.readByte(byte)) << "bytes still buffered must not outlive the close";
    files.close();  // a second close is harmless
}

TEST_F(HostFilesTest, ReopeningStartsAtTheNewFilesFirstByte) {
    HostFiles files;
    ASSERT_TRUE(files.open(make("C.QZF", {0xAA, 0xBB}).c_str()));
    std::uint8_t byte = 0;
    ASSERT_TRUE(files.readWhole(2));
    ASSERT_TRUE(files.readByte(byte));
    ASSERT_TRUE(files.open(make("D.QZF", {0x01, 0x02}).c_str()));
    EXPECT_FALSE(files.readByte(byte)) << "the first file's copy is gone";
    ASSERT_TRUE(files.readWhole(2));
    ASSERT_TRUE(files.readByte(byte));
    EXPECT_EQ(byte, 0x01);
}

TEST_F(HostFilesTest, ReadErrorIsAFailure) {
    // Offset 0 of a process's own memory is never mapped: the read fails with
    // an I/O error rather than reaching an end.
    HostFiles files;
    if (!files.open("/proc/self/mem")) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    EXPECT_FALSE(files.readWhole(61440));
    EXPECT_EQ(files.failure(), "could not be read: Input/output error");
    std::uint8_t byte = 0;
    EXPECT_FALSE(files.readByte(byte));
}

// Files under /proc report no size and read as whatever they hold: one
// that reads on and on is read one byte past the length, and no further.
TEST_F(HostFilesTest, AFileThatReadsOnPastItsLengthIsNotStreamed) {
    HostFiles files;
    if (!files.open("/proc/self/pagemap")) GTEST_SKIP() << "/proc/self/pagemap cannot be opened here";
    std::uint32_t length = 1;
    ASSERT_TRUE(files.length(length));
    EXPECT_EQ(length, 0u) << "the size a file under /proc reports";
    EXPECT_FALSE(files.readWhole(61440));
    EXPECT_EQ(files.failure(), "holds more bytes than the 61440 its length gave");
}

TEST_F(HostFilesTest, FileOfFourGibibytesOrMoreHasNoLength) {
    // 4 GiB + 61440 agrees with 61440 in its low 32 bits; sparse, so it costs
    // no disk space where the file system allows holes.
    const std::string path = make("BIG.QZF", {});
    if (truncate(path.c_str(), 0x100000000LL + 61440) != 0) GTEST_SKIP() << "no sparse files here";
    HostFiles files;
    ASSERT_TRUE(files.open(path.c_str()));
    std::uint32_t length = 12345;
    EXPECT_FALSE(files.length(length)) << "reported " << length;
}

TEST(LengthIn32Bits, OnlySizesThatFit) {
    struct Case {
        long long size;
        bool fits;
    };
    const Case cases[] = {
        {0, true},
        {61440, true},
        {0xFFFFFFFFLL, true},
        {0x100000000LL, false},
        {0x100000000LL + 61440, false},
        {0x7FFFFFFFFFFFFFFFLL, false},
        {-1, false},
        {-61440, false},
    };
    for (const Case& c : cases) {
        std::uint32_t bytes = 777;
        EXPECT_EQ(lengthIn32Bits(c.size, bytes), c.fits) << c.size;
        const std::uint32_t expected = c.fits ? std::uint32_t(c.size) : 777u;
        EXPECT_EQ(bytes, expected) << c.size << (c.fits ? "" : ": a failed length must not be written");
    }
}

}  // namespace
}  // namespace qz::linux_host
