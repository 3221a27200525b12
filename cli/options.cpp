#include "cli/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "cli/quoted_text.hpp"

namespace ondrel::cli {

namespace {

// getopt_long's code for an option without a short name.
constexpr int long_only_base = 256;

int code_of(const OptionSpec& spec, std::size_t index) {
  return spec.short_name != '\0' ? static_cast<unsigned char>(spec.short_name)
                                 : long_only_base + static_cast<int>(index);
}

// The long names that start with what was typed, for an ambiguity message.
std::vector<std::string> long_names_starting(std::span<const OptionSpec> specs, const std::string& typed) {
  std::vector<std::string> names;
  for (const OptionSpec& s : specs) {
    if (s.long_name != nullptr && std::string(s.long_name).rfind(typed, 0) == 0) {
      names.push_back(std::string("--") + s.long_name);
    }
  }
  return names;
}

// Throws the UsageError for what getopt_long refused: c is '?' or ':',
// optopt tells which option, word is the last argument it took up.
[[noreturn]] void fail(int c, std::span<const OptionSpec> specs, const std::string& word) {
  const OptionSpec* known = nullptr;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (code_of(specs[i], i) == optopt) known = &specs[i];
  }
  if (c == ':') {
    // Named as it was typed: "-S" alone or in a cluster, else the long form.
    const bool typed_long = word.rfind("--", 0) == 0;
    const std::string name = known == nullptr ? word
                             : typed_long || known->short_name == '\0' ? option_name(*known)
                                                                       : std::string("-") + known->short_name;
    throw UsageError("option " + quoted(name) + " needs a value");
  }
  // A known option refused is a long one given "=value"; an unknown code
  // is a short letter; no code at all, a long word unknown or ambiguous
  // (getopt_long has then moved past it, so word is that argument).
  if (known != nullptr) throw UsageError("option " + quoted(option_name(*known)) + " takes no value");
  if (optopt != 0) throw UsageError("unknown option " + quoted(std::string("-") + char(optopt)));
  const std::string typed = word.substr(0, word.find('='));
  const std::vector<std::string> candidates = long_names_starting(specs, typed.substr(2));
  if (candidates.size() > 1) {
    std::string list;
    for (const std::string& n : candidates) list += (list.empty() ? "" : ", ") + n;
    throw UsageError("ambiguous option " + quoted(typed) + " (" + list + ")");
  }
  throw UsageError("unknown option " + quoted(typed));
}

}  // namespace

bool Arguments::has(int id) const {
  return std::any_of(options.begin(), options.end(), [id](const ParsedOption& o) { return o.id == id; });
}

std::string option_name(const OptionSpec& spec) {
  if (spec.long_name != nullptr) return std::string("--") + spec.long_name;
  return std::string("-") + spec.short_name;
}

Arguments parse_arguments(const std::vector<std::string>& args, std::span<const OptionSpec> specs) {
  // "-" first: operands come back in place, as code 1, whatever
  // POSIXLY_CORRECT says; ":" then: a missing value is told apart.
  std::string short_options = "-:";
  std::vector<option> long_options;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const OptionSpec& s = specs[i];
    const int has_value = s.value_name != nullptr ? required_argument : no_argument;
    if (s.short_name != '\0') {
      short_options += s.short_name;
      if (s.value_name != nullptr) short_options += ':';
    }
    if (s.long_name != nullptr) long_options.push_back({s.long_name, has_value, nullptr, code_of(s, i)});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.emplace_back("program");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  Arguments result;
  optind = 0;  // glibc: start afresh, as for a new program
  opterr = 0;  // the messages are ours
  for (;;) {
    const int c = getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), nullptr);
    if (c == -1) break;
    if (c == 1) {
      result.operands.emplace_back(optarg);
      continue;
    }
    if (c == '?' || c == ':') fail(c, specs, argv[static_cast<std::size_t>(optind - 1)]);
    for (std::size_t i = 0; i < specs.size(); ++i) {
      if (code_of(specs[i], i) != c) continue;
      ParsedOption parsed{specs[i].id, option_name(specs[i]), std::nullopt};
      if (specs[i].value_name != nullptr) parsed.value = optarg;
      result.options.push_back(std::move(parsed));
      break;
    }
  }
  for (int i = optind; i < argc; ++i) result.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  return result;
}

std::string options_help(std::span<const OptionSpec> specs) {
  std::vector<std::string> left;
  std::size_t width = 0;
  for (const OptionSpec& s : specs) {
    std::string l = "  ";
    l += s.short_name != '\0' ? std::string("-") + s.short_name : "  ";
    if (s.long_name != nullptr) l += std::string(s.short_name != '\0' ? ", " : "  ") + "--" + s.long_name;
    if (s.value_name != nullptr) l += std::string(" ") + s.value_name;
    width = std::max(width, l.size());
    left.push_back(std::move(l));
  }
  // A help text of several lines ("\n" between them) continues under the
  // first one.
  std::string text;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    text += left[i] + std::string(width + 2 - left[i].size(), ' ');
    for (const char* c = specs[i].help; *c != '\0'; ++c) {
      text += *c;
      if (*c == '\n') text += std::string(width + 2, ' ');
    }
    text += "\n";
  }
  return text;
}

}  // namespace ondrel::cli
