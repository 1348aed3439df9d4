// zoa-pack's writer and listing: packages parse back with the loader's reader, digests are those md5sum
// prints for the inputs, packed entries unpack to the inputs, lengths add up, and unsafe names are refused.
#include "tools/zoa-pack/PackageWriter.h"
#include "Common/PackedBlock.h"
#include "Loader/PackageFormat.h"
#include "Source/Common/StringFormatter.h"
#include "Source/Platform/Decompress.h"
#include "Source/Platform/File.h"
#include "support/TempDirectory.h"
#include "support/Text.h"
#include "tools/zoa-pack/PackageListing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Zelto;

namespace
{

std::string Engine()
{
    // The bytes cycle through 0 to 250, so the data repeats every 251 bytes and packs small. At
    // 70000 bytes it is longer than 65536, so its LZMA entry expects the larger dictionary checked
    // in the first test.
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// Incompressible: packed, it grows.
std::string Noise()
{
    std::string bytes(100000, '\0');
    // A fixed seed makes the same 100000 bytes on every run, so the md5sum in the table below
    // stays true.
    uint32_t x = 1;
    for (char& byte : bytes)
    {
        // Unsigned arithmetic wraps the state modulo 2^32, and each output byte is the top 8 bits
        // of the new state.
        x = x * 1103515245u + 12345u;
        byte = char(x >> 24);
    }
    return bytes;
}

std::string Level()
{
    std::string text;
    // 3000 lines of "line N\n" come to 9×7 + 90×8 + 900×9 + 2001×10 = 28893 bytes. That is under
    // 65536, so its LZMA entries expect the smaller dictionary.
    for (int line = 1; line <= 3000; ++line)
        text += "line " + std::to_string(line) + "\n";
    return text;
}

// The inputs with what md5sum prints for them.
struct InputFile
{
    const char16_t* name;
    std::string bytes;
    // Lowercase hex, as Hex prints a header's 16-byte digest, so the two compare as strings.
    const char* md5sum;
};
// Built during static initialization, so Engine, Level and Noise run once before any test; SetUp
// writes every entry into the temporary folder under its name.
const InputFile inputFiles[] = {
    {u"engine.bin", Engine(), "83a59980ece79dbb8eaadbea1819fd2b"},
    {u"level.txt", Level(), "b2ed70cad5a96a092dd566b64822b39b"},
    {u"noise.bin", Noise(), "5230087d0c4f203baec68a2740104406"},
    {u"a64.bin", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"}, // one whole MD5 block
    {u"abc.txt", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {u"empty.bin", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {u"alpha.sec", "section alpha", "02518120d2355c5bf8db89323526d6ff"},
};

const InputFile& Input(const char16_t* name)
{
    for (const InputFile& file : inputFiles)
        if (std::u16string(file.name) == name)
            return file;
    // Reached only for a name that is not in inputFiles; the exception fails the calling test
    // instead of handing back another file's bytes.
    throw std::logic_error("no such input");
}

class PackageWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const InputFile& file : inputFiles)
            temp.WriteBytes(file.name, file.bytes);
    }

    // The file is what is read from the temporary folder, the name is what the package calls it,
    // and packing defaults to Plain, stored as is.
    PackageInput In(const char16_t* file, const char16_t* name, Packing packing = Packing::Plain)
    {
        return PackageInput{temp.Path(file), name, packing};
    }

    bool Write(const PackagePlan& plan, String& error) { return WritePackage(plan, Out().Text(), error); }
    // Every write goes to this one game.zoa, which the refusal test checks is absent after each
    // failed write.
    String Out() const { return temp.Path(u"game.zoa"); }

    // The package's header as the loader reads it: from its first 1132 bytes.
    PackageHeader ReadHeader(const std::string& package)
    {
        DataBuffer buffer;
        // A file shorter than the header shows only the bytes it has; a longer one is cut at
        // PackageHeaderSize, the amount the loader fetches.
        buffer.Attach(package.data(), uint32_t(std::min<size_t>(package.size(), PackageHeaderSize)), false);
        // Zero-initialized, so any field ParseHeader leaves unset reads as zero.
        PackageHeader header{};
        ParseHeader(buffer, header);
        return header;
    }

    TempDirectory temp;
};

} // namespace

TEST_F(PackageWriter, EntriesAndSectionsFollowTheHeaderWithTheirInputsDigests)
{
    struct Entry
    {
        const char16_t* file;
        const char16_t* name;
        Packing packing;
    } entries[] = {
        {u"engine.bin", u"zelto3d.zob", Packing::Lzma},    {u"level.txt", u"level.txt", Packing::Zlib},
        {u"level.txt", u"data/level2.txt", Packing::Lzma}, {u"a64.bin", u"a64.bin", Packing::Plain},
        {u"abc.txt", u"abc.txt", Packing::Zlib},           {u"empty.bin", u"empty.bin", Packing::Lzma},
        {u"noise.bin", u"noise.bin", Packing::Lzma},       {u"noise.bin", u"noise.zlib", Packing::Zlib},
    };
    PackagePlan plan;
    plan.cacheName = u"demo";
    for (const Entry& entry : entries)
        plan.inputs.push_back(In(entry.file, entry.name, entry.packing));
    plan.sectionA = SectionInput{u"alpha", temp.Path(u"alpha.sec")};
    // Section B reuses abc.txt: its 3 bytes and section A's 13 make the 16 bytes counted after the
    // entries further down.
    plan.sectionB = SectionInput{u"beta", temp.Path(u"abc.txt")};
    String error;
    ASSERT_TRUE(Write(plan, error)) << Narrow(error);

    std::string package = temp.ReadBytes(u"game.zoa");
    PackageHeader header = ReadHeader(package);
    EXPECT_EQ(header.magic, PackageMagic);
    EXPECT_EQ(header.version, 2u);
    EXPECT_TRUE(IsHeaderKeyValid(header));
    EXPECT_EQ(Text(PackageText(header.cacheName)), u"demo");

    // Entries sit back to back from the end of the 1132-byte version 2 header. Each expected
    // offset is the previous one plus the previous stored size, not the input size, since a packed
    // noise entry is larger than its input.
    uint64_t offset = PackageHeaderSize;
    for (uint32_t i = 0; i < std::size(entries); ++i) // all eight
    {
        SCOPED_TRACE(i);
        const PackageEntry& entry = header.entries[i];
        const InputFile& input = Input(entries[i].file);
        EXPECT_EQ(Text(PackageText(entry.name)), entries[i].name);
        EXPECT_EQ(Hex(entry.digest, 16), input.md5sum);
        EXPECT_EQ(entry.offset, offset);
        // Checked before substr, which throws for a start past the end and silently shortens a
        // read that runs past it.
        ASSERT_LE(uint64_t(entry.offset) + entry.size, package.size());
        std::string stored = package.substr(entry.offset, entry.size);
        offset += entry.size;

        // The stored bytes are the input itself or a packed block that unpacks to it.
        if (entries[i].packing == Packing::Plain)
        {
            EXPECT_EQ(stored, input.bytes);
            continue;
        }
        PackedBlockInfo block;
        ASSERT_TRUE(ReadPackedBlockHeader(reinterpret_cast<const uint8_t*>(stored.data()),
                                          uint32_t(stored.size()), block));
        // The block's own method must match what the plan asked for; Plain entries never reach
        // this point.
        EXPECT_EQ(block.method, entries[i].packing == Packing::Lzma ? PackedLzma : PackedZlib);
        EXPECT_EQ(block.unpackedSize, input.bytes.size());
        // engine.bin (70000) and noise.bin (100000) are over 65536 and expect 5d00000200;
        // level.txt (28893), abc.txt (3) and empty.bin (0) expect 5d00000100.
        if (block.method == PackedLzma)
        {
            // lc 3, lp 0, pb 2; the smallest power-of-two dictionary from 64 KiB that holds the input.
            EXPECT_EQ(Hex(block.properties, 5), input.bytes.size() > 65536 ? "5d00000200" : "5d00000100");
        }
        DataBuffer buffer;
        buffer.Attach(stored.data(), uint32_t(stored.size()), true);
        // After Unpack the buffer holds the unpacked bytes, which Data and Size then expose for
        // the comparison.
        ASSERT_TRUE(Unpack(buffer));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size()), input.bytes);
    }

    // The sections follow the entries: A, then B.
    EXPECT_EQ(Text(PackageText(header.sectionA.name)), u"alpha");
    EXPECT_EQ(uint64_t(header.sectionA.sectionSize), 13u); // copied: the field is unaligned
    EXPECT_EQ(Hex(header.sectionA.digest, 16), Input(u"alpha.sec").md5sum);
    // offset now points just past the last entry, where section A's 13 bytes begin.
    EXPECT_EQ(package.substr(size_t(offset), 13), "section alpha");
    EXPECT_EQ(Text(PackageText(header.sectionB.name)), u"beta");
    EXPECT_EQ(uint64_t(header.sectionB.sectionSize), 3u);
    EXPECT_EQ(package.substr(size_t(offset) + 13), "abc");
    // 16 is section A's 13 bytes plus section B's 3; the length the header announces and the
    // file's real size must both end there.
    EXPECT_EQ(ExpectedPackageLength(header), offset + 16);
    EXPECT_EQ(package.size(), offset + 16);

    // Every input is closed again: on Windows a file left open could not be written by the next step.
    for (const char16_t* input : {u"engine.bin", u"level.txt", u"abc.txt", u"alpha.sec"})
    {
        File file;
        // Create opens the path for writing, and on Windows that fails while the writer still
        // holds the file.
        EXPECT_TRUE(file.Create(temp.Path(input).Text())) << Narrow(temp.Path(input));
        file.Close();
    }
}

TEST_F(PackageWriter, VersionOneStartsTheEntries16BytesEarlierAndCarriesNoKeyDigest)
{
    PackagePlan plan;
    // A version 1 header is 1116 bytes, 16 fewer than version 2's 1132.
    plan.version = 1;
    plan.cacheName = u"old";
    plan.inputs = {In(u"abc.txt", u"zelto3d.zob"), In(u"a64.bin", u"a64.bin")};
    String error;
    ASSERT_TRUE(Write(plan, error)) << Narrow(error);

    std::string package = temp.ReadBytes(u"game.zoa");
    // The 1116-byte header, then abc.txt's 3 bytes and a64.bin's 64: 1183 bytes in all.
    ASSERT_EQ(package.size(), 1116u + 3 + 64);
    // Bytes 140 on are the first entry, where version 2 keeps the key digest.
    EXPECT_EQ(package.substr(140, 22), std::string("z\0e\0l\0t\0o\0"
                                                   "3\0d\0.\0z\0o\0b\0",
                                                   22));
    PackageHeader header = ReadHeader(package);
    EXPECT_EQ(header.version, 1u);
    EXPECT_TRUE(IsHeaderKeyValid(header));
    EXPECT_EQ(header.entries[0].offset, 1116u);
    // 1116 + 3, right after abc.txt.
    EXPECT_EQ(header.entries[1].offset, 1119u);
    EXPECT_EQ(package.substr(1116, 3), "abc");
    EXPECT_EQ(ExpectedPackageLength(header), package.size());

    // The loader fetches 1132 bytes of any package: a version 1 package must reach that far.
    plan.inputs = {In(u"abc.txt", u"zelto3d.zob")};
    // With one 3-byte file the package would end at 1119, short of 1132; the header's 1116 plus 16
    // bytes of files is the least that reaches it.
    EXPECT_FALSE(Write(plan, error));
    EXPECT_EQ(Narrow(error), "a version 1 package needs at least 16 bytes of files to reach 1132 bytes");
    // A refused write leaves no partial package behind.
    EXPECT_FALSE(FileExists(Out().Text()));
}

TEST_F(PackageWriter, RefusesUnsafeNamesAndImpossiblePackagesWithoutLeavingAFile)
{
    // The engine module always comes first, so only the second entry's name varies between these
    // plans.
    auto withName = [&](const char16_t* name)
    {
        PackagePlan plan;
        plan.inputs = {In(u"engine.bin", u"zelto3d.zob"), In(u"abc.txt", name)};
        return plan;
    };
    // Nine inputs, one over the limit of 8.
    PackagePlan nine;
    for (int i = 0; i < 9; ++i)
        nine.inputs.push_back(In(u"abc.txt", Format(u"file%d", i).Text()));
    // Differs from the first entry only in case, and is counted as the same name.
    PackagePlan twice = withName(u"ZELTO3D.zob");
    // Read as Windows reads it, with the leading "./" and the trailing dot dropped, it is
    // zelto3d.zob again.
    PackagePlan twiceAsWindowsReadsIt = withName(u"./zelto3d.zob.");
    PackagePlan version3 = withName(u"abc.txt");
    version3.version = 3;
    PackagePlan longCache = withName(u"abc.txt");
    // 32 units, one past the limit of 31; the section name below is 32 units for the same reason.
    longCache.cacheName = String(std::u16string(32, u'c').c_str());
    PackagePlan longSection = withName(u"abc.txt");
    longSection.sectionB = SectionInput{String(std::u16string(32, u's').c_str()), temp.Path(u"abc.txt")};
    PackagePlan missing = withName(u"abc.txt");
    missing.inputs[1].path = temp.Path(u"missing.bin");
    temp.WriteBytes(u"huge.bin", ""); // made sparse: 4 GiB, one byte more than an entry's size can say
    std::filesystem::resize_file(temp.Native(u"huge.bin"), uint64_t(1) << 32);
    PackagePlan huge = withName(u"abc.txt");
    huge.inputs[1].path = temp.Path(u"huge.bin");

    struct Case
    {
        PackagePlan plan;
        std::string error;
    } cases[] = {
        {withName(u"/etc/passwd"), "entry name \"/etc/passwd\" refused: it is absolute"},
        {withName(u"\\\\server\\share\\x"), "entry name \"\\\\server\\share\\x\" refused: it is absolute"},
        {withName(u"C:\\game\\x.zob"),
         "entry name \"C:\\game\\x.zob\" refused: it names a drive or a stream"},
        {withName(u"x.zob:stream"), "entry name \"x.zob:stream\" refused: it names a drive or a stream"},
        {withName(u".."), "entry name \"..\" refused: it leaves the current directory"},
        {withName(u"data/../../x"), "entry name \"data/../../x\" refused: it leaves the current directory"},
        {withName(u"..\\x"), "entry name \"..\\x\" refused: it leaves the current directory"},
        {withName(u""), "entry name \"\" refused: it is empty"},
        {withName(u"abcdefghijklmnopqrstuvwxyz012345"),
         "entry name \"abcdefghijklmnopqrstuvwxyz012345\" refused: it is longer than 31 units"},
        {twice, "entry name \"ZELTO3D.zob\" is given twice"},
        {twiceAsWindowsReadsIt, "entry name \"./zelto3d.zob.\" is given twice"},
        {PackagePlan{}, "a package holds 1 to 8 files (the first is the engine module), not 0"},
        {nine, "a package holds 1 to 8 files (the first is the engine module), not 9"},
        {version3, "version 3 is not made: only 1 and 2"},
        {longCache, "cache name \"" + std::string(32, 'c') + "\" is longer than 31 units"},
        {longSection, "section name \"" + std::string(32, 's') + "\" is longer than 31 units"},
        {missing, "cannot read \"" + Narrow(temp.Path(u"missing.bin")) + "\""},
        {huge, "\"" + Narrow(temp.Path(u"huge.bin")) +
                   "\" is larger than a package entry can be (4 GiB less one byte)"},
    };
    // Every case targets the same game.zoa, so checking it is absent after each one also keeps a
    // file left by one case from hiding a failure in the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        String error;
        EXPECT_FALSE(Write(c.plan, error));
        EXPECT_EQ(Narrow(error), c.error);
        EXPECT_FALSE(FileExists(Out().Text()));
    }

    // Names that stay inside the folder pass, folders given with either separator or both.
    for (const char16_t* name :
         {u"zelto3d.zob", u"data/level.bin", u"a\\.\\b", u"..x/y..", u"abcdefghijklmnopqrstuvwxyz01234",
          u"sub\\dir/x.cfg", u"console.txt", u"com10"})
    {
        // "..x/y.." passes because only a whole ".." part leaves the folder, and the 31-letter
        // name is the longest allowed. "console.txt" cut at its dot is "console" and "com10" has
        // two digits, so neither names a device.
        String error;
        EXPECT_TRUE(CheckEntryName(name, error)) << Narrow(error);
    }

    // Devices, as Windows reads a name: cut at the first dot, trailing spaces dropped, in any folder.
    for (const char16_t* name : {u"nul.txt", u"nul ", u"con.", u"Aux .log", u"COM\u00B9", u"lpt\u00B3.txt",
                                 u"com9", u"prn/x.txt", u"data\\conout$"})
    {
        // "Aux .log" cut at its dot and stripped of its space is aux. "COM¹" and "lpt³" are read
        // as COM1 and LPT3, and "prn/x.txt" and "data\conout$" show that every part of a path is
        // checked.
        String error;
        EXPECT_FALSE(CheckEntryName(name, error));
        // Find gives a negative index when the phrase is missing.
        EXPECT_GE(error.Find(u"refused: it names a device"), 0) << Narrow(error);
    }
}

TEST(PackageArguments, FileWithPackingAndNameAndSections)
{
    struct Case
    {
        const char16_t* argument;
        const char16_t* path;
        const char16_t* name;
        Packing packing;
        std::string error;
    } cases[] = {
        {u"engine.bin", u"engine.bin", u"engine.bin", Packing::Plain, ""},
        {u"build/zelto3d.zob:lzma", u"build/zelto3d.zob", u"zelto3d.zob", Packing::Lzma, ""},
        {u"C:\\game\\engine.dll:zlib@zelto3d.zob", u"C:\\game\\engine.dll", u"zelto3d.zob", Packing::Zlib,
         ""},
        {u"C:engine.bin", u"C:engine.bin", u"engine.bin", Packing::Plain, ""},
        {u"C:engine.bin:lzma", u"C:engine.bin", u"engine.bin", Packing::Lzma, ""},
        {u"level.txt:plain@data/level.txt", u"level.txt", u"data/level.txt", Packing::Plain, ""},
        {u"me@home/level.txt@level.txt", u"me@home/level.txt", u"level.txt", Packing::Plain, ""},
        {u"level.txt:gzip", nullptr, nullptr, Packing::Plain,
         "unknown packing \"gzip\" in \"level.txt:gzip\": plain, zlib or lzma"},
        {u"level.txt@../level.txt", nullptr, nullptr, Packing::Plain,
         "entry name \"../level.txt\" refused: it leaves the current directory"},
        {u"@level.txt", nullptr, nullptr, Packing::Plain, "no file in \"@level.txt\""},
    };
    // An argument is FILE, then an optional :PACKING, then an optional @NAME; without @ the name
    // is the file's last path part. So "build/zelto3d.zob:lzma" gives the path build/zelto3d.zob,
    // the name zelto3d.zob and Lzma.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Narrow(String(c.argument)));
        PackageInput input;
        String error;
        // The cases also show that a colon right after a drive letter stays in the path
        // ("C:engine.bin"), and that an @ inside the path is kept when a later @ gives the name.
        EXPECT_EQ(ParseInputArgument(c.argument, input, error), c.error.empty());
        EXPECT_EQ(Narrow(error), c.error);
        if (!c.error.empty())
            continue;
        EXPECT_EQ(Text(input.path), c.path);
        EXPECT_EQ(Text(input.name), c.name);
        EXPECT_EQ(input.packing, c.packing);
    }

    SectionInput section;
    String error;
    // The split is at the first colon, so the drive's colon stays in the section's path.
    ASSERT_TRUE(ParseSectionArgument(u"alpha:C:\\data\\alpha.sec", section, error));
    EXPECT_EQ(Text(section.name), u"alpha");
    EXPECT_EQ(Text(section.path), u"C:\\data\\alpha.sec");
    for (const char16_t* wrong : {u"alpha", u":alpha.sec", u"alpha:"})
    {
        // These miss the colon, the name and the file, in that order.
        EXPECT_FALSE(ParseSectionArgument(wrong, section, error));
        EXPECT_EQ(Narrow(error), "a section is given as NAME:FILE, not \"" + Narrow(String(wrong)) + "\"");
    }
}

TEST_F(PackageWriter, ListingShowsTheHeaderAndWhatTheBytesAre)
{
    // A file that starts like an LZMA block is listed as one, whatever the writer was told.
    uint8_t block[PackedBlockHeaderSize];
    const uint8_t properties[5] = {0x5D, 0x00, 0x00, 0x01, 0x00};
    // These 5 property bytes and 4096 unpacked bytes are what the listing is expected to print
    // back for entry 1.
    WritePackedBlockHeader(block, PackedLzma, properties, 4096);
    // The stored file is the block header and "xyz"; the listing's size of 23 for it makes that
    // header 20 bytes.
    temp.WriteBytes(u"packed.bin", std::string(reinterpret_cast<const char*>(block), sizeof block) + "xyz");

    PackagePlan plan;
    plan.cacheName = u"demo";
    // packed.bin takes In's default of Plain, yet the listing reports it as lzma from its first
    // bytes.
    plan.inputs = {In(u"abc.txt", u"zelto3d.zob"), In(u"packed.bin", u"data/packed.bin"),
                   In(u"empty.bin", u"empty.bin")};
    plan.sectionA = SectionInput{u"alpha", temp.Path(u"alpha.sec")};
    String error;
    ASSERT_TRUE(Write(plan, error)) << Narrow(error);
    String listing;
    EXPECT_TRUE(ListPackage(Out().Text(), listing));
    // The offsets trace the layout: 1132, then 1135 after 3 bytes, then 1158 after 23. The length
    // of 1171 is 1158 plus the empty entry plus section A's 13 bytes.
    EXPECT_EQ(Narrow(listing),
              "package: " + Narrow(Out()) +
                  "\n"
                  "magic: 0x0f0a0f0a (ok)\n"
                  "version: 2\n"
                  "key digest: d0c12ab3fc97804de64278de2569855b (ok)\n"
                  "cache name: demo\n"
                  "entry 0: zelto3d.zob offset 1132 size 3 md5 900150983cd24fb0d6963f7d28e17f72 plain\n"
                  "entry 1: data/packed.bin offset 1135 size 23 md5 e8898c88b3f5bf113d6b6f40fa37719f "
                  "lzma 5d 00 00 01 00, 4096 bytes unpacked\n"
                  "entry 2: empty.bin offset 1158 size 0 md5 d41d8cd98f00b204e9800998ecf8427e plain\n"
                  "section A: alpha size 13 md5 02518120d2355c5bf8db89323526d6ff\n"
                  "section B: none\n"
                  "length: expected 1171, file 1171 (ok)\n");

    // Damage shows: a wrong key digest, a package longer than announced, a file shorter than a header.
    std::string package = temp.ReadBytes(u"game.zoa");
    struct Case
    {
        std::string bytes;
        std::string line;
    } cases[] = {
        {package.substr(0, 140) + char(package[140] ^ 1) + package.substr(141), " (bad)\ncache name: demo\n"},
        {package + "!", "length: expected 1171, file 1172 (bad)\n"},
        {package.substr(0, 1000), "too short: 1000 bytes, the loader fetches 1132\n"},
        {package.substr(0, 1140), "e8898c88b3f5bf113d6b6f40fa37719f outside the file\n"},
    };
    // Flipping byte 140 damages the version 2 key digest. 1000 bytes is short of the header. 1140
    // bytes holds the header and entry 0 (1132 to 1135), but entry 1 runs to 1158.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        temp.WriteBytes(u"damaged.zoa", c.bytes);
        String text;
        // The listing is still written for damaged files, with the damage marked, while the result
        // is false.
        EXPECT_FALSE(ListPackage(temp.Path(u"damaged.zoa").Text(), text));
        EXPECT_NE(Narrow(text).find(c.line), std::string::npos) << Narrow(text);
    }
}

#ifndef _WIN32
// The publisher's inputs may be links, as a build tree's outputs often are: the package holds what they lead
// to.
TEST_F(PackageWriter, InputsThatAreLinksArePackedAsTheFilesTheyLeadTo)
{
    // linked.txt leads to level.txt, so entry 1 must carry level.txt's digest.
    std::filesystem::create_symlink(temp.Native(u"level.txt"), temp.Native(u"linked.txt"));
    PackagePlan plan;
    plan.inputs = {In(u"engine.bin", u"zelto3d.zob"), In(u"linked.txt", u"level.txt", Packing::Zlib)};
    String error;
    ASSERT_TRUE(Write(plan, error)) << Narrow(error);
    PackageHeader header = ReadHeader(temp.ReadBytes(u"game.zoa"));
    EXPECT_EQ(Hex(header.entries[1].digest, 16), Input(u"level.txt").md5sum);
}
#endif
