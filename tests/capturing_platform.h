// The real platform with standard output captured, and the runner's 300 s
// wait replaceable, for tests with real processes and files.
#pragma once

#include <string>

#include "platform/platform.h"
#include "services/command_runner.h"

namespace tessark {

// Hands calls on to another Platform but keeps what goes through Write in memory, so a test can
// run real children on real files and still compare the printed text. The overrides that start a
// child also swap the runner's timeout for the one the test sets. A test reads output and last
// once the code under test has returned; nothing here resets them.
class CapturingPlatform : public Platform {
 public:
  // The layer is held by reference and not owned, so it must outlive this object. A test may pass
  // a platform of its own to put the capture on top of it.
  explicit CapturingPlatform(Platform& layer = SystemPlatform()) : real(layer) {}

  Platform& real;
  // Grows over the life of the object; a test that checks two runs separately has to clear it in
  // between.
  std::string output;
  // Outcome of the latest RunChild or RunChildRelayed, so a test can look at it even where the
  // code under test hands back less. StartCapturedChild and WaitForChildren leave it alone.
  ChildOutcome last;
  // Equal to the constant at first, so nothing changes until a test sets it. With 200 here, a call
  // that passes kCommandTimeoutMs gets 200 ms, while one that passes 5000 keeps its 5000.
  uint32_t timeout = kCommandTimeoutMs;  ///< stands in for the runner's 300 s

  void Write(std::string_view text) override { output.append(text); }
  using Platform::RunChild;
  // The using-declaration above is needed because an override hides base-class overloads of the
  // same name; without it they could not be called on a CapturingPlatform.
  ChildOutcome RunChild(const std::string& line, const ChildStreams& streams,
                        uint32_t timeoutMs) override {
    last = real.RunChild(line, streams, timeoutMs == kCommandTimeoutMs ? timeout : timeoutMs);
    return last;
  }
  using Platform::StartCapturedChild;
  ChildOutcome StartCapturedChild(const std::string& line, const std::string& directory,
                                  const std::string& outputPath, uint32_t timeoutMs,
                                  ChildId* id) override {
    return real.StartCapturedChild(line, directory, outputPath,
                                   timeoutMs == kCommandTimeoutMs ? timeout : timeoutMs, id);
  }
  // The wait is passed on unchanged, even if it equals kCommandTimeoutMs; the replaceable limit
  // was already applied when the child was started.
  bool WaitForChildren(const std::vector<ChildId>& children, uint32_t waitMs, size_t* which,
                       ChildOutcome* outcome) override {
    return real.WaitForChildren(children, waitMs, which, outcome);
  }

  ChildOutcome RunChildRelayed(const std::string& line, const ChildStreams& streams,
                               uint32_t timeoutMs, ChildRelay& relay) override {
    last = real.RunChildRelayed(line, streams, timeoutMs == kCommandTimeoutMs ? timeout : timeoutMs,
                                relay);
    return last;
  }
  // Error text is not captured: it goes to the real layer, so a check of output cannot find it.
  void WriteError(std::string_view text) override { real.WriteError(text); }
  bool ErrorIsTerminal() override { return real.ErrorIsTerminal(); }
  int TerminalColumns() override { return real.TerminalColumns(); }
  int64_t MonotonicMs() override { return real.MonotonicMs(); }
  int ReadKey() override { return real.ReadKey(); }
  void OnInterrupt(InterruptText text) override { real.OnInterrupt(std::move(text)); }
  // A real pause: code that waits before a retry holds the test up for the full time.
  void Sleep(uint32_t ms) override { real.Sleep(ms); }
  int64_t CurrentTime() override { return real.CurrentTime(); }
  std::string LocalTimeText() override { return real.LocalTimeText(); }
  bool LocalTimeToUtc(int y, int mo, int d, int h, int mi, int64_t* utc) override {
    return real.LocalTimeToUtc(y, mo, d, h, mi, utc);
  }
  std::string ReadProfileString(const std::string& s, const std::string& k, const std::string& d,
                                const std::string& p) override {
    return real.ReadProfileString(s, k, d, p);
  }
  std::vector<std::string> ReadProfileKeys(const std::string& s, const std::string& p) override {
    return real.ReadProfileKeys(s, p);
  }
  std::string JoinPath(const std::string& p, const std::string& n) override {
    return real.JoinPath(p, n);
  }
  bool FullPath(const std::string& p, std::string* f) override { return real.FullPath(p, f); }
  bool PathExists(const std::string& p) override { return real.PathExists(p); }
  bool ChangeDirectory(const std::string& p) override { return real.ChangeDirectory(p); }
  bool MakeDirectory(const std::string& p) override { return real.MakeDirectory(p); }
  bool RemoveFile(const std::string& p) override { return real.RemoveFile(p); }
  bool RemoveTree(const std::string& p) override { return real.RemoveTree(p); }
  bool WriteWholeFile(const std::string& p, std::string_view c) override {
    return real.WriteWholeFile(p, c);
  }
  bool AppendDurably(const std::string& p, std::string_view t) override {
    return real.AppendDurably(p, t);
  }
  bool FileSize(const std::string& p, uint64_t* s) override { return real.FileSize(p, s); }
  bool RenameFile(const std::string& f, const std::string& t) override {
    return real.RenameFile(f, t);
  }
  bool SameContents(const std::string& a, const std::string& b) override {
    return real.SameContents(a, b);
  }
  bool SetModificationTime(const std::string& p, int64_t s) override {
    return real.SetModificationTime(p, s);
  }
  ReadStatus ReadWholeFile(const std::string& p, std::string* c) override {
    return real.ReadWholeFile(p, c);
  }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& p) override {
    return real.CreateOutputFile(p);
  }
  std::unique_ptr<OutputFile> AppendOutputFile(const std::string& p) override {
    return real.AppendOutputFile(p);
  }
  bool ReadFileHead(const std::string& p, size_t n, std::string* h, uint64_t* s) override {
    return real.ReadFileHead(p, n, h, s);
  }
  bool ToUtf8(std::string_view t, std::string* u) override { return real.ToUtf8(t, u); }
  bool FromUtf8(std::string_view u, std::string* t) override { return real.FromUtf8(u, t); }
  void PutEnvironment(const std::string& nv) override { real.PutEnvironment(nv); }
  void RemoveEnvironment(const std::string& n) override { real.RemoveEnvironment(n); }
  LockStatus LockFileExclusive(const std::string& p, std::string* h) override {
    return real.LockFileExclusive(p, h);
  }
  LeadByteTest LeadByte() override { return real.LeadByte(); }
  bool LocaleCarries(std::string_view t) override { return real.LocaleCarries(t); }
  std::string LocaleCharset() override { return real.LocaleCharset(); }
};

}  // namespace tessark
