#include "analysis/peaks.hpp"

#include <stdexcept>

namespace ondrel {

void extract_peaks(readsnd::FileObj&, const AnalysisSettings&, const matmtl::Vector&, PeakList&,
                   float, float, float) {
  throw std::logic_error("extract_peaks is not built yet");
}
PmaxResult pmax(double, double, double, double) { throw std::logic_error("pmax is not built yet"); }

}  // namespace ondrel
