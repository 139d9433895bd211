#include "fakes/test_keys.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace kestrava::fakes {
namespace {

TestKey generate() {
  TestKey key;
  key.pkey = EVP_RSA_gen(2048);
  if (key.pkey == nullptr)
    throw std::runtime_error("RSA key generation failed");
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  // PEM_write_bio_PrivateKey writes the PKCS#8 form.
  PEM_write_bio_PrivateKey(bio.get(), key.pkey, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  key.private_pem.assign(data, static_cast<std::size_t>(size));
  return key;
}

} // namespace

const TestKey& test_rsa_key() {
  static const TestKey key = generate();
  return key;
}

const TestKey& other_rsa_key() {
  static const TestKey key = generate();
  return key;
}

std::string service_account_json(const std::string& token_uri, const std::string& private_pem,
                                 const std::string& client_email) {
  nlohmann::ordered_json key = {
      {"type", "service_account"},
      {"project_id", kTestProjectId},
      {"private_key_id", "0123456789abcdef"},
      {"private_key", private_pem},
      {"client_email", client_email},
      {"client_id", "100000000000000000001"},
      {"auth_uri", "https://accounts.example.invalid/o/oauth2/auth"},
      {"token_uri", token_uri},
  };
  return key.dump(2);
}

bool verify_rs256(EVP_PKEY* key, const std::string& input, const std::string& signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(input.data()),
                          input.size()) == 1;
}

} // namespace kestrava::fakes
