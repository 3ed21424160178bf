// Digests, constant-time comparison and random values for codes, tokens and ids.
#pragma once

#include <string>
#include <string_view>

namespace kesto::sync {

std::string sha256_hex(std::string_view text);
// Compares two digests without leaking where they differ.
bool same_digest(std::string_view a, std::string_view b);
std::string random_code();   // six decimal digits
std::string random_token();  // 32 random bytes, base64url without padding
std::string random_uuid();   // version 4, lower case

}  // namespace kesto::sync
