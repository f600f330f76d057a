/*
 * Computes SHA-256 with OpenSSL functions looked up by name at run time. The constructor gets the
 * table of calls, makes a digest context and starts it; add() feeds that context and digest()
 * finishes it. The first failure is kept in error_, and from then on neither call reaches the
 * library and digest() answers zeros.
 */
#include "cli/system/sha256.h"

#include <new>
#include <string>

#include "cli/system/system_library_posix.h"

namespace ce2bp::cli {

namespace {

// The few calls of OpenSSL's EVP interface a digest takes, reached by name
// so that libcrypto is mapped only by runs that hash.
struct Libcrypto {
  void* (*md_ctx_new)() = nullptr;
  void (*md_ctx_free)(void*) = nullptr;
  const void* (*sha256)() = nullptr;
  int (*digest_init)(void*, const void*, void*) = nullptr;
  int (*digest_update)(void*, const void*, size_t) = nullptr;
  int (*digest_final)(void*, unsigned char*, unsigned int*) = nullptr;
};

constexpr const char* kLibcrypto = "libcrypto.so.3";

// The search stops at the first name not found, so the table may be used only when this answers
// true.
bool find_libcrypto(void* library, Libcrypto* calls) {
  return find_function(library, "EVP_MD_CTX_new", &calls->md_ctx_new) &&
         find_function(library, "EVP_MD_CTX_free", &calls->md_ctx_free) &&
         find_function(library, "EVP_sha256", &calls->sha256) &&
         find_function(library, "EVP_DigestInit_ex", &calls->digest_init) &&
         find_function(library, "EVP_DigestUpdate", &calls->digest_update) &&
         find_function(library, "EVP_DigestFinal_ex", &calls->digest_final);
}

SystemLibraryCalls<Libcrypto>& libcrypto() {
  static SystemLibraryCalls<Libcrypto> calls(kLibcrypto, find_libcrypto);
  return calls;
}

}  // namespace

Sha256::Sha256() {
  std::string why;
  const Libcrypto* library = libcrypto().get(&why);
  if (library == nullptr) {
    error_ = std::string("--hash needs OpenSSL's ") + kLibcrypto + " (Debian's libssl3): " + why;
    return;
  }
  state_ = library->md_ctx_new();
  if (state_ == nullptr) throw std::bad_alloc();
  // These calls answer 1 for success. After a failure the context stays in state_, so the
  // destructor still frees it.
  if (library->digest_init(state_, library->sha256(), nullptr) != 1) error_ = "libcrypto could not start a SHA-256";
}

Sha256::~Sha256() {
  // state_ is set only once the library was got, so found() is not asked after a failed load.
  if (state_ != nullptr) libcrypto().found().md_ctx_free(state_);
}

void Sha256::add(const void* data, size_t count) {
  if (error_.empty() && libcrypto().found().digest_update(state_, data, count) != 1) {
    error_ = "libcrypto's SHA-256 failed";
  }
}

std::array<uint8_t, 32> Sha256::digest() {
  std::array<uint8_t, 32> digest{};
  unsigned int length = 0;
  if (error_.empty() && libcrypto().found().digest_final(state_, digest.data(), &length) != 1) {
    error_ = "libcrypto's SHA-256 failed";
  }
  return digest;
}

}  // namespace ce2bp::cli
