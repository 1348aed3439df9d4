// zoa-pack's signing options as given on its command line: the key file, the product, the serial and the
// expiry. A value the signature file cannot say as given (a serial beyond 64 bits, a day the calendar lacks,
// an expiry that reads as "never") is refused with an error that says why, never changed into another, and
// so is a signature whose product is not the package's cache name.
#pragma once

#include "Common/String.h"

#include <cstdint>

namespace Zelto
{

struct Signing
{
    String keyFile; // empty: the package is not signed
    bool nameGiven = false;
    String name; // the product the signature is for: the hosts' "zoaname", the package's cache name
    bool serialGiven = false;
    uint64_t serial = 0;
    int64_t expires = 0; // seconds since 1970 UTC; 0: never
};

// "--sign KEYFILE", "--name NAME", "--serial N" or "--expires DATE" into `signing`; false when `option` is
// none of them. `error` says what was wrong with a value.
bool ParseSigningOption(const String& option, const char* value, Signing& signing, String& error);

// The product named with --name against the cache name the package gets: a loader whose host names its
// product takes only a package with that cache name, so the publisher states it, and a package of another
// name is not signed. False, with `error` saying why, when --sign lacks --name, --name differs from
// `cacheName`, or --name comes without --sign.
bool CheckSigningName(const Signing& signing, const String& cacheName, String& error);

// "2027-06-30" or "2027-06-30T12:00:00Z" (UTC; seconds and the Z optional) as seconds since 1970; false for
// a date before 1970 or one the calendar does not have ("2027-02-31").
bool ParseUtcDate(const char* text, int64_t& seconds);

} // namespace Zelto
