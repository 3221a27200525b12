#include "output/sdif_writer.hpp"

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include "sdif/entity.hpp"

namespace ondrel {

namespace {

// Fixed texts of the header chunks.
constexpr const char* types_version_text = "3.11.7";
// The program version, the same text the banner shows (set by the build).
constexpr const char* program_version_text = ONDREL_VERSION;
constexpr const char* author_text = "libnorvax";
constexpr const char* buffer_size_text = "512";
constexpr const char* channel_count_text = "1";
constexpr const char* stream_source = "Trenn";

// Stream IDs of the model and noise frames.
constexpr std::uint32_t filter_stream = 1;
constexpr std::uint32_t noise_stream = 2;
constexpr std::uint32_t fof_stream = 0;

// ln(2048) / pi: the time in s times bandwidth in Hz in which an envelope
// exp(-pi * bw * t) falls by a factor 2048.
constexpr double fof_decay_constant = 2.4269916016791675;

// FOF excitation (attack) time, s.
constexpr float fof_tex = 0.002f;

// The noise excitation: four breakpoints, times as the doubles nearest these
// decimals (not floats widened) and the amplitude of column 1.
struct NoisePoint {
  double time;
  float amplitude;
};
constexpr NoisePoint noise_points[] = {{0.0, 0.0f}, {0.0005, 10.0f}, {0.001, 10.0f}, {0.0015, 0.0f}};

// The numbers of the header chunks are formatted as a classic-locale stream
// formats a float: fixed, no width, '.' as the decimal point, no grouping.
class NumberText {
 public:
  NumberText() { stream_.imbue(std::locale::classic()); }

  std::string fixed(float value, int decimals) {
    stream_.str(std::string());
    stream_.clear();
    stream_ << std::fixed << std::setprecision(decimals) << value;
    return stream_.str();
  }

  std::string integer(std::size_t value) {
    stream_.str(std::string());
    stream_.clear();
    stream_ << value;
    return stream_.str();
  }

 private:
  std::ostringstream stream_;
};

// exp(a * ln(10) / 20) in double, stored as float.
float linear_amplitude(float amplitude_db) {
  return static_cast<float>(std::exp(static_cast<double>(amplitude_db) * db_to_linear_factor));
}

void put_name_values(sdif::SdifFileT* file, NumberText& numbers, float sample_rate, float duration) {
  sdif::SdifNameValuesLT* list = sdif::SdifFNameValueList(file);
  sdif::SdifNameValuesLNewTable(list, sdif::name_value_stream_id);
  sdif::SdifNameValuesLPutCurrNVT(list, "SdifTypesVersion", types_version_text);
  sdif::SdifNameValuesLPutCurrNVT(list, "TrennLibraryVersion", program_version_text);
  sdif::SdifNameValuesLPutCurrNVT(list, "Author", author_text);
  sdif::SdifNameValuesLPutCurrNVT(list, "SamplingRate", numbers.fixed(sample_rate, 3).c_str());
  sdif::SdifNameValuesLPutCurrNVT(list, "EndTime", numbers.fixed(duration, 3).c_str());
  sdif::SdifNameValuesLPutCurrNVT(list, "BufferSize", buffer_size_text);
  sdif::SdifNameValuesLPutCurrNVT(list, "NumberOfChannels", channel_count_text);
}

void put_stream_ids(sdif::SdifFileT* file, NumberText& numbers, bool filter, std::size_t count, float duration) {
  sdif::SdifStreamIDTableT* table = sdif::SdifFStreamIDTable(file);
  const std::string n = numbers.integer(count);
  const std::string t = numbers.fixed(duration, 6);
  if (filter) {
    sdif::SdifStreamIDTablePutSID(table, filter_stream, stream_source,
                                  ("Patch4/1/REB/1/" + n + "/0.000000/" + t).c_str());
    sdif::SdifStreamIDTablePutSID(table, noise_stream, stream_source, ("Patch4/1/NOI/1/0/0.000000/" + t).c_str());
  } else {
    sdif::SdifStreamIDTablePutSID(table, fof_stream, stream_source, ("Patch0/1/FOB/1/" + n + "/0.000000/" + t).c_str());
  }
}

// The channel matrix: every resonance on channel 1.
void fill_channels(sdif::SDIFMatrix& m, std::uint32_t count) {
  m.Init(sdif::SdifStringToSignature("1CHA"), count, 1, sdif::eFloat4);
  for (std::uint32_t i = 0; i < count; ++i) m.Set(i, 0, 1.0f);
}

void write_filter_model(sdif::SDIFEntity& entity, sdif::SDIFFrame& frame, const ResonanceModel& model) {
  const auto count = static_cast<std::uint32_t>(model.size());
  frame.SetHeader(sdif::SdifStringToSignature("1REB"), filter_stream, 0.0);
  frame.Resize(2);
  sdif::SDIFMatrix& res = frame.GetMatrix(0);
  res.Init(sdif::SdifStringToSignature("1RES"), count, 5, sdif::eFloat4);
  std::uint32_t row = 0;
  for (const Resonance& r : model) {
    res.Set(row, 0, r.frequency);
    res.Set(row, 1, linear_amplitude(r.amplitude));
    res.Set(row, 2, r.bandwidth);
    res.Set(row, 3, 0.0f);  // saliance
    res.Set(row, 4, 1.0f);  // correction
    ++row;
  }
  fill_channels(frame.GetMatrix(1), count);
  entity.WriteFrame(frame);

  frame.ClearData();
  frame.SetHeader(sdif::SdifStringToSignature("1NOI"), noise_stream, 0.0);
  frame.Resize(1);
  sdif::SDIFMatrix& dis = frame.GetMatrix(0);
  dis.Init(sdif::SdifStringToSignature("1DIS"), 1, 2, sdif::eFloat4);
  for (const NoisePoint& p : noise_points) {
    frame.SetTime(p.time);
    dis.Set(0, 0, 0.0f);
    dis.Set(0, 1, p.amplitude);
    entity.WriteFrame(frame);
  }
}

void write_fof_model(sdif::SDIFEntity& entity, sdif::SDIFFrame& frame, const ResonanceModel& model, float duration) {
  const auto count = static_cast<std::uint32_t>(model.size());
  frame.SetHeader(sdif::SdifStringToSignature("1FOB"), fof_stream, 0.0);
  frame.Resize(3);

  // One period of the fundamental spans the sound twice: 1 / (2 T), in double.
  sdif::SDIFMatrix& fq0 = frame.GetMatrix(0);
  fq0.Init(sdif::SdifStringToSignature("1FQ0"), 1, 1, sdif::eFloat4);
  fq0.Set(0, 0, 1.0 / (2.0 * static_cast<double>(duration)));

  sdif::SDIFMatrix& fof = frame.GetMatrix(1);
  fof.Init(sdif::SdifStringToSignature("1FOF"), count, 7, sdif::eFloat4);
  std::uint32_t row = 0;
  for (const Resonance& r : model) {
    // Decay time in double from the float bandwidth; a bandwidth of 0 gives +inf.
    const float decay = static_cast<float>(fof_decay_constant / static_cast<double>(r.bandwidth));
    // Float comparison and product: a decay longer than the sound starts the
    // attenuation at 0.9 T; NaN compares false and keeps the decay.
    const float attenuation_start = duration < decay ? 0.9f * duration : decay;
    const float attenuation_duration = duration - attenuation_start;
    fof.Set(row, 0, r.frequency);
    fof.Set(row, 1, linear_amplitude(r.amplitude));
    fof.Set(row, 2, r.bandwidth);
    fof.Set(row, 3, fof_tex);
    fof.Set(row, 4, attenuation_start);
    fof.Set(row, 5, attenuation_duration);
    fof.Set(row, 6, 0.0f);  // phase
    ++row;
  }
  fill_channels(frame.GetMatrix(2), count);  // the channel matrix closes the frame
  entity.WriteFrame(frame);
}

}  // namespace

void write_sdif_model(const char* path, bool filter, const ResonanceModel& model, float sample_rate,
                      float duration) {
  sdif::SDIFEntity entity;
  if (!entity.OpenWrite(path)) {
    throw std::runtime_error(std::string("Error opening file '") + (path ? path : "") + "' for writing");
  }
  NumberText numbers;
  sdif::SdifFileT* file = entity.GetFile();
  put_name_values(file, numbers, sample_rate, duration);
  put_stream_ids(file, numbers, filter, model.size(), duration);
  sdif::SdifFWriteAllASCIIChunks(file);

  sdif::SDIFFrame frame;
  if (filter) {
    write_filter_model(entity, frame, model);
  } else {
    write_fof_model(entity, frame, model, duration);
  }
  entity.Close();
}

}  // namespace ondrel
