// The emulated PC that TALVINE runs on: an EGA-class display (text mode 80 × 25,
// graphics 640 × 350 with 16 attributes and two pages), a keyboard queue, the
// mouse driver (interrupt 33h functions 0–4, 7–9), a clock, a periodic timer
// event and sequential text files by number.
//
// Both front ends (the window and the headless scripted run) drive the same
// in-memory machine; they differ only in the Host that feeds it input and time.
//
// Operations are listed in the order a watch first calls them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>


namespace talvine {

struct Platform;

// ---------------------------------------------------------------------------
// Code page 437: the character set of the PC screen, the keyboard and the
// files, and its conversion to and from Unicode / UTF-8.

// Unicode code point of a code page 437 byte. 0x00 gives U+0000; 0x01-0x1F
// and 0x7F give the graphic symbols the PC screen shows for them (☺ ☻ ♥ … ⌂);
// 0x80-0xFF the IBM PC set (Ç ü é … ■, 0xFF no-break space U+00A0).
char32_t Cp437ToUnicode(unsigned char code);

// Code page 437 byte for a code point, or -1 when it has none. U+0000-U+007F
// map to themselves (control keys included); the graphic symbols of
// 0x01-0x1F and 0x7F also map back to their codes, and a few look-alikes
// (Greek β μ, the ohm sign, …) to the glyph that stands for them.
int UnicodeToCp437(char32_t codePoint);

// UTF-8 text -> code page 437 bytes, stored in cp437 (replacing what it
// held). Returns false if any character has no code page 437 form or the
// UTF-8 is malformed; such characters (or bad bytes) are left out and the
// rest is still converted.
bool Utf8ToCp437(std::string_view utf8, std::string& cp437);

// Code page 437 bytes -> UTF-8. Byte 0 becomes a blank (U+0020): screen cells
// that were never written hold 0.
std::string Cp437ToUtf8(std::string_view cp437);

// ---------------------------------------------------------------------------
// How the program ends. These unwind from anywhere to the entry point.

// A platform service failed: "File not found: yalesta.txt". Exit status 1.
struct PlatformFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The program ends on its own (end of watch, welcome screen refusal).
struct ProgramEnd {
  int status = 0;
};

// The host has no more input to give (the script ran out). Exit status 3.
struct InputExhausted {};

// The observer asked the program to stop (window closed, SIGINT, SIGTERM);
// raised where the program waits for input.
struct StopRequested {};

// ---------------------------------------------------------------------------
// Numbers in free text, the way the machine's interpreter writes and reads them.

// " 45.5 ", "-73.55 ", " 0 ", " .0005 ", " 1E+08 ", " 1.234568E+07 ": sign
// position, at most 7 significant digits (half up), one trailing blank.
std::string NumberText(float value);

// Reads sign, digits, point, exponent ("E" or "D"), or "&H" and hexadecimal
// digits, as far as they go; blanks are skipped; nothing readable gives 0.
float ParseNumber(std::string_view text);

// True when the whole text (outer blanks aside) is one number that
// ParseNumber reads completely; an empty text counts as 0.
bool IsWholeNumber(std::string_view text);

// A real stored into a 16-bit integer: nearest, halves to even.
// Values outside −32768 … 32767 fail with "Overflow".
std::int16_t RoundToInt16(double value);

// ---------------------------------------------------------------------------
// Display

constexpr int kScreenWidth = 640;   // pixels
constexpr int kScreenHeight = 350;  // pixels
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kCellWidth = 8;    // pixels per text cell
constexpr int kCellHeight = 14;  // pixels per text cell

enum class ScreenMode { Text, Graphics };
enum class LineShape { Line, Box, FilledBox };

// One graphics page: an attribute (0–15) per pixel, and the character last
// written in each text cell (0 where none, or where it was painted over).
struct GraphicsPage {
  std::array<std::uint8_t, kScreenWidth * kScreenHeight> pixels{};
  std::array<std::uint8_t, kTextColumns * kTextRows> chars{};
};

struct TextCell {
  std::uint8_t character = 32;
  std::uint8_t foreground = 7;  // 0–15
  std::uint8_t background = 0;  // 0–7
};

struct Display {
  ScreenMode mode = ScreenMode::Text;
  int activePage = 0;   // graphics page that output goes to
  int visiblePage = 0;  // graphics page on the screen
  std::array<GraphicsPage, 2> pages{};
  std::array<TextCell, kTextColumns * kTextRows> text{};
  std::array<std::uint8_t, 16> palette{};  // attribute → display colour 0–63
  int cursorRow = 1;        // 1–25
  int cursorColumn = 1;     // 1–80
  bool pendingWrap = false; // the last write filled column 80
  int foreground = 7;
  int background = 0;
  int lastX = 0, lastY = 0;  // last point drawn, for relative PlotPoint
  std::uint64_t changes = 0; // bumped by anything that may alter what is seen
                             // (not by drawing on the hidden page)
};

// The 8 × 14 screen font: one glyph per code page 437 byte, 14 rows from the
// top, bit 7 of each row the leftmost pixel. Generated by tools/make_font.cpp.
extern const unsigned char kFont8x14[256][14];

// The standard palette: attributes 0–15 show colours
// 0, 1, 2, 3, 4, 5, 20, 7, 56 … 63.
extern const std::array<std::uint8_t, 16> kStandardPalette;

// RGB of display colour 0–63: bits 0–2 add 0xAA to blue, green, red;
// bits 3–5 add 0x55 to blue, green, red.
std::array<std::uint8_t, 3> DisplayColourRgb(int colour);

// A mode change clears both pages and resets the palette; choosing pages
// within the graphics mode clears nothing.
void SetScreenMode(Platform& pc, ScreenMode mode, int activePage = 0, int visiblePage = 0);
void ClearScreen(Platform& pc);  // active page; cursor to row 1, column 1
void SetTextColour(Platform& pc, int foreground, int background = -1);  // -1 keeps it
void SetTextCursor(Platform& pc, int row, int column);
// CP437 text at the cursor; in graphics each cell is painted whole,
// foreground on attribute 0. lineEnd moves to column 1 of the next row.
void WriteText(Platform& pc, std::string_view text, bool lineEnd = false);
void DrawLine(Platform& pc, int x1, int y1, int x2, int y2, int attribute,
              LineShape shape = LineShape::Line);
void PlotPoint(Platform& pc, int x, int y, int attribute, bool relative = false);
// Ellipse of horizontal radius `radius`; an aspect below 1 makes the vertical
// radius radius × aspect (above 1, the horizontal radius radius / aspect).
void DrawCircle(Platform& pc, int centreX, int centreY, int radius, int attribute,
                float aspect = 1.0f);
void SetPaletteEntry(Platform& pc, int attribute, int colour);
void ResetPalette(Platform& pc);
void CopyPage(Platform& pc, int fromPage, int toPage);

// What the observer sees: 640 × 350 RGB, palette applied; the mouse pointer
// drawn over it when shown and `withPointer`; no text cursor.
std::vector<std::uint8_t> RenderScreen(const Platform& pc, bool withPointer = true);
// The 25 rows of the visible screen as UTF-8, 80 characters and "\n" each.
std::string TextDump(const Platform& pc);
// Writes 8-bit RGB pixels as a PNG file; false when the file cannot be written.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgb,
              int width, int height);

// ---------------------------------------------------------------------------
// Keyboard. A key is one CP437 character (Ctrl-A … Ctrl-Z are 1–26) or NUL
// followed by a scan code (arrows: up 72, left 75, right 77, down 80).

struct Keyboard {
  std::deque<std::string> queue;
};

inline std::string ExtendedKey(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}

std::string PollKey(Platform& pc);  // never waits; "" when none
void WaitForKey(Platform& pc);      // the key stays queued
// Writes the prompt and "? ", echoes a typed line (BACKSPACE edits), ends it.
std::string PromptedInputText(Platform& pc, std::string_view prompt);
// The same for a number: an unreadable answer gets "Redo from start" and the
// prompt again on the next row.
float PromptedInputNumber(Platform& pc, std::string_view prompt);

// Front ends: a key pressed on the host.
void PushKey(Platform& pc, std::string key);

// ---------------------------------------------------------------------------
// Mouse driver (interrupt 33h): one call point taking AX, BX, CX, DX.
// `memoryAtDx` stands for the bytes that ES:DX addresses (function 9's
// 64-byte pointer shape).

struct MouseDriver {
  bool present = true;
  int x = 0, y = 0;            // pixels
  bool leftDown = false, rightDown = false;
  int minX = 0, maxX = kScreenWidth - 1, minY = 0, maxY = kScreenHeight - 1;
  int showCount = -1;          // the pointer is shown when 0
  std::array<std::uint16_t, 32> shape{};  // 16 screen-mask rows, 16 cursor-mask rows
  int hotSpotX = 0, hotSpotY = 0;
  // Host side: an event arrived that the program has not polled yet, and
  // releases that follow right after the next status read (a scripted click).
  bool eventPending = false;
  bool eventSeen = false;  // the pending event already ended a wait
  bool releaseLeftAfterRead = false, releaseRightAfterRead = false;
};

void MouseDriverCall(Platform& pc, std::int16_t& ax, std::int16_t& bx, std::int16_t& cx,
                     std::int16_t& dx, std::string_view memoryAtDx = {});

// Front ends: the host pointer moved (kept inside the ranges) or a button changed.
void HostMouseMove(Platform& pc, int x, int y);
void HostMouseButton(Platform& pc, int button, bool down);  // 0 left, 1 right
// A scripted click: down now, up right after the program's next status read.
void HostMouseClick(Platform& pc, int button);

// ---------------------------------------------------------------------------
// Clock. The time is local civil time in seconds since 1970-01-01 00:00
// (no time zone: what the machine's clock shows). All readings between two
// waits come from one sample, so a date and a time read together agree.

std::string DateText(Platform& pc);   // "mm-dd-yyyy"
std::string TimeText(Platform& pc);   // "hh:mm:ss", the whole second
float SecondsOfDay(Platform& pc);     // 0 … 86399.99, to 1/100 s
double ClockNow(Platform& pc);        // the current sample
void SampleClock(Platform& pc);       // takes a new sample from the host
double LocalClockNow();               // this computer's local time now

// Days since 1970-01-01 for a civil date, and back.
long long DaysFromCivil(int year, int month, int day);
void CivilFromDays(long long days, int& year, int& month, int& day);

// ---------------------------------------------------------------------------
// Refresh timer: one periodic handler that runs only at the program's safe
// points (ServeRefreshTimer), never while suspended; ticks missed while
// suspended run once, at the first safe point after the resume.

struct RefreshTimer {
  bool started = false;
  bool suspended = true;
  bool inHandler = false;
  double interval = 1;  // seconds
  double nextDue = 0;   // clock time of the next tick
  std::function<void()> handler;
};

void RefreshTimerStart(Platform& pc, int intervalSeconds, std::function<void()> handler);
void RefreshTimerSuspend(Platform& pc);
void RefreshTimerResume(Platform& pc);
void ServeRefreshTimer(Platform& pc);  // a safe point: runs the handler when due
double RefreshTimerDeadline(const Platform& pc);  // next tick, or +∞

// ---------------------------------------------------------------------------
// Waiting. The program calls this wherever it has nothing else to do; it
// returns at the next key or mouse event, or at the deadline (clock time).

constexpr double kNoDeadline = std::numeric_limits<double>::infinity();
bool HasPendingInput(const Platform& pc);
void WaitForInput(Platform& pc, double deadline = kNoDeadline);

// ---------------------------------------------------------------------------
// Sequential text files by number (1–15). Lines end CR LF; every line
// written reaches the disk (flushed and synced) before the call returns.

enum class FileMode { Read, Write, Append };

struct OpenedFile {
  int fd = -1;
  FileMode mode = FileMode::Read;
  std::string name;
  std::string buffer;     // read: what is not consumed yet; write: the line so far
  bool atEnd = false;     // read: nothing more in the file
};

struct FileTable {
  std::array<OpenedFile, 16> files;
};

// 0 when opened; otherwise a nonzero error number (nothing is opened).
// `shownName`, when given, is the name the machine's messages use for the
// file (a file found in another folder keeps the name the observer knows).
int OpenFile(Platform& pc, int number, const std::string& name, FileMode mode,
             const std::string& shownName = {});
// The same, failing with the machine's message when the open fails.
void OpenFileOrFail(Platform& pc, int number, const std::string& name, FileMode mode);
// The next item: up to a comma or a line end, outer blanks dropped.
// Past the end: fails with "Input past end of file: NAME".
std::string ReadItem(Platform& pc, int number);
void WriteFileText(Platform& pc, int number, std::string_view text, bool lineEnd = false);
void CloseFile(Platform& pc, int number);  // closing an unopened number is harmless
void CloseAllFiles(Platform& pc);

// The machine's own words for a failed file service.
std::string FileErrorMessage(int errorNumber, const std::string& name);

// ---------------------------------------------------------------------------
// The host: where time and input come from, and where the screen goes.

struct Host {
  virtual ~Host() = default;
  // Local civil time now, seconds since 1970-01-01 00:00.
  virtual double Now() = 0;
  // Blocks until input arrives (fed through PushKey, HostMouse…) or the
  // clock reaches `deadline`. Throws InputExhausted when no more can come.
  virtual void Wait(Platform& pc, double deadline) = 0;
  // The visible screen may have changed.
  virtual void Present(Platform&) {}
};

// A host for tests and tools: time moves only by hand or to the deadline of a
// wait; waiting with nothing queued and no deadline ends the input.
struct ManualHost : Host {
  double now = 0;
  double Now() override { return now; }
  void Wait(Platform& pc, double deadline) override;
};

struct Platform {
  Display display;
  Keyboard keyboard;
  MouseDriver mouse;
  RefreshTimer timer;
  FileTable files;
  double clockSample = 0;
  // Set by the host when the observer asks to stop (window closed, SIGTERM).
  bool stopRequested = false;
  Host* host = nullptr;
};

// A machine switched on: text mode, standard palette, host attached.
void PowerOn(Platform& pc, Host& host);

}  // namespace talvine
