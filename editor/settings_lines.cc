/*
 * Words the diagnostics of the settings lines and passes those that are not errors to the step
 * runner as warnings.
 */
#include "editor/settings_lines.h"

#include "platform/cp437.h"

namespace kestrum {

std::string SettingsLineReason(const bbs::Settings& settings,
                               const bbs::SettingsDiagnostic& diagnostic) {
  std::string reason = diagnostic.reason;
  const bool unread =
      diagnostic.problem == bbs::SettingsProblem::kNotNameValue ||
      diagnostic.problem == bbs::SettingsProblem::kUnknownName;
  // An unread line may be a misspelt DAYS, as "DYAS = 2" is, so the consequence is added only when
  // no DAYS line was found.
  if (unread && settings.Find(bbs::SettingName::kDays) == nullptr) {
    reason += "; with no DAYS line, suspensions stay off";
  }
  return reason;
}

void WarnOfSettingsLines(EditorRun& run) {
  const bbs::Settings settings = bbs::SettingsOf(run.config());
  for (const bbs::SettingsDiagnostic& diagnostic : settings.diagnostics()) {
    if (diagnostic.severity == bbs::SettingsSeverity::kError) continue;
    run.steps().Warn(run.config_name() + " line " +
                     std::to_string(diagnostic.line) + ": \"" +
                     dos::Cp437ToUtf8(diagnostic.text) + "\" " +
                     SettingsLineReason(settings, diagnostic));
  }
}

}  // namespace kestrum
