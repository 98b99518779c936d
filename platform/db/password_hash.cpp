/*
 * Turns a password into a self-describing text and checks passwords against such texts.
 * HashPassword draws a salt, runs Derive and joins the parts with dollar signs; VerifyPassword
 * takes the text apart with Parse and runs Derive again with the salt and count found there. Parse
 * decides what counts as a stored hash: for text it refuses, VerifyPassword answers false and
 * PasswordHashIterations nothing. No state is kept between calls.
 */
#include "platform/db/password_hash.h"

#include "platform/db/error.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstddef>
#include <vector>

namespace db {
namespace {

constexpr const char* kPrefix = "pbkdf2-sha256$";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr int kMaxIterations = 10000000; // a stored value asking for more is refused, not run

std::string Base64(const unsigned char* data, size_t size)
{
    // Sixteen bytes need 4 * 6 = 24 characters; the one more is for the zero byte EVP_EncodeBlock
    // writes at the end, which the resize cuts off again.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::vector<unsigned char>> Unbase64(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t size = static_cast<size_t>(n);
    // EVP_DecodeBlock counts padding as data: the 24 characters of a 16-byte salt give 18, and the
    // two '=' at the end bring that back to 16.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size; // padding decodes as zeros
    out.resize(size);
    return out;
}

std::vector<unsigned char> Derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations)
{
    std::vector<unsigned char> hash(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(hash.size()),
                          hash.data()) != 1)
        throw Error("ORA-01979: the password could not be checked");
    return hash;
}

struct Parsed {
    int iterations = 0;
    std::vector<unsigned char> salt, hash;
};

std::optional<Parsed> Parse(const std::string& stored)
{
    const std::string prefix = kPrefix;
    if (stored.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    size_t a = prefix.size();
    size_t b = stored.find('$', a);
    if (b == std::string::npos) return std::nullopt;
    size_t c = stored.find('$', b + 1);
    // After the prefix there must be exactly two dollar signs, between count, salt and hash.
    if (c == std::string::npos || stored.find('$', c + 1) != std::string::npos) return std::nullopt;
    std::string count = stored.substr(a, b - a);
    // At most eight digits, so stoi can neither throw nor overflow: 99999999 fits an int. The
    // range check follows.
    if (count.empty() || count.size() > 8 || count.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    Parsed p;
    p.iterations = std::stoi(count);
    if (p.iterations < 1 || p.iterations > kMaxIterations) return std::nullopt;
    auto salt = Unbase64(stored.substr(b + 1, c - b - 1));
    auto hash = Unbase64(stored.substr(c + 1));
    // The hash must have exactly kHashBytes, because VerifyPassword compares that many without
    // looking at the size.
    if (!salt || !hash || salt->empty() || hash->size() != kHashBytes) return std::nullopt;
    p.salt = std::move(*salt);
    p.hash = std::move(*hash);
    return p;
}

} // namespace

// Keep iterations between 1 and kMaxIterations: Parse refuses a text that names any other count.
std::string HashPassword(const std::string& password, int iterations)
{
    std::vector<unsigned char> salt(kSaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        throw Error("The password could not be stored: no random salt");
    std::vector<unsigned char> hash = Derive(password, salt, iterations);
    return kPrefix + std::to_string(iterations) + "$" + Base64(salt.data(), salt.size()) + "$" +
           Base64(hash.data(), hash.size());
}

bool VerifyPassword(const std::string& password, const std::string& stored)
{
    std::optional<Parsed> p = Parse(stored);
    if (!p) return false;
    // Takes as long as the stored count asks, not the current default.
    std::vector<unsigned char> given = Derive(password, p->salt, p->iterations);
    return CRYPTO_memcmp(given.data(), p->hash.data(), kHashBytes) == 0;
}

std::optional<int> PasswordHashIterations(const std::string& stored)
{
    std::optional<Parsed> p = Parse(stored);
    if (!p) return std::nullopt;
    return p->iterations;
}

} // namespace db
