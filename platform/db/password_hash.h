#pragma once
// Role passwords are kept as a salted, slow, self-describing hash:
//
//   pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
//
// PBKDF2-HMAC-SHA256 (OpenSSL's libcrypto), a random salt of 16 bytes and a
// hash of 32 bytes. The form names its iteration count, so values made with a
// higher count later are still read. The server backend checks the same form
// in ORBEX_RT.ORBEX_SET_ROLE (db/postgres/runtime.sql).

#include <optional>
#include <string>

namespace db {

inline constexpr int kPasswordHashIterations = 100000;

// The stored form of `password` with a new random salt.
std::string HashPassword(const std::string& password, int iterations = kPasswordHashIterations);

// True when `password` is the one `stored` was made from. A stored value that
// is not of the form above (an old unsalted digest, text typed by hand) never
// matches. The hashes are compared in constant time.
bool VerifyPassword(const std::string& password, const std::string& stored);

// The iteration count `stored` names, or nothing when it is not of the form.
std::optional<int> PasswordHashIterations(const std::string& stored);

} // namespace db
