/*
 * Tests how settings files are recognised by their signature and how the fixed-size image the
 * reader builds is padded and read for the unit name and blocks. image_of copies the first bytes
 * of some content into a prefilled image, as the reader does, then pads it with pad_short_image,
 * and recognised passes that image to has_signature with the count of bytes really taken. The
 * tests cover signature variants, every prefix, padding of short images, name limits, and real
 * files read through platform::File. The last test shows that bytes left in the image by an
 * earlier file never count for a shorter one.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "example/shop.h"
#include "support/scratch_directory.h"

namespace {

using settings::Image;

const std::string kSignature(settings::kSignature);

// The image as the reader leaves it: the first bytes of the content, padded.
Image image_of(std::string_view content) {
  Image image;
  image.fill(0xAA);  // stands for whatever the memory held before
  // Content longer than the image is cut to the image size, so the length handed on is the number
  // of bytes copied, and padding begins just after them.
  std::size_t length = std::min(content.size(), image.size());
  std::copy_n(content.begin(), length, image.begin());
  settings::pad_short_image(image, length);
  return image;
}

bool recognised(std::string_view content) {
  // has_signature gets the bytes read, capped at the image size, rather than the full image size;
  // this is why a prefix of the signature fails even when the padding or earlier bytes follow it.
  return settings::has_signature(image_of(content), std::min(content.size(), settings::kImageSize));
}

struct RecognitionCase {
  const char* what;
  std::string content;
  bool expected;
};

void PrintTo(const RecognitionCase& c, std::ostream* os) { *os << c.what; }

class Recognition : public testing::TestWithParam<RecognitionCase> {};

TEST_P(Recognition, TellsSettingsFilesByTheirSignature) {
  EXPECT_EQ(recognised(GetParam().content), GetParam().expected) << GetParam().what;
}

// Returns a copy of the text with one byte replaced, used to spoil a single position of the
// signature.
std::string with_byte(std::string text, std::size_t offset, char byte) {
  text[offset] = byte;
  return text;
}

// Offset 42 holds the zero byte after the 42 signature characters, and offset 41 is the character
// changed for another version.
const RecognitionCase kRecognitionCases[] = {
    {"exactly the 43 signature bytes", kSignature, true},
    {"a full settings file", example::settings_file_bytes("A", {}, {}), true},
    {"any bytes after the signature", kSignature + std::string(500, '\xFF'), true},
    {"no zero byte after the 42 characters", with_byte(kSignature, 42, ' '), false},
    {"the 42 characters alone", kSignature.substr(0, 42), false},
    {"empty", "", false},
    {"another version", with_byte(kSignature, 41, '2'), false},
    {"letter case differs", with_byte(kSignature, 0, 'v'), false},
    {"first byte differs", with_byte(kSignature, 0, 'X'), false},
    {"the table header", "Name                Flag3-5      DC1-DC4     eof", false},
};

INSTANTIATE_TEST_SUITE_P(Signature, Recognition, testing::ValuesIn(kRecognitionCases));

TEST(Recognition, NoPrefixOfTheSignaturePasses) {
  for (std::size_t length = 0; length < settings::kSignatureSize; ++length) {
    EXPECT_FALSE(recognised(kSignature.substr(0, length))) << length;
  }
}

TEST(ShortImage, ContentIsFollowedByOneFFByteAndThenZeros) {
  // Lengths run from the whole signature to one below the image size, so at least the 0xFF byte of
  // padding always follows.
  for (std::size_t length = settings::kSignatureSize; length < settings::kImageSize; ++length) {
    std::string content =
        example::settings_file_bytes("NAME", {1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14})
            .substr(0, length);
    Image image = image_of(content);
    EXPECT_EQ(0, std::memcmp(image.data(), content.data(), length)) << length;
    EXPECT_EQ(image[length], 0xFF) << length;
    // ASSERT ends the test at the first wrong byte, so one bad length reports once instead of for
    // every byte after it.
    for (std::size_t i = length + 1; i < image.size(); ++i) ASSERT_EQ(image[i], 0) << length << " " << i;
  }
}

TEST(ShortImage, ASignatureAloneHasTheNameFFAndZeroBlocks) {
  // After exactly the signature, the padding's 0xFF byte is the first byte of the name, and the
  // zeros after it end the name and fill both blocks.
  Image image = image_of(kSignature);
  EXPECT_EQ(settings::unit_name(image), "\xFF");
  for (settings::Block block : {settings::Block::kFirst, settings::Block::kSecond}) {
    const unsigned char* bytes = settings::block_bytes(image, block);
    for (std::size_t i = 0; i < settings::kBlockSize; ++i) EXPECT_EQ(bytes[i], 0);
  }
}

TEST(UnitName, EndsAtTheFirstZeroByteOrAfterSixteenBytes) {
  EXPECT_EQ(settings::unit_name(image_of(example::settings_file_bytes("DMG-5", {}, {}))), "DMG-5");
  // Offset 59 starts the first block; it is never part of the name.
  EXPECT_EQ(settings::unit_name(image_of(example::settings_file_bytes("ABCDEFGHIJKLMNOP", {0x41}, {}))),
            "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(settings::unit_name(image_of(example::settings_file_bytes(std::string("AB\0CD", 5), {}, {}))),
            "AB");
}

// True only when the file opens and the reader judges it a settings file; the image keeps whatever
// the reader left in it.
bool read_file(const testing_support::ScratchDirectory& dir, const char* name, Image& image) {
  platform::File file;
  return file.open_for_reading((dir / name).string().c_str()) == platform::OpenResult::kOpened &&
         settings::read_settings_file(file, image) == settings::Candidate::kSettingsFile;
}

TEST(ReadSettingsFile, ReadsOnlyFilesThatCarryTheSignature) {
  testing_support::ScratchDirectory dir;
  dir.write("unit", example::settings_file_bytes("U1", {1}, {2}, 5000));
  dir.write("other", "just a note");
  Image image;
  ASSERT_TRUE(read_file(dir, "unit", image));
  EXPECT_EQ(settings::unit_name(image), "U1");
  EXPECT_EQ(settings::block_bytes(image, settings::Block::kSecond)[0], 2);
  EXPECT_FALSE(read_file(dir, "other", image));
}

TEST(ReadSettingsFile, AFileEndingInsideTheSignatureIsNotOneWhatTheImageHeldBefore) {
  testing_support::ScratchDirectory dir;
  dir.write("unit", example::settings_file_bytes("U1", {}, {}));
  // Twenty bytes of the signature, read into an image that still holds a full signature from
  // "unit".
  dir.write("cut", kSignature.substr(0, 20));
  Image image;
  ASSERT_TRUE(read_file(dir, "unit", image));
  // The image still holds the whole signature; only 20 bytes of it are the
  // cut file's.
  EXPECT_FALSE(read_file(dir, "cut", image));
}

}  // namespace
