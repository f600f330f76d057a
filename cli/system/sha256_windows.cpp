/*
 * Computes SHA-256 with the system's CNG calls, keeping the provider, the hash and its memory
 * together behind state_. The constructor opens the provider, asks how much memory a hash needs
 * and creates it there; add() feeds it and digest() finishes it. A failure at any step is put into
 * error_, which turns later calls into no-ops.
 */
#include "cli/system/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <vector>

namespace ce2bp::cli {

namespace {

// The hash object, and the algorithm provider it was made from.
struct CngHash {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<UCHAR> object;  // the hash object's memory, which Vista wants from its caller
};

std::string cng_failed(const char* what, NTSTATUS status) {
  // wsprintfA does not know the size of `text`, so `what` must stay short: "to size its object"
  // makes 65 characters.
  char text[96];
  wsprintfA(text, "the system's SHA-256 (CNG) failed %s (0x%08lX)", what, static_cast<unsigned long>(status));
  return text;
}

}  // namespace

Sha256::Sha256() {
  auto* cng = new CngHash;
  // Stored before anything can fail, so the destructor finds a CngHash even after an early return.
  state_ = cng;
  NTSTATUS status = BCryptOpenAlgorithmProvider(&cng->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) {
    error_ = cng_failed("to open", status);
    return;
  }
  DWORD object_bytes = 0;
  ULONG written = 0;
  status = BCryptGetProperty(cng->algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_bytes),
                             sizeof object_bytes, &written, 0);
  if (!BCRYPT_SUCCESS(status)) {
    error_ = cng_failed("to size its object", status);
    return;
  }
  // The hash lives in this buffer, which must not be resized or freed until the hash is destroyed.
  cng->object.resize(object_bytes);
  status = BCryptCreateHash(cng->algorithm, &cng->hash, cng->object.data(), object_bytes, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) error_ = cng_failed("to start", status);
}

Sha256::~Sha256() {
  auto* cng = static_cast<CngHash*>(state_);
  // The hash goes first, while its provider and memory still exist.
  if (cng->hash != nullptr) BCryptDestroyHash(cng->hash);
  if (cng->algorithm != nullptr) BCryptCloseAlgorithmProvider(cng->algorithm, 0);
  delete cng;
}

void Sha256::add(const void* data, size_t count) {
  auto* cng = static_cast<CngHash*>(state_);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // BCryptHashData takes a 32-bit count.
  while (error_.empty() && count > 0) {
    // 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB.
    ULONG piece = count > 0x40000000 ? 0x40000000 : static_cast<ULONG>(count);
    NTSTATUS status = BCryptHashData(cng->hash, const_cast<PUCHAR>(bytes), piece, 0);
    if (!BCRYPT_SUCCESS(status)) error_ = cng_failed("on the pixels", status);
    bytes += piece;
    count -= piece;
  }
}

std::array<uint8_t, 32> Sha256::digest() {
  std::array<uint8_t, 32> digest{};
  if (!error_.empty()) return digest;
  auto* cng = static_cast<CngHash*>(state_);
  NTSTATUS status = BCryptFinishHash(cng->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  if (!BCRYPT_SUCCESS(status)) error_ = cng_failed("to finish", status);
  return digest;
}

}  // namespace ce2bp::cli
