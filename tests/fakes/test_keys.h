#pragma once
// RSA keys and service-account key files for the tests and the token fake. Keys are generated
// once per process.
#include <openssl/evp.h>

#include <string>

namespace kestrava::fakes {

struct TestKey {
  EVP_PKEY* pkey = nullptr; // owned for the process's life
  std::string private_pem;  // "-----BEGIN PRIVATE KEY-----" (PKCS#8)
};

const TestKey& test_rsa_key();  // the key the fakes trust by default
const TestKey& other_rsa_key(); // a second key, for signatures the fake must refuse

inline constexpr const char* kTestClientEmail = "publisher@kestrava-test.iam.gserviceaccount.com";
inline constexpr const char* kTestProjectId = "kestrava-test";

// A service-account key file's JSON text.
std::string service_account_json(const std::string& token_uri,
                                 const std::string& private_pem = test_rsa_key().private_pem,
                                 const std::string& client_email = kTestClientEmail);

// Verifies an RS256 signature of `input` with the key's public half.
bool verify_rs256(EVP_PKEY* key, const std::string& input, const std::string& signature);

} // namespace kestrava::fakes
