// The host's files on real temporary files: lengths, byte order across the
// read buffer, the end of the file, read errors and oversized files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/host_files.h"

namespace qz::linux_host {
namespace {

// Puts HostFiles through open, length, readByte and close on real files and checks what each call
// reports. A fresh temporary folder is made for each test; make writes a file into it and returns
// the path to open, and readAll collects the bytes where the whole content matters. TearDown can
// remove the folder only once the paths in made_ are unlinked, so a test that creates an entry
// without make must add its path there. The last test needs no file: it gives bare sizes to
// lengthIn32Bits.
class HostFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array, and it holds the
        // real folder name only after the call.
        char pattern[] = "/tmp/qz_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // rmdir takes only an empty folder, so the files go first. Unlinking needs rights on the
        // folder and not on the file, so a file left with mode 0 goes too.
        for (const std::string& path : made_) unlink(path.c_str());
        rmdir(dir_.c_str());
    }

    std::string make(const char* name, const std::vector<std::uint8_t>& bytes) {
        std::string path = dir_ + "/" + name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // string, so a failure here is recorded and the helper goes on.
        EXPECT_GE(fd, 0) << path;
        if (!bytes.empty()) {
            EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        ::close(fd);
        made_.push_back(path);
        return path;
    }

    // The limit ends the loop even if readByte never reports the end. Callers pass more than the
    // file holds, so surplus bytes show up as a wrong size instead of a hang.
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
    // i * 7 alone repeats every 256 bytes; i / 256 shifts each block by one. Byte 0 is 0, byte 256
    // is 1 and byte 4096 is 16, so a buffer that is delivered twice or skipped changes the
    // content.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = std::uint8_t(i * 7 + i / 256);
    return bytes;
}

TEST_F(HostFilesTest, LengthAndEveryByteInOrder) {
    // Sizes around the 4 KiB buffer and the image's own size.
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 61439u, 61440u, 61441u, 126976u}) {
        const std::vector<std::uint8_t> bytes = pattern(size);
        HostFiles files;
        ASSERT_TRUE(files.open(make("IMAGE.QZF", bytes).c_str())) << size;
        EXPECT_TRUE(files.isOpen());
        // Starts at a value no case expects, so a length that succeeds without writing its result
        // is caught even for the empty file.
        std::uint32_t length = 0xDEADBEEF;
        ASSERT_TRUE(files.length(length)) << size;
        EXPECT_EQ(length, size);
        const std::vector<std::uint8_t> got = readAll(files, size + 10);
        EXPECT_EQ(got.size(), size) << "the end of the file must stop the reads";
        EXPECT_TRUE(got == bytes) << "bytes differ for a file of " << size;
        std::uint8_t byte = 0;
        EXPECT_FALSE(files.readByte(byte)) << "a read after the end must fail again";
    }
}

TEST_F(HostFilesTest, LengthLeavesThePositionAtTheFirstByte) {
    HostFiles files;
    ASSERT_TRUE(files.open(make("A.QZF", {0x11, 0x22, 0x33}).c_str()));
    std::uint32_t length = 0;
    ASSERT_TRUE(files.length(length));
    std::uint8_t byte = 0;
    ASSERT_TRUE(files.readByte(byte));
    EXPECT_EQ(byte, 0x11);
    // Asked again in mid-read: the answer is still the whole 3 bytes, not the 2 left, and the next
    // byte is 0x22, so the call neither rewinds nor skips.
    ASSERT_TRUE(files.length(length));
    EXPECT_EQ(length, 3u);
    ASSERT_TRUE(files.readByte(byte));
    EXPECT_EQ(byte, 0x22);
}

TEST_F(HostFilesTest, WhatCannotBeOpened) {
    HostFiles files;
    EXPECT_FALSE(files.open((dir_ + "/MISSING.QZF").c_str()));
    EXPECT_FALSE(files.isOpen());
    // On Linux a plain read-only open of a directory succeeds, so the refusal cannot be left to
    // that call.
    EXPECT_FALSE(files.open(dir_.c_str())) << "a directory is not a file of bytes";
    EXPECT_FALSE(files.isOpen());
    const std::string locked = make("LOCKED.QZF", {1, 2, 3});
    chmod(locked.c_str(), 0);
    // Root passes over the permission bits and could open the file, so this holds only for other
    // users.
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
    // 5000 bytes are more than one 4 KiB buffer, so after a single read there is data left both in
    // the buffer and in the file.
    ASSERT_TRUE(files.open(make("B.QZF", pattern(5000)).c_str()));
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
    ASSERT_TRUE(files.readByte(byte));
    // Opened again without a close and with 0xBB still unread: the next byte must be 0x01, not the
    // rest of the old file.
    ASSERT_TRUE(files.open(make("D.QZF", {0x01, 0x02}).c_str()));
    ASSERT_TRUE(files.readByte(byte));
    EXPECT_EQ(byte, 0x01);
}

TEST_F(HostFilesTest, ReadErrorIsAFailure) {
    // Offset 0 of a process's own memory is never mapped: the read fails with
    // an I/O error rather than reaching an end.
    HostFiles files;
    if (!files.open("/proc/self/mem")) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    std::uint8_t byte = 0;
    EXPECT_FALSE(files.readByte(byte));
}

TEST_F(HostFilesTest, PipeWithoutWriterNeitherHangsNorHasTheImageLength) {
    const std::string path = dir_ + "/PIPE.QZF";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    made_.push_back(path);
    HostFiles files;
    // Both outcomes are accepted, a refusal or an open pipe. What must not happen is an open that
    // waits for a writer, since none ever comes.
    if (files.open(path.c_str())) {
        std::uint32_t length = 0;
        EXPECT_FALSE(files.length(length) && length == 61440u);
        std::uint8_t byte = 0;
        EXPECT_FALSE(files.readByte(byte));
    }
}

TEST_F(HostFilesTest, FileOfFourGibibytesOrMoreHasNoLength) {
    // 4 GiB + 61440 agrees with 61440 in its low 32 bits; sparse, so it costs
    // no disk space where the file system allows holes.
    const std::string path = make("BIG.QZF", {});
    // Growing the empty file sets its size without writing data. Cut to 32 bits, 4295028736 would
    // become 61440 and pass for an image.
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
    // 0xFFFFFFFF is the last size that fits, one more would wrap to 0. The negative sizes matter
    // as well: -1 cut to 32 bits would read as 4294967295, a valid length.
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
        // No case has the size 777, so finding it afterwards proves that a failed call left the
        // output alone.
        std::uint32_t bytes = 777;
        EXPECT_EQ(lengthIn32Bits(c.size, bytes), c.fits) << c.size;
        const std::uint32_t expected = c.fits ? std::uint32_t(c.size) : 777u;
        EXPECT_EQ(bytes, expected) << c.size << (c.fits ? "" : ": a failed length must not be written");
    }
}

}  // namespace
}  // namespace qz::linux_host
