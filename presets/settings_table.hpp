// ondrel-preset show: the resolved settings of every iteration as a table,
// one column per iteration, numbers printed as ondrel -v prints them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "presets/resolved_preset.hpp"

namespace ondrel::presets {

// The table's rows: a label with its unit, then one cell per iteration (no
// cell holds a blank, so that columns split at blanks).
struct TableRow {
  std::string label;
  std::vector<std::string> cells;
};

std::vector<TableRow> settings_rows(const ResolvedSteps& steps, float sample_rate);

// Label column padded to the widest label, cells to the widest of each column.
void print_table(std::ostream& out, const std::vector<TableRow>& rows, std::size_t iterations);

}  // namespace ondrel::presets
