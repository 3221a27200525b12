/*
 * Prints the program's banner and its usage text to a stream the caller chooses. Both functions
 * send each line through put_line, which adds the newline and flushes, so the texts here carry no
 * line ends of their own. The version and build account come in as macros, while the sound library
 * is asked for its version when the banner is printed.
 */
#include <sndfile.h>

#include <string>

#include "driver/options.hpp"
#include "cli/text_lines.hpp"

namespace ondrel {

using cli::put_line;

void print_banner(std::ostream& out) {
  put_line(out, "ondrel: resonance model analysis");
  // __DATE__ is "Mmm dd yyyy" (day padded with a blank) and __TIME__
  // "hh:mm:ss": the build stamp in the form the banner shows.
  put_line(out, std::string("version: ") + ONDREL_VERSION + " (compiled by " + ONDREL_BUILD_USER +
                    " on " + __DATE__ + " " + __TIME__ + ")");
  put_line(out, "");
  // The std::string comes first so that + joins text; two bare character pointers could not be
  // added.
  put_line(out, std::string("sound file IO using ") + sf_version_string() +
                    ", by Erik de Castro Lopo and contributors");
  put_line(out, "which is free software under the GNU Lesser General Public License (LGPL)");
  put_line(out, "");
}

void print_usage(std::ostream& out, const std::string& program, bool full) {
  put_line(out, "Usage: " + program +
                    " -S <input> -P <preset> -O <codes> [-i<iter>] [-q] [-v] <output>");
  // The short form serves a start without arguments, the full one -h; both share the usage line
  // above and the blank line below.
  if (!full) {
    put_line(out, "or -h for help");
  } else {
    static constexpr const char* help[] = {
        "",
        "Output file paths will be constructed by appending ",
        "  .<iter>.<suffix> to <output>, where <iter> is the 0-based iteration and",
        "  <suffix> is one of FIL.sdif, FOF.sdif, ll, or max",
        "",
        "-S<path> or -S <path>: path to input sound file",
        "-P<path> or -P <path>: path to Tesselon preset",
        "-O<codes> or -O <codes>: selects output(s) based on characters in <code>",
        "  for each format, an uppercase letter means a file will be created after each",
        "  iteration, whereas a lowercase one means only the final result will be output",
        "  i or I: FIL SDIF format (FIL.sdif extension)",
        "  l or L: lisp format (ll extension)",
        "  m or M: max format (max extension)",
        "  o or O: FOF SDIF format (FOF.sdif extension)",
        "-i<iter> or -i <iter>: number of iterations",
        "-q: suppresses all messages except errors",
        "-v: verbose messages",
    };
    // The table needs no count or end marker: a line added to the array is printed as well.
    for (const char* line : help) put_line(out, line);
  }
  put_line(out, "");
}

}  // namespace ondrel
