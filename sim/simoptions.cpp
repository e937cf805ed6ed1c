// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/simoptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace tqm::sim
{

namespace
{

// Only plain decimal digits are accepted, so signs, blanks and an empty text fail before strtoull
// runs. value is written only on success. Example: "0" passes with any max; "+5" and "5 " fail; a
// number beyond unsigned long long fails through ERANGE.
bool toCount(const std::string &text, std::uint64_t max, std::uint64_t &value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed > max)
        return false;
    value = parsed;
    return true;
}

// Only digits and dots are allowed, so negatives, exponents and blanks are refused. strtod must
// then consume the whole text, which rejects "1.2.3" (it stops at the second dot) and "." (nothing
// is consumed). value is assigned before these checks, so on false it may hold a rejected number;
// parseOptions reports the error anyway. Example: "0.25" passes and "3600.5" fails the upper
// bound.
bool toSeconds(const std::string &text, double &value)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value) && value <= 3600.0;
}

// "2,5,9": receiver numbers from 1.
bool toList(const std::string &text, std::vector<std::uint64_t> &values)
{
    // The list is cleared first, so a repeated option replaces the earlier list instead of adding
    // to it.
    values.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::uint64_t n = 0;
        // For the last item, comma is npos and substr takes the rest of the text. An empty item,
        // as in "2,,5" or with a trailing comma, fails in toCount; 0 and numbers above 100000 fail
        // as well. Duplicates are kept.
        if (!toCount(text.substr(start, comma - start), 100000, n) || n == 0)
            return false;
        values.push_back(n);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

} // namespace

ParsedOptions parseOptions(const std::vector<std::string> &arguments)
{
    // Each setter captures o by reference and writes straight into result.options, so values
    // parsed before an error stay set in the returned result.
    ParsedOptions result;
    Options &o = result.options;
    using Setter = std::function<std::string(const std::string &)>; // returns an error text
    const std::string countHint = "a whole number";
    // Each option that takes a value maps to a setter that checks and stores it and returns the
    // rest of an error sentence, empty on success; the loop below adds the option name in front
    // and the value after it.
    const std::map<std::string, Setter> valued = {
        {"--link",
         [&](const std::string &v) {
             // An empty path, such as one from "--link=", is refused; the comma expression stores
             // the path and yields an empty text.
             return v.empty() ? std::string("needs a path") : (o.link = v, std::string());
         }},
        {"--boot-delay",
         [&](const std::string &v) {
             return toSeconds(v, o.bootDelaySeconds) ? std::string()
                                                     : std::string("needs seconds from 0 to 3600");
         }},
        {"--total",
         [&](const std::string &v) {
             std::uint64_t n = 0;
             // 0 is accepted here, unlike the receiver and frame counts below.
             if (!toCount(v, 1000000, n))
                 return std::string("needs a whole number from 0 to 1000000");
             o.total = std::int64_t(n);
             return std::string();
         }},
        {"--image",
         [&](const std::string &v) {
             return v.empty() ? std::string("needs a path") : (o.imagePath = v, std::string());
         }},
        {"--image-format",
         [&](const std::string &v) {
             if (v == "hex")
                 o.imageFormat = ImageFormat::Hex;
             else if (v == "bin")
                 o.imageFormat = ImageFormat::Binary;
             else
                 return std::string("needs hex or bin");
             return std::string();
         }},
        {"--report",
         [&](const std::string &v) {
             return v.empty() ? std::string("needs a path") : (o.reportPath = v, std::string());
         }},
        {"--unplug-after",
         [&](const std::string &v) {
             // toCount writes o.unplugAfter directly, so 0 has to be refused afterwards; 0 keeps
             // its meaning of never only as the default.
             if (!toCount(v, UINT32_MAX, o.unplugAfter) || o.unplugAfter == 0)
                 return std::string("needs a whole number of frames from 1");
             return std::string();
         }},
        {"--receivers",
         [&](const std::string &v) {
             // The 100000 bound matches the one toList allows for receiver numbers.
             if (!toCount(v, 100000, o.receivers) || o.receivers == 0)
                 return std::string("needs a whole number of receivers from 1");
             return std::string();
         }},
        {"--between",
         [&](const std::string &v) {
             return toSeconds(v, o.betweenSeconds) ? std::string()
                                                   : std::string("needs seconds from 0 to 3600");
         }},
        {"--chatty",
         [&](const std::string &v) {
             // Only the number itself is checked; parseOptions does not compare it with
             // --receivers.
             if (!toCount(v, 100000, o.chatty) || o.chatty == 0)
                 return std::string("needs the number of a receiver from 1");
             return std::string();
         }},
        {"--chatter",
         [&](const std::string &v) {
             return toSeconds(v, o.chatterSeconds) ? std::string()
                                                   : std::string("needs seconds from 0 to 3600");
         }},
        {"--fail",
         [&](const std::string &v) {
             // --fail and --pull follow toList's rules: numbers from 1 to 100000, separated by
             // commas.
             return toList(v, o.failing) ? std::string()
                                         : std::string("needs receiver numbers from 1, separated by commas");
         }},
        {"--fail-total",
         [&](const std::string &v) {
             std::uint64_t n = 0;
             if (!toCount(v, 1000000, n))
                 return std::string("needs a whole number from 0 to 1000000");
             o.failTotal = std::int64_t(n);
             return std::string();
         }},
        {"--pull",
         [&](const std::string &v) {
             return toList(v, o.pulled) ? std::string()
                                        : std::string("needs receiver numbers from 1, separated by commas");
         }},
        {"--flood",
         [&](const std::string &v) {
             // 0 is allowed and means no flood; the upper bound is the only limit checked.
             return toCount(v, 1000000000, o.flood)
                        ? std::string()
                        : std::string("needs a whole number from 0 to 1000000000");
         }},
    };
    // Flags take no value; "-h" is the only short name and the only spelling with one dash.
    const std::map<std::string, bool *> flags = {{"--exit-after-end", &o.exitAfterEnd},
                                                 {"--silent", &o.silent},
                                                 {"--help", &o.help},
                                                 {"-h", &o.help},
                                                 {"--version", &o.version}};

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        // Only arguments starting with "--" are split at the first "=", so "--total=80" becomes
        // the name "--total" and the value "80", while "-h=1" stays whole and is reported as an
        // unknown option. The value may be empty, as in "--link=", and may itself contain further
        // "=" signs.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            hasValue = true;
        }
        // A flag given a value, such as "--silent=1", is an error rather than being ignored.
        if (const auto flag = flags.find(name); flag != flags.end()) {
            if (hasValue) {
                result.error = "option '" + name + "' takes no value";
                return result;
            }
            *flag->second = true;
            continue;
        }
        const auto setter = valued.find(name);
        if (setter == valued.end()) {
            // Arguments starting with "-" are called unknown options and anything else an
            // unexpected argument, since no positional arguments are taken.
            result.error = name.rfind("-", 0) == 0 ? "unknown option '" + name + "'"
                                                   : "unexpected argument '" + name + "'";
            return result;
        }
        if (!hasValue) {
            // The next argument is taken as the value whatever it looks like, so "--link --silent"
            // sets the link to "--silent".
            if (i + 1 >= arguments.size()) {
                result.error = "option '" + name + "' needs a value";
                return result;
            }
            value = arguments[++i];
        }
        // Example: "--total x" gives "option '--total' needs a whole number from 0 to 1000000, got
        // 'x'". Options are applied in order, so when one is repeated the last value wins.
        if (const std::string problem = setter->second(value); !problem.empty()) {
            result.error = "option '" + name + "' " + problem + ", got '" + value + "'";
            return result;
        }
    }
    // This is checked after all arguments, so --pull and --unplug-after may come in either order.
    // The loop returns at the first error and --help does not stop it, so a bad option is reported
    // even when --help is also given.
    if (!o.pulled.empty() && o.unplugAfter == 0)
        result.error = "option '--pull' needs --unplug-after, the frames after which the cable is pulled";
    return result;
}

std::string usageText()
{
    // The text is a raw string literal, so its line breaks and indentation are printed as written.
    // The option names and defaults in it are plain text, not taken from the tables in
    // parseOptions, so a changed option or default must be changed here as well.
    return R"(Usage: tqm5150-sim [OPTION]...
A simulated TQM5150 receiver on a pseudo-terminal: point the upgrade console's serial port at
the link (TQM5150_COM1=/tmp/tqm5150-com1) and rehearse an upgrade without hardware.

It powers on --boot-delay seconds after the console first opened the port and sends its start-up
text; "y" starts download mode; it checks every frame, rebuilds the memory image and answers
after the last ";" so that a clean upgrade totals exactly 77 characters. On exit (Ctrl-C,
SIGTERM, or --exit-after-end) it writes the image and prints a summary.

Options:
  --link PATH           symlink to the pseudo-terminal (default /tmp/tqm5150-com1); an existing
                        symlink is replaced, any other file is left alone and the start fails
  --boot-delay SECONDS  from the console's first opening of the port to the start-up text
                        (default 1, fractions allowed)
  --total N             characters to send in all since power-on for a clean upgrade (default 77)
  --image PATH          on exit, write the memory image rebuilt from the frames to PATH
  --image-format FMT    hex: Intel HEX, type 02 segment records, 16-byte data records, CR LF
                        (default; the console can send it back as a map file)
                        bin: flat binary from the lowest to the highest written address, gaps
                        filled with FF hex
  --report PATH         on exit, write the summary as JSON to PATH
  --exit-after-end      exit once the answer after the end marker has been sent and read
                        (the console closed the port, or 1 s passed); with --receivers, the
                        last receiver's
Receivers in a row (a service desk's shelf):
  --receivers N         play N receivers one after another: each powers off 1 s after its end
                        answer went out, and --between seconds later the next one powers on
                        (start-up text after --boot-delay); --image PATH writes PATH.1, PATH.2 ...
  --between SECONDS     the pause between one receiver's power-off and the next one's power-on
                        (default 5; a sender waiting for a quiet line needs it longer than that)
  --chatty K            receiver K keeps talking after its upgrade: a short status line every
                        0.25 s for --chatter seconds (default 5), from 1.5 s after its end answer,
                        before it powers off
  --chatter SECONDS     how long the chatty receiver talks
  --fail K[,K...]       these receivers answer a clean upgrade with --fail-total characters in
                        all (default 80), which the sender judges a failure
  --fail-total N        the characters a --fail receiver says in all (default 80)
  --pull K[,K...]       these receivers' cable is pulled after --unplug-after frames: the line is
                        hung up and comes back about 1 s later, the receiver is taken away (powered
                        off), and --between seconds later the next one powers on; the other
                        receivers are not unplugged
Fault modes:
  --unplug-after N      hang the line up after N valid frames; about 1 s later a new
                        pseudo-terminal appears behind the same link, still powered on (no
                        start-up text), so that a repeated upgrade totals the target again
  --flood N             send N extra characters right after the start-up text
  --silent              never send anything
  -h, --help            show this help and exit
  --version             show the version and exit

Exit status: 0 on success (also on SIGINT and SIGTERM), 1 on a run-time failure (no
pseudo-terminal, link path taken by a file, image or report not written), 2 on a bad option.
)";
}

} // namespace tqm::sim
