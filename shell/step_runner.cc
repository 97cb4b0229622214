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

std::string StepRunner::Described(const dos::Failure& failure) const {
  const dos::FailureDetail& d = failure.detail();
  if (!d.dos_path.empty() || !d.host_path.empty()) return failure.Describe();
  // A failure that names no file took place in the file of the tag.
  dos::FailureDetail in_step = d;
  in_step.dos_path = file_;
  if (d.error != 0) in_step.unset_variable = dos::UnmappedDriveVariable(file_);
  return dos::Failure(std::move(in_step)).Describe();
}

std::string StepRunner::Detail(const std::exception_ptr& failure) const {
  std::string text;
  try {
    std::rethrow_exception(failure);
  } catch (const dos::Failure& f) {
    text = Described(f);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown failure";
  }
  return text;
}

void StepRunner::Notify(const dos::DosPath& file,
                        const std::string& text) noexcept {
  if (notices_ == nullptr) return;
  try {
    dos::FailureDetail detail = file.Names();
    detail.reason = text;
    const dos::Failure notice(std::move(detail));
    *notices_ << StandardErrorLine(program_, Described(notice)) << '\n'
              << std::flush;
  } catch (...) {
    // Standard error is gone: the wait goes on untold.
  }
}

dos::LockPatience StepRunner::Patience(std::chrono::milliseconds limit) {
  dos::LockPatience patience;
  patience.limit = limit;
  patience.waiting = [this](const dos::DosPath& file, pid_t holder) {
    Notify(file, "waiting for the lock held by " + dos::HolderText(holder));
  };
  return patience;
}

Next StepRunner::HandleFailure(dos::Console& console,
                               const std::exception_ptr& failure) noexcept {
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
                      const std::exception_ptr& cause) noexcept {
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

void StepRunner::Tell(const dos::Failure& failure) noexcept {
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
                                  ConfigClose close, int optional_lines) {
  const dos::DosPath path = dos::DosPath::Resolve(typed);
  steps.SetTag(ErrorTag::kNoConfig, std::string(shown));
  bbs::TextFile file(path);
  steps.SetTag(ErrorTag::kConfigurationError, std::string(typed));
  bbs::Config config;
  try {
    config = bbs::ReadConfig(file.reader(), line_count, optional_lines);
  } catch (const dos::Failure&) {
    if (!file.reader().AtEnd()) throw;  // not the end: a read that failed
    dos::FailureDetail detail = path.Names();
    detail.reason =
        bbs::TooFewLinesReason(file.file(), line_count, steps.program());
    throw dos::Failure(std::move(detail));
  }
  if (close == ConfigClose::kFails) file.Close();
  // Otherwise the file closes here; a file only read has nothing to lose.
  return config;
}

}  // namespace shell
