// TEMPORARY: replaced by the real probe when the executable branch is merged.
#include "exehead3/exe_probe.h"

int32_t ExeProbe(ExeAnalysis& analysis, const std::string&, char) {
  analysis.kind = ExeKind::None;
  return 20;
}
void ExeRelease(ExeAnalysis& analysis) { analysis.probeFile.reset(); }
