#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "document/etf.h"
#include "document/etf_format.h"
#include "tests/support/faulty_files.h"
#include "tests/support/model_platform.h"
#include "tests/support/watched_calls.h"

namespace qv::test {
namespace {

// Marker bytes and keys written the way the layout describes them.
std::string start(std::int32_t n) {
  return "\x01" + etfKey(n);
}
std::string target(std::int32_t n) {
  return "\x02" + etfKey(n);
}
const std::string end = "\x7f";

Link makeLink(std::int32_t line, int first, int last, std::int32_t destinationLine) {
  return Link{line, static_cast<std::int16_t>(first), static_cast<std::int16_t>(last),
              destinationLine - 1};
}

std::string joinCrlf(const std::vector<std::string>& lines) {
  return crlfLines(lines);
}

struct Decoded {
  std::vector<std::string> text;
  std::vector<Link> links;
  EtfLineResult result = EtfLineResult::ok;
};

// Decodes the lines of an encoded text file as the decoder does, on a document of its own.
Decoded decodeAll(const std::vector<std::string>& etfLines) {
  Document d;
  createEmptyDocument(d);
  EtfDestinations destinations;
  const std::string bytes = joinCrlf(etfLines);
  noteEtfDestinations(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      destinations);
  EtfDecoder decoder;
  Decoded out;
  for (std::string line : etfLines) {
    out.result = decodeEtfLine(line, d, destinations, decoder);
    if (out.result != EtfLineResult::ok) break;
    out.text.push_back(line);
    ++decoder.linesWritten;
  }
  for (std::int32_t k = 1; k <= d.linkCount; ++k)
    out.links.push_back(link(d, k));
  return out;
}

// The lines of the encoded text file, each without its CR LF.
std::vector<std::string> encode(const std::vector<std::string>& text,
                                const std::vector<Link>& links, std::int32_t* leftOut = nullptr) {
  std::int32_t count = 0;
  const std::vector<std::string_view> views(text.begin(), text.end());
  std::string bytes;
  encodeEtfText(views, links, count, [&](std::string_view piece) { bytes += piece; });
  if (leftOut) *leftOut = count;
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t crlf = bytes.find("\r\n", from);
    EXPECT_NE(crlf, std::string::npos) << "every line ends with CR LF";
    if (crlf == std::string::npos) break;
    lines.push_back(bytes.substr(from, crlf - from));
    from = crlf + 2;
  }
  return lines;
}

void expectSameLink(const Link& got, const Link& wanted, const std::string& what) {
  EXPECT_EQ(got.linkLine, wanted.linkLine) << what;
  EXPECT_EQ(got.linkFirstColumn, wanted.linkFirstColumn) << what;
  EXPECT_EQ(got.linkLastColumn, wanted.linkLastColumn) << what;
  EXPECT_EQ(got.linkTarget, wanted.linkTarget) << what;
}

TEST(EtfKeyTest, KeyBytesOfLinks) {
  struct Case {
    std::int32_t n;
    int first, second;
  };
  for (const Case c : {Case{4, 135, 131}, Case{12, 143, 131}, Case{250, 181, 133},
                       Case{2000, 131, 151}, Case{1, 132, 131}, Case{99, 230, 131}}) {
    const std::string key = etfKey(c.n);
    ASSERT_EQ(key.size(), 2u);
    EXPECT_EQ(static_cast<std::uint8_t>(key[0]), c.first) << "link " << c.n;
    EXPECT_EQ(static_cast<std::uint8_t>(key[1]), c.second) << "link " << c.n;
  }
}

TEST(EtfEncodeTest, TheIndexExampleByteForByte) {
  std::vector<std::string> text(12, "filler line");
  text[0] = "abcdefghijkl";
  text[2] = "See the index for more.";
  text[4] = "Go to index";
  text[9] = "Index";
  std::vector<Link> links;
  for (std::int32_t n = 1; n <= 12; ++n)
    links.push_back(makeLink(1, n, n, 12));  // out of the way: line 1, to line 12
  links[3] = makeLink(3, 9, 13, 10);         // link 4: "index" on line 3, to line 10
  links[11] = makeLink(5, 7, 11, 10);        // link 12: also to line 10
  const auto lines = encode(text, links);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[2], "See the \x01\x87\x83index\x7f for more.");
  EXPECT_EQ(lines[9], "\x02\x8f\x83\x02\x87\x83Index");
  EXPECT_EQ(lines[4], "Go to " + start(12) + "index" + end);
}

TEST(EtfEncodeTest, MarkerPlacement) {
  struct Case {
    const char* what;
    std::vector<std::string> text;
    std::vector<Link> links;
    std::vector<std::string> encoded;
  };
  const Case cases[] = {
      {"no links: the lines are the text", {"one", "", "three"}, {}, {"one", "", "three"}},
      {"a link at column 1 of its own destination line: target, start, word",
       {"Word here"},
       {makeLink(1, 1, 4, 1)},
       {target(1) + start(1) + "Word" + end + " here"}},
      {"links not left to right: each marker at its word",
       {"foo bar"},
       {makeLink(1, 5, 7, 1), makeLink(1, 1, 3, 1)},
       {target(2) + target(1) + start(2) + "foo" + end + " " + start(1) + "bar" + end}},
      {"adjacent words: the end marker before the next start marker",
       {"abcdef"},
       {makeLink(1, 4, 6, 1), makeLink(1, 1, 3, 1)},
       {target(2) + target(1) + start(2) + "abc" + end + start(1) + "def" + end}},
      {"a one-character link at the end of a line",
       {"x", "to"},
       {makeLink(1, 1, 1, 2)},
       {start(1) + "x" + end, target(1) + "to"}},
  };
  for (const Case& c : cases) {
    std::int32_t leftOut = -1;
    EXPECT_EQ(encode(c.text, c.links, &leftOut), c.encoded) << c.what;
    EXPECT_EQ(leftOut, 0) << c.what;
  }
}

TEST(EtfEncodeTest, LinksThatCannotBePlacedAreLeftOutAndCounted) {
  const std::vector<std::string> text = {"short", "a\x7f b", "plain"};
  const std::vector<Link> links = {
      makeLink(1, 4, 9, 3),  // runs past the end of its line
      makeLink(1, 0, 2, 3),  // starts before column 1
      makeLink(1, 3, 2, 3),  // ends before it starts
      makeLink(2, 4, 4, 1),  // its line holds a 127 the decoder would take for an end marker
      makeLink(4, 1, 1, 1),  // its line is not in the text
      makeLink(3, 1, 5, 9),  // its destination is not in the text
      makeLink(1, 1, 5, 3),  // the only good one
  };
  std::int32_t leftOut = 0;
  const auto lines = encode(text, links, &leftOut);
  EXPECT_EQ(leftOut, 6);
  EXPECT_EQ(lines,
            (std::vector<std::string>{start(7) + "short" + end, "a\x7f b", target(7) + "plain"}));
  const Decoded back = decodeAll(lines);
  ASSERT_EQ(back.result, EtfLineResult::ok);
  EXPECT_EQ(back.text, text);
  ASSERT_EQ(back.links.size(), 1u);
  expectSameLink(back.links[0], makeLink(1, 1, 5, 3), "the placed link");
}

TEST(EtfRoundTripTest, SameTextWordsAndDestinationsRenumberedByLineAndColumn) {
  const std::vector<std::string> text = {
      "Contents: alpha beta gamma",   "",          "Alpha is first.",
      "Beta comes next; gamma last.", "GUIDE.QVF", "The end"};
  // Made in an order that is not by line and column.
  const std::vector<Link> links = {
      makeLink(4, 18, 22, 1),  // "gamma" on line 4, back to line 1
      makeLink(1, 17, 20, 4),  // "beta"
      makeLink(1, 11, 15, 3),  // "alpha"
      makeLink(5, 1, 9, 5),    // a file link
      makeLink(1, 22, 26, 4),  // "gamma" on line 1
  };
  const Decoded back = decodeAll(encode(text, links));
  ASSERT_EQ(back.result, EtfLineResult::ok);
  EXPECT_EQ(back.text, text);
  const std::vector<Link> wanted = {makeLink(1, 11, 15, 3), makeLink(1, 17, 20, 4),
                                    makeLink(1, 22, 26, 4), makeLink(4, 18, 22, 1),
                                    makeLink(5, 1, 9, 5)};
  ASSERT_EQ(back.links.size(), wanted.size());
  for (std::size_t i = 0; i < wanted.size(); ++i)
    expectSameLink(back.links[i], wanted[i], "link " + std::to_string(i + 1));
}

TEST(EtfRoundTripTest, OverlappingLinksAsArchitectureRecordsThem) {
  // A word inside another and the same word twice: each start marker takes the first end
  // marker after it, and the bytes of markers still in the line count as columns. Only the
  // link whose span holds no other marker comes back as it was.
  const std::vector<std::string> text = {"one two three", "to"};
  const std::vector<Link> links = {makeLink(1, 5, 7, 2), makeLink(1, 5, 7, 2),
                                   makeLink(1, 1, 13, 2), makeLink(1, 9, 13, 2)};
  const auto lines = encode(text, links);
  EXPECT_EQ(lines[0], start(3) + "one " + start(1) + start(2) + "two" + end + end + " " + start(4) +
                          "three" + end + end);
  const Decoded back = decodeAll(lines);
  ASSERT_EQ(back.result, EtfLineResult::ok);
  EXPECT_EQ(back.text, text);
  ASSERT_EQ(back.links.size(), 4u);
  expectSameLink(back.links[0], makeLink(1, 1, 13, 2), "outer link: ends at the end of two");
  expectSameLink(back.links[1], makeLink(1, 5, 10, 2), "first copy of two");
  expectSameLink(back.links[2], makeLink(1, 5, 16, 2), "second copy of two: past the line end");
  expectSameLink(back.links[3], makeLink(1, 9, 13, 2), "three");
}

TEST(EtfDecodeTest, ByteOneHundredTwentySevenInTheText) {
  // Alone on its line it stays a character; after a line that ended inside a link it closes
  // a continuation link.
  Decoded back = decodeAll({"a\x7f b", "x" + target(1)});
  ASSERT_EQ(back.result, EtfLineResult::ok);
  EXPECT_EQ(back.text, (std::vector<std::string>{"a\x7f b", "x"}));
  EXPECT_TRUE(back.links.empty());

  back = decodeAll({target(1) + "to", "see " + start(1) + "long", "word\x7f rest\x7f more"});
  ASSERT_EQ(back.result, EtfLineResult::ok);
  EXPECT_EQ(back.text, (std::vector<std::string>{"to", "see long", "word rest more"}));
  ASSERT_EQ(back.links.size(), 3u);
  expectSameLink(back.links[0], makeLink(2, 5, 8, 1), "runs to the end of its line");
  expectSameLink(back.links[1], makeLink(3, 1, 4, 1), "continuation from column 1");
  expectSameLink(back.links[2], makeLink(3, 1, 9, 1), "the carried link is not cleared");
}

TEST(EtfDecodeTest, CarriedLinkOnlyReachesTheNextLine) {
  const Decoded back = decodeAll({target(1) + "to", start(1) + "open", "", "end\x7f"});
  ASSERT_EQ(back.result, EtfLineResult::ok);
  EXPECT_EQ(back.text, (std::vector<std::string>{"to", "open", "", "end\x7f"}));
  ASSERT_EQ(back.links.size(), 1u);
  expectSameLink(back.links[0], makeLink(2, 1, 4, 1), "open link");
}

TEST(EtfDecodeTest, MissingTargetDropsTheLinkWithoutMessage) {
  const Decoded back = decodeAll({"a " + start(7) + "word" + end + " b", "line"});
  ASSERT_EQ(back.result, EtfLineResult::ok);
  EXPECT_EQ(back.text, (std::vector<std::string>{"a word b", "line"}));
  EXPECT_TRUE(back.links.empty());
}

TEST(EtfDecodeTest, BadLinesAndTheirFindings) {
  struct Case {
    const char* what;
    std::string line;
    EtfLineResult result;
    std::string left;  // what is left of the line when decoding stops
  };
  const std::string k = etfKey(1);
  const Case cases[] = {
      {"end before start", "a\x7f b" + start(1) + "c" + end, EtfLineResult::endBeforeStart,
       "a\x7f bc\x7f"},
      {"start at the very end", "word" + start(1), EtfLineResult::startWithoutEnd, "word"},
      {"nothing between start and end", "a" + start(1) + end + "b", EtfLineResult::startWithoutEnd,
       "a\x7f"
       "b"},
      {"79 characters accepted", std::string(79, 'x') + target(1), EtfLineResult::ok,
       std::string(79, 'x')},
      {"80 characters refused", start(1) + std::string(80, 'x') + end + target(1),
       EtfLineResult::tooLong, std::string(80, 'x')},
  };
  for (const Case& c : cases) {
    Document d;
    createEmptyDocument(d);
    EtfDestinations destinations;
    destinations.firstLine[static_cast<std::size_t>(static_cast<std::uint8_t>(k[0]) * 256 +
                                                    static_cast<std::uint8_t>(k[1]))] = 1;
    EtfDecoder decoder;
    std::string line = c.line;
    EXPECT_EQ(decodeEtfLine(line, d, destinations, decoder), c.result) << c.what;
    EXPECT_EQ(line, c.left) << c.what;
    if (c.result == EtfLineResult::endBeforeStart || c.result == EtfLineResult::startWithoutEnd) {
      EXPECT_EQ(d.linkCount, 0) << c.what;
    }
  }
}

TEST(EtfDecodeTest, StartMarkerFollowedByTextButNoEndCoversTheRestOfTheLine) {
  const Decoded back = decodeAll({target(1) + "see " + start(1) + "all of this"});
  ASSERT_EQ(back.result, EtfLineResult::ok);
  EXPECT_EQ(back.text, (std::vector<std::string>{"see all of this"}));
  ASSERT_EQ(back.links.size(), 1u);
  expectSameLink(back.links[0], makeLink(1, 5, 15, 1), "to the end of the line");
}

// The destination search as it reads in the layout: for one key, the first line (cut at
// CR LF) that holds byte 2 and the two key bytes.
std::int32_t searchOnce(const std::string& bytes, std::uint8_t k1, std::uint8_t k2) {
  std::int32_t number = 1;
  std::size_t from = 0;
  for (;;) {
    const std::size_t crlf = bytes.find("\r\n", from);
    const std::string line =
        bytes.substr(from, crlf == std::string::npos ? std::string::npos : crlf - from);
    const std::string marker{'\x02', static_cast<char>(k1), static_cast<char>(k2)};
    if (line.find(marker) != std::string::npos) return number;
    if (crlf == std::string::npos) return 0;
    from = crlf + 2;
    ++number;
  }
}

TEST(EtfDecodeTest, OnePassFindsWhatTheSearchPerLinkFinds) {
  // Random files over the bytes that matter: markers, key bytes, CR and LF in every order.
  const char alphabet[] = {'\x02', '\x83', '\x84', '\r', '\n', 'a'};
  std::mt19937 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    std::string bytes;
    const int size = static_cast<int>(random() % 60);
    for (int i = 0; i < size; ++i)
      bytes += alphabet[random() % sizeof alphabet];
    EtfDestinations destinations;
    noteEtfDestinations(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), destinations);
    for (const char a : alphabet) {
      for (const char b : alphabet) {
        const auto k1 = static_cast<std::uint8_t>(a), k2 = static_cast<std::uint8_t>(b);
        ASSERT_EQ(destinations.firstLine[static_cast<std::size_t>(k1 * 256 + k2)],
                  searchOnce(bytes, k1, k2))
            << "trial " << trial << " key " << int{k1} << " " << int{k2};
      }
    }
  }
}

// Reads of `bytes` of random sizes (1 to `most` bytes), as a file gives them.
SequentialLineReader::Read randomReads(const std::string& bytes, std::mt19937& random,
                                       std::size_t most) {
  return [&bytes, &random, most, at = std::size_t{0}](std::span<std::uint8_t> into) mutable {
    const std::size_t n = std::min({into.size(), bytes.size() - at, 1 + random() % most});
    std::memcpy(into.data(), bytes.data() + at, n);
    at += n;
    return n;
  };
}

TEST(EtfDecodeTest, ReadsOfAnySizeFindWhatOneBufferFinds) {
  // A marker, its key or the CR LF after it split between two reads in every way.
  const char alphabet[] = {'\x02', '\x83', '\x84', '\r', '\n', 'a'};
  std::mt19937 random(11);
  for (int trial = 0; trial < 300; ++trial) {
    std::string bytes;
    const int size = static_cast<int>(random() % 60);
    for (int i = 0; i < size; ++i)
      bytes += alphabet[random() % sizeof alphabet];
    EtfDestinations whole, read;
    noteEtfDestinations(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), whole);
    noteEtfDestinations(randomReads(bytes, random, 1 + trial % 5), read);
    ASSERT_EQ(whole.firstLine, read.firstLine) << "trial " << trial;
  }
}

TEST(EtfEncodeTest, TheStreamGivesWhatTheLinesInMemoryGive) {
  // Short random documents with links whose destinations lie before, on and after their own
  // line (the ones before are placed only when their line was read ahead), read in pieces of
  // random size.
  std::mt19937 random(5);
  for (int trial = 0; trial < 300; ++trial) {
    const int lineCount = 1 + static_cast<int>(random() % 12);
    std::vector<std::string> text;
    for (int i = 0; i < lineCount; ++i) {
      std::string line(random() % 9, 'a');
      for (char& c : line)
        c = static_cast<char>('a' + random() % 26);
      text.push_back(line);
    }
    std::vector<Link> links;
    const int linkCount = static_cast<int>(random() % 4);
    for (int n = 0; n < linkCount; ++n) {
      const int line = 1 + static_cast<int>(random() % static_cast<unsigned>(lineCount));
      const int back = static_cast<int>(random() % 4) - 1;  // -1 ahead, 0 itself, 1, 2 back
      const int destination = std::clamp(line - back, 1, lineCount);
      const int first = 1 + static_cast<int>(random() % 4);
      links.push_back(makeLink(line, first, first + static_cast<int>(random() % 3), destination));
    }
    const std::vector<std::string_view> views(text.begin(), text.end());
    std::string inMemory, streamed;
    std::int32_t leftOut = 0;
    encodeEtfText(views, links, leftOut, [&](std::string_view piece) { inMemory += piece; });
    const std::string bytes = joinCrlf(text);
    const EtfEncoding encoding =
        encodeEtfStream([&] { return randomReads(bytes, random, 1 + trial % 7); }, links, lineCount,
                        [&](std::string_view piece) { streamed += piece; });
    ASSERT_TRUE(encoding.complete) << "trial " << trial;
    ASSERT_EQ(streamed, inMemory) << "trial " << trial;
    ASSERT_EQ(encoding.leftOut, leftOut) << "trial " << trial;
  }
}

TEST(EtfDecodeTest, AMarkerAnywhereInALineMakesItOneToDecode) {
  // Each marker byte at each place of lines that span several 16-byte blocks.
  for (const char marker : {etfStartMarker, etfTargetMarker, etfEndMarker}) {
    for (std::size_t length : {1u, 15u, 16u, 17u, 40u, 64u}) {
      EXPECT_TRUE(etfLineIsPlain(std::string(length, 'x'))) << length;
      for (std::size_t at = 0; at < length; ++at) {
        std::string line(length, 'x');
        line[at] = marker;
        EXPECT_FALSE(etfLineIsPlain(line))
            << "marker " << int{marker} << " at " << at << " of " << length;
      }
    }
  }
}

// Encoding and decoding through the files of a document, on the model platform.
class EtfFileTest : public ProgramTest {
 protected:
  // BOOK.QVF naming BOOK.TXT, the old text, and BOOK.ETF with the lines given.
  void writeBook(const std::vector<std::string>& etfLines,
                 const std::string& textName = "BOOK.TXT") {
    writeFile("BOOK.QVF", crlfLines({textName, "2", "0"}));
    writeFile("BOOK.TXT", crlfLines({"old text", "of the book"}));
    writeFile("BOOK.ETF", crlfLines(etfLines));
    program.chosenFileName = "book.etf";
  }
};

TEST_F(EtfFileTest, EncodeWritesTheFileNamedAfterTheControlFile) {
  openDocument({"See the index for more.", "Index"}, {makeLink(1, 9, 13, 2)}, "BOOK.TXT");
  encodeEtf(program);
  EXPECT_EQ(program.etfFileName, "BOOK.ETF");
  EXPECT_EQ(readFile("BOOK.ETF"),
            "See the " + start(1) + "index" + end + " for more.\r\n" + target(1) + "Index\r\n");
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.ETF", "BOOK.TXT"}));
}

TEST_F(EtfFileTest, EncodeTellsHowManyLinksWereLeftOut) {
  openDocument({"short", "to"}, {makeLink(1, 4, 9, 2), makeLink(1, 1, 5, 2), makeLink(1, 9, 9, 2)},
               "BOOK.TXT");
  keys.add("x ");
  encodeEtf(program);
  EXPECT_EQ(trimmedRow(25).substr(trimmedRow(25).find_first_not_of(' ')),
            "2 links left out of the encoded text file. Press space bar to continue.");
  EXPECT_EQ(readFile("BOOK.ETF"), crlfLines({start(2) + "short" + end, target(2) + "to"}));
}

// Links that share a column cannot be told apart in the encoded file: the author hears how many
// before the file is written, and Esc there keeps the old one.
TEST_F(EtfFileTest, EncodeTellsHowManyLinksOverlapBeforeTheFileIsWritten) {
  struct Case {
    std::vector<Link> links;
    std::int32_t overlapping;
  };
  const Case cases[] = {
      {{makeLink(1, 1, 30, 2), makeLink(1, 5, 7, 2)}, 2},                        // nested
      {{makeLink(1, 1, 5, 2), makeLink(1, 5, 7, 2)}, 2},                         // one column
      {{makeLink(1, 1, 4, 2), makeLink(1, 5, 7, 2), makeLink(2, 1, 3, 1)}, 0},   // side by side
      {{makeLink(1, 1, 9, 2), makeLink(1, 3, 4, 2), makeLink(1, 8, 12, 2)}, 3},  // a chain
      {{makeLink(1, 1, 5, 2), makeLink(1, 2, 90, 2)}, 0},  // the second cannot be placed at all
  };
  const std::vector<std::string_view> text = {"a line of thirty characters ..", "to"};
  for (const Case& c : cases)
    EXPECT_EQ(etfOverlappingLinks(c.links, text), c.overlapping);

  writeFile("BOOK.ETF", "old\r\n");
  openDocument({"a line of thirty characters ..", "to"}, cases[0].links, "BOOK.TXT");
  keys.add("Y<Esc>");  // <D>isk: the control file, then the encoded file also
  runProgram(program, Step::diskCommand);
  EXPECT_EQ(trimmedRow(25).substr(trimmedRow(25).find_first_not_of(' ')),
            "2 overlapping links change in the encoded file. Press space bar to continue.");
  EXPECT_EQ(readFile("BOOK.ETF"), "old\r\n");
  EXPECT_TRUE(std::filesystem::exists("BOOK.QVF"));
  keys.add("Y ");
  EXPECT_THROW(runProgram(program, Step::diskCommand), ScriptExhausted);
  EXPECT_NE(readFile("BOOK.ETF"), "old\r\n");
}

TEST_F(EtfFileTest, DecodeRebuildsTheTextAndTheLinks) {
  writeBook({"Contents: " + start(1) + "alpha" + end, "", target(1) + "Alpha is first."});
  program.view.markPending = 1;  // a mark of the document that is left is dropped first
  program.view.legendText = "Move cursor to destination line and press <M>.";
  program.document.linkCount = 1;
  EXPECT_EQ(decodeEtf(program), Step::loadTextFile);
  const Document& d = program.document;
  EXPECT_EQ(readFile("BOOK.TXT"), crlfLines({"Contents: alpha", "", "Alpha is first."}));
  EXPECT_EQ(d.controlFileName, "BOOK.QVF");
  EXPECT_EQ(d.textFileName, "BOOK.TXT");
  EXPECT_EQ(program.etfFileName, "BOOK.ETF");
  EXPECT_EQ(d.lineCount, 3);
  EXPECT_EQ(d.windowFirst, 1);
  EXPECT_EQ(d.windowLast, 3);
  ASSERT_EQ(d.linkCount, 1);
  expectSameLink(link(d, 1), makeLink(1, 11, 15, 3), "alpha");
  EXPECT_EQ(program.skipEtfQuestion, 0);
  EXPECT_EQ(d.documentChanged, 0);
  EXPECT_EQ(program.view.markPending, 0);
  EXPECT_EQ(program.view.legendText, commandBar);
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.ETF", "BOOK.QVF", "BOOK.TXT"}));
  EXPECT_EQ(readFile("BOOK.QVF"), crlfLines({"BOOK.TXT", "3", "1", "1", "11", "15", "2"}));
}

// The import reads the encoded file once, noting the target markers as it decodes the lines, and
// gives what a first pass over the destinations and a second over the lines give: a link whose
// key no target marker carries stays plain text, a target marker after the end of the text (a
// 1Ah) counts, and a table that fills with links of which some have no destination is decoded
// again in two passes, keeping those that have one (the one pass cannot tell them apart before
// the end).
TEST_F(EtfFileTest, TheImportInOnePassGivesWhatTwoPassesGive) {
  struct Case {
    const char* what;
    std::string etf;
    std::vector<Link> links;
    std::size_t reads;  // of the encoded file, at most: a read to the end, and two that give 0
  };
  std::string manyStarts;  // 2100 links, only the first 1999 with a destination
  for (std::int32_t n = 1; n <= 2100; ++n)
    manyStarts += "w " + start(n) + "word" + end + "\r\n";
  for (std::int32_t n = 1; n <= 1999; ++n)
    manyStarts += target(n) + "to\r\n";
  std::vector<Link> manyLinks;
  for (std::int32_t n = 1; n <= 1999; ++n)
    manyLinks.push_back(makeLink(n, 3, 6, 2100 + n));
  const Case cases[] = {
      {"a key without a target marker",
       "a " + start(1) + "one" + end + " " + start(2) + "two" + end + "\r\n" + target(2) + "x\r\n",
       {makeLink(1, 7, 9, 2)},
       3},
      {"a target marker after the end of the text",
       "a " + start(1) + "one" + end + "\r\n\x1a" + target(1) + "gone\r\n",
       {makeLink(1, 3, 5, 2)},
       3},
      {"a table full of links that do not all have a destination", manyStarts, manyLinks, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("BOOK.QVF", crlfLines({"BOOK.TXT", "2", "0"}));
    writeFile("BOOK.TXT", crlfLines({"old text", "of the book"}));
    writeFile("BOOK.ETF", c.etf);
    FaultyFiles counting(diskFiles);
    Program importing{Platform{screen, keys, mouse, counting, interpreter, video}};
    prepare(importing);
    importing.chosenFileName = "BOOK.ETF";
    ASSERT_EQ(decodeEtf(importing), Step::loadTextFile);
    const Document& d = importing.document;
    ASSERT_EQ(d.linkCount, static_cast<std::int32_t>(c.links.size()));
    for (std::size_t i = 0; i < c.links.size(); ++i)
      expectSameLink(link(d, static_cast<std::int32_t>(i + 1)), c.links[i],
                     "link " + std::to_string(i + 1));
    EXPECT_EQ(link(d, d.linkCount + 1).linkLine, 0);  // the places of links that went are clear
    EXPECT_LE(counting.calls(FaultyFiles::Operation::read), static_cast<int>(c.reads));
  }
}

// The import's syncs, watched at the system calls: the bytes of each staged file are on the disk
// before it has its name, the staged names and the backup's last with one sync of the directory
// before either staged file takes an old one's place, and the directory is synced after each of
// those two renames (the text's first, so that a crash never leaves the new links over the old
// text). Two syncs of the bytes and three of the directory, where the import made seven.
TEST_F(EtfFileTest, TheImportSyncsEachFileBeforeItsRenameAndTheDirectoryAfterThem) {
  // (The watcher writes ".import", six letters, as it writes a random suffix.)
  writeBook({"Contents: " + start(1) + "alpha" + end, "", target(1) + "Alpha is first."});
  WatchedCalls calls;
  DiskFiles watched(calls);
  Program importing{Platform{screen, keys, mouse, watched, interpreter, video}};
  prepare(importing);
  importing.chosenFileName = "BOOK.ETF";
  EXPECT_EQ(decodeEtf(importing), Step::loadTextFile);
  EXPECT_EQ(readFile("BOOK.TXT"), crlfLines({"Contents: alpha", "", "Alpha is first."}));
  using Call = WatchedCalls::Call;
  EXPECT_EQ(calls.only({"fsync", "syncfs", "rename"}),
            (std::vector<Call>{{"fsync", "new file"},
                               {"rename", "..BOOK.TXT.import.XXXXXX -> .BOOK.TXT.XXXXXX"},
                               {"rename", ".BOOK.bfx.XXXXXX -> BOOK.bfx"},
                               {"fsync", "new file"},
                               {"rename", "..BOOK.QVF.import.XXXXXX -> .BOOK.QVF.XXXXXX"},
                               {"fsync", "directory ."},
                               {"rename", ".BOOK.TXT.XXXXXX -> BOOK.TXT"},
                               {"fsync", "directory ."},
                               {"rename", ".BOOK.QVF.XXXXXX -> BOOK.QVF"},
                               {"fsync", "directory ."}}));
}

// The trap's other ways out, once the old text file has its backup name, put it back too:
// the end of the program, and the page (with the document that was on the screen).
TEST_F(EtfFileTest, FailuresAfterTheBackupPutTheOldTextFileBack) {
  struct Case {
    const char* what;
    FaultyFiles::Operation operation;
    int number;
    std::string keys;
    bool ends;
  };
  using Op = FaultyFiles::Operation;
  const Case cases[] = {
      {"the new text file cannot be created", Op::openOutput, 53, "", true},
      {"disk full while it is written: device message, then error 52", Op::write, 61, "  ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBook({"new " + start(1) + "text" + end, target(1)});
    FaultyFiles faulty(diskFiles);
    Program failing{Platform{screen, keys, mouse, faulty, interpreter, video}};
    failing.trapInstalled = true;
    failing.chosenFileName = "BOOK.ETF";
    faulty.failOn(c.operation, 1, c.number);
    keys.add(c.keys);
    if (c.ends) {
      EXPECT_THROW(decodeEtf(failing), EndProgram);
    } else {
      EXPECT_THROW(decodeEtf(failing), ResumeAt);
    }
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(readFile("BOOK.TXT"), crlfLines({"old text", "of the book"}));
    EXPECT_EQ(readFile("BOOK.QVF"), crlfLines({"BOOK.TXT", "2", "0"}));
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.ETF", "BOOK.QVF", "BOOK.TXT"}));
  }
}

// An encoded file too large for the memory there is (here: the allocation of a read fails):
// the import says so in words, leaves the old files as they were and goes back to the page;
// the program goes on.
TEST_F(EtfFileTest, AFileTooLargeForMemoryIsToldAndNothingIsLost) {
  struct NoMemory : DiskFiles {
    std::size_t read(Handle h, std::span<std::uint8_t> buffer) override {
      if (buffer.size() > 1) throw std::bad_alloc();
      return DiskFiles::read(h, buffer);
    }
  } noMemory;
  writeBook({"new " + start(1) + "text" + end, target(1)});
  Program failing{Platform{screen, keys, mouse, noMemory, interpreter, video}};
  prepare(failing);
  failing.chosenFileName = "BOOK.ETF";
  keys.add(" ");
  try {
    runProgram(failing, Step::decodeEtf);
    FAIL() << "the program ended";
  } catch (const ScriptExhausted&) {  // back at the page, waiting for a command
  }
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(readFile("BOOK.TXT"), crlfLines({"old text", "of the book"}));
  EXPECT_EQ(readFile("BOOK.QVF"), crlfLines({"BOOK.TXT", "2", "0"}));
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.ETF", "BOOK.QVF", "BOOK.TXT"}));
  EXPECT_NE(row(25).find("BOOK.ETF was not imported; BOOK.TXT and BOOK.QVF are unchanged."),
            std::string::npos)
      << row(25);
}

TEST_F(EtfFileTest, EncodeThenDecodeGivesTheDocumentBack) {
  const std::vector<std::string> text = {"Contents: alpha beta", "Alpha is first.", "Beta is next.",
                                         "GUIDE.QVF"};
  openDocument(text, {makeLink(1, 17, 20, 3), makeLink(4, 1, 9, 4), makeLink(1, 11, 15, 2)},
               "BOOK.TXT");
  encodeEtf(program);
  writeFile("BOOK.QVF", crlfLines({"BOOK.TXT", "4", "0"}));
  program.chosenFileName = "BOOK.ETF";
  ASSERT_EQ(decodeEtf(program), Step::loadTextFile);
  EXPECT_EQ(readFile("BOOK.TXT"), crlfLines(text));
  const Document& d = program.document;
  ASSERT_EQ(d.linkCount, 3);
  expectSameLink(link(d, 1), makeLink(1, 11, 15, 2), "alpha");
  expectSameLink(link(d, 2), makeLink(1, 17, 20, 3), "beta");
  expectSameLink(link(d, 3), makeLink(4, 1, 9, 4), "file link");
}

TEST_F(EtfFileTest, EveryWarningPutsTheOldTextFileBack) {
  struct Case {
    const char* what;
    std::vector<std::string> etf;
    int row;  // where the warning stands
    std::string warning;
    std::string shownLine;  // the line as decoded so far, on the row below the warning
  };
  std::vector<std::string> full;
  for (int n = 1; n <= 2001; ++n)
    full.push_back(target(n % 2000 + 1) + start(n % 2000 + 1) + "w" + end);
  const std::string lastOfFull = start(2) + "w" + end;  // its start marker not yet handled
  const Case cases[] = {
      {"end before start",
       {"fine", "a\x7f b" + start(1) + "c" + end, target(1)},
       11,
       "Warning! Link end (\x7f) before link start (\x01) in the line",
       "a\x7f bc\x7f"},
      {"start without end",
       {"fine", "word" + start(1), target(1)},
       11,
       "Warning! Link start (\x01) without link end (\x7f) in the line",
       "word"},
      {"a line too long",
       {"fine", std::string(80, 'x')},
       1,
       "This file now has lines that are longer than 79 characters.",
       ""},
      {"more links than the table holds", full, 11, "Warning! More than 2000 links in the file.",
       lastOfFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBook(c.etf);
    const std::string control = readFile("BOOK.QVF");
    keys.add("");
    EXPECT_THROW(decodeEtf(program), EndProgram);
    EXPECT_EQ(readFile("BOOK.TXT"), crlfLines({"old text", "of the book"}));
    EXPECT_EQ(readFile("BOOK.QVF"), control);
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.ETF", "BOOK.QVF", "BOOK.TXT"}));
    std::string shown = trimmedRow(c.row);
    EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')), c.warning);
    if (!c.shownLine.empty()) {
      EXPECT_EQ(trimmedRow(c.row + 1), c.shownLine);
    }
    const int closing = c.row + (c.shownLine.empty() ? 2 : 3);
    shown = trimmedRow(closing);
    EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')),
              "You must edit the ETF file so that it conforms to Quorvane standards.");
    shown = trimmedRow(closing + 1);
    EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')),
              "Program aborting to allow correction of file.");
    screen.clearTextArea();
  }
}

TEST_F(EtfFileTest, MissingControlFileEndsTheProgram) {
  writeFile("OTHER.ETF", crlfLines({"text"}));
  program.chosenFileName = "other.etf";
  const int bells = screen.bells();
  EXPECT_THROW(decodeEtf(program), EndProgram);
  EXPECT_EQ(screen.bells(), bells + 1);
  const std::string shown = trimmedRow(10);
  EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')),
            "Quorvane control file OTHER.QVF missing. Program aborting.");
}

TEST_F(EtfFileTest, ATextFileNameLongerThanAPathIsRefusedBeforeAnythingIsWritten) {
  writeBook({"new text"}, std::string(5000, 'B'));
  EXPECT_THROW(decodeEtf(program), EndProgram);
  EXPECT_EQ(readFile("BOOK.TXT"), crlfLines({"old text", "of the book"}));
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"BOOK.ETF", "BOOK.QVF", "BOOK.TXT"}));
  const std::string shown = trimmedRow(12);
  EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')),
            "Line 1: it is longer than a name can be (4095 characters).");
}

TEST_F(EtfFileTest, ATextFileBehindALinkToAnotherDirectoryIsLeftAlone) {
  namespace fs = std::filesystem;
  fs::create_directory("inner");
  fs::create_directory("elsewhere");
  writeFile("elsewhere/notes.txt", "precious\r\n");
  fs::current_path("inner");
  fs::create_directory_symlink("../elsewhere", "V.D");
  writeFile("BOOK.QVF", crlfLines({"V.D/notes.txt", "1", "0"}));
  writeFile("V.ETF", crlfLines({"replaced"}));
  program.chosenFileName = "book.etf";
  EXPECT_THROW(decodeEtf(program), EndProgram);
  const std::string shown = trimmedRow(11);
  EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')),
            "The text file V.D/notes.txt lies outside this directory.");
  fs::current_path(dir.path());
  EXPECT_EQ(readFile("elsewhere/notes.txt"), "precious\r\n");
  EXPECT_EQ(filesHere(), (std::vector<std::string>{"elsewhere", "inner"}));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator("elsewhere"))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
}

TEST_F(EtfFileTest, UnsafeTextFileNameIsRefusedBeforeAnythingIsWritten) {
  std::filesystem::create_directory("inner");
  std::filesystem::current_path("inner");
  std::filesystem::create_directory_symlink("..", "UP.D");
  for (const std::string name : {"../victim.txt", "/tmp/victim.txt", "SUB\\..\\..\\VICTIM.TXT",
                                 "UP.D/victim.txt", "up.d\\VICTIM.TXT"}) {
    SCOPED_TRACE(name);
    writeFile("../victim.txt", "precious\r\n");
    writeBook({"new text"}, name);
    EXPECT_THROW(decodeEtf(program), EndProgram);
    EXPECT_EQ(readFile("../victim.txt"), "precious\r\n");
    EXPECT_EQ(filesHere(), (std::vector<std::string>{"inner", "victim.txt"}));
    std::vector<std::string> inner;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      inner.push_back(entry.path().filename().string());
    std::sort(inner.begin(), inner.end());
    EXPECT_EQ(inner, (std::vector<std::string>{"BOOK.ETF", "BOOK.QVF", "BOOK.TXT", "UP.D"}));
    const std::string shown = trimmedRow(11);
    EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')),
              "The text file " + name + " lies outside this directory.");
    screen.clearTextArea();
  }
  std::filesystem::current_path(dir.path());
}

}  // namespace
}  // namespace qv::test
