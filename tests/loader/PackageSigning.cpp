#include "PackageSigning.h"

#include "Source/Common/StringEncoding.h"
#include "tools/zoa-pack/PackageSigner.h"

#include <gtest/gtest.h>

#include <utility>

namespace Zelto
{

const KeyPair& FirstKey()
{
    static const KeyPair key;
    return key;
}

const KeyPair& SecondKey()
{
    static const KeyPair key;
    return key;
}

SigningPlan Plan(const KeyPair& signer, uint64_t serial, int64_t expires,
                 std::function<void(PackageManifest&)> changeManifest)
{
    return SigningPlan{&signer, serial, expires, std::move(changeManifest)};
}

std::string SignatureFileOf(const char16_t* path, const SigningPlan& plan)
{
    PackageManifest manifest;
    String error;
    EXPECT_TRUE(MakeManifest(path, plan.serial, plan.expires, manifest, error)) << StringToUtf8(error.Text());
    if (plan.changeManifest)
        plan.changeManifest(manifest);
    std::string file(reinterpret_cast<const char*>(&manifest), sizeof manifest);
    uint8_t signature[SignatureSize];
    SignMessage(&manifest, sizeof manifest, plan.signer->secretKey, signature);
    return file + std::string(reinterpret_cast<const char*>(signature), SignatureSize);
}

std::string SerialLine(uint64_t serial, const KeyPair& key)
{
    return std::to_string(serial) + " key:" + key.Base64Public() + "\n";
}

std::string First()
{
    return FirstKey().Base64Public();
}

} // namespace Zelto
