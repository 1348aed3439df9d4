/*
 * Holds one record file's lines as read, finds the highest serial recorded for a key, and rewrites
 * the file with that key's line raised. Read must come first: it sets the path and reading state
 * that Raise checks, and the lines that Highest, HighestOfKey and Raise go through. Lines that do
 * not parse are skipped by the searches but written back unchanged by Raise.
 */
#include "Loader/SerialRecordFile.h"

#include "Source/Common/StringEncoding.h"
#include "Source/Platform/File.h"
#include "Source/Platform/ReplacingFile.h"

#include <algorithm>

namespace Zelto
{

namespace
{

const char Blanks[] = " \t";
const char KeyPrefix[] = "key:";
constexpr size_t KeyPrefixSize = sizeof KeyPrefix - 1;

// "<serial> <subject>" with blanks around either: false for any other line, or a serial beyond 64 bits.
bool ParseLine(const std::string& line, uint64_t& serial, std::string& subject)
{
    size_t digits = line.find_first_not_of(Blanks);
    // A line of digits alone leaves digitsEnd at npos and is refused: "12" fails and "12 key:..."
    // passes.
    size_t digitsEnd = line.find_first_not_of("0123456789", digits);
    if (digits == std::string::npos || digitsEnd == digits || digitsEnd == std::string::npos)
        return false;
    size_t start = line.find_first_not_of(Blanks, digitsEnd);
    // A serial must be followed by blanks: "12abc" is refused here.
    if (start == digitsEnd || start == std::string::npos)
        return false;
    serial = 0;
    for (size_t i = digits; i < digitsEnd; ++i)
    {
        uint64_t digit = uint64_t(line[i] - '0');
        // This refuses any step where serial * 10 + digit would pass UINT64_MAX:
        // "18446744073709551615" parses, while "18446744073709551616" fails at its last digit.
        if (serial > (UINT64_MAX - digit) / 10)
            return false;
        serial = serial * 10 + digit;
    }
    // Trailing blanks are cut. `start` is a non-blank position, so find_last_not_of cannot be npos
    // here.
    subject = line.substr(start, line.find_last_not_of(Blanks) + 1 - start);
    return true;
}

bool IsKeyLine(const std::string& subject, const PublicKey& key)
{
    PublicKey recorded;
    // The prefix must match, and the rest must decode, with the decoded bytes equal to the key's.
    return subject.compare(0, KeyPrefixSize, KeyPrefix) == 0 &&
           FromBase64(Utf8ToString(subject.c_str() + KeyPrefixSize), recorded.bytes, PublicKeySize) &&
           std::equal(recorded.bytes, recorded.bytes + PublicKeySize, key.bytes);
}

// The lines of a file's text: LF or CRLF, a UTF-8 byte-order mark an editor left skipped, empty lines
// (blanks only) dropped.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(Blanks) != std::string::npos)
            lines.push_back(line);
        // When `end` is the last newline or the text's end, this moves `start` to or past size()
        // and the loop ends.
        start = end + 1;
    }
    return lines;
}

} // namespace

template <typename Visit> void SerialRecordFile::VisitLines(Visit visit) const
{
    for (const std::string& line : mLines)
    {
        uint64_t serial = 0;
        std::string subject;
        if (ParseLine(line, serial, subject))
            visit(serial, subject);
    }
}

SerialRecordFile::Reading SerialRecordFile::Read(const char16_t* path)
{
    mPath = path;
    mLines.clear();
    if (!FileExists(path))
        return mReading = Reading::Missing;
    DataBuffer bytes;
    // The size is checked before loading and again after, which also covers a file that grew in
    // between.
    if (FileSize(path) > int64_t(SerialRecordLimit) || !LoadFile(bytes, path) ||
        bytes.Size() > SerialRecordLimit)
        return mReading = Reading::Unreadable;
    mLines = SplitLines(std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
    return mReading = Reading::Whole;
}

uint64_t SerialRecordFile::Highest(const PublicKey& key, const String& cacheName) const
{
    std::string name = StringToUtf8(cacheName.Text());
    uint64_t highest = 0;
    VisitLines(
        [&](uint64_t serial, const std::string& subject)
        {
            if (serial > highest && (subject == name || IsKeyLine(subject, key)))
                highest = serial;
        });
    return highest;
}

uint64_t SerialRecordFile::HighestOfKey(const PublicKey& key) const
{
    uint64_t highest = 0;
    VisitLines(
        [&](uint64_t serial, const std::string& subject)
        {
            if (serial > highest && IsKeyLine(subject, key))
                highest = serial;
        });
    return highest;
}

bool SerialRecordFile::Raise(const PublicKey& key, uint64_t serial)
{
    // An unreadable file is never written over. An empty path means Read was never called.
    if (mReading == Reading::Unreadable || mPath.IsEmpty())
        return false;
    std::vector<std::string> lines;
    uint64_t highest = serial;
    for (const std::string& line : mLines)
    {
        uint64_t recorded = 0;
        std::string subject;
        if (!ParseLine(line, recorded, subject) || !IsKeyLine(subject, key))
            lines.push_back(line);
        else if (recorded > highest)
            highest = recorded;
    }
    lines.push_back(std::to_string(highest) + " " + KeyPrefix + Base64(key.bytes, PublicKeySize));
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    ReplacingFile file;
    // The text goes to a temporary file that then replaces the record. On any failure, mLines
    // stays as it was.
    if (!file.Begin(mPath.Text()) || !file.Write(text.data(), uint32_t(text.size())) ||
        !file.Replace(mPath.Text()))
        return false;
    // The lines in memory now match the file; a Missing file counts as Whole from here on.
    mLines = lines;
    mReading = Reading::Whole;
    return true;
}

} // namespace Zelto
