// Inside the preset reader: the value table that parsing fills, and the
// steps from it to the records. read_preset opens the file and hands its
// stream buffer to read_preset_stream; the fuzz target and the tests feed
// bytes straight to read_preset_bytes, through the same code.
#pragma once

#include <array>
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

#include "preset/preset_keys.hpp"
#include "preset/preset_sink.hpp"
#include "preset/settings.hpp"

namespace ondrel::detail {

// 26 keys x 9 slots; an empty slot k stands for slot 0, an empty slot 0 for
// the default.
using ValueTable = std::array<std::array<std::string, slot_count>, row_count>;

// Parses the tokens of in into table (expected all empty) and sets
// default_iterations to Step_End + 1 when the analysis part gives one. sink,
// when given, hears of every token; it changes nothing of the reading.
void parse_preset(std::streambuf& in, ValueTable& table, std::int32_t& default_iterations,
                  PresetSink* sink = nullptr);

// The iterations the preset defines: the last slot 1 to 8 in which one of the
// three Format keys says "Yes" (slot 0 filling empty slots); 0 for none.
int defined_iterations(const ValueTable& table);

// The values of one slot applied to a record; empty slots leave fields as
// they are.
void apply_slot(const ValueTable& table, std::size_t slot, AnalysisSettings& a);
void apply_slot(const ValueTable& table, std::size_t slot, RelativeSettings& r);
void apply_slot(const ValueTable& table, std::size_t slot, MergeSettings& m);

void read_preset_stream(std::streambuf& in, AnalysisSteps& analysis_steps,
                        RelativeSteps& relative_steps, MergeSteps& merge_steps,
                        std::int32_t& default_iterations, PresetSink* sink = nullptr);

void read_preset_bytes(std::string_view bytes, AnalysisSteps& analysis_steps,
                       RelativeSteps& relative_steps, MergeSteps& merge_steps,
                       std::int32_t& default_iterations, PresetSink* sink = nullptr);

}  // namespace ondrel::detail
