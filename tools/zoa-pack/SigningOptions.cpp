/*
 * Turns zoa-pack's signing values from the command line into a Signing record and checks that
 * record. ParseSigningOption matches the option name, copies key file and name as given, and sends
 * --serial through ParseSerial and --expires through ParseUtcDate. ParseUtcDate checks each field,
 * using DaysInMonth for the day, and turns the date into seconds with DaysFromCivil.
 * CheckSigningName runs only once every option has been read, since it needs both the key file and
 * the name.
 */
#include "tools/zoa-pack/SigningOptions.h"

#include "Source/Common/StringEncoding.h"
#include "Source/Common/StringFormatter.h"

#include <cstdio>

namespace Zelto
{

namespace
{

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Counts years from March so the leap day falls last; for 1970-01-01 the year becomes 1969,
    // era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4*146097+135080-719468 gives 0.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 makes the division round down for negative years.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    unsigned yearOfEra = unsigned(year - era * 400);
    unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + int64_t(dayOfEra) - 719468;
}

unsigned DaysInMonth(unsigned year, unsigned month)
{
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Null when `text` is a serial; else why not. Decimal digits only, and no more than 64 bits hold: a larger
// number is refused rather than cut to the largest serial.
const char16_t* ParseSerial(const char* text, uint64_t& serial)
{
    if (*text == 0)
        return u"takes a whole number";
    uint64_t value = 0;
    for (const char* c = text; *c != 0; ++c)
    {
        if (*c < '0' || *c > '9')
            return u"takes a whole number";
        unsigned digit = unsigned(*c - '0');
        // Tests value*10+digit against UINT64_MAX without overflowing: after 1844674407370955161
        // the digit 5 fits, but 6 is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return u"takes a whole number up to 18446744073709551615";
        value = value * 10 + digit;
    }
    serial = value;
    return nullptr;
}

} // namespace

bool ParseSigningOption(const String& option, const char* value, Signing& signing, String& error)
{
    if (option.Equals(u"--sign"))
        signing.keyFile = AnsiToString(value);
    else if (option.Equals(u"--name"))
    {
        signing.name = AnsiToString(value);
        signing.nameGiven = true;
    }
    else if (option.Equals(u"--serial"))
    {
        const char16_t* why = ParseSerial(value, signing.serial);
        // A refused serial leaves serialGiven false, and main requires serialGiven exactly when
        // --sign is given.
        signing.serialGiven = why == nullptr;
        if (why != nullptr)
            error = Format(u"--serial %ls, not \"%ls\"", why, AnsiToString(value).Text());
    }
    else if (option.Equals(u"--expires"))
    {
        if (!ParseUtcDate(value, signing.expires))
            error =
                Format(u"--expires takes a UTC date such as 2027-06-30 or 2027-06-30T12:00:00Z, not \"%ls\"",
                       AnsiToString(value).Text());
        // The signature file says "never expires" with 0: that moment cannot be an expiry of its own.
        else if (signing.expires == 0)
            error =
                Format(u"--expires \"%ls\" is 1970-01-01T00:00:00Z, which a signature file reads as \"never "
                       u"expires\": leave --expires out for no expiry",
                       AnsiToString(value).Text());
    }
    else
        return false;
    // True means only that the option was recognised; the caller must still check whether error
    // was set.
    return true;
}

bool CheckSigningName(const Signing& signing, const String& cacheName, String& error)
{
    if (signing.keyFile.IsEmpty())
    {
        if (signing.nameGiven)
            error = u"--name names the product of a signature: it goes with --sign";
        // Without --sign the check passes only when --name was also left out.
        return !signing.nameGiven;
    }
    if (!signing.nameGiven)
        error =
            Format(u"--sign needs --name NAME, the product the signature is for (the hosts' \"zoaname\"), "
                   u"which must be the package's cache name \"%ls\"",
                   cacheName.Text());
    else if (!signing.name.Equals(cacheName.Text()))
        error =
            Format(u"--name \"%ls\" is not the package's cache name \"%ls\": a host that names its product "
                   u"\"%ls\" would refuse it (give --cache-name %ls)",
                   signing.name.Text(), cacheName.Text(), signing.name.Text(), signing.name.Text());
    // The result rests on error alone, so the caller must pass it in empty.
    return error.IsEmpty();
}

bool ParseUtcDate(const char* text, int64_t& seconds)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int used = 0;
    // %n records how many characters the date used, so the time part is read from there; the
    // widths cap each field.
    if (std::sscanf(text, "%4u-%2u-%2u%n", &year, &month, &day, &used) != 3)
        return false;
    const char* rest = text + used;
    if (*rest == 'T' || *rest == ' ')
    {
        int more = 0;
        if (std::sscanf(rest + 1, "%2u:%2u%n", &hour, &minute, &more) != 2)
            return false;
        rest += 1 + more;
        // Seconds are optional; on a failed read rest stays on ':' and the end check rejects it.
        if (*rest == ':' && std::sscanf(rest + 1, "%2u%n", &second, &more) == 1)
            rest += 1 + more;
        if (*rest == 'Z')
            ++rest;
    }
    // Any text left over, such as an offset other than Z, rejects the date.
    if (*rest != 0 || year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return false;
    // For example, 1970-01-02T00:00:01 gives 1*86400+1 = 86401.
    seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

} // namespace Zelto
