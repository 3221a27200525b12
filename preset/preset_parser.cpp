#include "preset/preset_parser.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "preset/preset_tokens.hpp"
#include "preset/preset_values.hpp"

namespace ondrel::detail {

namespace {

enum class Part { skipping, settings, section, analysis, synthesis };

std::optional<Section> section_of(std::string_view token) {
  for (std::size_t i = 0; i < section_words.size(); ++i) {
    if (token == section_words[i]) return static_cast<Section>(i);
  }
  return std::nullopt;
}

int key_of(std::string_view token, Section section) {
  for (int row = 0; row < row_count; ++row) {
    const PresetKey& key = preset_keys[static_cast<std::size_t>(row)];
    if (key.section == section && token == key.name) return row;
  }
  return -1;
}

// Step_End + 1 without leaving the int32 range: the largest Step_End stays
// the largest count, which the driver refuses as more than the preset defines.
std::int32_t iteration_count(std::int32_t step_end) {
  return step_end == std::numeric_limits<std::int32_t>::max() ? step_end : step_end + 1;
}

}  // namespace

void parse_preset(std::streambuf& in, ValueTable& table, std::int32_t& default_iterations,
                  PresetSink* sink) {
  TokenReader reader(in, sink);
  Part part = Part::skipping;
  Section section = Section::out_typing;
  bool in_section = false;  // for the sink: a section word has been read
  int key = -1;           // current key's row, -1 before the first key
  std::size_t cursor = 0;  // next slot of the current key
  std::string token;

  // What the sink hears of the token just handled; nothing without a sink.
  const auto tell = [&](TokenUse use, int row = -1, std::size_t slot = 0) {
    if (sink == nullptr) return;
    PresetToken t;
    t.text = token;
    t.place = reader.place();
    t.quoted = reader.quoted();
    t.use = use;
    t.row = row;
    t.slot = slot;
    t.section = in_section ? static_cast<int>(section) : -1;
    sink->token(t);
  };

  // Section and part words leave the current key as it is: values after a
  // section word, before that section's first key, still go to the old key.
  do {
    reader.next(token);
    if (token == word_settings_part) {
      part = Part::settings;
      tell(TokenUse::part);
    } else if (token.empty()) {
      break;
    } else if (token == word_analysis_part) {
      part = Part::analysis;
      tell(TokenUse::part);
    } else if (token == word_synthesis_part) {
      part = Part::synthesis;
      tell(TokenUse::part);
    } else if (part == Part::analysis) {
      if (token == word_step_end) {
        tell(TokenUse::step_end);
        // The next token is the value, whatever it is (even a part word).
        reader.next(token);
        if (const std::optional<std::int32_t> step_end = step_end_value(token);
            step_end && *step_end >= 0) {
          default_iterations = iteration_count(*step_end);
        }
        if (!token.empty()) tell(TokenUse::step_end_value);
      } else {
        tell(TokenUse::skipped);
      }
    } else if (part == Part::skipping || part == Part::synthesis) {
      // not read by the analyser
      tell(TokenUse::skipped);
    } else if (const std::optional<Section> next_section = section_of(token)) {
      part = Part::section;
      section = *next_section;
      in_section = true;
      tell(TokenUse::section);
    } else if (const int row = part == Part::section ? key_of(token, section) : -1; row >= 0) {
      key = row;
      cursor = 0;
      tell(TokenUse::key, row);
    } else if (key >= 0 && cursor < slot_count) {
      std::string& slot = table[static_cast<std::size_t>(key)][cursor];
      if (token == word_empty_slot) {
        slot.clear();
        tell(TokenUse::cleared, key, cursor);
      } else {
        tell(TokenUse::value, key, cursor);
        slot.swap(token);
      }
      ++cursor;
    } else {
      tell(TokenUse::dropped, key);
    }
  } while (!reader.ended());
}

int defined_iterations(const ValueTable& table) {
  int iterations = 0;
  for (std::size_t k = 1; k <= static_cast<std::size_t>(max_preset_iterations); ++k) {
    for (const int row : {row_format_sdif, row_format_ascii, row_format_max}) {
      const auto& slots = table[static_cast<std::size_t>(row)];
      const std::string& effective = slots[k].empty() ? slots[0] : slots[k];
      if (effective == word_yes) iterations = static_cast<int>(k);
    }
  }
  return iterations;
}

void read_preset_stream(std::streambuf& in, AnalysisSteps& analysis_steps,
                        RelativeSteps& relative_steps, MergeSteps& merge_steps,
                        std::int32_t& default_iterations, PresetSink* sink) {
  default_iterations = 0;
  ValueTable table;
  parse_preset(in, table, default_iterations, sink);

  const int iterations = defined_iterations(table);
  if (iterations == 0) return;

  AnalysisSettings analysis0;
  RelativeSettings relative0;
  MergeSettings merge0;
  apply_slot(table, 0, analysis0);
  apply_slot(table, 0, relative0);
  apply_slot(table, 0, merge0);

  // Slot k is iteration k - 1; iteration 0 has nothing to merge, so slot 1
  // of the merge keys is never used.
  for (std::size_t k = 1; k <= static_cast<std::size_t>(iterations); ++k) {
    AnalysisSettings a = analysis0;
    apply_slot(table, k, a);
    analysis_steps.push_back(a);
    RelativeSettings r = relative0;
    apply_slot(table, k, r);
    relative_steps.push_back(r);
    if (k >= 2) {
      MergeSettings m = merge0;
      apply_slot(table, k, m);
      merge_steps.push_back(m);
    }
  }
}

namespace {

// A read-only stream buffer over bytes held elsewhere.
class ByteBuffer : public std::streambuf {
 public:
  explicit ByteBuffer(std::string_view bytes) {
    char* const first = const_cast<char*>(bytes.data());
    setg(first, first, first + bytes.size());
  }
};

}  // namespace

void read_preset_bytes(std::string_view bytes, AnalysisSteps& analysis_steps,
                       RelativeSteps& relative_steps, MergeSteps& merge_steps,
                       std::int32_t& default_iterations, PresetSink* sink) {
  ByteBuffer buffer(bytes);
  read_preset_stream(buffer, analysis_steps, relative_steps, merge_steps, default_iterations, sink);
}

}  // namespace ondrel::detail
