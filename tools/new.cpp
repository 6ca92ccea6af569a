// The starter issue and the command that writes it. The texts are written for the issue-maker
// who reads them in the reader: each says what it is, what to replace and how. The placeholder
// art is drawn here as screen rows and written as ANSI art with its SAUCE record through the
// kit's own exporter, so that it is the kind of file an issue-maker will put in its place.
#include "tools/new.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "files/write.h"
#include "tools/command.h"
#include "tools/import/ansi.h"
#include "tools/kit/check.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// Writes a complete starter issue into a new or empty folder. NewMain checks the folder, then has
// StarterIssue build every file in memory: the texts come from the constants below, the gallery's
// manifest entries from GalleryEntries, and the art from Picture and Logo, which draw on a Canvas
// and hand its rows to AsAnsi. A Writer then puts the files on disk and, unless Done is called,
// removes what it made when it is destroyed. SignalsHeld spans that whole step, removal included,
// so an interrupt cannot split it.
const Subcommand kNew{
    "movrakit new",
    {},
    {.usage = "movrakit new DIR\n",
     .about = "Write a starter issue into DIR, a folder that is missing (it is made) or empty:\n"
              "a manifest, issue.toml, that explains each of its keys where it is used; a\n"
              "NEWS text, two articles and a review in text/; and placeholder art for the\n"
              "ten pictures and ten logos of the gallery in art/. It packs and checks clean\n"
              "as it is, and each of its parts says what to put in its place.\n",
     .details = "To pack it and read it, in DIR:\n"
                "  movrakit pack issue.toml -o ARTICLES.DAT && movra\n"
                "\n"
                "A DIR that holds anything at all is left as it is, so nothing of yours is ever\n"
                "overwritten; a starter that cannot be written whole is taken away again.\n",
     .failed = "DIR is not an empty folder, or the starter could not be written"}};

// The manifest. Every key is explained at the first entry that uses it.
constexpr std::string_view kManifest =
    "# issue.toml: the manifest of this issue. It lists the entries of the issue's data file,\n"
    "# ARTICLES.DAT, in file order: each [[entry]] is one entry, with the title the reader\n"
    "# shows, its author, its kind and the file its body comes from. In this folder,\n"
    "#\n"
    "#   movrakit pack issue.toml -o ARTICLES.DAT    builds the data file from it\n"
    "#   movrakit check --strict ARTICLES.DAT        says whether the reader trips on anything\n"
    "#   movra                                       reads the issue\n"
    "#\n"
    "# Paths are relative to this folder. docs/manifest.md, installed with movra, says all of\n"
    "# it at length. Replace what is here with your own, entry by entry.\n"
    "\n"
    "# Defaults for every .txt source; an entry may set its own (the review does).\n"
    "[issue]\n"
    "wrap = true           # each line of a text is a paragraph, broken at blanks to fit the\n"
    "                      # 80 columns; false takes each line as one row, as written\n"
    "encoding = \"utf-8\"    # texts are UTF-8, mapped to code page 437, the PC's character\n"
    "                      # set; \"cp437\" takes the bytes as they are, for texts drawn in a\n"
    "                      # DOS editor\n"
    "# And for art the magazine cannot show as drawn (pack warns where it changes any):\n"
    "ice = \"map\"           # iCE art's bright backgrounds, which would blink, shown steadily\n"
    "                      # in the nearest colours; \"blink\" keeps them blinking\n"
    "tall = \"split\"        # an article or review over 409 rows becomes entries \"Title "
    "(1/2)\",\n"
    "                      # \"Title (2/2)\"...; \"cut\" keeps its first 409 rows\n"
    "\n"
    "# The NEWS page, the first item of the main menu. The reader finds it by its title, which\n"
    "# must be NEWS (in any case).\n"
    "[[entry]]\n"
    "title = \"NEWS\"              # at most 30 characters\n"
    "author = \"the editors\"      # at most 34 characters; may be left out. An article's page\n"
    "                            # header shows it from column 53, so keep it to 28\n"
    "kind = \"news\"               # \"article\", \"review\", \"news\", \"picture\", \"logo\" or "
    "a\n"
    "                            # number from 0 to 255; only articles and reviews are\n"
    "                            # listed, the others the reader finds by their titles\n"
    "source = \"text/news.txt\"    # .txt: text with colour codes; .ans: ANSI art; .bin: raw\n"
    "                            # screens, 160 bytes a row\n"
    "\n"
    "# The articles: every entry of kind \"article\" is an item of the article list, in the\n"
    "# order written here (there is room for 16). The list shows the first 20 characters of\n"
    "# a title, the page's header all of it.\n"
    "[[entry]]\n"
    "title = \"Writing the texts\"\n"
    "author = \"the editors\"\n"
    "kind = \"article\"\n"
    "source = \"text/texts.txt\"\n"
    "\n"
    "[[entry]]\n"
    "title = \"Drawing the art\"\n"
    "author = \"the editors\"\n"
    "kind = \"article\"\n"
    "source = \"text/art.txt\"\n"
    "attribute = 11              # .txt only: the colour before the first colour code, an\n"
    "                            # attribute from 0 to 255 (default 7, light grey on\n"
    "                            # black; 11 is light cyan)\n"
    "\n"
    "# The reviews: every entry of kind \"review\" is an item of the review list (room for 11).\n"
    "# The list's box has room for 15 characters of a title.\n"
    "[[entry]]\n"
    "title = \"Your review\"\n"
    "author = \"the editors\"\n"
    "kind = \"review\"\n"
    "source = \"text/review.txt\"\n"
    "wrap = false                # .txt only: this text's lines are rows as written, so its\n"
    "                            # columns line up (a line may be at most 80 cells wide)\n"
    "encoding = \"utf-8\"          # .txt only, as in [issue]\n"
    "\n"
    "# The gallery: the ten pictures of its first countdown are the entries titled #1 to #10,\n"
    "# the ten logos of the second #1 LOGO to #10 LOGO, found by their titles wherever they\n"
    "# are in this file. A place with no entry shows in its list and opens nothing. The art is\n"
    "# 80 columns wide and as tall as it needs to be (up to 409 rows; the reader scrolls it).\n"
    "# Wider art shows 80 columns: first-column = N in its entry picks them, from column N.\n"
    "# These are placeholders: draw your own and save them under the same names.\n";

// The pages. Each line is a paragraph (the manifest's wrap = true) unless said otherwise.
constexpr std::string_view kNews =
    "|15Welcome to your new issue!|07\n"
    "\n"
    "This is the NEWS page, the first item of the main menu and the place for what is new "
    "since the last issue. Its text is |14text/news.txt|07 in the issue's folder: change it, "
    "pack the issue again with |11movrakit pack issue.toml -o ARTICLES.DAT|07 and read it with "
    "|11movra|07.\n"
    "\n"
    "Everything in this issue is there to be replaced: this NEWS, the two articles, the review, "
    "and the ten pictures and ten logos of the gallery. |14issue.toml|07 lists them all, each "
    "with the title the reader shows and the file it comes from, and explains each of its "
    "settings where it is used.\n"
    "\n"
    "|15Colour codes|07\n"
    "\n"
    "A bar and two digits set the colour of everything after them: ||14 is |14yellow|07, ||12 "
    "|12light red|07, ||10 |10light green|07 and ||07 the |07light grey|07 of this line. A bar, "
    "a hash and two hexadecimal digits give any colour on any background: ||#1F is |#1F white "
    "on blue |07. Two bars (||||) write one (||). The article \"Writing the texts\" tells the "
    "rest.\n"
    "\n"
    "Before you publish, |11movrakit check --strict ARTICLES.DAT|07 tells you whether anything "
    "would trip the reader.\n"
    "\n"
    "|08-- the editors|07\n";

// Packed with wrap = true, so a paragraph runs over several literals here and ends only at its \n.
// Colours shown as examples are written twice, once with a doubled bar to print the code and once
// as the code itself. In ||#4F the attribute is 4 * 16 + 15 = 79.
constexpr std::string_view kTexts =
    "|15Writing the texts|07\n"
    "\n"
    "Every page of this issue that is not a picture is a text like this one: a plain UTF-8 "
    "file in |14text/|07 with colour codes. Open |14text/texts.txt|07 beside this page and "
    "compare them.\n"
    "\n"
    "|14Paragraphs.|07 With wrap = true, the default in issue.toml, each line of a text is one "
    "paragraph, and the packer breaks it at blanks to fit the 80 columns of the screen. An "
    "empty line is an empty row. With wrap = false each line is one row, exactly as written, "
    "and a line wider than 80 cells is an error: the review of this issue is written that "
    "way.\n"
    "\n"
    "|14Colours.|07 A bar and two decimal digits set the attribute of everything after them, "
    "across line ends, until the next code: ||07 light grey, ||15 |15white|07, ||14 "
    "|14yellow|07, ||11 |11light cyan|07, ||12 |12light red|07. An attribute is the background "
    "colour times 16 plus the foreground colour, so ||31 is |31white on blue|07 (16 + 15). A "
    "bar, a hash and two hexadecimal digits give any attribute: ||#1E is |#1Eyellow on "
    "blue|07, ||#4F |#4Fwhite on red|07. Two bars write one bar. Any other bar is an error at "
    "its line and column, so a slip of the keyboard never hides a word.\n"
    "\n"
    "|14Characters.|07 Write in UTF-8 and the packer finds each character's place in code page "
    "437, the PC's own character set: café and naïve, the blocks and boxes ░▒▓█ ╔═╗ and "
    "the card suits ♥♦♣♠ are all there. The curly quotes, long dashes and ellipsis that word "
    "processors write become ', \", -, -- and ... with a warning; any other character that "
    "code page 437 lacks is an error that says what to write instead. A text drawn in a DOS "
    "editor is taken byte for byte with encoding = \"cp437\".\n"
    "\n"
    "|14Length.|07 A page holds up to 409 rows, and the reader scrolls it with the arrow keys, "
    "PgUp and PgDn.\n"
    "\n"
    "|08Replace this article with your own, or take its [[entry]] out of issue.toml.|07\n";

// Highlights return to |11 here and not to |07, because this entry's `attribute = 11` in kManifest
// makes light cyan the base colour. Change one and the other has to follow.
constexpr std::string_view kArt =
    "|15Drawing the art|11\n"
    "\n"
    "The gallery has two countdowns, ten pictures and ten logos, and this issue fills every "
    "place with a placeholder: |14art/pic01.ans|11 to |14art/pic10.ans|11 and "
    "|14art/logo01.ans|11 to |14art/logo10.ans|11. Draw your own in an ANSI editor and save "
    "them under those names, or name your files in issue.toml.\n"
    "\n"
    "|14Which is which.|11 The pictures are the entries titled #1 to #10 and the logos those "
    "titled #1 LOGO to #10 LOGO. The reader looks them up by title, so their order in "
    "issue.toml does not matter. A place with no entry still shows in its list but opens "
    "nothing, and movrakit check warns about it.\n"
    "\n"
    "|14What art can be.|11 An .ans file is ANSI art as the scene draws it, with its SAUCE "
    "record, 80 columns wide. A .bin file is raw screens, 160 bytes a row. Either may be as "
    "tall as 409 rows: the reader shows it from the top of the screen and scrolls it.\n"
    "\n"
    "|14Seeing it.|11 |15movrakit render art/pic01.ans -o pic01.png|11 draws a file as the "
    "VGA shows it, and |15movrakit render ARTICLES.DAT --title \"#1\" -o pic01.png|11 an entry "
    "of the packed issue.\n"
    "\n"
    "This article starts in light cyan, not light grey: its entry in issue.toml sets "
    "attribute = 11.\n"
    "\n"
    "|08Replace this article with your own, or take its [[entry]] out of issue.toml.|07\n";

// Packed with wrap = false, so each \n ends a screen row and no row may pass 80 cells. Colour
// codes take no cell: the rows inside the box are six characters longer here than on the screen,
// and their 1 + 8 + 4 + 17 cells match the 30 dashes of the border.
constexpr std::string_view kReview =
    "|15Your review|07\n"
    "\n"
    "|14What:|07     the name of what you review: a demo, a music disk, an art pack\n"
    "|14By:|07       who made it, and where it was released\n"
    "|14Score:|07    |12♥♥♥|08♥♥|07  three out of five\n"
    "\n"
    "This review is written with wrap = false in issue.toml: every line of\n"
    "text/review.txt is one row of the page exactly as written, so columns\n"
    "line up and a box stays a box. A line wider than 80 cells is an error.\n"
    "\n"
    "  ┌──────────────────────────────┐\n"
    "  │ |15the good|07 ...                 │\n"
    "  │ |15the not so good|07 ...          │\n"
    "  └──────────────────────────────┘\n"
    "\n"
    "The review list has room for 11 reviews, and its box for 15 characters\n"
    "of a title, so keep review titles short.\n"
    "\n"
    "|08Replace this review with your own.|07\n";

// Placeholder art: screen rows drawn cell by cell.
class Canvas {
 public:
  // Each row is 80 cells of two bytes, the character and then its attribute. The canvas starts as
  // blanks in light grey on black, so cells that are never drawn are still valid ones.
  explicit Canvas(int rows) : rows_(rows), cells_(static_cast<size_t>(rows) * 160) {
    for (size_t i = 0; i < cells_.size(); i += 2) {
      cells_[i] = ' ';
      cells_[i + 1] = 0x07;
    }
  }
  // Column and row from 1, as the screen counts them.
  void Put(int col, int row, uint8_t ch, uint8_t attribute) {
    // Cells outside the canvas are dropped, so a text that is too long is cut at the edge and does
    // not run on into the next row.
    if (col < 1 || col > 80 || row < 1 || row > rows_) return;
    // Column 80 of row 2 is cell 1 * 80 + 79 = 159, at byte 318.
    const size_t at = (static_cast<size_t>(row - 1) * 80 + (col - 1)) * 2;
    cells_[at] = ch;
    cells_[at + 1] = attribute;
  }
  void Text(int col, int row, std::string_view text, uint8_t attribute) {
    // Each byte fills one cell as a code page 437 character, so text passed here must not hold
    // UTF-8 sequences of several bytes.
    for (char c : text) Put(col++, row, static_cast<uint8_t>(c), attribute);
  }
  void Centred(int row, std::string_view text, uint8_t attribute) {
    // A text of 40 characters starts at column 21 and ends at 60, with 20 blanks on either side.
    // With an odd length the extra blank falls on the left.
    Text(41 - static_cast<int>(text.size()) / 2, row, text, attribute);
  }
  // A frame around the whole canvas from box characters: corners, then the edges.
  void Frame(const std::array<uint8_t, 6>& box, uint8_t attribute) {
    // The names follow the order of kDoubleBox and kSingleBox: top left, top right, bottom left,
    // bottom right, horizontal, vertical.
    const auto [tl, tr, bl, br, h, v] = box;
    // The edges leave out the corner cells, which are put last.
    for (int c = 2; c < 80; ++c) {
      Put(c, 1, h, attribute);
      Put(c, rows_, h, attribute);
    }
    for (int r = 2; r < rows_; ++r) {
      Put(1, r, v, attribute);
      Put(80, r, v, attribute);
    }
    Put(1, 1, tl, attribute);
    Put(80, 1, tr, attribute);
    Put(1, rows_, bl, attribute);
    Put(80, rows_, br, attribute);
  }
  // `text` (digits and #) in block letters five rows tall, each dot of a letter two cells
  // wide and the letters two cells apart; returns the width drawn.
  int Big(int col, int row, std::string_view text, uint8_t attribute) {
    // Places 0 to 9 are the digits and place 10 is the #. The five strings of a glyph must be
    // equally long, as the width is taken from the first alone.
    static constexpr std::array<std::array<const char*, 5>, 11> kGlyphs = {{
        {"###", "# #", "# #", "# #", "###"},
        {" # ", "## ", " # ", " # ", "###"},
        {"###", "  #", "###", "#  ", "###"},
        {"###", "  #", " ##", "  #", "###"},
        {"# #", "# #", "###", "  #", "  #"},
        {"###", "#  ", "###", "  #", "###"},
        {"###", "#  ", "###", "# #", "###"},
        {"###", "  #", "  #", "  #", "  #"},
        {"###", "# #", "###", "# #", "###"},
        {"###", "# #", "###", "  #", "###"},
        {" # # ", "#####", " # # ", "#####", " # # "},
    }};
    constexpr uint8_t kFullBlock = 0xDB;
    int x = col;
    for (char c : text) {
      // `text` must hold nothing but digits and #, since any other character would give a place
      // outside the table.
      const auto& glyph = kGlyphs[c == '#' ? 10 : c - '0'];
      const int dots = static_cast<int>(std::string_view(glyph[0]).size());
      for (int r = 0; r < 5; ++r) {
        for (int d = 0; d < dots; ++d) {
          if (glyph[r][d] != '#') continue;
          // Each dot fills two cells side by side because a text cell is about twice as tall as it
          // is wide.
          Put(x + 2 * d, row + r, kFullBlock, attribute);
          Put(x + 2 * d + 1, row + r, kFullBlock, attribute);
        }
      }
      // A digit moves on by 2 * 3 + 2 = 8 columns and a # by 2 * 5 + 2 = 12.
      x += 2 * dots + 2;
    }
    // Takes off the gap after the last letter: "#10" moves 12 + 8 + 8 columns and is 26 wide.
    return x - col - 2;
  }
  // The width Big draws `text` in.
  static int BigWidth(std::string_view text) {
    int width = 0;
    // 10 and 6 are the five and three dots of the glyphs at two cells each. They must be kept in
    // step with kGlyphs, or the text that Picture centres by this width moves off the middle.
    for (char c : text) width += (c == '#' ? 10 : 6) + 2;
    return width - 2;
  }
  // Moves the cells out, so this must be the last call on a canvas: rows_ keeps its value, and a
  // later Put would write into an empty vector.
  std::vector<uint8_t> Take() { return std::move(cells_); }

 private:
  int rows_;
  // Row after row from the top left, two bytes a cell.
  std::vector<uint8_t> cells_;
};

constexpr std::array<uint8_t, 6> kDoubleBox = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
constexpr std::array<uint8_t, 6> kSingleBox = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
// The bright colours the placeholders take in turn, so that no two neighbours look alike.
constexpr std::array<uint8_t, 7> kColours = {12, 14, 10, 11, 9, 13, 15};

// Gives "03" for 3 and "10" for 10. GalleryEntries and StarterIssue both name the art files
// through this, so the manifest and the files agree.
std::string TwoDigits(int k) {
  return (k < 10 ? "0" : "") + std::to_string(k);
}

// Turns finished rows into the bytes of a whole .ans file. The author and the comment are the same
// for all the placeholders; only the title tells them apart.
std::vector<uint8_t> AsAnsi(std::vector<uint8_t> rows, const std::string& title) {
  importer::ExportOptions options;
  options.title = title;
  options.author = "movrakit new";
  options.comments = {"A placeholder: draw your own and save it under this name."};
  importer::Exported exported = importer::ExportAnsi(rows, options);
  return std::move(exported.bytes);
}

// Picture k of the countdown: a whole screen with a frame, its place in block letters, and
// what to put there.
std::vector<uint8_t> Picture(int k) {
  // k counts from 1, so picture 1 takes 12, picture 7 takes 15 and picture 8 starts over with 12.
  const uint8_t colour = kColours[(k - 1) % kColours.size()];
  Canvas canvas(25);
  canvas.Frame(kDoubleBox, colour);
  constexpr uint8_t kShades[] = {0xB0, 0xB1, 0xB2};
  for (int c = 2; c < 80; ++c) {
    // Whole-number division makes bands nine columns wide: columns 9 to 17 take the second shade,
    // 18 to 26 the third, and 27 starts over. The first band has only seven, as column 1 belongs
    // to the frame.
    const uint8_t shade = kShades[(c / 9) % 3];
    // Dropping bit 3 gives the dark form of the colour, so 12, light red, becomes 4, red.
    canvas.Put(c, 2, shade, static_cast<uint8_t>(colour & 0x07));
    canvas.Put(c, 24, shade, static_cast<uint8_t>(colour & 0x07));
  }
  const std::string place = "#" + std::to_string(k);
  // "#1" is 18 columns wide and starts at 41 - 9 = 32; "#10" is 26 wide and starts at 28. The
  // letters fill rows 6 to 10, clear of the text at row 13.
  canvas.Big(41 - Canvas::BigWidth(place) / 2, 6, place, colour);
  canvas.Centred(13, "picture " + place + " of the countdown", 0x0F);
  canvas.Centred(
      16, "A placeholder: draw your own picture and save it as art/pic" + TwoDigits(k) + ".ans,",
      0x07);
  canvas.Centred(17, "80 columns wide and as tall as it needs to be: the reader scrolls it.", 0x07);
  canvas.Centred(20, "Enter or Esc goes back to the countdown.", 0x08);
  return AsAnsi(canvas.Take(), "Picture " + place);
}

// Logo k of the countdown: a few rows with a frame, its place in block letters, and what to
// put there.
std::vector<uint8_t> Logo(int k) {
  // Starts three colours further on than Picture does, so logo 1 takes 11 and a logo never has the
  // colour of the picture with the same number.
  const uint8_t colour = kColours[(k + 2) % kColours.size()];
  // Five rows for the block letters and one each for the top and bottom of the frame.
  Canvas canvas(7);
  canvas.Frame(kSingleBox, colour);
  const std::string place = "#" + std::to_string(k);
  const int width = canvas.Big(4, 2, place, colour);
  // Leaves four blank columns after the letters: the text starts at column 26 for "#1" and at 34
  // for "#10". From 34 the longest line, 45 characters, ends at column 78, just inside the frame;
  // a longer one would draw over it.
  const int text = 4 + width + 4;
  canvas.Text(text, 2, "logo " + place + " of the countdown", 0x0F);
  canvas.Text(text, 4, "A placeholder: draw your own logo and save it", 0x07);
  canvas.Text(text, 5, "as art/logo" + TwoDigits(k) + ".ans, 80 columns wide.", 0x07);
  return AsAnsi(canvas.Take(), "Logo " + place);
}

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// The entries of the gallery, in the manifest's form.
std::string GalleryEntries() {
  std::string entries;
  for (const char* suffix : {"", " LOGO"}) {
    for (int k = 1; k <= kit::kCountdownPlaces; ++k) {
      // For place 3 of the logos the title is "#3 LOGO" and the source art/logo03.ans: the number
      // is padded in the file name but not in the title, which the reader looks up as it stands.
      // StarterIssue must write its art under these same names.
      const std::string file = (*suffix ? "art/logo" : "art/pic") + TwoDigits(k) + ".ans";
      entries += "\n[[entry]]\ntitle = \"#" + std::to_string(k) + suffix + "\"\nkind = \"" +
                 (*suffix ? "logo" : "picture") + "\"\nsource = \"" + file + "\"\n";
    }
  }
  return entries;
}

// The starter as written: the files made (in order) and the folders made, so that a starter
// that cannot be finished is taken away again, and nothing that was there before.
class Writer {
 public:
  explicit Writer(fs::path root) : root_(std::move(root)) {}
  ~Writer() {
    // Skipped once Done was called; otherwise leaving the scope early, by whatever return, undoes
    // the work.
    if (done_) return;
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) unlink(it->c_str());
    // Folders go after the files and the deepest goes first, because rmdir removes only an empty
    // folder. For the same reason a folder in which something else has appeared stays.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) rmdir(it->c_str());
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Makes `folder` and any of its parents that are missing.
  bool MakeFolder(const fs::path& folder, std::string& error) {
    std::vector<fs::path> missing;
    std::error_code ec;
    // Walks up from `folder` to the first parent that exists. For a/b/text with only a present,
    // the list is a/b/text, a/b. A path that cannot be examined counts as missing, and mkdir then
    // gives the reason.
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
      missing.push_back(p);
      // The root is its own parent, so the walk would not end there without this.
      if (p == p.parent_path()) break;
    }
    // Backwards, because a parent has to exist before the folder inside it.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (mkdir(it->c_str(), 0777) != 0) {
        error = "cannot make the folder " + it->string() + ": " + std::strerror(errno);
        return false;
      }
      // Noted as soon as it is made, so that a failure at the next level still takes this one
      // away.
      folders_.push_back(*it);
    }
    return true;
  }

  // Writes a new file; one that appeared meanwhile is never overwritten.
  bool Write(const StarterFile& file, std::string& error) {
    const fs::path path = root_ / file.path;
    // Does nothing for a folder that is already there, so only the first file of text/ or art/ has
    // it made.
    if (!MakeFolder(path.parent_path(), error)) return false;
    // O_EXCL makes the open fail when the name is taken, even by a link.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = "cannot write " + path.string() + ": " + std::strerror(errno);
      return false;
    }
    // Noted before the first byte is written, so a half-written file is removed too. A file that
    // could not be created is not noted, and so one that belongs to somebody else is not deleted.
    files_.push_back(path);
    const bool written = files::WriteAll(fd, file.bytes);
    // Kept because close may change errno. The message uses the error of close only when the
    // writing itself went well.
    const int writeErrno = errno;
    // close comes first in the test so that the descriptor is closed after a failed write as well.
    if (close(fd) != 0 || !written) {
      error = "cannot write " + path.string() + ": " + std::strerror(written ? errno : writeErrno);
      return false;
    }
    return true;
  }
  // To be called after the last Write has succeeded; until then the destructor removes everything.
  void Done() { done_ = true; }

 private:
  fs::path root_;
  std::vector<fs::path> files_;
  std::vector<fs::path> folders_;
  bool done_ = false;
};

// Ctrl-C, kill and a closed terminal wait while the starter is written, a matter of
// milliseconds, so that it is either whole or taken away again.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    // A blocked signal is not lost: it stays pending and arrives when the mask is put back.
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  // Restores the earlier mask instead of unblocking the three signals, so one that was already
  // blocked stays blocked.
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// `path` as one word for the shell, when it needs quoting.
std::string ShellWord(const std::string& path) {
  // Characters are quoted unless they are on this list, so blanks, $, ~ and non-ASCII bytes all
  // lead to quotes. An empty path is quoted too, as it would otherwise vanish from the command.
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./-+") == std::string::npos;
  if (plain) return path;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote is
  // added and the word is opened again: it's becomes 'it'\''s'.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<StarterFile> StarterIssue() {
  // The paths are relative to the issue's folder and must match the `source` values in kManifest.
  // The gallery's entries are joined straight onto the manifest text, which therefore has to end
  // with a line break.
  std::vector<StarterFile> files = {
      {"issue.toml", Bytes(std::string(kManifest) + GalleryEntries())},
      {"text/news.txt", Bytes(kNews)},
      {"text/texts.txt", Bytes(kTexts)},
      {"text/art.txt", Bytes(kArt)},
      {"text/review.txt", Bytes(kReview)},
  };
  for (int k = 1; k <= kit::kCountdownPlaces; ++k) {
    files.push_back({"art/pic" + TwoDigits(k) + ".ans", Picture(k)});
  }
  for (int k = 1; k <= kit::kCountdownPlaces; ++k) {
    files.push_back({"art/logo" + TwoDigits(k) + ".ans", Logo(k)});
  }
  return files;
}

int NewMain(const std::vector<std::string>& args) {
  int exitCode = 0;
  // No value means that the subcommand has nothing more to do, and exitCode holds the status to
  // end with.
  const std::optional<cli::ParsedArgs> a = ParseSubcommand(kNew, args, exitCode);
  if (!a) return exitCode;
  if (a->operands.size() != 1) {
    return cli::UsageError(
        kNew.name, a->operands.empty()
                       ? "name the folder to write the starter issue into"
                       : "one folder at a time, not " + cli::Printable(a->operands[1]) + " too");
  }
  if (a->operands[0].empty()) return cli::UsageError(kNew.name, "the folder's name is empty");
  const fs::path dir = a->operands[0];
  std::error_code ec;
  // status follows links, so a link to an empty folder is accepted as a folder.
  const fs::file_status status = fs::status(dir, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return Fail(kNew, dir.string() + " is not a folder");
    const bool empty = fs::is_empty(dir, ec);
    // Has to be tested before `empty`: is_empty gives false on an error, and an unreadable folder
    // would be reported as one that is not empty.
    if (ec) return Fail(kNew, "cannot read the folder " + dir.string() + ": " + ec.message());
    if (!empty) {
      return Fail(kNew, dir.string() +
                            " is not empty: a starter issue goes into a new or empty folder, so "
                            "that nothing in it is overwritten");
    }
  }

  // Built before the folder is touched, so only the writing itself happens while signals are held.
  const std::vector<StarterFile> files = StarterIssue();
  {
    // Declared before the writer and so destroyed after it: the signals stay blocked while the
    // writer takes an unfinished starter away.
    const SignalsHeld held;
    Writer writer(dir);
    std::string error;
    if (!writer.MakeFolder(dir, error)) return Fail(kNew, error);
    for (const StarterFile& file : files) {
      // Returning destroys the writer, which removes the files and folders made so far; the words
      // "nothing written" rest on that.
      if (!writer.Write(file, error)) return Fail(kNew, error + "; nothing written");
    }
    writer.Done();
  }
  // The report goes to standard error, so standard output carries only the line that says how to
  // read the issue.
  std::cerr << kNew.name << ": wrote a starter issue in " << cli::Printable(dir.string()) << ": "
            << files.size() << " files\n";
  // The folder is quoted for the shell first, so that the line can be pasted as a command.
  std::cout << cli::Printable("To read it: cd " + ShellWord(dir.string()) +
                              " && movrakit pack issue.toml -o ARTICLES.DAT && movra")
            << "\n";
  return cli::kExitOk;
}

}  // namespace tools
