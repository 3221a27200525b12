#include "output/lisp_writer.hpp"

#include <stdexcept>

namespace ondrel {

void write_lisp_model(const std::string&, const std::string&, const AnalysisSettings&,
                      const ResonanceModel&, std::int32_t, std::int32_t, float) {
  throw std::logic_error("write_lisp_model is not built yet");
}
void write_lisp_model(const std::string&, const std::string&, const AnalysisSettings&,
                      const ResonanceModel&, std::int32_t, std::int32_t, float, std::time_t) {
  throw std::logic_error("write_lisp_model is not built yet");
}
void write_lisp_merged_model(const std::string&, const std::string&, const AnalysisSteps&,
                             const MergeSteps&, const IterationSizesList&, const ResonanceModel&,
                             float) {
  throw std::logic_error("write_lisp_merged_model is not built yet");
}
void write_lisp_merged_model(const std::string&, const std::string&, const AnalysisSteps&,
                             const MergeSteps&, const IterationSizesList&, const ResonanceModel&,
                             float, std::time_t) {
  throw std::logic_error("write_lisp_merged_model is not built yet");
}

}  // namespace ondrel
