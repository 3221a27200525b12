// The formats that carry the model as data: the JSON document, a table, and
// the flat triple list of Max resonator banks.
#include <cmath>

#include "export/formats.hpp"

namespace ondrel::exporting {

std::string write_json(const ExportModel& model) {
  models::JsonModel out;
  if (model.json) {
    // A JSON model keeps what it knows of the sound and, per resonance,
    // its phase, uncertainties, split and whether a refinement fitted it; the amplitudes follow the gain.
    out.sound = model.json->sound;
    out.span_s = model.json->span_s;
    out.noise_rms = model.json->noise_rms;
    // The phases are the onset's, so the onset goes with them. The fit
    // describes the model's levels: a gain other than 1 makes it another
    // model, which nobody has measured.
    out.onset_s = model.json->onset_s;
    if (model.gain == 1.0) out.fit = model.json->fit;
  } else if (model.source_sample_rate) {
    out.sound = models::JsonSound{};
    out.sound->sample_rate = model.source_sample_rate;
  }
  for (const Mode& m : model.modes) {
    models::JsonResonance r = models::json_resonance(m.frequency, m.amplitude, m.bandwidth);
    if (model.json) {
      const models::JsonResonance& in = model.json->resonances.at(m.index);
      r.phase_rad = in.phase_rad;
      r.frequency_std_hz = in.frequency_std_hz;
      if (in.amplitude_std) r.amplitude_std = *in.amplitude_std * std::abs(model.gain);
      r.bandwidth_std_hz = in.bandwidth_std_hz;
      r.split_from = in.split_from;
      r.refined = in.refined;
    }
    out.resonances.push_back(r);
  }
  return models::write_json_model(out);
}

std::string write_csv(const ExportModel& model) {
  std::string text = "frequency_hz,amplitude,bandwidth_hz,decay_rate,t60_s,q,level_db\n";
  for (const Mode& m : model.modes) {
    const std::optional<double> level = models::level_db_of(m.amplitude);
    text += number(m.frequency) + "," + number(m.amplitude) + "," + number(m.bandwidth) + "," +
            number(decay_rate(m)) + "," + number(t60(m)) + "," + number(quality(m)) + "," +
            (level ? number(*level) : std::string()) + "\n";
  }
  return text;
}

// One line "f gain delta f gain delta ...": frequency in Hz, the model's
// linear amplitude, decay rate pi bw in 1/s.
std::string write_resonators(const ExportModel& model) {
  std::string text;
  for (const Mode& m : model.modes) {
    if (!text.empty()) text += ' ';
    text += number(m.frequency) + " " + number(m.amplitude) + " " + number(decay_rate(m));
  }
  return text + "\n";
}

}  // namespace ondrel::exporting
