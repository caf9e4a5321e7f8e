// An RSA key pair made by OpenSSL: the outside oracle for the client's
// public-key side (the test host unwraps with the private key).
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <vector>

namespace kelvara::testing {

class OpenSslRsaKey {
public:
    explicit OpenSslRsaKey(unsigned bits = 1024) : key_(EVP_RSA_gen(bits)) {}
    ~OpenSslRsaKey() { EVP_PKEY_free(key_); }
    OpenSslRsaKey(const OpenSslRsaKey&) = delete;
    OpenSslRsaKey& operator=(const OpenSslRsaKey&) = delete;

    bool Valid() const { return key_ != nullptr; }
    // Big-endian, no leading zeros.
    std::vector<std::uint8_t> Modulus() const { return Param(OSSL_PKEY_PARAM_RSA_N); }
    std::vector<std::uint8_t> Exponent() const { return Param(OSSL_PKEY_PARAM_RSA_E); }

    // The raw private operation (no padding check): the whole k-byte block.
    std::vector<std::uint8_t> RawDecrypt(const std::vector<std::uint8_t>& in) const {
        return Decrypt(in, RSA_NO_PADDING);
    }
    // PKCS#1 v1.5 type-2 unwrapping; empty on failure.
    std::vector<std::uint8_t> Pkcs1Decrypt(const std::vector<std::uint8_t>& in) const {
        return Decrypt(in, RSA_PKCS1_PADDING);
    }

private:
    std::vector<std::uint8_t> Param(const char* name) const {
        BIGNUM* value = nullptr;
        std::vector<std::uint8_t> bytes;
        if (key_ != nullptr && EVP_PKEY_get_bn_param(key_, name, &value) == 1) {
            bytes.resize(static_cast<std::size_t>(BN_num_bytes(value)));
            BN_bn2bin(value, bytes.data());
        }
        BN_free(value);
        return bytes;
    }

    std::vector<std::uint8_t> Decrypt(const std::vector<std::uint8_t>& in, int padding) const {
        std::vector<std::uint8_t> out;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
        std::size_t length = 0;
        if (ctx != nullptr && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1 &&
            EVP_PKEY_decrypt(ctx, nullptr, &length, in.data(), in.size()) == 1) {
            out.resize(length);
            if (EVP_PKEY_decrypt(ctx, out.data(), &length, in.data(), in.size()) == 1) {
                out.resize(length);
            } else {
                out.clear();
            }
        }
        EVP_PKEY_CTX_free(ctx);
        return out;
    }

    EVP_PKEY* key_;
};

}  // namespace kelvara::testing
