#include "services/progress.h"

#include <algorithm>
#include <cstdio>

#include "base/report_text.h"

namespace tessark {

namespace {

std::string Clock(int64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

// The first character start at or after `at`. Without lead bytes the names
// are UTF-8 (or single bytes), and a continuation byte starts nothing.
size_t CharacterStart(std::string_view text, size_t at, LeadByteTest isLead) {
  if (isLead == NoLeadBytes) {
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
  }
  size_t i = 0;
  while (i < at) i += CharWidthAt(text, i, isLead);
  return i;
}

// A control byte would move the cursor: it shows as "?". No trail byte of
// a double-byte character is one.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

}  // namespace

void RateEstimate::Reset(int64_t nowMs, int64_t done) {
  samples_.clear();
  samples_.emplace_back(nowMs, done);
}

void RateEstimate::Record(int64_t nowMs, int64_t done) {
  if (!samples_.empty() && samples_.back().second == done) return;
  samples_.emplace_back(nowMs, done);
  // The baseline is the newest sample at or before the window's start.
  while (samples_.size() > 2 && samples_[1].first <= nowMs - kRateWindowMs) samples_.pop_front();
}

int64_t RateEstimate::LeftMs(int64_t nowMs, int64_t total) const {
  if (samples_.size() < 2) return -1;
  const int64_t baseMs = samples_.front().first;
  const int64_t steps = samples_.back().second - samples_.front().second;
  const int64_t done = samples_.back().second;
  if (done >= total) return 0;
  if (steps <= 0 || nowMs <= baseMs) return -1;
  return (total - done) * (nowMs - baseMs) / steps;
}

std::string StatusText(const Progress& progress, int64_t elapsedMs, int64_t leftMs, int columns,
                       LeadByteTest isLead) {
  const int64_t percent =
      progress.total > 0 ? std::min<int64_t>(100, progress.done * 100 / progress.total) : 100;
  std::string text = std::to_string(progress.done) + "/" + std::to_string(progress.total) + " " +
                     progress.unit.load() + "  " + std::to_string(percent) + "%  " +
                     Clock(elapsedMs / 1000) + " elapsed  ~" +
                     (leftMs < 0 ? std::string("?:??:??") : Clock((leftMs + 999) / 1000)) + " left";
  // The last column stays free: a line that fills it wraps on some terminals.
  const size_t limit = columns > 0 ? static_cast<size_t>(columns) - 1 : 79;
  if (text.size() >= limit) return text.substr(0, limit);  // ASCII so far
  std::string file = Printable(progress.current);
  const size_t room = limit - text.size();
  if (file.empty() || room < 2 + 4) return text;  // "  " and at least "...x"
  if (file.size() > room - 2) {
    file = "..." + file.substr(CharacterStart(file, file.size() - (room - 2 - 3), isLead));
  }
  return text + "  " + file;
}

void StatusLine::Show(const Progress* progress) {
  if (!inner_.ErrorIsTerminal()) return;
  std::lock_guard<std::mutex> hold(output_);
  progress_ = progress;
  startMs_ = inner_.MonotonicMs();
  lastDrawMs_ = startMs_ - kRedrawMs;
}

void StatusLine::Hide() {
  std::lock_guard<std::mutex> hold(output_);
  Erase();
  progress_ = nullptr;
}

bool StatusLine::StartLog(const std::string& path, std::string_view heading) {
  std::lock_guard<std::mutex> hold(output_);
  uint64_t size = 0;
  const bool earlier = inner_.FileSize(path, &size) && size > 0;
  logPath_ = path;
  log_ = inner_.AppendOutputFile(path);
  if (log_ != nullptr && (!earlier || Log("\n")) && Log(heading)) return true;
  log_.reset();
  LogFailed();
  return false;
}

void StatusLine::EndLog() {
  std::lock_guard<std::mutex> hold(output_);
  if (log_ == nullptr) return;
  const bool ended = logAtLineStart_ || log_->Write("\n");
  const bool closed = log_->Close();
  log_.reset();
  if (!ended || !closed) LogFailed();
}

void StatusLine::Write(std::string_view text) {
  std::lock_guard<std::mutex> hold(output_);
  Out(text, false);
}

void StatusLine::WriteError(std::string_view text) {
  std::lock_guard<std::mutex> hold(output_);
  Out(text, true);
}

void StatusLine::Line(std::string_view line, bool error) {
  std::lock_guard<std::mutex> hold(output_);
  Out(line, error);
}

void StatusLine::Tick() {
  std::lock_guard<std::mutex> hold(output_);
  Refresh(false);
}

void StatusLine::Out(std::string_view text, bool error) {
  if (stopped_) return;
  const bool logged = Log(text);
  Erase();
  if (error) {
    inner_.WriteError(text);
  } else {
    inner_.Write(text);
  }
  Written(text);
  if (!logged) LogFailed();
}

bool StatusLine::Log(std::string_view text) {
  if (log_ == nullptr || text.empty()) return true;
  if (!log_->Write(text)) {
    log_.reset();
    return false;
  }
  logAtLineStart_ = text.back() == '\n';
  return true;
}

void StatusLine::LogFailed() {
  Out("The log " + logPath_ + " cannot be written; the run goes on without it\n", false);
}

// The line goes, and what the interrupt says takes a line of its own, on
// the console and in the log; whatever the run writes after it is dropped
// until the process ends.
void StatusLine::OnInterrupt(InterruptText text) {
  if (!text) return inner_.OnInterrupt(nullptr);
  inner_.OnInterrupt([this, text] {
    std::lock_guard<std::mutex> hold(output_);
    Erase();
    stopped_ = true;
    const std::string line = text();
    Log((logAtLineStart_ ? "" : "\n") + line);
    return (atLineStart_ ? "" : "\n") + line;
  });
}

// Children write through pipes whenever their lines have somewhere to go
// besides the console.
ChildOutcome StatusLine::RunChild(const std::string& commandLine, const ChildStreams& streams,
                                  uint32_t timeoutMs) {
  if (progress_ == nullptr && log_ == nullptr) {
    return inner_.RunChild(commandLine, streams, timeoutMs);
  }
  return inner_.RunChildRelayed(commandLine, streams, timeoutMs, *this);
}

// Waiting for the operator or a pause: the line is shown first.
int StatusLine::ReadKey() {
  {
    std::lock_guard<std::mutex> hold(output_);
    Refresh(true);
  }
  return inner_.ReadKey();
}

void StatusLine::Sleep(uint32_t milliseconds) {
  {
    std::lock_guard<std::mutex> hold(output_);
    Refresh(true);
  }
  inner_.Sleep(milliseconds);
}

void StatusLine::Written(std::string_view text) {
  if (!text.empty()) atLineStart_ = text.back() == '\n';
  Refresh(false);
}

void StatusLine::Erase() {
  if (drawn_ == 0) return;
  inner_.WriteError("\r" + std::string(drawn_, ' ') + "\r");
  drawn_ = 0;
}

void StatusLine::Refresh(bool now) {
  if (progress_ == nullptr || stopped_) return;
  if (progress_->unit == nullptr) return Erase();
  const int64_t ms = inner_.MonotonicMs();
  if (progress_->phase != phase_) {
    phase_ = progress_->phase;
    done_ = progress_->done;
    rate_.Reset(ms, done_);
  } else if (progress_->done != done_) {
    done_ = progress_->done;
    rate_.Record(ms, done_);
  }
  // Never over a line that is still being written.
  if (!atLineStart_ || (!now && ms - lastDrawMs_ < kRedrawMs)) return;
  const std::string text = StatusText(*progress_, ms - startMs_, rate_.LeftMs(ms, progress_->total),
                                      inner_.TerminalColumns(), isLead_);
  std::string out = "\r" + text;
  if (drawn_ > text.size()) out += std::string(drawn_ - text.size(), ' ') + "\r" + text;
  inner_.WriteError(out);
  drawn_ = text.size();
  lastDrawMs_ = ms;
}

}  // namespace tessark
