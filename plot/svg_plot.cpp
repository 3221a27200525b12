/*
 * Builds the SVG document of a plot as one string. plot_ranges fixes both axes first and throws
 * EmptyRange for a range that cannot be drawn. The title, the model layers and the legend are then
 * wrapped to the image width, because their line counts decide how much room is left for the plot
 * and how high the image becomes. Only after that do the two axis scales exist, and the draw
 * functions append to one Svg buffer in painting order, later elements covering earlier ones.
 * legend_layout and draw_legend have to count rows in the same way, or the legend would not fit
 * the height reserved for it.
 */
#include "plot/svg_plot.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "plot/axis_scale.hpp"
#include "plot/spectrum_trace.hpp"
#include "plot/svg_text.hpp"
#include "plot/text_layout.hpp"
#include "preset/vocabulary.hpp"

namespace ondrel::plot {

namespace {

// Colours: one per window, one per model.
constexpr std::string_view colour_window1 = "#1f5fa8";
constexpr std::string_view colour_window2 = "#d9730d";
constexpr std::string_view colour_resonance = "#c0182b";
constexpr std::string_view colour_merged = "#1b7a3a";
constexpr std::string_view colour_model_file = "#7a2fb0";
constexpr std::string_view colour_grid = "#e3e3e3";
constexpr std::string_view colour_text = "#222222";

// Layout in user units (pixels at 100 %).
constexpr double margin_left = 72.0;
constexpr double margin_right = 24.0;
constexpr double title_left = 12.0;
constexpr double title_font = 16.0;
constexpr double title_line = 20.0;
constexpr double text_font = 12.0;
constexpr double text_line = 16.0;
constexpr double axis_text_height = 46.0;  // tick labels and the axis label under the plot
constexpr double legend_line = 17.0;
constexpr double swatch_width = 26.0;
// render_plot_svg makes the image higher rather than let the plot area fall below this.
constexpr double min_plot_height = 200.0;

// A level far enough above the spectra that a resonance beyond it tells
// little more than "much louder": the axis stops there and the mark is
// drawn as an arrow at the top.
constexpr double resonance_headroom_dB = 30.0;
// Levels the default axis spans at most below its top.
constexpr double default_span_dB = 150.0;

// An empty name from window_name means that the code is not in the vocabulary; the title then
// still gets a readable text.
std::string window_label(std::uint32_t code) {
  const std::string_view name = window_name(code);
  return name.empty() ? std::string("unknown window") : std::string(name);
}

std::string peak_mode_label(std::uint32_t mode) {
  const std::string_view name = peak_mode_name(mode);
  return name.empty() ? std::string("unknown mode") : std::string(name);
}

// Image y grows downwards, so bottom is the larger number and height() comes out positive.
struct Layout {
  double left, right, top, bottom;  // plot area
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

// Collects the document. Only the content given to text() is escaped; raw() and the attrs
// arguments are inserted as they are, so whatever goes there must already be valid XML.
class Svg {
 public:
  void raw(std::string_view s) { out_ += s; }

  // <text> with escaped content.
  void text(double x, double y, std::string_view content, double font, std::string_view attrs) {
    // The font size is written without decimals, so a fractional size would be rounded.
    out_ += "<text x=\"" + coord(x) + "\" y=\"" + coord(y) + "\" font-size=\"" +
            fixed(font, 0) + "\"";
    if (!attrs.empty()) {
      out_ += ' ';
      out_ += attrs;
    }
    out_ += '>';
    out_ += xml_escape(content);
    out_ += "</text>\n";
  }

  void line(double x1, double y1, double x2, double y2, std::string_view attrs) {
    out_ += "<line x1=\"" + coord(x1) + "\" y1=\"" + coord(y1) + "\" x2=\"" + coord(x2) +
            "\" y2=\"" + coord(y2) + "\" " + std::string(attrs) + "/>\n";
  }

  // The draw functions append through this reference directly, mixed with calls of the methods
  // above; both write to the same string, so the order of the statements is the order in the
  // document.
  std::string& str() { return out_; }

 private:
  std::string out_;
};

// As the child of a shape or a group, a title element is what browsers show as its tooltip.
std::string title_element(std::string_view text) {
  return "<title>" + xml_escape(text) + "</title>";
}

// Largest level among the bins of [fmin, fmax] and the lowest, skipping NaN.
struct LevelSpan {
  // Starts inverted, so the first level taken sets both ends. hi stays at minus infinity when
  // nothing was taken, which plot_ranges tests for.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void take(double v) {
    if (std::isnan(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

// An axis end as given: the shortest text that reads back as the same
// double (1e+308, -20.5), whatever its size.
std::string end_text(double v) {
  // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308, so
  // 32 are enough.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Throws EmptyRange when axis_range_fault refuses [lo, hi]; what names the
// range ("level range -200 dB to 1e+308 dB"), unit its unit.
void check_drawable(double lo, double hi, bool log, const std::string& what, const std::string& unit) {
  const std::string range = what + " " + end_text(lo) + " " + unit + " to " + end_text(hi) + " " + unit;
  // The decision is made by axis_range_fault, while the limits in these texts are written out by
  // hand; a change there has to be followed here.
  switch (axis_range_fault(lo, hi, log)) {
    case AxisRangeFault::none:
      return;
    case AxisRangeFault::too_large:
      throw EmptyRange(range + " cannot be drawn: both ends must lie between -1e15 and 1e15 " + unit);
    case AxisRangeFault::too_narrow:
      throw EmptyRange(range + " cannot be drawn: its ends must be at least 1e-9 " + unit +
                       " and 1e-12 of the larger one apart");
    case AxisRangeFault::log_too_low:
      throw EmptyRange("a log frequency axis needs --fmin of at least 1e-12 Hz");
  }
}

// Multiples of step outwards: with step 10, floor_to turns -63 into -70 and ceil_to turns 21 into
// 30.
double floor_to(double v, double step) { return std::floor(v / step) * step; }
double ceil_to(double v, double step) { return std::ceil(v / step) * step; }

// Appends path data only, from the top corner clockwise; the caller supplies the path element
// around it. r is half the diagonal.
void diamond(std::string& out, double x, double y, double r) {
  out += "M" + coord(x) + " " + coord(y - r) + "L" + coord(x + r) + " " + coord(y) + "L" +
         coord(x) + " " + coord(y + r) + "L" + coord(x - r) + " " + coord(y) + "Z";
}

std::string peak_tooltip(const Peak& p, int window) {
  return "window " + std::to_string(window) + " peak: " + fixed(p.frequency, 2) + " Hz, " +
         fixed(p.amplitude, 2) + " dB";
}

std::string resonance_tooltip(const Resonance& r) {
  std::string s = fixed(r.frequency, 2) + " Hz, " + fixed(r.amplitude, 2) +
                  " dB at t = 0, bandwidth " + fixed(r.bandwidth, 3) + " Hz";
  return s;
}

// The samples a legend row can begin with: the first four belong to the window and peak entries,
// the last three to one model layer each.
enum class Swatch { line1, line2, circle, diamond, resonance, merged, model_file };

// How a model's resonances are marked: the basic model with a tick and a
// bar, the merged model and a model file with a square and a cross on a
// thin bar, so that all three stay apart where they coincide.
enum class Mark { tick, square, cross };

// The square or the cross of a model's resonance at (x, y), as SVG elements.
void mark_shape(std::string& out, Mark mark, double x, double y) {
  // The side of 7 is centred on the point by the offset of 3.5. Neither shape sets a stroke
  // colour, so both take it from the group they are placed in. For Mark::tick nothing is added, as
  // draw_model draws the tick itself.
  if (mark == Mark::square) {
    out += "<rect x=\"" + coord(x - 3.5) + "\" y=\"" + coord(y - 3.5) +
           "\" width=\"7\" height=\"7\" fill=\"none\" stroke-width=\"1.3\"/>";
  } else if (mark == Mark::cross) {
    // fill is switched off explicitly because the group in draw_model fills its children with the
    // layer's colour.
    out += "<path fill=\"none\" stroke-width=\"1.3\" d=\"M" + coord(x - 4.0) + " " + coord(y - 4.0) + "L" +
           coord(x + 4.0) + " " + coord(y + 4.0) + "M" + coord(x - 4.0) + " " + coord(y + 4.0) + "L" +
           coord(x + 4.0) + " " + coord(y - 4.0) + "\"/>";
  }
}

struct LegendEntry {
  Swatch swatch;
  std::string text;
};

// The legend's sample of a mark, centred vertically on y.
void legend_swatch(Svg& svg, Swatch kind, double x, double y) {
  const std::string c1(colour_window1);
  const std::string c2(colour_window2);
  const std::string cr(colour_resonance);
  const double mid = x + swatch_width / 2.0;
  switch (kind) {
    case Swatch::line1:
    case Swatch::line2:
      svg.line(x, y, x + swatch_width, y,
               "stroke=\"" + (kind == Swatch::line1 ? c1 : c2) + "\" stroke-width=\"1.5\"");
      break;
    case Swatch::circle:
      svg.raw("<circle cx=\"" + coord(mid) + "\" cy=\"" + coord(y) +
              "\" r=\"3.5\" fill=\"none\" stroke-width=\"1.3\" stroke=\"" + c1 + "\"/>\n");
      break;
    case Swatch::diamond: {
      std::string d;
      diamond(d, mid, y, 4.0);
      svg.raw("<path d=\"" + d + "\" fill=\"none\" stroke-width=\"1.3\" stroke=\"" + c2 + "\"/>\n");
      break;
    }
    case Swatch::resonance:
      // The same form as in draw_model: a bar of stroke width 3 and a tick reaching 6 units up and
      // down.
      svg.line(x + 2.0, y, x + swatch_width - 2.0, y, "stroke=\"" + cr + "\" stroke-width=\"3\"");
      svg.line(mid, y - 6.0, mid, y + 6.0, "stroke=\"" + cr + "\" stroke-width=\"1.5\"");
      break;
    case Swatch::merged:
    case Swatch::model_file: {
      const std::string c(kind == Swatch::merged ? colour_merged : colour_model_file);
      std::string marks;
      mark_shape(marks, kind == Swatch::merged ? Mark::square : Mark::cross, mid, y);
      // The group carries the colour for both the thin bar and the mark, neither of which names
      // one.
      svg.raw("<g stroke=\"" + c + "\" fill=\"none\">");
      svg.line(x + 2.0, y, x + swatch_width - 2.0, y, "stroke-width=\"1\"");
      svg.raw(marks + "</g>\n");
      break;
    }
  }
}

}  // namespace

// The frequency range comes first, since the default levels are taken only from what lies inside
// it. Values given on the command line replace the defaults, except that fmax is held to half the
// sample rate.
PlotRanges plot_ranges(const IterationAnalysis& a, const PlotView& view) {
  PlotRanges r{};
  const double nyquist = static_cast<double>(a.sample_rate) / 2.0;
  // A request for 48000 Hz on a sound sampled at 44100 Hz gives 22050 Hz.
  r.fmax = std::min(view.fmax.value_or(nyquist), nyquist);
  // A log axis cannot begin at 0, so its default start is the first bin, or 10 Hz when the bins
  // are narrower than that.
  r.fmin = view.fmin.value_or(view.log_frequency ? std::max(a.bin_hz(), 10.0) : 0.0);
  if (view.log_frequency && !(r.fmin > 0.0)) {
    throw EmptyRange("a log frequency axis needs --fmin above 0 Hz");
  }
  // Reached for instance when fmin is given above half the sample rate. The negated comparison
  // would also catch a NaN.
  if (!(r.fmin < r.fmax)) {
    throw EmptyRange("empty frequency range: " + fixed(r.fmin, 2) + " Hz to " + fixed(r.fmax, 2) +
                     " Hz (the sound's spectrum ends at " + fixed(nyquist, 2) + " Hz)");
  }
  check_drawable(r.fmin, r.fmax, view.log_frequency, "frequency range", "Hz");

  // Levels inside the frequency range.
  LevelSpan data;
  for (const WindowAnalysis& w : a.windows) {
    const double bin = a.bin_hz();
    for (std::size_t k = 0; k < w.levels.size(); ++k) {
      const double f = static_cast<double>(k) * bin;
      // Stricter than spectrum_trace, which adds a neighbour on either side: those bins lie
      // outside the range and should not stretch the level axis.
      if (f >= r.fmin && f <= r.fmax) data.take(w.levels[k]);
    }
    // A refined peak lies between bins and can have a level of its own, so the peaks are taken in
    // addition to the bins.
    for (const Peak& p : w.peaks) {
      if (p.frequency >= r.fmin && p.frequency <= r.fmax) data.take(p.amplitude);
    }
  }
  // A narrow range can fall between two bins: with bins 10 Hz apart, 11 to 19 Hz holds none. The
  // axis then gets a fixed span to start from.
  if (!std::isfinite(data.hi)) data = LevelSpan{-100.0, 0.0};  // no bin in range
  LevelSpan model;
  auto take_model = [&](const auto& resonances) {
    for (const Resonance& res : resonances) {
      // A level that is not finite, such as that of a model file's resonance with amplitude 0, is
      // left out, as it would leave no usable axis end.
      if (res.frequency >= r.fmin && res.frequency <= r.fmax && std::isfinite(res.amplitude)) {
        model.take(res.amplitude);
      }
    }
  };
  take_model(a.model);
  take_model(a.merged);
  if (view.model_file) take_model(view.model_file->resonances);
  double top = data.hi;
  // Resonances may raise the top, but by no more than the headroom. With the data ending at -12 dB
  // and a resonance at 40 dB, the top is 18, and the next line makes it 30: 18 + 3, rounded up to
  // a multiple of 10.
  if (std::isfinite(model.hi)) top = std::max(top, std::min(model.hi, data.hi + resonance_headroom_dB));
  top = ceil_to(top + 3.0, 10.0);
  // The lower floor line stays at least 10 dB above the bottom, unless the span limit below cuts
  // in.
  double bottom = std::min(data.lo, static_cast<double>(std::min(a.windows[0].floor_dB,
                                                                 a.windows[1].floor_dB)) - 10.0);
  // With a top of 30 and a lowest level of -130, the span limit wins and the bottom is -120. The
  // limit also holds when a level is minus infinity.
  bottom = std::max(floor_to(bottom, 10.0), top - default_span_dB);

  r.db_max = view.db_max.value_or(top);
  // A given top below the default bottom moves the bottom along: --dbmax -200 alone gives an axis
  // from -210 to -200 dB.
  r.db_min = view.db_min.value_or(std::min(bottom, r.db_max - 10.0));
  // Ends too large for the axis are named before the order is checked: the
  // fixed notation of the message below cannot print them.
  if (axis_range_fault(r.db_min, r.db_max, false) == AxisRangeFault::too_large) {
    check_drawable(r.db_min, r.db_max, false, "level range", "dB");
  }
  if (!(r.db_min < r.db_max)) {
    throw EmptyRange("empty level range: " + fixed(r.db_min, 1) + " dB to " + fixed(r.db_max, 1) +
                     " dB");
  }
  // The order is right by now; this refuses ends that are too close together.
  check_drawable(r.db_min, r.db_max, false, "level range", "dB");
  return r;
}

namespace {

// The texts above the plot: the heading and the iteration's settings, in the
// units the analysis uses, wrapped to the image width.
struct TitleBlock {
  // heading and settings_line are kept unwrapped for the document's title element; the two lists
  // hold what is drawn.
  std::string heading;
  std::string settings_line;
  std::vector<std::string> heading_lines;
  std::vector<std::string> detail_lines;
};

TitleBlock title_block(const IterationAnalysis& a, const PlotView& view) {
  const AnalysisSettings& s = a.settings;
  TitleBlock t;
  t.heading = view.sound_name + " - iteration " + std::to_string(view.iteration) + " of " + view.preset_name;
  t.settings_line = "t1 = " + shortest(s.t1) + " s, t2 = " + shortest(s.t2) + " s, wsize = " + shortest(s.wsize) +
                    " s (" + std::to_string(a.window_samples) + " samples), FFT " + std::to_string(a.fft_size) +
                    " samples (" + shortest(s.fftsize) + " s, bins of " + fixed(a.bin_hz(), 3) + " Hz), window " +
                    window_label(s.window_type);
  // The counts come from the analysis, the width, height and threshold from the settings that led
  // to them. The plural follows the peak width: "1 bin", "2 bins".
  const std::string result_line =
      std::to_string(a.windows[0].peaks.size()) + " peaks in window 1, " + std::to_string(a.windows[1].peaks.size()) +
      " in window 2 (width " + std::to_string(s.peak_width) + " bin" + (s.peak_width == 1 ? "" : "s") + ", height " +
      shortest(s.peak_height) + " dB, " + peak_mode_label(s.peak_mode) + "); " + std::to_string(a.model.size()) +
      " resonances from pairs within " + fixed(s.peak_threshold, 2) + " Hz (" +
      (s.peak_match_type ? "closest" : "first") + " rule)";
  // The same margin is kept on the right as on the left: 1176 units for an image of 1200.
  const double title_room = view.width - 2.0 * title_left;
  t.heading_lines = wrap_text(t.heading, title_font, title_room);
  t.detail_lines = wrap_text(t.settings_line, text_font, title_room);
  // Wrapped apart from the settings, so the results start on a line of their own.
  for (std::string& l : wrap_text(result_line, text_font, title_room)) t.detail_lines.push_back(l);
  return t;
}

// One layer of resonance marks: which model, how it is drawn and named.
struct ModelLayer {
  // Becomes the id of the layer's group in the SVG.
  std::string id;
  std::vector<Resonance> resonances;
  // Refers to one of the colour constants, which live as long as the program; a view of a
  // temporary string would dangle.
  std::string_view colour;
  Mark mark;
  Swatch swatch;
  std::string legend;
};

// The basic model always; the model after the iteration when it differs
// from it (from iteration 1 on); a model file when one is given.
std::vector<ModelLayer> model_layers(const IterationAnalysis& a, const PlotView& view) {
  // The order of this list is both the painting order, later layers on top, and the order of the
  // rows in the legend.
  std::vector<ModelLayer> layers;
  layers.push_back({"resonances", {a.model.begin(), a.model.end()}, colour_resonance, Mark::tick, Swatch::resonance,
                    "resonances of the iteration's basic model (" + std::to_string(a.model.size()) +
                        "): tick at the frequency and the level extrapolated to t = 0; bar width = bandwidth, "
                        "the -3 dB width of the resonance; an arrow marks a level beyond the axis"});
  if (view.iteration > 0) {
    layers.push_back({"merged", {a.merged.begin(), a.merged.end()}, colour_merged, Mark::square, Swatch::merged,
                      "the model after iteration " + std::to_string(view.iteration) +
                          ", as ondrel writes it (" + std::to_string(a.merged.size()) + " resonances)"});
  }
  if (view.model_file) {
    layers.push_back({"model-file", view.model_file->resonances, colour_model_file, Mark::cross, Swatch::model_file,
                      "resonances of " + view.model_file->name + " (" +
                          std::to_string(view.model_file->resonances.size()) + ")"});
  }
  return layers;
}

// The legend under the frequency axis: the window and peak entries, two
// columns when every one fits its column, then one full-width entry per
// model layer.
struct LegendLayout {
  std::vector<LegendEntry> entries;
  bool two_columns = false;
  // entry_lines[i] holds the wrapped text of entries[i], and layer_lines[j] that of the j-th model
  // layer; draw_legend indexes them in parallel.
  std::vector<std::vector<std::string>> entry_lines;
  std::vector<std::vector<std::string>> layer_lines;
  // Rows of the whole legend, from which render_plot_svg derives the height to reserve.
  std::size_t lines = 0;
};

// plot_width must be the width of the plot area that draw_legend gets later, as the wrapping is
// done for it here and not checked again.
LegendLayout legend_layout(const IterationAnalysis& a, const std::vector<ModelLayer>& layers, double plot_width) {
  const AnalysisSettings& s = a.settings;
  const WindowAnalysis& w1 = a.windows[0];
  const WindowAnalysis& w2 = a.windows[1];
  LegendLayout l;
  l.entries = {
      {Swatch::line1, "spectrum of window 1, from t1 = " + shortest(s.t1) + " s"},
      {Swatch::line2, "spectrum of window 2, from t2 = " + shortest(s.t2) + " s"},
      {Swatch::circle,
       "peaks of window 1 (" + std::to_string(w1.peaks.size()) + "); dashed: its floor, " + shortest(w1.floor_dB) + " dB"},
      {Swatch::diamond,
       "peaks of window 2 (" + std::to_string(w2.peaks.size()) + "); dashed: its floor, " + shortest(w2.floor_dB) + " dB"},
  };
  // For a plot 1104 wide a column has 552; less 26 for the swatch, 8 between swatch and text and 8
  // before the next column, 510 remain for the text.
  const double column_room = plot_width / 2.0 - swatch_width - 16.0;
  // All or none: a single entry too long for its column puts every entry on a full-width row.
  l.two_columns = std::all_of(l.entries.begin(), l.entries.end(),
                              [&](const LegendEntry& e) { return text_width(e.text, text_font) <= column_room; });
  const double full_room = plot_width - swatch_width - 8.0;
  for (const LegendEntry& e : l.entries) {
    l.entry_lines.push_back(l.two_columns ? std::vector<std::string>{e.text} : wrap_text(e.text, text_font, full_room));
    if (!l.two_columns) l.lines += l.entry_lines.back().size();
  }
  // Two entries share a row, so the four make 2 rows. This needs an even number of entries, as
  // draw_legend moves to the next row only after a right-hand one.
  if (l.two_columns) l.lines = l.entries.size() / 2;
  for (const ModelLayer& layer : layers) {
    l.layer_lines.push_back(wrap_text(layer.legend, text_font, full_room));
    l.lines += l.layer_lines.back().size();
  }
  return l;
}

// y is advanced before each line is drawn and marks that line's lower edge; the first heading's
// baseline is at 8 + 20 - 4 = 24. The start of 8 and the two line heights are the ones
// render_plot_svg adds up for the top of the plot, so they have to change together.
void draw_title(Svg& svg, const TitleBlock& t) {
  svg.raw(title_element(t.heading + ": " + t.settings_line) + "\n");
  svg.raw("<g id=\"title\">\n");
  double y = 8.0;
  for (const std::string& l : t.heading_lines) {
    y += title_line;
    svg.text(title_left, y - 4.0, l, title_font, "font-weight=\"bold\"");
  }
  for (const std::string& l : t.detail_lines) {
    y += text_line;
    svg.text(title_left, y - 2.0, l, text_font, "");
  }
  svg.raw("</g>\n");
}

// Grid, tick labels and the axis labels.
void draw_axes(Svg& svg, const PlotRanges& ranges, const Layout& area, const AxisScale& xs, const AxisScale& ys,
               bool log_frequency) {
  // About one tick per 110 units of width and per 45 of height, but no fewer than 2 are asked for:
  // a width of 1104 asks for 10.
  const std::vector<Tick> xticks =
      log_frequency ? log_ticks(ranges.fmin, ranges.fmax)
                    : linear_ticks(ranges.fmin, ranges.fmax, std::max(2, static_cast<int>(area.width() / 110.0)));
  const std::vector<Tick> yticks =
      linear_ticks(ranges.db_min, ranges.db_max, std::max(2, static_cast<int>(area.height() / 45.0)));
  svg.raw("<g id=\"grid\" stroke=\"" + std::string(colour_grid) + "\" stroke-width=\"1\">\n");
  for (const Tick& t : xticks) {
    const double x = xs.to_px(t.value);
    // A tick without a label gets a paler grid line, and below a shorter mark on the axis.
    svg.line(x, area.top, x, area.bottom, t.label.empty() ? "stroke-opacity=\"0.5\"" : "");
  }
  for (const Tick& t : yticks) {
    const double y = ys.to_px(t.value);
    svg.line(area.left, y, area.right, y, "");
  }
  svg.raw("</g>\n");

  svg.raw("<g id=\"x-axis\" font-size=\"11\" text-anchor=\"middle\">\n");
  // Far left of anything in the image, so that the first label is not held back.
  double last_label_end = -1e9;
  for (const Tick& t : xticks) {
    const double x = xs.to_px(t.value);
    svg.line(x, area.bottom, x, area.bottom + (t.label.empty() ? 3.0 : 5.0), "stroke=\"#555555\"");
    // A label that would run into the one before it is left out.
    const double half = text_width(t.label, 11.0) / 2.0;
    // Labels are centred on their tick and need a gap of 4 units. If one ends at 110, the next, 36
    // wide and centred at 130, would start at 112 and is dropped. The end moves on only for labels
    // that are drawn, so a dropped one does not block its successor.
    if (!t.label.empty() && x - half > last_label_end + 4.0) {
      svg.text(x, area.bottom + 18.0, t.label, 11.0, "");
      last_label_end = x + half;
    }
  }
  svg.raw("</g>\n");
  svg.raw("<g id=\"y-axis\" font-size=\"11\" text-anchor=\"end\">\n");
  for (const Tick& t : yticks) {
    const double y = ys.to_px(t.value);
    svg.line(area.left - 5.0, y, area.left, y, "stroke=\"#555555\"");
    // The y of an SVG text is its baseline; 4 units down puts the middle of the digits about level
    // with the tick.
    svg.text(area.left - 8.0, y + 4.0, t.label, 11.0, "");
  }
  svg.raw("</g>\n");
  svg.text(area.left + area.width() / 2.0, area.bottom + 38.0,
           log_frequency ? "frequency (Hz, log scale)" : "frequency (Hz)", text_font,
           "id=\"x-label\" text-anchor=\"middle\"");
  const double ylabel_x = 18.0;
  const double ylabel_y = area.top + area.height() / 2.0;
  // Rotated about its own anchor point, which is why the coordinates appear twice; rotating about
  // the origin would carry the text away from the axis.
  svg.raw("<text id=\"y-label\" x=\"" + coord(ylabel_x) + "\" y=\"" + coord(ylabel_y) +
          "\" font-size=\"12\" text-anchor=\"middle\" transform=\"rotate(-90 " + coord(ylabel_x) + " " +
          coord(ylabel_y) + ")\">level (dB)</text>\n");
}

// The dashed peak floors, then the spectra: the second window first, as it
// is usually the quieter one and the first window's line stays readable on
// top of it.
void draw_spectra(Svg& svg, const IterationAnalysis& a, const Layout& area, const AxisScale& xs,
                  const AxisScale& ys) {
  svg.raw("<g id=\"floors\" stroke-width=\"1\" stroke-dasharray=\"6 4\">\n");
  for (int w = 0; w < 2; ++w) {
    // A floor outside the level range gets a position outside the plot area and is hidden by the
    // clip path that render_plot_svg sets around this group.
    const double y = ys.to_px(a.windows[w].floor_dB);
    svg.line(area.left, y, area.right, y, "stroke=\"" + std::string(w == 0 ? colour_window1 : colour_window2) + "\"");
  }
  svg.raw("</g>\n");
  for (int w = 1; w >= 0; --w) {
    const std::vector<Point> points = spectrum_trace(a.windows[w].levels, a.bin_hz(), xs, ys);
    std::string& out = svg.str();
    out += "<polyline id=\"spectrum" + std::to_string(w + 1) +
           "\" fill=\"none\" stroke-width=\"1\" stroke-linejoin=\"round\" stroke=\"" +
           std::string(w == 0 ? colour_window1 : colour_window2) + "\" points=\"";
    // With no points to draw, the element remains with an empty list, so its id is present in
    // every document.
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i > 0) out += ' ';
      out += coord(points[i].x) + "," + coord(points[i].y);
    }
    out += "\"/>\n";
  }
}

// Peak markers: circles for window 1, diamonds for window 2, on the refined
// peak position (between bins).
void draw_peaks(Svg& svg, const IterationAnalysis& a, const AxisScale& xs, const AxisScale& ys) {
  for (int w = 0; w < 2; ++w) {
    std::string& out = svg.str();
    out += "<g id=\"peaks" + std::to_string(w + 1) + "\" fill=\"none\" stroke-width=\"1.3\" stroke=\"" +
           std::string(w == 0 ? colour_window1 : colour_window2) + "\">\n";
    for (const Peak& p : a.windows[w].peaks) {
      // Only the frequency is tested; a peak above or below the level range is cut off by the clip
      // path.
      if (!xs.contains(p.frequency)) continue;
      const double x = xs.to_px(p.frequency);
      const double y = ys.to_px(p.amplitude);
      if (w == 0) {
        // Left open so that the tooltip can go inside as a child; the closing tag follows after
        // it.
        out += "<circle cx=\"" + coord(x) + "\" cy=\"" + coord(y) + "\" r=\"3.5\">";
      } else {
        out += "<path d=\"";
        diamond(out, x, y, 4.0);
        out += "\">";
      }
      out += title_element(peak_tooltip(p, w + 1));
      out += w == 0 ? "</circle>\n" : "</path>\n";
    }
    out += "</g>\n";
  }
}

// One model's resonances: a bar as wide as the bandwidth, which is the
// -3 dB width of a mode decaying as exp(-pi bw t), at its level at time 0,
// with a tick (or the layer's square or cross) at its frequency so that a
// bar narrower than a pixel still shows.
void draw_model(Svg& svg, const ModelLayer& layer, const PlotRanges& ranges, const Layout& area,
                const AxisScale& xs, const AxisScale& ys, bool log_frequency) {
  std::string& out = svg.str();
  const std::string colour(layer.colour);
  out += "<g id=\"" + layer.id + "\" stroke=\"" + colour + "\" fill=\"" + colour + "\">\n";
  // The basic model gets the thick bar with a tick, the other layers a thin bar with their shape.
  const bool basic = layer.mark == Mark::tick;
  for (const Resonance& r : layer.resonances) {
    if (!xs.contains(r.frequency)) continue;
    const double x = xs.to_px(r.frequency);
    // One group for each resonance, so that the tooltip covers the bar and the mark together.
    out += "<g class=\"resonance\">" + title_element(resonance_tooltip(r));
    const bool above = !(r.amplitude <= ranges.db_max);  // NaN counts as off the top
    const bool below = r.amplitude < ranges.db_min;
    if (above || below) {
      // An arrow at the edge of the axis, pointing towards the level.
      const double tip = above ? area.top + 1.0 : area.bottom - 1.0;
      const double base = above ? tip + 9.0 : tip - 9.0;
      out += "<path stroke=\"none\" d=\"M" + coord(x) + " " + coord(tip) + "L" + coord(x + 4.5) + " " +
             coord(base) + "L" + coord(x - 4.5) + " " + coord(base) + "Z\"/>";
    } else {
      const double y = ys.to_px(r.amplitude);
      // A bandwidth that is zero, negative or not finite gives no bar, but the mark below is still
      // drawn.
      if (std::isfinite(r.bandwidth) && r.bandwidth > 0.0f) {
        const double half = static_cast<double>(r.bandwidth) / 2.0;
        // On a log axis the lower end can fall to 0 Hz or less, which has no logarithm: 100 Hz
        // with a bandwidth of 300 Hz would start at -50 Hz. It is held at a tenth of fmin, well
        // left of the plot. On a linear axis the limit of -1e300 has no effect.
        const double x_lo = xs.to_px(
            std::max(static_cast<double>(r.frequency) - half, log_frequency ? ranges.fmin / 10.0 : -1e300));
        const double x_hi = xs.to_px(static_cast<double>(r.frequency) + half);
        // Ends far outside are pulled in to 10 units beyond the plot area; the clip path hides the
        // rest, and the coordinates stay small.
        out += "<line x1=\"" + coord(std::max(x_lo, area.left - 10.0)) + "\" y1=\"" + coord(y) + "\" x2=\"" +
               coord(std::min(x_hi, area.right + 10.0)) + "\" y2=\"" + coord(y) + "\" stroke-width=\"" +
               (basic ? "3" : "1") + "\"/>";
      }
      if (basic) {
        out += "<line x1=\"" + coord(x) + "\" y1=\"" + coord(y - 6.0) + "\" x2=\"" + coord(x) + "\" y2=\"" +
               coord(y + 6.0) + "\" stroke-width=\"1.5\"/>";
      } else {
        mark_shape(out, layer.mark, x, y);
      }
    }
    out += "</g>\n";
  }
  out += "</g>\n";
}

void draw_legend(Svg& svg, const LegendLayout& l, const std::vector<ModelLayer>& layers, const Layout& area) {
  svg.raw("<g id=\"legend\" font-size=\"12\">\n");
  // Baseline of the first row: below the axis texts come a gap of 10 and 12 for the height of the
  // letters. The first two terms are also part of bottom_room in render_plot_svg.
  const double first_line = area.bottom + axis_text_height + 10.0 + 12.0;
  const double col_w = area.width() / 2.0;
  // Counts rows exactly as legend_layout did, so the last one ends within the reserved height.
  std::size_t line = 0;
  for (std::size_t i = 0; i < l.entries.size(); ++i) {
    // Odd entries go to the right: the two spectra share the first row and the two kinds of peaks
    // the second.
    const double x = area.left + (l.two_columns && i % 2 == 1 ? col_w : 0.0);
    const double y0 = first_line + legend_line * static_cast<double>(line);
    // The swatch is centred on its y, the text stands on its baseline; 4 units up brings the two
    // in line.
    legend_swatch(svg, l.entries[i].swatch, x, y0 - 4.0);
    for (std::size_t k = 0; k < l.entry_lines[i].size(); ++k) {
      svg.text(x + swatch_width + 8.0, y0 + legend_line * static_cast<double>(k), l.entry_lines[i][k], text_font, "");
    }
    // Full-width entries take as many rows as they have lines; in two columns the row ends with
    // the right-hand entry.
    if (!l.two_columns) line += l.entry_lines[i].size();
    else if (i % 2 == 1) ++line;
  }
  for (std::size_t j = 0; j < layers.size(); ++j) {
    const double y0 = first_line + legend_line * static_cast<double>(line);
    legend_swatch(svg, layers[j].swatch, area.left, y0 - 4.0);
    for (std::size_t k = 0; k < l.layer_lines[j].size(); ++k) {
      svg.text(area.left + swatch_width + 8.0, y0 + legend_line * static_cast<double>(k), l.layer_lines[j][k],
               text_font, "");
    }
    line += l.layer_lines[j].size();
  }
  svg.raw("</g>\n");
}

}  // namespace

std::string render_plot_svg(const IterationAnalysis& a, const PlotView& view) {
  // Comes first, so that a range that cannot be drawn throws before any text is laid out.
  const PlotRanges ranges = plot_ranges(a, view);
  const double W = view.width;
  const TitleBlock title = title_block(a, view);
  const std::vector<ModelLayer> layers = model_layers(a, view);
  const LegendLayout legend = legend_layout(a, layers, W - margin_left - margin_right);

  // One heading line and two detail lines give 8 + 20 + 32 + 16 = 76, the last 16 being the gap
  // above the plot.
  const double top = 8.0 + title_line * static_cast<double>(title.heading_lines.size()) +
                     text_line * static_cast<double>(title.detail_lines.size()) + 16.0;
  // Five legend rows give 46 + 10 + 85 + 4 = 145. With a top of 76, an image 700 high keeps 479
  // for the plot, while one of 400 grows to 76 + 200 + 145 = 421.
  const double bottom_room = axis_text_height + 10.0 + legend_line * static_cast<double>(legend.lines) + 4.0;
  // A small image whose texts need many lines grows in height rather than
  // squeezing the plot below a readable size or cutting the legend off.
  const double H = std::max(static_cast<double>(view.height), top + min_plot_height + bottom_room);
  const Layout area{margin_left, W - margin_right, top, H - bottom_room};
  const AxisScale xs{ranges.fmin, ranges.fmax, area.left, area.right, view.log_frequency};
  // Maps the lowest level to area.bottom and the highest to area.top, which turns the axis upright
  // although image y grows downwards.
  const AxisScale ys{ranges.db_min, ranges.db_max, area.bottom, area.top, false};

  Svg svg;
  svg.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.raw("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fixed(W, 0) + "\" height=\"" + fixed(H, 0) +
          "\" viewBox=\"0 0 " + fixed(W, 0) + " " + fixed(H, 0) + "\" font-family=\"sans-serif\" fill=\"" +
          std::string(colour_text) + "\">\n");
  draw_title(svg, title);
  // The clip rectangle is the same as the background and the frame drawn from area below; all
  // three have to stay equal.
  svg.raw("<defs><clipPath id=\"plot-area\"><rect x=\"" + coord(area.left) + "\" y=\"" + coord(area.top) +
          "\" width=\"" + coord(area.width()) + "\" height=\"" + coord(area.height()) + "\"/></clipPath></defs>\n");
  svg.raw("<rect x=\"" + coord(area.left) + "\" y=\"" + coord(area.top) + "\" width=\"" + coord(area.width()) +
          "\" height=\"" + coord(area.height()) + "\" fill=\"#ffffff\"/>\n");
  // Drawn before the data, so the grid lies under the curves.
  draw_axes(svg, ranges, area, xs, ys, view.log_frequency);

  // Everything measured is clipped to the plot area.
  svg.raw("<g clip-path=\"url(#plot-area)\">\n");
  draw_spectra(svg, a, area, xs, ys);
  // The peaks go over the spectra and the model layers over both.
  draw_peaks(svg, a, xs, ys);
  for (const ModelLayer& layer : layers) draw_model(svg, layer, ranges, area, xs, ys, view.log_frequency);
  svg.raw("</g>\n");

  // Drawn after the clipped group, so the frame covers the ends of the curves and keeps its full
  // stroke width.
  svg.raw("<rect x=\"" + coord(area.left) + "\" y=\"" + coord(area.top) + "\" width=\"" + coord(area.width()) +
          "\" height=\"" + coord(area.height()) + "\" fill=\"none\" stroke=\"#555555\" stroke-width=\"1\"/>\n");
  draw_legend(svg, legend, layers, area);
  svg.raw("</svg>\n");
  // str() returns a reference, so without std::move the whole document would be copied; svg is not
  // used afterwards.
  return std::move(svg.str());
}

}  // namespace ondrel::plot
