/*
 * Recognises a unit's settings file by the signature in its first bytes, copied from a buffer or a
 * read into a fixed-size image. Bytes past the content are padded, so the unit name and parameter
 * blocks are read from defined bytes.
 */
#include "settings/settings_file.h"

#include <cstring>

namespace settings {

// A length at or past the image's size leaves it as it is; otherwise one 0xFF byte, then zeros.
void pad_short_image(Image& image, std::size_t length) {
  if (length >= image.size()) return;
  image[length] = 0xFF;
  std::memset(image.data() + length + 1, 0, image.size() - length - 1);
}

bool has_signature(const Image& image, std::size_t length) {
  return length >= kSignatureSize && std::memcmp(image.data(), kSignature.data(), kSignatureSize) == 0;
}

bool recognise(const unsigned char* bytes, std::size_t length, Image& image) {
  if (length > image.size()) length = image.size();
  // The caller's bytes are checked before any copy, so `image` is untouched when this fails.
  if (length < kSignatureSize || std::memcmp(bytes, kSignature.data(), kSignatureSize) != 0) return false;
  std::memcpy(image.data(), bytes, length);
  pad_short_image(image, length);
  return true;
}

Candidate read_settings_file(platform::File& file, Image& image) {
  // Only the start is read: a file of any size costs what a small one does.
  long long length = file.read(image.data(), image.size());
  if (length < 0) return Candidate::kReadFailed;
  auto content = static_cast<std::size_t>(length);
  // A short read, under the signature's size, counts as another file.
  if (!has_signature(image, content)) return Candidate::kOtherFile;
  pad_short_image(image, content);
  return Candidate::kSettingsFile;
}

std::string_view unit_name(const Image& image) {
  const char* name = reinterpret_cast<const char*>(image.data() + kUnitNameOffset);
  const void* end = std::memchr(name, 0, kUnitNameSize);
  // A name filling all sixteen bytes has no zero byte and keeps them all.
  std::size_t size = end ? static_cast<std::size_t>(static_cast<const char*>(end) - name) : kUnitNameSize;
  return {name, size};
}

const unsigned char* block_bytes(const Image& image, Block block) {
  return image.data() + (block == Block::kFirst ? kFirstBlockOffset : kSecondBlockOffset);
}

}  // namespace settings
