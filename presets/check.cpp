/*
 * Turns a preset that has already been read into a list of messages, each with a line, a column
 * and a severity. A Checker lives for one call: its passes append to one list, first word by word,
 * then on the preset as a whole, then, if iterations are defined, on their count, on the amplitude
 * floors and, given a sound, on the windows against it. The passes rely on the use, row, section
 * and slot stored with the words, so a message tells what became of a word. The list is sorted by
 * place at the end, and diagnostic_line prints one entry.
 */
#include "presets/check.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

#include "analysis/spectrum.hpp"
#include "cli/quoted_text.hpp"
#include "preset/preset_values.hpp"
#include "preset/vocabulary.hpp"
#include "presets/closest_word.hpp"
#include "presets/key_kinds.hpp"
#include "presets/numbers_text.hpp"
#include "presets/resolved_preset.hpp"

namespace ondrel::presets {

using namespace detail;

namespace {

// Spectrum levels stop here: 10 log10 of the 1e-10 power floor.
constexpr float level_floor_dB = -100.0f;

// A word of the preset as a message shows it: it may hold any byte.
std::string q(std::string_view word) { return cli::quoted(word); }

std::string with_unit(const std::string& n, std::string_view unit) {
  if (unit.empty()) return n;
  if (unit == "%") return n + " %";
  return n + " " + std::string(unit);
}

// Keeps each name once, in table order: a name that two sections share has two rows, and without
// the search it would be offered twice as a candidate.
std::vector<std::string_view> all_key_names() {
  std::vector<std::string_view> names;
  for (const PresetKey& k : preset_keys) {
    if (std::find(names.begin(), names.end(), k.name) == names.end()) names.push_back(k.name);
  }
  return names;
}

// The section is an int because a word carries its section as one, negative for none.
std::vector<std::string_view> keys_of_section(int section) {
  std::vector<std::string_view> names;
  for (const PresetKey& k : preset_keys) {
    if (static_cast<int>(k.section) == section) names.push_back(k.name);
  }
  return names;
}

// The names come in index order, and structure() uses that index as the value of Section.
std::vector<std::string_view> section_names() { return {section_words.begin(), section_words.end()}; }

// The sections a key name belongs to ("Matching_Threshold" to two).
std::vector<int> sections_of_key(std::string_view name) {
  // The homes come in table order, so callers that take front() name the first section listed for
  // a shared key.
  std::vector<int> s;
  for (const PresetKey& k : preset_keys) {
    if (k.name == name) s.push_back(static_cast<int>(k.section));
  }
  return s;
}

// Counts ASCII letters anywhere in the word. Four are enough for a name: "-40dB" has two and is
// left to the number checks, while "Yess" has four and is looked up among the names.
bool looks_like_a_name(std::string_view w) {
  int letters = 0;
  for (char c : w) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++letters;
  }
  return letters >= 4;
}

// A byte no text preset holds: control characters other than white space.
bool binary_byte(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') || c == 0x7f; }

// The number a careful reader would see in the word: a decimal number with
// an optional sign and exponent, ',' allowed as the point; none when the
// word is not one.
std::optional<double> plain_number(std::string word) {
  // Replaces the first comma, and only when there is no point: "1,5" becomes "1.5", but "1,234.5"
  // keeps its comma and is rejected below, as is "1,2,3" after becoming "1.2,3".
  if (const auto comma = word.find(','); comma != std::string::npos && word.find('.') == std::string::npos) {
    word[comma] = '.';
  }
  std::string_view text = word;
  // std::from_chars takes a minus sign but no leading plus, so the plus has to go first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be used up: "12dB" stops at the "d" and gives none. A number too large for
  // a double gives none as well.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Keeps references to the preset and the target, so both must outlive it. It serves for a single
// run, because finish() moves the list out.
class Checker {
 public:
  // The byte count serves only to tell an empty file from one without words.
  Checker(const PresetReading& p, std::uint64_t bytes, const CheckTarget& t) : p_(p), bytes_(bytes), target_(t) {}

  std::vector<Diagnostic> run() {
    // With no words there is nothing for the passes to look at, so this one error replaces them.
    if (p_.words.empty()) {
      add({1, 1}, Severity::error,
          bytes_ == 0 ? "the preset is empty: it defines no output, and ondrel refuses it"
                      : "the preset holds no word, only white space and comments: it defines no output, and "
                        "ondrel refuses it");
      return finish();
    }
    binary_content();
    for (const PresetPlace& c : p_.open_comments) {
      add(c, Severity::warning, "comment not closed: the reader skips the rest of the preset");
    }
    for (const PresetPlace& c : p_.open_quotes) {
      add(c, Severity::warning, "quote not closed: the rest of the preset is one word");
    }
    words();
    structure();
    // When this is 0, structure() has already added an error on each of its paths. The passes
    // below need at least one iteration: deciding_switch() asks for iteration n - 1.
    const int n = defined_iterations(p_);
    if (n > 0) {
      iteration_count(n);
      floors();
      if (target_.sound) windows(n);
    }
    return finish();
  }

 private:
  void add(PresetPlace place, Severity s, std::string text) { out_.push_back({place, s, std::move(text)}); }

  std::vector<Diagnostic> finish() {
    // The sort must be stable: messages at one place keep the order in which they were added, so
    // that a value's "never used" comes before the warning about how it was read.
    std::stable_sort(out_.begin(), out_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.place.line != b.place.line ? a.place.line < b.place.line : a.place.column < b.place.column;
    });
    return std::move(out_);
  }

  void binary_content() {
    for (const Word& w : p_.words) {
      for (const char c : w.text) {
        // Bytes above 0x7f do not count as binary, so accented text in a preset passes.
        if (binary_byte(static_cast<unsigned char>(c))) {
          char hex[8];
          // The bytes that get here are below 0x20 or equal to 0x7f, so the text is four
          // characters, such as 0x00, and fits with its terminator.
          std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          add(w.place, Severity::error,
              std::string("binary data (a byte ") + hex + "): this is not a text preset; ondrel reads its bytes as words");
          // One error speaks for the whole preset; a binary file would otherwise give one per
          // byte.
          return;
        }
      }
    }
  }

  // The place to name for a setting of iteration i: the word that gives it,
  // else its key, else the start of the preset.
  PresetPlace place_of(int row, int iteration) const {
    // A word found here may be one that serves several iterations, such as a value in slot 0.
    if (const Word* w = word_for(p_, row, iteration)) return w->place;
    for (const Word& w : p_.words) {
      if (w.use == TokenUse::key && w.row == row) return w.place;
    }
    return {1, 1};
  }

  // --- word by word -------------------------------------------------------

  void words() {
    bool after_analysis = false;  // in the analysis part
    for (std::size_t i = 0; i < p_.words.size(); ++i) {
      const Word& w = p_.words[i];
      switch (w.use) {
        case TokenUse::part:
          // Any other part word sets this back to false, so it follows the part that the current
          // word stands in.
          after_analysis = w.text == word_analysis_part;
          break;
        case TokenUse::skipped:
          skipped_word(w, after_analysis);
          break;
        case TokenUse::value:
        case TokenUse::dropped:
          // A true result means the warning is already added, and value_word and dropped_word must
          // not report the same word again.
          if (misplaced_name(i)) {
            // The words after it, up to the next key or section, went
            // where it went; they were named with it.
            while (i + 1 < p_.words.size() &&
                   (p_.words[i + 1].use == TokenUse::value || p_.words[i + 1].use == TokenUse::dropped ||
                    p_.words[i + 1].use == TokenUse::cleared)) {
              ++i;
            }
          } else if (w.use == TokenUse::value) {
            value_word(w);
          } else {
            dropped_word(w);
          }
          break;
        case TokenUse::step_end_value:
          step_end_word(w);
          break;
        // The other uses, among them keys, sections and cleared words, give no message of their
        // own.
        default:
          break;
      }
    }
  }

  void skipped_word(const Word& w, bool in_analysis_part) {
    // This asks about the whole preset, not just the words before this one. Without a settings
    // part everything is skipped, so only a near miss of its name is worth a message; structure()
    // reports the missing part itself.
    if (!seen_settings_part()) {
      if (const auto near = closest_word(w.text, {word_settings_part})) {
        add(w.place, Severity::warning,
            "unknown word " + q(w.text) + " is skipped; did you mean " + q(*near) + "?");
      }
      return;
    }
    if (!in_analysis_part) return;  // the synthesis part is not read at all
    const std::vector<std::string_view> sections = section_names();
    // An exact section or key name here is a setting put too late, which matters more than a
    // likeness to Step_End, so it is tested first.
    if (std::find(sections.begin(), sections.end(), w.text) != sections.end() || !sections_of_key(w.text).empty()) {
      add(w.place, Severity::warning,
          q(w.text) + " after 'Analysis' is skipped: sections and keys are read only before it");
    } else if (const auto near = closest_word(w.text, {word_step_end})) {
      add(w.place, Severity::warning, "unknown word " + q(w.text) + " is skipped; did you mean " + q(*near) + "?");
    }
  }

  bool seen_settings_part() const {
    return std::any_of(p_.words.begin(), p_.words.end(),
                       [](const Word& w) { return w.use == TokenUse::part && w.text == word_settings_part; });
  }

  // What became of the word, for the messages.
  std::string fate(const Word& w) const {
    // A dropped word has either no key, with a negative row, or a key whose slots 0 to 8 are all
    // taken. The row must be tested before key_name is asked for a name.
    if (w.use == TokenUse::dropped) {
      return w.row < 0 ? "it is dropped (no key before it)"
                       : "it is dropped (" + q(key_name(w.row)) + " already has its nine values)";
    }
    return "it is read as value " + std::to_string(w.slot) + " of " + q(key_name(w.row));
  }

  // Counts the same three uses that the loop in words() steps over; change both together, or the
  // message will name a different number of words than are passed over.
  std::size_t following_values(std::size_t i) const {
    std::size_t n = 0;
    while (i + 1 + n < p_.words.size()) {
      const TokenUse u = p_.words[i + 1 + n].use;
      if (u != TokenUse::value && u != TokenUse::dropped && u != TokenUse::cleared) break;
      ++n;
    }
    return n;
  }

  // A key or section name that the reader took as a value: misspelt, or a
  // key outside its section. True when reported.
  bool misplaced_name(std::size_t i) {
    const Word& w = p_.words[i];
    // A word that is valid for its key is settled first, even if it resembles a name. The row test
    // must come first, since value_is_known looks up the kind of the row.
    if (w.row >= 0 && value_is_known(w)) return false;
    std::string what;
    // An exact key name needs no guess, so it goes before the likeness tests.
    if (const std::vector<int> homes = sections_of_key(w.text); !homes.empty()) {
      what = "key " + q(w.text) + " belongs to section " + q(section_name(homes.front())) +
             (w.section >= 0 ? ", not to " + q(section_name(w.section)) : "") + ": it is not a key here";
    } else if (!looks_like_a_name(w.text)) {
      // Too few letters for a name: value_word or dropped_word handles it, so a number with a unit
      // attached gets the message on numbers.
      return false;
    } else if (const auto key = closest_word(w.text, w.section >= 0 ? keys_of_section(w.section)
                                                                    : std::vector<std::string_view>{})) {
      // The current section's keys are tried before the sections and the keys of other sections,
      // so the hint prefers the nearest context. Without a section the candidate list is empty, so
      // the section name used here exists.
      what = "unknown key " + q(w.text) + " in section " + q(section_name(w.section)) + "; did you mean " +
             q(*key) + "?";
    } else if (const auto section = closest_word(w.text, section_names())) {
      what = "unknown section " + q(w.text) + "; did you mean " + q(*section) + "?";
    } else if (const auto other = closest_word(w.text, all_key_names())) {
      // The suggestion was taken from the key table, so it has at least one section and front() is
      // valid.
      what = "unknown key " + q(w.text) + "; did you mean " + q(*other) + " (a key of section " +
             q(section_name(sections_of_key(*other).front())) + ")?";
    } else if (w.row < 0 || key_kind(w.row).kind == ValueKind::number || key_kind(w.row).kind == ValueKind::percentage ||
               key_kind(w.row).kind == ValueKind::peak_width) {
      // After no key, or after one that takes numbers, a word with four letters cannot be a value,
      // so it is reported even without a near name.
      what = "unknown word " + q(w.text);
    } else {
      return false;  // a word value; value_word names it
    }
    // The words that follow went to the same place as the name. A misspelt key with three values
    // gives one warning ending in "and so are the 3 words after it".
    const std::size_t after = following_values(i);
    std::string text = what + "; " + fate(w);
    if (after > 0) {
      text += ", and so " + std::string(after == 1 ? "is the word" : "are the " + std::to_string(after) + " words") +
              " after it";
    }
    add(w.place, Severity::warning, text);
    return true;
  }

  // Needs a row of 0 or more. A number counts as known if a person can read it, even in a form the
  // reader takes differently, so that "1e-3" reaches number_word and is explained there.
  bool value_is_known(const Word& w) const {
    const KeyKind k = key_kind(w.row);
    if (k.kind == ValueKind::word || k.kind == ValueKind::output_switch) {
      return std::find(k.words.begin(), k.words.end(), w.text) != k.words.end();
    }
    return plain_number(w.text).has_value();
  }

  void dropped_word(const Word& w) {
    add(w.place, Severity::warning, "value " + q(w.text) + ": " + fate(w));
  }

  void value_word(const Word& w) {
    const int row = w.row;
    const KeyKind k = key_kind(row);
    const int n = defined_iterations(p_);
    const std::string key = q(key_name(row));
    // Slot s serves iteration s - 1, and slot 0 fills the empty ones. With 2 iterations defined,
    // slot 4 is for iteration 3 and is never used. Output switches are exempt because they define
    // the count. The value itself is still checked below.
    if (w.slot == 1 && is_merge_row(row)) {
      add(w.place, Severity::warning,
          "value 1 of " + key + " is never used: it is iteration 0's, and iteration 0 merges nothing (write _)");
    } else if (k.kind != ValueKind::output_switch && n > 0 && static_cast<int>(w.slot) > n) {
      add(w.place, Severity::warning,
          "value " + std::to_string(w.slot) + " of " + key + " is for iteration " + std::to_string(w.slot - 1) +
              ", but the preset defines " + std::to_string(n) + (n == 1 ? " iteration" : " iterations") +
              " (" + count_reason() + "): it is never used");
    }
    switch (k.kind) {
      case ValueKind::output_switch:
        // The comparison is exact, so "yes" is warned about like any other word.
        if (w.text != "Yes" && w.text != "No") {
          std::string text = "output switch " + q(w.text) + " is not 'Yes', so it counts as no output";
          if (word_distance(w.text, "Yes") <= 1) text += "; did you mean 'Yes'?";
          add(w.place, Severity::warning, text);
        }
        return;
      case ValueKind::word:
        if (std::find(k.words.begin(), k.words.end(), w.text) == k.words.end()) {
          std::string list;
          for (const std::string_view v : k.words) list += (list.empty() ? "" : ", ") + std::string(v);
          std::string text = q(w.text) + " is not a value of " + key + " (" + list +
                             "): the setting keeps its earlier value";
          if (const auto near = closest_word(w.text, k.words)) text += "; did you mean " + q(*near) + "?";
          add(w.place, Severity::warning, text);
        }
        return;
      default:
        // Numbers, percentages and peak widths share these checks.
        number_word(w, k);
    }
  }

  void number_word(const Word& w, const KeyKind& k) {
    const std::string key = q(key_name(w.row));
    const std::string text = number_text(w.text);
    const float read = number_value(text);
    // Here read is what the reader makes of the word and meant is what a person sees in it. They
    // are compared as floats: 0.1 as a double differs from 0.1 as a float, and would be reported
    // for nothing.
    const std::optional<double> meant = plain_number(w.text);
    if (!meant) {
      add(w.place, Severity::warning,
          q(w.text) + " read as " + with_unit(number(read), k.unit) + " (the reader keeps a sign, digits and a point" +
              (w.text.find_first_of("eE") != std::string::npos && text.size() > 1 ? " and takes no exponent" : "") +
              ")");
    } else if (static_cast<float>(*meant) != read) {
      // Advice to write the number out is given only for a word with an exponent and a size of at
      // least 1e-30; otherwise the limit on decimals is named.
      std::string why = std::abs(*meant) >= 1e-30 && w.text.find_first_of("eE") != std::string::npos
                            ? "the reader takes no exponent: write " + number(*meant)
                            : "the reader keeps at most seven decimals";
      add(w.place, Severity::warning, q(w.text) + " read as " + with_unit(number(read), k.unit) + " (" + why + ")");
    }
    // Clamps the value as read, not as meant, since that is the one the setting gets. A word can
    // thus earn both warnings.
    const float clamped = k.range.clamp(read);
    if (clamped != read) {
      add(w.place, Severity::warning,
          key + " " + with_unit(number(read), k.unit) + " is clamped to " + with_unit(number(clamped), k.unit) +
              " (it takes " + number(k.range.lo) + " to " + with_unit(number(k.range.hi), k.unit) + ")");
    }
    // Widths are whole bins: 4.7 is reported as cut to 4, and 0.5 as too small, which leaves the
    // earlier width standing. Both tests take the clamped value, so the key's range decides which
    // of them can occur.
    if (k.kind == ValueKind::peak_width) {
      if (clamped < 1.0f) {
        add(w.place, Severity::warning, key + " " + number(clamped) + " is below 1: the width keeps its earlier value");
      } else if (clamped != std::floor(clamped)) {
        add(w.place, Severity::warning, key + " " + number(clamped) + " is cut to " + number(std::floor(clamped)) + " bins");
      }
    }
  }

  void step_end_word(const Word& w) {
    const std::optional<std::int32_t> v = step_end_value(w.text);
    // A missing or negative count is dealt with first, so the branch below can use the value. An
    // int32 fits a double exactly, so that comparison has no rounding, and "3.7" differs from any
    // count.
    if (!v || *v < 0) {
      add(w.place, Severity::warning, "Step_End " + q(w.text) + " is not a count: it is ignored");
    } else if (!plain_number(w.text) || *plain_number(w.text) != double(*v)) {
      add(w.place, Severity::warning, "Step_End " + q(w.text) + " read as " + std::to_string(*v));
    }
  }

  // --- the preset as a whole ---------------------------------------------

  void structure() {
    if (!seen_settings_part()) {
      add({1, 1}, Severity::error,
          "no 'Analysis_Settings' part: the reader skips every word until it, so the preset defines no output");
      // Messages about missing sections would only repeat the consequences of this error.
      return;
    }
    PresetPlace settings_place{1, 1};
    for (const Word& w : p_.words) {
      if (w.use == TokenUse::part && w.text == word_settings_part) {
        // The first settings word lends its place to the messages below, which concern things that
        // stand nowhere in the preset.
        settings_place = w.place;
        break;
      }
    }
    const int n = defined_iterations(p_);
    for (int s = 0; s < static_cast<int>(section_words.size()); ++s) {
      const bool seen = std::any_of(p_.words.begin(), p_.words.end(), [&](const Word& w) {
        return w.use == TokenUse::section && w.section == s;
      });
      if (seen) continue;
      if (s == static_cast<int>(Section::out_typing)) {
        add(settings_place, Severity::error, "no section 'Out_Typing': without its switches the preset defines no output");
      } else if (s != static_cast<int>(Section::merged_analysis) || n >= 2) {
        // A missing merge section matters only from two iterations on, because iteration 0 merges
        // nothing.
        add(settings_place, Severity::warning, "no section " + q(section_name(s)) + ": its keys keep their defaults");
      }
    }
    // Only with the section present: without it the loop above has already given an error for the
    // same lack of output.
    if (n == 0 && std::any_of(p_.words.begin(), p_.words.end(), [](const Word& w) {
          return w.use == TokenUse::section && w.section == static_cast<int>(Section::out_typing);
        })) {
      add(settings_place, Severity::error,
          "the preset defines no output: no slot 1 to 8 of Format_Sdif, Format_AscII or Format_Max says 'Yes' "
          "(slot 0 fills the empty ones), and ondrel refuses it");
    }
  }

  // Which switch decides the count: the last slot 1 to 8 that says Yes.
  const Word* deciding_switch() const {
    // Call this only with at least one iteration defined. Iteration n - 1 is the last one, found
    // in slot n or filled from slot 0; if several formats say Yes there, the first row in the list
    // below is named.
    const int n = defined_iterations(p_);
    for (const int row : {row_format_sdif, row_format_ascii, row_format_max}) {
      if (const Word* w = word_for(p_, row, n - 1); w != nullptr && w->text == word_yes) return w;
    }
    return nullptr;
  }

  std::string count_reason() const {
    const Word* w = deciding_switch();
    if (w == nullptr) return "";
    const int n = defined_iterations(p_);
    std::string text = "the last 'Yes' is " + std::string(key_name(w->row)) + "'s";
    // With the last Yes in slot 3 the count is 3 and the text names value 3. A Yes from slot 0 has
    // no number of its own that matches the count, so it gets its own wording.
    if (w->slot == 0) {
      text += " value 0, which fills every empty slot up to 8";
    } else {
      text += " value " + std::to_string(n);
    }
    return text + " at line " + std::to_string(w->place.line);
  }

  void iteration_count(int n) {
    const Word* decider = deciding_switch();
    const PresetPlace place = decider != nullptr ? decider->place : PresetPlace{1, 1};
    const Word* step_end = nullptr;
    for (const Word& w : p_.words) {
      // No break here: with several Step_End values, the last one gives the place.
      if (w.use == TokenUse::step_end_value) step_end = &w;
    }
    std::string text = "the preset defines " + std::to_string(n) + (n == 1 ? " iteration" : " iterations") + " (" +
                       count_reason() + ")";
    const std::int32_t asked = p_.default_iterations;
    if (iterations_run(static_cast<std::uint64_t>(n), asked, 0).refused) {
      add(step_end != nullptr ? step_end->place : place, Severity::error,
          "Step_End asks for " + std::to_string(asked) + " iterations but the preset defines " + std::to_string(n) +
              " (" + count_reason() + "): ondrel refuses to run it unless -i asks for " + std::to_string(n) +
              " or fewer");
      // The error already states the count and its reason, so the note below is left out.
      return;
    }
    if (asked > 0) {
      // Step_End names the last iteration and asked is a count, one higher: Step_End 2 is stored
      // as 3 and shown as "Step_End 2 runs 3".
      text += "; Step_End " + std::to_string(asked - 1) + " runs " + std::to_string(asked);
    } else {
      text += "; without Step_End ondrel runs them all";
    }
    add(place, Severity::note, text);
  }

  // A floor below the level floor: the peaks cannot see the difference;
  // the second window's floor also sets the level the width check of a merge
  // widens an unseen resonance to, where it still counts.
  void floors() {
    const int n = defined_iterations(p_);
    for (const int row : {row_min_amplitude_1st_window, row_min_amplitude_2nd_window}) {
      // One warning per word, naming the iterations that take its value.
      std::vector<std::pair<const Word*, std::vector<int>>> uses;
      for (int i = 0; i < n; ++i) {
        const Word* w = word_for(p_, row, i);
        if (w == nullptr) continue;
        const float value = clamped_number(w->text, key_kind(row).range);
        // A floor of exactly -100 dB is accepted. The value is clamped first, as the setting would
        // be.
        if (!(value < level_floor_dB)) continue;
        // Uses are grouped by the address of the word, since a single word in slot 0 can serve
        // many iterations. The words belong to the preset, which does not change during the check,
        // so the addresses hold.
        auto it = std::find_if(uses.begin(), uses.end(), [&](const auto& u) { return u.first == w; });
        if (it == uses.end()) {
          uses.push_back({w, {}});
          // push_back may move the elements and leave the old iterator invalid, so it is taken
          // again.
          it = uses.end() - 1;
        }
        it->second.push_back(i);
      }
      for (const auto& [w, iterations] : uses) {
        const float value = clamped_number(w->text, key_kind(row).range);
        std::vector<int> checked;
        if (row == row_min_amplitude_2nd_window) {
          for (const int i : iterations) {
            // Iteration 0 has no merge entry: entry i - 1 belongs to iteration i. The size test
            // covers a list with fewer entries than iterations.
            if (i >= 1 && static_cast<std::size_t>(i - 1) < p_.merge.size() &&
                std::next(p_.merge.begin(), i - 1)->check_mode) {
              checked.push_back(i);
            }
          }
        }
        std::string text = q(key_name(row)) + " " + number(value) + " dB is below the " + number(level_floor_dB) +
                           " dB where spectrum levels stop: the peaks it admits are those of " +
                           number(level_floor_dB) + " dB";
        if (checked.empty()) {
          text += ", so it has no effect";
        } else {
          // If a floor of -120 dB serves iterations 0, 1 and 2, and the last two check widths,
          // this reads "of iterations 1, 2".
          text += "; only the width check of iteration";
          text += checked.size() == 1 ? " " : "s ";
          for (std::size_t j = 0; j < checked.size(); ++j) text += (j ? ", " : "") + std::to_string(checked[j]);
          text += " uses it, widening unseen resonances until they fall to " + number(value) + " dB";
        }
        add(w->place, Severity::warning, text);
      }
    }
  }

  // --- against the sound --------------------------------------------------

  void windows(int n) {
    const SoundShape sound = *target_.sound;
    const IterationCount run = iterations_run(static_cast<std::uint64_t>(n), p_.default_iterations, 0);
    // A refused count still has its windows checked, over all defined iterations, so those faults
    // show up in the same run.
    const std::size_t count = run.refused ? static_cast<std::size_t>(n) : static_cast<std::size_t>(run.count);
    const ResolvedSteps steps = resolve_preset(p_, count, sound);
    const std::string end = number(sound.duration) + " s";
    for (std::size_t i = 0; i < steps.analysis.size(); ++i) {
      const AnalysisSettings& a = steps.analysis[i];
      const int it = static_cast<int>(i);
      const std::string iteration = "iteration " + std::to_string(i);
      const std::int32_t window = samples_in(a.wsize, sound.sample_rate);
      const std::int32_t fft = samples_in(a.fftsize, sound.sample_rate);
      if (window < 2) {
        add(place_of(row_window_duration, it), Severity::error,
            "the window of " + iteration + " is " + number(a.wsize) + " s, " + std::to_string(window) +
                " samples at " + number(sound.sample_rate) + " Hz: ondrel stops, it needs at least 2");
        // The run stops at such a window, so its place in the sound is not checked. Together with
        // the next test this ensures that silent_window gets at least 2 samples and an FFT no
        // shorter than the window.
        continue;
      }
      if (window > fft) {
        add(place_of(row_fft_duration, it), Severity::error,
            "the FFT of " + iteration + " (" + std::to_string(fft) + " samples) is shorter than its window (" +
                std::to_string(window) + " samples): ondrel stops");
        continue;
      }
      // Ties each window to its own start, floor and start key, so that one loop can check both
      // and point at the right word.
      struct Win {
        const char* name;
        float start;
        float floor;
        int start_row;
      };
      const Win wins[] = {{"first", a.t1, a.left_dB_floor, row_first_window_begining},
                          {"second", a.t2, a.right_dB_floor, row_second_window_begining}};
      for (const Win& win : wins) {
        const float stop = win.start + a.wsize;
        const std::string what = "the " + std::string(win.name) + " window of " + iteration + " (" +
                                 number(win.start) + " to " + number(stop) + " s)";
        // In a sound of 2 s with windows of 0.05 s, a start at 2.0 s is wholly outside and needs
        // no spectrum. A start at 1.98 s ends at 2.03 s: it gets the milder warning below and is
        // still tested for silence.
        if (win.start >= sound.duration) {
          add(place_of(win.start_row, it), Severity::warning,
              what + " starts past the end of the sound (" + end + "): it reads silence and finds no peak");
          continue;
        }
        if (stop > sound.duration) {
          add(place_of(row_window_duration, it), Severity::warning,
              what + " ends past the end of the sound (" + end + "): the rest of it reads as silence");
        }
        // The samples are optional: with the shape of the sound alone, the tests on times still
        // work.
        if (target_.reader != nullptr) silent_window(a, win.start, win.floor, window, fft, what, place_of(win.start_row, it));
      }
    }
  }

  void silent_window(const AnalysisSettings& a, float start, float floor, std::int32_t n, std::int32_t fft,
                     const std::string& what, PresetPlace place) {
    const matmtl::Vector w = unit_sum_window(a.window_type, n);
    const matmtl::Vector levels = compute_db_spectrum(*target_.reader, w, fft, target_.sound->sample_rate, start);
    // Starts at the lowest level a spectrum can show, so a spectrum without a higher level counts
    // as silent.
    float top = level_floor_dB;
    for (std::int32_t k = 0; k < levels.size(); ++k) top = std::max(top, levels[k]);
    // A floor under -100 dB is compared as -100, where levels stop. A loudest level of -70 dB
    // fails a floor of -60. The second test is needed for total silence: with a floor at or under
    // -100, both sides are -100 and the first test is false.
    const float floor_used = std::max(floor, level_floor_dB);
    if (top < floor_used || top <= level_floor_dB) {
      add(place, Severity::warning,
          what + " lies in silence: its loudest level, " + number(top) + " dB, stays below its floor of " +
              number(floor) + " dB, so it finds no peak");
    }
  }

  const PresetReading& p_;
  std::uint64_t bytes_;
  const CheckTarget& target_;
  std::vector<Diagnostic> out_;
};

}  // namespace

std::vector<Diagnostic> check_preset(const PresetReading& preset, std::uint64_t file_bytes, const CheckTarget& target) {
  return Checker(preset, file_bytes, target).run();
}

// Gives lines like "a.txt:3:5: warning: ...". Only the path is escaped here; the text goes in as
// it is, so whoever builds a message must quote the preset's words in it, as q does.
std::string diagnostic_line(const std::string& path, const Diagnostic& d) {
  const char* kind = d.severity == Severity::error ? "error" : d.severity == Severity::warning ? "warning" : "note";
  // The name bare, as a compiler names its file, with what could break the
  // line escaped.
  return cli::escaped(path) + ":" + std::to_string(d.place.line) + ":" + std::to_string(d.place.column) + ": " + kind + ": " + d.text;
}

}  // namespace ondrel::presets
