// The image as the data phase streams it: words, sum word, checksum code.
#include <gtest/gtest.h>

#include "support/memory_files.h"
#include "transfer/firmware_image.h"

namespace qz::test {
namespace {

struct Streamed {
    std::vector<std::uint16_t> words;  // 26,624: payload then the closing word
    std::uint16_t checksumCode;
    std::size_t bytesRead;
    int closes;
};

Streamed streamImage(MemoryFile file) {
    MemoryFiles files;
    files.files["FW.QZF"] = std::move(file);
    files.open("FW.QZF");
    FirmwareImage image{files};
    ImageStream stream = beginImageStream(image);
    Streamed out;
    for (int i = 0; i < image::payloadWords; ++i) out.words.push_back(nextPayloadWord(stream));
    out.words.push_back(closingSumWord(stream));
    finishImageStream(stream);
    out.checksumCode = image.checksumCode;
    out.bytesRead = files.position();
    out.closes = files.closes;
    return out;
}

// Computed independently: bytes summed, not words.
std::uint16_t byteSum(const std::vector<std::uint8_t>& bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<std::uint16_t>(sum);
}

TEST(FirmwareImage, SumsOfKnownImages) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint16_t sumWord;
        std::uint16_t checksumCode;
    };
    const Case cases[] = {
        {"all 0xFF", imageOf(0xFF), 0x2e02, 0x3000},
        {"byte i is i mod 256", countingImage(), 0x9603, 0x9800},
        {"all zero", imageOf(0x00), 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        const Streamed s = streamImage({c.bytes});
        EXPECT_EQ(s.words.back(), c.sumWord) << c.name;
        EXPECT_EQ(s.checksumCode, c.checksumCode) << c.name;
        EXPECT_EQ(s.bytesRead, 53248u) << c.name << ": reads exactly the block, never the tail";
        EXPECT_EQ(s.closes, 1) << c.name;
    }
}

TEST(FirmwareImage, WordsAreLittleEndianPairsInFileOrder) {
    std::vector<std::uint8_t> bytes = countingImage();
    const Streamed s = streamImage({bytes});
    ASSERT_EQ(s.words.size(), 26624u);
    for (std::size_t i = 0; i < 26623; ++i)
        ASSERT_EQ(s.words[i], bytes[2 * i] | (bytes[2 * i + 1] << 8)) << "word " << i;
    EXPECT_EQ(s.words.back(), byteSum(bytes, 53246));
    EXPECT_EQ(s.checksumCode, byteSum(bytes, 53248));
}

TEST(FirmwareImage, SwappedPairChangesTheWordNotTheSums) {
    std::vector<std::uint8_t> bytes = imageOf(0x00);
    bytes[100] = 0x12;
    bytes[101] = 0x34;
    const Streamed before = streamImage({bytes});
    std::swap(bytes[100], bytes[101]);
    const Streamed after = streamImage({bytes});
    EXPECT_EQ(before.words[50], 0x3412);
    EXPECT_EQ(after.words[50], 0x1234);
    EXPECT_EQ(before.words.back(), after.words.back());
    EXPECT_EQ(before.checksumCode, after.checksumCode);
}

TEST(FirmwareImage, TailBytesTouchOnlyWhatTheyShould) {
    const std::vector<std::uint8_t> base = countingImage();
    const Streamed reference = streamImage({base});

    std::vector<std::uint8_t> tail = base;
    tail[53248] ^= 0xFF;
    tail[61439] ^= 0xFF;
    const Streamed unread = streamImage({tail});
    EXPECT_EQ(unread.words, reference.words);
    EXPECT_EQ(unread.checksumCode, reference.checksumCode);

    std::vector<std::uint8_t> standIns = base;
    standIns[53246] = 0xFF;  // was 0xFE
    standIns[53247] = 0x01;  // was 0xFF
    const Streamed shown = streamImage({standIns});
    EXPECT_EQ(shown.words, reference.words) << "the sum word stands in for these two bytes";
    EXPECT_EQ(shown.checksumCode, static_cast<std::uint16_t>(reference.checksumCode + 1 - 0xFE));
}

// A read that fails (a bad sector, a file cut short after its length was
// taken) must never produce a block the drive would accept.
TEST(FirmwareImage, FailedReadPoisonsTheSumWord) {
    const std::size_t failures[] = {0, 1, 4097, 53245};
    for (std::size_t failAt : failures) {
        MemoryFile file{imageOf(0x5A)};
        file.failAt = failAt;
        const Streamed s = streamImage(file);
        ASSERT_EQ(s.words.size(), 26624u) << "the whole block is still written";
        unsigned sentSum = 0;
        for (std::size_t i = 0; i < 26623; ++i) sentSum += (s.words[i] & 0xFF) + (s.words[i] >> 8);
        EXPECT_NE(s.words.back(), static_cast<std::uint16_t>(sentSum)) << "fail at " << failAt;
        EXPECT_EQ(s.closes, 1);
    }
    MemoryFile shrunk{std::vector<std::uint8_t>(30000, 0x11)};
    shrunk.reportedLength = 61440;
    const Streamed s = streamImage(shrunk);
    EXPECT_EQ(s.words.back(), static_cast<std::uint16_t>(30000 * 0x11 + 1));
}

TEST(FirmwareImage, FailureInTheStandInBytesLeavesTheBlockIntact) {
    MemoryFile file{countingImage()};
    file.failAt = 53246;
    const Streamed s = streamImage(file);
    EXPECT_EQ(s.words.back(), 0x9603) << "every byte of the block was read without error";
}

}  // namespace
}  // namespace qz::test
