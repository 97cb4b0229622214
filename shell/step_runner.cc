#include "shell/step_runner.h"

#include <algorithm>
#include <ostream>

#include "common/line_ends.h"
#include "common/text_file.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/shared_file.h"

namespace shell {

std::string StandardErrorLine(std::string_view program, std::string_view text) {
  std::string line(program);
  line += ": ";
  line += text;
  return dos::ControlsAsGlyphs(line);
}

StepRunner::StepRunner(std::string_view program,
                       std::span<const TagMessage> messages,
                       dos::Console& console, std::ostream& diagnostics,
                       std::ostream* notices)
    : program_(program),
      messages_(messages),
      console_(console),
      out_(diagnostics),
      notices_(notices) {}

const TagMessage* StepRunner::Entry() const {
  auto it = std::find_if(messages_.begin(), messages_.end(),
                         [this](const TagMessage& m) { return m.tag == tag_; });
  return it == messages_.end() ? nullptr : &*it;
}

std::string StepRunner::Message() const {
  const TagMessage* entry = Entry();
  if (entry == nullptr) return std::string(kUnknownErrorMessage);
  std::string text(entry->text);
  if (entry->names_file) text += file_;
  return text;
}

std::string StepRunner::HostPath(std::string_view dos_path) {
  std::string host = dos::HostPath(dos_path);
  names_.emplace_back(std::string(dos_path), host);
  return host;
}

std::string StepRunner::Described(dos::Failure& f) const {
  // A failure that names no file took place in the file of the step; the
  // first resolution that matches names the other path.
  const dos::FailureDetail& d = f.detail();
  if (d.dos_path.empty() && d.host_path.empty()) f.SetDosPath(file_);
  for (const auto& [dos_path, host] : names_) {
    if (d.dos_path.empty() && host == d.host_path) f.SetDosPath(dos_path);
    if (d.host_path.empty() && dos_path == d.dos_path) f.SetHostPath(host);
  }
  // A file operation on an unmapped drive worked on the host's root.
  if (d.error != 0) {
    f.SetUnsetVariable(dos::UnmappedDriveVariable(d.dos_path));
  }
  return f.Describe();
}

std::string StepRunner::Detail(std::exception_ptr failure) const {
  std::string text;
  try {
    std::rethrow_exception(failure);
  } catch (dos::Failure& f) {
    text = Described(f);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown failure";
  }
  return text;
}

void StepRunner::Notify(const std::string& host_path,
                        const std::string& text) noexcept {
  if (notices_ == nullptr) return;
  try {
    dos::Failure notice(
        dos::FailureDetail{.host_path = host_path, .reason = text});
    *notices_ << StandardErrorLine(program_, Described(notice)) << '\n'
              << std::flush;
  } catch (...) {
    // Standard error is gone: the wait goes on untold.
  }
}

dos::LockPatience StepRunner::Patience(std::chrono::milliseconds limit) {
  dos::LockPatience patience;
  patience.limit = limit;
  patience.waiting = [this](const std::string& host_path, pid_t holder) {
    Notify(host_path,
           "waiting for the lock held by " + dos::HolderText(holder));
  };
  return patience;
}

Next StepRunner::HandleFailure(dos::Console& console,
                               std::exception_ptr failure) noexcept {
  try {
    Keep(StandardErrorLine(program_, Detail(failure)));
  } catch (...) {
    // Out of memory: the console message still goes out.
  }
  try {
    const TagMessage* entry = Entry();
    console.SetColour(dos::kBrightRed, dos::kBlack);
    console.PrintLine(Message());
    if (entry != nullptr && entry->next == Next::kGoOn) {
      // The run goes on in the colour of its step lines.
      console.SetColour(dos::kBrightWhite, dos::kBlack);
      return Next::kGoOn;
    }
  } catch (...) {
    // The console itself failed: nothing more can be shown.
  }
  return Next::kFinish;
}

void StepRunner::Warn(std::string_view text,
                      std::exception_ptr cause) noexcept {
  try {
    std::string line = "warning: ";
    line += text;
    if (cause) line += ": " + Detail(cause);
    Keep(StandardErrorLine(program_, line));
  } catch (...) {
    // Out of memory: a warning is not worth more.
  }
}

void StepRunner::Keep(std::string line) {
  diagnostics_.push_back(std::move(line));
}

void StepRunner::Note(std::string_view text) noexcept {
  try {
    Keep(StandardErrorLine(program_, text));
  } catch (...) {
    // Out of memory: a note is not worth more.
  }
}

void StepRunner::Tell(dos::Failure failure) noexcept {
  try {
    Keep(StandardErrorLine(program_, Described(failure)));
  } catch (...) {
    // Out of memory: the console has said what matters.
  }
}

void StepRunner::Finish() noexcept {
  try {
    for (const std::string& line : diagnostics_) out_ << line << '\n';
    out_.flush();
    diagnostics_.clear();
  } catch (...) {
    // Standard error is gone: nothing more can be told.
  }
}

bbs::Config ReadConfigurationFile(StepRunner& steps, std::string_view typed,
                                  std::string_view shown, int line_count,
                                  ConfigClose close) {
  steps.SetTag(ErrorTag::kNoConfig, std::string(shown));
  bbs::TextFile file(steps.HostPath(typed));
  steps.SetTag(ErrorTag::kConfigurationError, std::string(typed));
  bbs::Config config;
  try {
    config = bbs::ReadConfig(file.reader(), line_count);
  } catch (const dos::Failure&) {
    if (!file.reader().AtEnd()) throw;  // not the end: a read that failed
    throw dos::Failure(
        bbs::TooFewLinesReason(file.file(), line_count, steps.program()));
  }
  if (close == ConfigClose::kFails) file.Close();
  // Otherwise the file closes here; a file only read has nothing to lose.
  return config;
}

}  // namespace shell
