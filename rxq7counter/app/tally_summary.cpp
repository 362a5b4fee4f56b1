/*
 * Builds a tally's summary in one place, so live objects and a machine file's decoded text fill
 * the same fields by the same rules.
 */
#include "app/tally_summary.h"

#include "app/machine_save_file.h"

namespace kvr {

TallySummary tallySummaryOf(const Settings& set, const State& st) {
  TallySummary s;
  s.Games = st.Games;
  s.BigCount = st.BigCount;
  s.RegCount = st.RegCount;
  s.Diff = st.Out - st.In;  // the statistics' Diff
  s.MachineName = set.MachineName.empty() ? set.Name : set.MachineName;  // the model, else the data name
  return s;
}

Result<TallySummary> summarizeTallyText(std::string_view text) {
  auto f = decodeMachineFile(text);
  // When decoding fails, its error goes on to the caller and no summary is computed.
  if (!f.ok()) return Result<TallySummary>::fail(f.err);
  return Result<TallySummary>{tallySummaryOf(f.value.Set, f.value.St), ""};
}

}  // namespace kvr
