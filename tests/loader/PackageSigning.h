// Signing a test package as a publisher would: two key pairs for the whole run, and the signature file of a
// package file made by zoa-pack's signer, with the manifest changed first where a case asks for it.
#pragma once

#include "Common/PackageManifest.h"
#include "Loader/Crypto.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Zelto
{

struct KeyPair
{
    PublicKey publicKey;
    uint8_t secretKey[SecretKeySize];
    KeyPair() { MakeKeyPair(publicKey, secretKey); }
    std::string Base64Public() const { return Base64(publicKey.bytes, PublicKeySize); }
};

// How a case signs the package it is given (the package file at `path`) and what it changes afterwards.
struct SigningPlan
{
    const KeyPair* signer;
    uint64_t serial = 5;
    int64_t expires = 0;
    std::function<void(PackageManifest&)> changeManifest;
};

std::string SignatureFileOf(const char16_t* path, const SigningPlan& plan);
const KeyPair& FirstKey();
const KeyPair& SecondKey();
std::string First(); // the first key's public half, as "zoakey" takes it
SigningPlan Plan(const KeyPair& signer, uint64_t serial = 5, int64_t expires = 0,
                 std::function<void(PackageManifest&)> changeManifest = nullptr);

} // namespace Zelto
