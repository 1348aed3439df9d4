// Signing for the loader's tests: two key pairs made once per run, and a package's signature file made as a
// case says, with the manifest changed afterwards where the case wants a fault.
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

const KeyPair& FirstKey();
const KeyPair& SecondKey();

// How a case signs the package it is given and what it changes afterwards.
struct SigningPlan
{
    const KeyPair* signer;
    uint64_t serial = 5;
    int64_t expires = 0;
    std::function<void(PackageManifest&)> changeManifest;
};

SigningPlan Plan(const KeyPair& signer, uint64_t serial = 5, int64_t expires = 0,
                 std::function<void(PackageManifest&)> changeManifest = nullptr);

// The signature file of the package file at `path`, as the plan says.
std::string SignatureFileOf(const char16_t* path, const SigningPlan& plan);

// The serial record's line for `key`, as the loader writes it.
std::string SerialLine(uint64_t serial, const KeyPair& key);

std::string First(); // the first key's public half, as "zoakey" takes it

} // namespace Zelto
