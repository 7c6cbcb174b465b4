#include "platform/terminal/terminal_input.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/terminal/terminal_presenter.h"

namespace qv {

namespace {

// The resize signal and a stop asked for from outside (SIGTSTP) are turned into bytes on a
// pipe, so that one poll() waits for the terminal and for the signals together.
int wakeRead = -1;
int wakeWrite = -1;
struct sigaction previousWinch {};
struct sigaction previousStop {};
constexpr char resizeByte = 'w';
constexpr char stopByte = 'z';

void wake(char byte) {
  const int saved = errno;
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &byte, 1);
  errno = saved;
}

void onWinch(int) {
  wake(resizeByte);
}

void onStop(int) {
  wake(stopByte);
}

// Ctrl+Z, typed: in raw mode it arrives as a character and not as the signal.
constexpr Key suspendKey = charKey(0x1A);

bool isWheel(const MouseReport& report) {
  return report.action == MouseReport::Action::wheelUp ||
         report.action == MouseReport::Action::wheelDown;
}

struct NamedKey {
  const char* capability;
  Key key;
};

// The keys of the terminal's description that the program knows, for terminals whose keys
// differ from what the decoder knows already.
constexpr NamedKey describedKeys[] = {
    {"kcuu1", keys::up},           {"kcud1", keys::down},      {"kcuf1", keys::right},
    {"kcub1", keys::left},         {"khome", keys::home},      {"kend", keys::end},
    {"kpp", keys::pageUp},         {"knp", keys::pageDown},    {"kich1", keys::insert},
    {"kdch1", keys::del},          {"kcbt", extendedKey(15)},  {"kPRV5", keys::ctrlPageUp},
    {"kNXT5", keys::ctrlPageDown}, {"kHOM5", keys::ctrlHome},  {"kEND5", keys::ctrlEnd},
    {"kf1", extendedKey(59)},      {"kf2", extendedKey(60)},   {"kf3", extendedKey(61)},
    {"kf4", extendedKey(62)},      {"kf5", extendedKey(63)},   {"kf6", extendedKey(64)},
    {"kf7", extendedKey(65)},      {"kf8", extendedKey(66)},   {"kf9", extendedKey(67)},
    {"kf10", extendedKey(68)},     {"kf11", extendedKey(133)}, {"kf12", extendedKey(134)},
};

std::vector<std::pair<std::string, Key>> describedSequences() {
  std::vector<std::pair<std::string, Key>> sequences;
  for (const NamedKey& named : describedKeys) {
    const char* bytes = ::tigetstr(named.capability);
    if (bytes && bytes != reinterpret_cast<const char*>(-1) && *bytes)
      sequences.emplace_back(bytes, named.key);
  }
  return sequences;
}

}  // namespace

TerminalInput::TerminalInput(TerminalPresenter& presenter, const TerminalCharset& charset)
    : presenter_(presenter),
      decoder_(describedSequences(), charset.typedCharacters()),
      escapeDelay_(escapeDelayFrom(std::getenv("ESCDELAY"))),
      fd_(STDIN_FILENO) {
  // The program reads the terminal itself; curses must not peek at it while it updates.
  ::typeahead(-1);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot make the pipe for the resize signal");
  wakeRead = fds[0];
  wakeWrite = fds[1];
  struct sigaction action {};
  action.sa_handler = onWinch;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &previousWinch);
  action.sa_handler = onStop;
  ::sigaction(SIGTSTP, &action, &previousStop);
}

TerminalInput::~TerminalInput() {
  ::sigaction(SIGWINCH, &previousWinch, nullptr);
  ::sigaction(SIGTSTP, &previousStop, nullptr);
  ::close(wakeRead);
  ::close(wakeWrite);
  wakeRead = wakeWrite = -1;
}

int TerminalInput::escapeDelayFrom(const char* value) {
  if (!value || !*value) return defaultEscapeDelay;
  errno = 0;
  char* end = nullptr;
  const long milliseconds = std::strtol(value, &end, 0);
  if (errno != 0 || end == value || *end != '\0' || milliseconds < 0 ||
      milliseconds > std::numeric_limits<int>::max())
    return defaultEscapeDelay;
  return static_cast<int>(milliseconds);
}

void TerminalInput::takeSignals() {
  char drain[64];
  bool resize = false;
  for (ssize_t got; (got = ::read(wakeRead, drain, sizeof drain)) > 0;) {
    const std::string_view bytes(drain, static_cast<std::size_t>(got));
    resize = resize || bytes.find(resizeByte) != std::string_view::npos;
    suspendWanted_ = suspendWanted_ || bytes.find(stopByte) != std::string_view::npos;
  }
  if (resize) resized();
}

void TerminalInput::suspendIfWanted() {
  if (!suspendWanted_) return;
  suspendWanted_ = false;
  if (suspendProgram) suspendProgram();
  // The terminal may have another size now; whatever it is, the screen is drawn again.
  resized();
  presenter_.present();
}

void TerminalInput::resized() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    ::resizeterm(size.ws_row, size.ws_col);
  presenter_.repaintAll();
}

int TerminalInput::pasteSilenceLeft() const {
  const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - lastRead_);
  return static_cast<int>(std::max<std::int64_t>(0, pasteSilenceMilliseconds - silent.count()));
}

void TerminalInput::present() {
  presenter_.present();
}

bool TerminalInput::read(bool wait) {
  bool arrived = false;
  for (;;) {
    const bool inPaste = decoder_.inPaste();
    const int pasteLeft = inPaste ? pasteSilenceLeft() : 0;
    if (inPaste && pasteLeft == 0) {
      decoder_.endPaste();  // its end marker was lost: the keys after it are typed again
      continue;
    }
    int timeout = 0;
    if (wait && !arrived) {
      // Inside a paste the Escape delay does not apply; only a long silence ends it.
      timeout = inPaste ? pasteLeft : decoder_.waiting() ? escapeDelay_ : -1;
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read the terminal");
    }
    if (ready == 0) {
      if (timeout <= 0) return arrived;
      if (inPaste) continue;  // the silence is measured again at the top
      decoder_.timeOut();     // the Escape delay passed
      arrived = takeEvents() || arrived;
      continue;
    }
    if (fds[1].revents & POLLIN) {
      takeSignals();
      presenter_.present();
      arrived = true;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      char buffer[4096];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) throw std::runtime_error("the terminal has gone");
      lastRead_ = std::chrono::steady_clock::now();
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
      arrived = takeEvents() || arrived;
      // A wait ends with what arrived: the poll for more before the next page is presented
      // takes in what came after it, so another poll here would find nothing.
      if (wait && arrived && !suspendWanted_) return true;
    }
    if (suspendWanted_) {
      suspendIfWanted();
      arrived = true;
    }
  }
}

bool TerminalInput::takeEvents() {
  bool any = false;
  // Keys and clicks made while the page cannot be seen are aimed at nothing: they are
  // dropped, so that no command is carried out blind.
  if (presenter_.showsTooSmall()) decoder_.events.clear();
  while (!decoder_.events.empty()) {
    const InputEvent event = decoder_.events.front();
    decoder_.events.pop_front();
    MouseState state = mouseReports_.empty() ? mouse : mouseReports_.back();
    if (const Key* key = std::get_if<Key>(&event)) {
      if (*key == suspendKey) {
        suspendWanted_ = true;  // the keys after it wait until the program is back
        continue;
      }
      keys_.push_back(*key);
      any = true;
      // A terminal or multiplexer may lose a release: a key lets every button go, so that a
      // loop waiting for the buttons to come up cannot wait for ever.
      if (!keepMouse_ || state.buttons == 0) continue;
      state.buttons = 0;
    } else if (!keepMouse_) {
      continue;
    } else if (isWheel(std::get<MouseReport>(event))) {
      wheelTurns_ += std::get<MouseReport>(event).action == MouseReport::Action::wheelUp ? -1 : 1;
      any = true;
      continue;
    } else if (!applyMouseReport(state, std::get<MouseReport>(event))) {
      continue;
    }
    if (mouseReports_.size() >= maxMouseReports) {
      mouse = mouseReports_.front();
      mouseReports_.pop_front();
    }
    mouseReports_.push_back(state);
    any = true;
  }
  return any;
}

std::optional<Key> TerminalInput::takeKey() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TerminalInput::takeMouseReport() {
  if (mouseReports_.empty()) return false;
  mouse = mouseReports_.front();
  mouseReports_.pop_front();
  return true;
}

void TerminalInput::settleMouse() {
  if (mouseReports_.empty()) return;
  mouse = mouseReports_.back();
  mouseReports_.clear();
}

}  // namespace qv
