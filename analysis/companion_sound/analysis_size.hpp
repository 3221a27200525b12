// A preset's analysis of a companion's sound, refused before any of it is
// allocated when an iteration would hold more than ondrel lets one hold:
// the same footprint and the same bound as ondrel's, so that what ondrel
// refuses to analyse a companion does not try either.
#pragma once

#include <string>

#include "analysis/soundfile/file_obj.hpp"
#include "preset/settings.hpp"

namespace ondrel::companion_sound {

// steps: resolved for the sound that reader holds (mono). Throws
// cli::Failure input_unusable "sound 'path': iteration N would hold S
// samples at once, more than the 1073741824 allowed (sample rate R Hz,
// window W samples, FFT F samples)" for the first step that would.
void refuse_oversized_analysis(const AnalysisSteps& steps, const readsnd::FileObj& reader, const std::string& path);

}  // namespace ondrel::companion_sound
