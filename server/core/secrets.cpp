/*
 * Turns digests and random bytes from OpenSSL into printable text. The three random generators all
 * draw from random_bytes, and a failing generator or digest ends in a std::runtime_error instead
 * of a value. Nothing is kept between calls.
 */
#include "core/secrets.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kesto::sync {
namespace {

template <std::size_t N>
std::array<unsigned char, N> random_bytes() {
  std::array<unsigned char, N> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(N)) != 1) throw std::runtime_error("no randomness");
  return bytes;
}

}  // namespace

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 failed");
  }
  // Lower-case hex, two characters per byte, so a SHA-256 digest becomes 64 characters.
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0xF]);
  }
  return out;
}

bool same_digest(std::string_view a, std::string_view b) {
  // The length test also keeps CRYPTO_memcmp from reading past the shorter text; only the contents
  // are compared in constant time.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string random_code() {
  // Rejection sampling keeps every code equally likely.
  for (;;) {
    const auto bytes = random_bytes<4>();
    const std::uint32_t value = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                (std::uint32_t{bytes[2]} << 8) | bytes[3];
    // 4294000000 is the largest multiple of 1000000 that fits in 32 bits. Without this cut, codes
    // 000000 to 967295 would come up slightly more often.
    if (value >= 4294000000u) continue;
    std::string code = std::to_string(value % 1000000);
    // Restores leading zeros: 42 becomes "000042". The remainder has at most six digits, so the
    // subtraction cannot wrap.
    return std::string(6 - code.size(), '0') + code;
  }
}

std::string random_token() {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  const auto bytes = random_bytes<32>();
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const unsigned char byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    // Takes six bits at a time from the top. Bits already used stay in buffer, but the mask drops
    // them and later shifts push them out.
    while (bits >= 6) {
      bits -= 6;
      out.push_back(alphabet[(buffer >> bits) & 0x3F]);
    }
  }
  // 256 bits make 42 full characters and leave 4 bits, which are filled up with two zero bits for
  // the 43rd.
  if (bits > 0) out.push_back(alphabet[(buffer << (6 - bits)) & 0x3F]);
  return out;
}

std::string random_uuid() {
  auto bytes = random_bytes<16>();
  // Sets the version digit to 4; the next line sets the variant bits, so that digit is 8, 9, a or
  // b.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0xF]);
  }
  return out;
}

}  // namespace kesto::sync
