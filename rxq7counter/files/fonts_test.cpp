/*
 * Checks the font code from single naming records up to the cached catalogue, with fonts that the
 * fontfixture helpers build byte by byte. Parsing tests hand whole byte strings to
 * parseFontFamilies through FontImage. Reader tests build a sparse image first and feed it to the
 * same parser, so both ways must agree. Scan and cache tests write real files into a temporary
 * folder made afresh for each test, and the cache takes its time from a variable. Offsets patched
 * into a font rely on the fixture's exact layout and must follow any change to it.
 */
#include "files/fonts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "base/jsonio.h"
#include "files/fontfixture.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using fontfixture::mac;
using fontfixture::Name;
using fontfixture::win;

// Windows language IDs. win() takes one per record; mac() takes none, and its names count as
// English.
constexpr uint16_t kEn = 0x0409, kJa = 0x0411, kDe = 0x0407;

// Parses one font with all its bytes present; nullopt means it had no usable name. The count check
// is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::optional<FontInfo> parseOne(const std::string& bytes) {
  auto fams = parseFontFamilies(FontImage(bytes));
  if (fams.empty()) return std::nullopt;
  EXPECT_EQ(fams.size(), 1u);
  return fams[0];
}

// An absent `want` expects no family at all, which is different from a family with an empty Ja.
struct NameCase {
  const char* what;
  std::vector<Name> names;
  std::optional<FontInfo> want;
};

// Within a language, name ID 16 beats ID 1. English beats other languages, and a Japanese name
// becomes the family when there is no English one. Among equal English names the last wins, among
// other languages the first, so the order of records within a row matters.
TEST(FontNames, ChoosesFamilyAndJapaneseName) {
  Name unicodePlat{0, 3, 0, 1, fontfixture::utf16be("Uni Sans")};
  // Differs from an ordinary Windows record (platform 3, encoding 1) only in its encoding, which
  // is enough to have it skipped.
  Name symbol{3, 0, kEn, 1, fontfixture::utf16be("Symbolic")};
  Name oddLength = win(1, kEn, "Odd");
  oddLength.bytes += 'x';  // a stray last byte is ignored
  // Two rows depend on the order of decoding. NULs must go before trimming, or the leading NUL
  // would shield the space behind it and give " Padded". After the lone surrogate D801 the next
  // unit, 0041, must still be decoded by itself, giving U+FFFD and then "A".
  const NameCase cases[] = {
      {"only Windows Japanese names", {win(1, kJa, "ヒラギノ角ゴ")}, FontInfo{"ヒラギノ角ゴ", ""}},
      {"English and Japanese", {win(1, kEn, "Hiragino Sans"), win(1, kJa, "ヒラギノ角ゴシック")},
       FontInfo{"Hiragino Sans", "ヒラギノ角ゴシック"}},
      {"typographic family wins over a weighted family",
       {win(1, kEn, "Noto Sans Bold"), win(16, kEn, "Noto Sans")}, FontInfo{"Noto Sans", ""}},
      {"Japanese typographic over Japanese family",
       {win(1, kJa, "游ゴシック Bold"), win(16, kJa, "游ゴシック"), win(1, kEn, "Yu Gothic")},
       FontInfo{"Yu Gothic", "游ゴシック"}},
      {"Mac Roman English", {mac(1, "Osaka")}, FontInfo{"Osaka", ""}},
      {"Unicode platform counts as English", {unicodePlat}, FontInfo{"Uni Sans", ""}},
      {"other language only: the first one", {win(1, kDe, "Erste"), win(1, kDe, "Zweite")},
       FontInfo{"Erste", ""}},
      {"English beats an earlier other language", {win(1, kDe, "Deutsch"), win(1, kEn, "English")},
       FontInfo{"English", ""}},
      {"a later English family replaces an earlier one", {win(1, kEn, "First"), mac(1, "Second")},
       FontInfo{"Second", ""}},
      {"Japanese equal to the family is dropped", {win(1, kEn, "Same"), win(1, kJa, "Same")},
       FontInfo{"Same", ""}},
      {"NULs removed, white space trimmed", {win(1, kEn, std::string("\0 Pad\0ded \t", 11))},
       FontInfo{"Padded", ""}},
      {"blank names are skipped", {win(1, kEn, " \u3000 "), win(1, kDe, "Fallback")},
       FontInfo{"Fallback", ""}},
      {"astral characters are combined", {win(1, kEn, "A\U0002000Bz")}, FontInfo{"A\U0002000Bz", ""}},
      {"unpaired surrogate becomes U+FFFD", {Name{3, 1, kEn, 1, std::string("\xD8\x01\x00\x41", 4)}},
       FontInfo{"\uFFFDA", ""}},
      {"odd length", {oddLength}, FontInfo{"Odd", ""}},
      {"invalid Mac bytes become U+FFFD", {mac(1, "Caf\xE9")}, FontInfo{"Caf\uFFFD", ""}},
      {"other name IDs are ignored", {win(4, kEn, "Full Name"), win(2, kEn, "Regular")}, std::nullopt},
      {"unsupported encodings are skipped", {symbol}, std::nullopt},
      {"no names at all", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parseOne(fontfixture::font(c.names));
    // Presence is compared first and fatally, so that both optionals hold a value when they are
    // dereferenced below.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(got->Family, c.want->Family) << c.what;
      EXPECT_EQ(got->Ja, c.want->Ja) << c.what;
    }
  }
}

TEST(FontNames, CollectionYieldsEachMember) {
  // The third member has only a name ID 2 record, so three members give two families.
  auto ttc = fontfixture::collection(
      {{win(1, kEn, "Alpha")}, {win(1, kEn, "Beta"), win(1, kJa, "ベータ")}, {win(2, kEn, "nameless")}});
  auto fams = parseFontFamilies(FontImage(ttc));
  ASSERT_EQ(fams.size(), 2u);
  EXPECT_EQ(fams[0], (FontInfo{"Alpha", ""}));
  EXPECT_EQ(fams[1], (FontInfo{"Beta", "ベータ"}));

  // A collection that claims four billion members has its offset list bounded by the file.
  std::string lying = ttc;
  // Bytes 8 to 11 of a collection hold its member count. Entries past the three real ones are
  // whatever bytes follow them and may or may not lead to a name, hence a range below instead of
  // an exact count.
  fontfixture::set32(lying, 8, 0xFFFFFFFF);
  auto again = parseFontFamilies(FontImage(lying));
  EXPECT_GE(again.size(), 2u);
  EXPECT_LE(again.size(), kMaxCollectionFonts);
}

TEST(FontNames, JsonLeavesOutEmptyJapaneseName) {
  // The comparison is on exact text, so it also fixes the key order: ordered_json keeps the order
  // of insertion, family before ja.
  nlohmann::ordered_json j = std::vector<FontInfo>{{"Arial", ""}, {"Meiryo", "メイリオ"}};
  EXPECT_EQ(jsonio::encode(j), R"([{"family":"Arial"},{"family":"Meiryo","ja":"メイリオ"}])");
}

// Offsets of the fixture font's fields.
constexpr size_t kNumTables = 4, kNameRecOff = 12 + 16 + 8, kNameRecLen = 12 + 16 + 12;

TEST(FontNames, HostileFilesNeverReadOutOfBounds) {
  const std::string good = fontfixture::font({win(1, kEn, "Good Family"), win(16, kJa, "よいフォント")});
  // Start of the naming table: the 12-byte offset table, two 16-byte directory records and 24
  // bytes of filler table, 68 in all. Its own header takes 6 bytes, so the first name record
  // starts at 74, with its length at 82 and its string offset at 84.
  const size_t nameAt = 12 + 32 + 24;
  struct Mutation {
    const char* what;
    size_t at;
    uint32_t value;
    bool wide;  // 32-bit field, else 16-bit
    std::optional<FontInfo> want;
  };
  const FontInfo both{"Good Family", "よいフォント"}, jaOnly{"よいフォント", ""};
  // Damage to the table as a whole loses every name, while damage to one record loses just that
  // record. With the English record unusable, the Japanese name moves up to Family and Ja stays
  // empty, which is `jaOnly`.
  const Mutation muts[] = {
      {"name table offset beyond the file", kNameRecOff, 0xFFFFFFF0, true, std::nullopt},
      {"name table length beyond the file", kNameRecLen, 0x7FFFFFFF, true, std::nullopt},
      {"name table offset wraps with its length", kNameRecOff, 0xFFFFFFFF, true, std::nullopt},
      {"naming table at offset 0", kNameRecOff, 0, true, std::nullopt},
      {"huge table count", kNumTables, 0xFFFF, false, std::nullopt},
      // Records past the real two are read from the string bytes and name nothing.
      {"name record count beyond the table", nameAt + 2, 0xFFFF, false, both},
      {"storage offset beyond the table", nameAt + 4, 0xFFFF, false, std::nullopt},
      {"string offset beyond the table", nameAt + 6 + 10, 0xFFF0, false, jaOnly},
      {"string length beyond the table", nameAt + 6 + 8, 0xFFFF, false, jaOnly},
      {"name table of length 3", kNameRecLen, 3, true, std::nullopt},
  };
  for (const auto& m : muts) {
    std::string bad = good;
    if (m.wide) {
      fontfixture::set32(bad, m.at, m.value);
    } else {
      // Font fields are big-endian, so 0xFFF0 is written as FF, then F0.
      bad[m.at] = static_cast<char>(m.value >> 8);
      bad[m.at + 1] = static_cast<char>(m.value & 0xFF);
    }
    auto got = parseOne(bad);
    ASSERT_EQ(got.has_value(), m.want.has_value()) << m.what;
    if (got) {
      EXPECT_EQ(*got, *m.want) << m.what;
    }
  }
  // With two naming tables the later record counts: here the filler table is named too.
  std::string twoNames = good;
  // Bytes 12 to 15 are the tag of the first directory record, the filler's. The real naming table
  // is still the later one, so both names survive.
  twoNames.replace(12, 4, "name");
  EXPECT_EQ(parseOne(twoNames), both);
  std::string laterFiller = twoNames;
  // Swaps the two 16-byte directory records. The filler now comes last under the tag "name" and is
  // used, and it holds no names.
  std::swap_ranges(laterFiller.begin() + 12, laterFiller.begin() + 28, laterFiller.begin() + 28);
  EXPECT_EQ(parseOne(laterFiller), std::nullopt);

  // Every cut of the file: nothing, or the whole answer once the naming table is complete.
  const auto whole = parseFontFamilies(FontImage(good));
  ASSERT_EQ(whole.size(), 1u);
  // The naming table ends the fixture file, so even a cut of one byte leaves it incomplete. Such a
  // table is refused whole instead of giving the names that still fit.
  for (size_t n = 0; n < good.size(); n++) {
    auto fams = parseFontFamilies(FontImage(std::string_view(good).substr(0, n)));
    EXPECT_TRUE(fams.empty()) << "cut at " << n;
  }
}

// The sparse reader must give the parser exactly what the whole bytes give it.
TEST(FontReader, SparseImageParsesLikeTheWholeFile) {
  const std::vector<std::string> files = {
      fontfixture::font({win(1, kEn, "Solo"), win(1, kJa, "ソロ")}),
      fontfixture::collection({{win(1, kEn, "One")}, {mac(1, "Two")}}),
      // Two naming tables in one directory: the reader must fetch the one the parser uses.
      [] {
        auto f = fontfixture::font({win(1, kEn, "Later")});
        f.replace(12, 4, "name");
        return f;
      }(),
  };
  for (const auto& bytes : files) {
    // Plays the disk: a range that runs past the end fails outright, with no partial copy.
    auto readAt = [&](uint64_t off, size_t n, char* dst) {
      if (off + n > bytes.size()) return false;
      std::memcpy(dst, bytes.data() + off, n);
      return true;
    };
    auto img = readFontHeadersFrom(bytes.size(), readAt);
    ASSERT_TRUE(img.ok()) << img.err;
    EXPECT_EQ(parseFontFamilies(img.value), parseFontFamilies(FontImage(bytes)));
    // The filler table was never read.
    EXPECT_LT(img.value.storedBytes(), bytes.size());
  }
  // The callback claims success, so the size alone causes this refusal: 11 bytes cannot hold the
  // 12-byte offset table.
  auto tiny = readFontHeadersFrom(11, [](uint64_t, size_t, char*) { return true; });
  EXPECT_FALSE(tiny.ok());
  auto unreadable = readFontHeadersFrom(100, [](uint64_t, size_t, char*) { return false; });
  EXPECT_FALSE(unreadable.ok());
}

TEST(FontImageRegions, JoinsOverlapsAndReadsZeroElsewhere) {
  FontImage img;
  img.setSize(100);
  img.put(10, "abcd");
  img.put(20, "wxyz");
  // Covers [12, 20): it overwrites "cd" and closes the gap up to 20, leaving the single region
  // [10, 24) of 14 bytes.
  img.put(12, "CDEFGHIJ");  // overlaps the first, touches the second
  EXPECT_EQ(img.storedBytes(), 14u);
  EXPECT_TRUE(img.covers(10, 14));
  EXPECT_FALSE(img.covers(9, 2));
  EXPECT_FALSE(img.covers(23, 2));
  std::string out;
  ASSERT_TRUE(img.copy(8, 18, out));
  EXPECT_EQ(out, std::string("\0\0abCDEFGHIJwxyz\0\0", 18));
  EXPECT_TRUE(img.copy(100, 0, out));
  EXPECT_FALSE(img.copy(99, 2, out));
  // Offset plus length wraps round to 1 here, so a bounds check that simply added them would
  // accept the range.
  EXPECT_FALSE(img.copy(UINT64_MAX, 2, out));
}

// Gives each test its own empty folder and removes it afterwards. The aliases below let two groups
// of tests share it under separate suite names.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvr-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string write(const std::string& rel, const std::string& bytes) {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path dir_;
};

using FontFiles = TempDir;

TEST_F(FontFiles, HugeSparseFileKeepsOnlyTheRegionsRead) {
  // The naming table sits 700 MB into an otherwise empty (sparse) file.
  const uint64_t nameAt = 700ull << 20;
  const std::string name = fontfixture::nameTable({win(1, kEn, "Far Away")});
  // A 28-byte header written by hand: the offset table with a table count of 1, then one directory
  // record with tag, zero checksum, offset and length.
  std::string head;
  fontfixture::put32(head, 0x00010000);
  fontfixture::put16(head, 1);
  head.append(6, '\0');
  head += "name";
  fontfixture::put32(head, 0);
  fontfixture::put32(head, static_cast<uint32_t>(nameAt));
  fontfixture::put32(head, static_cast<uint32_t>(name.size()));
  std::string path = write("far.ttf", head);
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Writing far past the end leaves a hole that reads as zeros, so a file system with sparse files
  // stores little more than the header and the naming table.
  ASSERT_EQ(::pwrite(fd, name.data(), name.size(), static_cast<off_t>(nameAt)), static_cast<ssize_t>(name.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(900ull << 20)), 0);
  ::close(fd);

  auto img = readFontHeaders(path);
  ASSERT_TRUE(img.ok()) << img.err;
  EXPECT_EQ(img.value.size(), 900ull << 20);
  EXPECT_LE(img.value.storedBytes(), head.size() + name.size());
  EXPECT_EQ(parseFontFamilies(img.value), (std::vector<FontInfo>{{"Far Away", ""}}));

  // Beyond 1 GiB the file is refused without reading.
  fd = ::open(path.c_str(), O_WRONLY);
  // One byte over the limit. The header and naming table are still intact, so only the size can
  // cause the refusal.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxFontFile + 1)), 0);
  ::close(fd);
  EXPECT_FALSE(readFontHeaders(path).ok());
}

TEST_F(FontFiles, OnlyRegularFilesAreRead) {
  std::string fifo = (dir_ / "pipe.ttf").string();
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so such
  // an open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(readFontHeaders(fifo).ok());  // returns at once: no writer is waited for
  // A matching extension proves nothing about the kind of file, so the reader has to check that
  // itself.
  fs::create_directories(dir_ / "folder.ttf");
  EXPECT_FALSE(readFontHeaders((dir_ / "folder.ttf").string()).ok());
  EXPECT_FALSE(readFontHeaders((dir_ / "missing.ttf").string()).ok());
}

using FontCatalogueTest = TempDir;

TEST_F(FontCatalogueTest, ScanMergesFiltersAndSorts) {
  using fontfixture::font;
  write("a/Zeta.TTF", font({win(1, kEn, "zeta")}));
  write("a/sub/deep/Alpha.otf", font({win(1, kEn, "Alpha")}));
  write("a/hidden.ttf", font({win(1, kEn, ".LastResort")}));
  write("a/vertical.ttf", font({win(1, kEn, "@MS Gothic")}));
  write("a/ignored.dfont", font({win(1, kEn, "Dfont Family")}));
  write("a/ignored.woff", font({win(1, kEn, "Woff Family")}));
  write("a/broken.ttf", "not a font at all");
  write("a/gothic.ttf", font({win(1, kEn, "Gothic")}));  // no Japanese name in the first copy
  // Merges with "Gothic" from folder a despite the capitals. The spelling met first is kept, and
  // the Japanese name is filled in from here.
  write("b/gothic2.ttf", font({win(1, kEn, "GOTHIC"), win(1, kJa, "ゴシック")}));
  write("b/gothic3.ttf", font({win(1, kEn, "Gothic"), win(1, kJa, "別のゴシック")}));
  write("b/pair.Otc", fontfixture::collection({{win(1, kEn, "Mincho"), win(1, kJa, "明朝")},
                                               {win(1, kEn, "Mincho"), win(1, kJa, "明朝体")},
                                               {win(1, kJa, "あいう")}}));

  // Folders are scanned in the order given, and the missing one adds nothing. The result also
  // needs gothic2.ttf to be visited before gothic3.ttf, though directory listings promise no
  // order.
  auto list = scanFonts({(dir_ / "a").string(), (dir_ / "missing").string(), (dir_ / "b").string()});
  // Families with a Japanese name first, by that name; then the rest by family, in byte order.
  const std::vector<FontInfo> expect = {
      {"Gothic", "ゴシック"},  // the first copy had none: the second fills it, the third loses
      {"Mincho", "明朝"},
      {"Alpha", ""},
      {"zeta", ""},
      {"あいう", ""},  // only Japanese names: that name is the family
  };
  EXPECT_EQ(list, expect);
}

TEST_F(FontCatalogueTest, CachedForTenMinutes) {
  int64_t now = 1'000'000;
  int scans = 0;
  // The folder callback runs once per scan, so counting its calls counts the scans. Both lambdas
  // capture by reference, which lets the test move the clock under a live catalogue.
  FontCatalogue cat(
      [&] {
        scans++;
        return std::vector<std::string>{dir_.string()};
      },
      [&] { return now; });
  write("one.ttf", fontfixture::font({win(1, kEn, "One")}));
  EXPECT_EQ(cat.get().size(), 1u);
  write("two.ttf", fontfixture::font({win(1, kEn, "Two")}));
  // Age 599,999 ms still reuses the list; one more millisecond makes it 600,000 and forces a scan,
  // so the limit itself already counts as too old.
  now += FontCatalogue::kMaxAgeMs - 1;
  EXPECT_EQ(cat.get().size(), 1u);  // the disk is not looked at again
  EXPECT_EQ(scans, 1);
  now += 1;
  EXPECT_EQ(cat.get().size(), 2u);
  EXPECT_EQ(scans, 2);
  // The list was built at 1,600,000 and the clock now says 1,595,000. An age of -5000 is below the
  // limit, so negative ages need their own test to trigger a scan.
  now -= 5000;  // a clock that stepped back does not keep the list for ever
  cat.get();
  EXPECT_EQ(scans, 3);
}

TEST(FontCatalogueDirs, FoldersForThisSystem) {
  auto dirs = fontDirs();
  // The order is fixed: system folders first, the user's own last. That one is compared by its
  // ending because the home folder differs between machines.
  ASSERT_EQ(dirs.size(), 4u);
#ifdef __APPLE__
  EXPECT_EQ(dirs[0], "/System/Library/Fonts");
  EXPECT_TRUE(dirs[3].ends_with("/Library/Fonts"));
#else
  EXPECT_EQ(dirs[0], "/usr/share/fonts");
  EXPECT_TRUE(dirs[3].ends_with("/.fonts"));
#endif
  EXPECT_TRUE(isFontFileName("x.TTC"));
  EXPECT_TRUE(isFontFileName("x.Otc"));
  // The extension must end the name: ".ttf2" contains ".ttf" but does not count.
  EXPECT_FALSE(isFontFileName("x.woff2"));
  EXPECT_FALSE(isFontFileName(".ttf2"));
}

}  // namespace
}  // namespace kvr
