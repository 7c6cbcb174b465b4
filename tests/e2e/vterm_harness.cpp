/*
 * Runs a program in a pseudo-terminal and plays the terminal for it. Bytes read from the master
 * side go through splitPrivateModes into libvterm, and the tests then query its screen by cell,
 * row or cursor. Reading happens only inside the wait calls, through readOnce, so the screen, the
 * mode fields and the byte log stand still between waits. Once waitpid has collected the child,
 * exited_ is set, which keeps later calls and the destructor from waiting for the same pid again.
 */
#include "tests/e2e/vterm_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "platform/text/cp437.h"

namespace qv::e2e {

std::string builtProgram(const std::string& name) {
  return std::string(QV_BINARY_DIR) + "/" + name;
}

namespace {

// The property decides which member of the value union is filled, so each case must read the
// matching one. Returning 1 accepts the change; on 0 libvterm would not store it.
int setTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* t = static_cast<VtermTerminal*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      t->cursorVisible = value->boolean;
      break;
    case VTERM_PROP_CURSORSHAPE:
      t->cursorShape = value->number;
      break;
    case VTERM_PROP_ALTSCREEN:
      t->altScreen = value->boolean;
      break;
    case VTERM_PROP_MOUSE:
      t->mouseMode = value->number;
      break;
    default:
      break;
  }
  return 1;
}

int bell(void* user) {
  ++static_cast<VtermTerminal*>(user)->bells;
  return 1;
}

// libvterm keeps a pointer to this table, so it has to outlive the terminals that use it.
const VTermScreenCallbacks callbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = setTermProp,
    .bell = bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

// A default colour still carries a type beneath its default flag, so that test comes first. Direct
// colours start at 1000 to stay clear of the palette's 0 to 255: red 1, green 2, blue 3 gives 1000
// + 65536 + 512 + 3 = 67051.
int paletteIndex(const VTermColor& color, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color)) return -1;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return 1000 + (color.rgb.red << 16 | color.rgb.green << 8 | color.rgb.blue);
}

// libvterm takes only the first mode of a DEC private mode set or reset ("\e[?1006;1000h"
// as curses sends it): hand it one sequence per mode, as xterm would read them.
std::string splitPrivateModes(std::string& pending, const char* bytes, std::size_t length) {
  std::string in = pending + std::string(bytes, length);
  pending.clear();
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    // Plain bytes are copied through, except a lone ESC or ESC [ at the very end: that may be the
    // start of a private sequence, so it falls through and is kept in pending.
    if (in.compare(i, 3, "\033[?") != 0 &&
        !(in.size() - i < 3 &&
          in.compare(i, std::string::npos, std::string("\033[?").substr(0, in.size() - i)) == 0)) {
      out += in[i++];
      continue;
    }
    std::size_t end = i + 3;
    while (end < in.size() && (std::isdigit(static_cast<unsigned char>(in[end])) || in[end] == ';'))
      ++end;
    if (end >= in.size()) {
      pending = in.substr(i);  // the rest comes with the next read
      break;
    }
    const char final = in[end];
    // Other private sequences, such as a query, pass unchanged.
    if (final != 'h' && final != 'l') {
      out += in.substr(i, end + 1 - i);
    } else {
      std::size_t start = i + 3;
      // For 1006;1000 with final h this gives one sequence for 1006 and one for 1000. The <= lets
      // a sequence without any number through once, as it came.
      while (start <= end) {
        std::size_t semicolon = in.find(';', start);
        if (semicolon == std::string::npos || semicolon > end) semicolon = end;
        out += "\033[?" + in.substr(start, semicolon - start) + final;
        start = semicolon + 1;
      }
    }
    i = end + 1;
  }
  return out;
}

}  // namespace

VtermTerminal::VtermTerminal(const std::vector<std::string>& argv, int rows, int columns,
                             const std::string& term)
    : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Set before the reset, so that the properties the reset announces already reach this object.
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Without a second buffer libvterm would refuse the switch to the alternate screen, and
  // altScreen would stay false.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  child_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (child_ < 0) throw std::runtime_error("forkpty failed");
  if (child_ == 0) {
    const rlimit noCore{0, 0};  // a signal that dumps core leaves no file behind
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setenv("TERM", term.c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);  // the emulated terminal is UTF-8
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    ::unsetenv("TMUX");
    // The pointers refer to the child's own copy of argv, which lasts until execv replaces the
    // process. execv searches no PATH, so argv[0] must be a path; if it fails, the child ends with
    // status 127.
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
}

// SIGKILL cannot be caught, so the blocking waitpid comes to an end and no zombie is left.
VtermTerminal::~VtermTerminal() {
  if (!exited_) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vt_);
}

void VtermTerminal::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("cannot write to the terminal");
    done += static_cast<std::size_t>(n);
  }
}

// Takes at most one read. False means that nothing came in time or that the read failed, as it
// does on Linux once no process holds the other side. The log gets the raw bytes, the emulator the
// split ones.
bool VtermTerminal::readOnce(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[8192];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output.append(buffer, static_cast<std::size_t>(n));
  const std::string fed = splitPrivateModes(pending_, buffer, static_cast<std::size_t>(n));
  vterm_input_write(vt_, fed.data(), fed.size());
  char reply[1024];
  // A program that asks the terminal something, such as the cursor position, may block until it
  // has the answer, so replies go back at once.
  while (const std::size_t r = vterm_output_read(vt_, reply, sizeof reply))
    send(std::string(reply, r));
  return true;
}

// The condition must hold twice, the second time after 30 ms without output, so a half-drawn
// screen does not pass. It is tested before the deadline, hence at least once even with a time-out
// of zero.
bool VtermTerminal::waitUntil(const std::function<bool()>& condition,
                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) {
      // The rest of an update may still be on its way: take it, then look again.
      while (readOnce(30)) {
      }
      if (condition()) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The child is looked at only when no output came for 20 ms. After its end the remaining
    // output is read, and the condition gets one last look.
    if (!readOnce(20) && !exited_ && ::waitpid(child_, &status_, WNOHANG) == child_) {
      exited_ = true;
      while (readOnce(0)) {
      }
      return condition();
    }
  }
}

bool VtermTerminal::waitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return waitUntil([&] { return screenText().find(text) != std::string::npos; }, timeout);
}

// Gives the raw wait status, to be taken apart with WIFEXITED and its kin: exit code 3 comes back
// as 768 on Linux. If waitUntil already saw the end, the stored status is returned at once.
int VtermTerminal::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    // Output is drained first, as a child blocked on a full terminal buffer could not exit.
    while (readOnce(10)) {
    }
    if (::waitpid(child_, &status_, WNOHANG) == child_) {
      exited_ = true;
      while (readOnce(0)) {
      }
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
  }
  return status_;
}

bool VtermTerminal::lineEditing() const {
  termios modes{};
  if (::tcgetattr(master_, &modes) != 0) return false;
  const auto local = modes.c_lflag;
  return (local & ICANON) && (local & ECHO) && (local & ISIG);
}

void VtermTerminal::signal(int sig) {
  ::kill(child_, sig);
}

// row() and screenText() loop to rows_ and columns_, so these change together with libvterm's
// size. The ioctl makes the kernel send SIGWINCH to the foreground process group.
void VtermTerminal::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

// Positions count from 1 here and from 0 in libvterm. One outside the screen gives a default cell
// with empty text, unlike a blank cell, whose text is a space.
VtermCell VtermTerminal::cell(int r, int c) const {
  VTermScreenCell raw{};
  VTermPos pos{r - 1, c - 1};
  VtermCell out;
  if (!vterm_screen_get_cell(screen_, pos, &raw)) return out;
  // A cell may hold a base character and combining ones; a zero ends the list early.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i]; ++i)
    appendUtf8(out.text, raw.chars[i]);
  if (out.text.empty()) out.text.push_back(' ');
  out.foreground = paletteIndex(raw.fg, true);
  out.background = paletteIndex(raw.bg, false);
  out.bold = raw.attrs.bold;
  out.reverse = raw.attrs.reverse;
  return out;
}

std::string VtermTerminal::row(int r) const {
  std::string text;
  for (int c = 1; c <= columns_; ++c)
    text += cell(r, c).text;
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string VtermTerminal::screenText() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r)
    text += row(r) + "\n";
  return text;
}

int VtermTerminal::cursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermTerminal::cursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

}  // namespace qv::e2e
