/*
 * Turns the text of a scenario into a list of checked commands in order of time, without running
 * any of them. Each line is split into words, its time stamp is read, its command is looked up in
 * a table, and its arguments are compared with the kinds the table gives. Parsing ends at the
 * first bad line, so mistakes of form show before a run begins. Conditions that depend on the
 * simulator's state, such as whether a dataref exists, are left to the code that runs the
 * commands.
 */
#include "Scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace standin
{

namespace
{

// Argument kinds: n number, i integer, o on/off, s any word. Arguments after `required` are optional.
struct Syntax
{
    // One letter for each argument position, so its length is also the greatest number of
    // arguments unless the command is variadic.
    std::string kinds;
    size_t required;
    bool variadic = false;  // the last kind repeats
    // Added to the messages about a wrong count, kind or word.
    const char* usage;
};

const std::map<std::string, Syntax>& Commands()
{
    // Built on the first call and shared afterwards. Its keys are the known commands, so a new
    // command needs an entry here as well as a branch where commands are run.
    static const std::map<std::string, Syntax> table = {
        {"version", {"ii", 1, false, "version XPLANE_VERSION [SDK_VERSION]"}},
        {"screen", {"ii", 2, false, "screen WIDTH HEIGHT"}},
        {"terrain", {"s", 1, false, "terrain METRES|none"}},
        {"set", {"ss", 2, false, "set DATAREF[INDEX] VALUE[,VALUE...]"}},
        {"define", {"sss", 2, false, "define DATAREF int|float|double|int[N]|float[N] [VALUE]"}},
        {"unset", {"s", 1, false, "unset DATAREF"}},
        {"watch", {"s", 1, true, "watch DATAREF [DATAREF ...]"}},
        {"plugin", {"ss", 2, false, "plugin SIGNATURE NAME"}},
        {"ai_held", {"o", 1, false, "ai_held on|off"}},
        {"position", {"nnnnnn", 3, false, "position LAT LON ALT_FT [HEADING [PITCH ROLL]]"}},
        {"attitude", {"nnn", 3, false, "attitude PITCH ROLL HEADING"}},
        {"fly", {"nnn", 3, false, "fly GROUNDSPEED_KT TRACK_DEG VERTICAL_SPEED_FPM"}},
        {"ground", {"o", 1, false, "ground on|off"}},
        {"com1", {"s", 1, false, "com1 FREQ (122.800 or 122800)"}},
        {"com2", {"s", 1, false, "com2 FREQ"}},
        {"com1_standby", {"s", 1, false, "com1_standby FREQ"}},
        {"com2_standby", {"s", 1, false, "com2_standby FREQ"}},
        {"transponder", {"is", 1, false, "transponder CODE [off|standby|on|alt|test|MODE]"}},
        {"ident", {"o", 0, false, "ident [on|off]"}},
        {"lights", {"so", 2, false, "lights beacon|landing|nav|strobe|taxi on|off"}},
        {"gear", {"s", 1, false, "gear up|down"}},
        {"engines", {"ino", 3, false, "engines COUNT THROTTLE on|off"}},
        {"reverser", {"o", 1, false, "reverser on|off"}},
        {"flaps", {"n", 1, false, "flaps RATIO"}},
        {"speedbrake", {"n", 1, false, "speedbrake RATIO"}},
        {"replay", {"o", 1, false, "replay on|off"}},
        {"menu", {"s", 1, true, "menu TITLE [SUBTITLE ...]"}},
        {"message", {"sis", 2, false, "message FROM_SIGNATURE NUMBER [TEXT]"}},
        {"mouse", {"sii", 3, false, "mouse down|drag|up|move X Y"}},
        {"wheel", {"iiii", 4, false, "wheel X Y WHEEL CLICKS"}},
        {"key", {"sii", 1, false, "key CHAR [FLAGS [VIRTUAL_KEY]]"}},
        {"disable", {"", 0, false, "disable"}},
        {"enable", {"", 0, false, "enable"}},
        {"observe", {"", 0, false, "observe"}},
        {"end", {"", 0, false, "end"}},
    };
    return table;
}

bool IsNumber(const std::string& s)
{
    // strtod stops at the first character it cannot use, so "12x" fails because the end is not
    // reached. Infinity and NaN parse, but are refused by isfinite.
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(d);
}

bool IsInteger(const std::string& s)
{
    // A fraction such as "12.5" fails because strtol stops at the point. The size of the number is
    // not checked here.
    char* end = nullptr;
    std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end == s.c_str() + s.size();
}

bool IsOnOff(const std::string& s) { return s == "on" || s == "off" || s == "1" || s == "0"; }

// Splits a line into words; "double quotes" group words with blanks, \" is a quote inside them.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error)
{
    size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ' || line[i] == '\t')
        {
            ++i;
            continue;
        }
        std::string word;
        // A quote opens a group only at the start of a word; inside an unquoted word it is an
        // ordinary character.
        if (line[i] == '"')
        {
            ++i;
            bool closed = false;
            while (i < line.size())
            {
                // This test must come before the one for a closing quote, or an escaped quote
                // would end the word. A backslash before anything else is kept as it is.
                if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"')
                {
                    word += '"';
                    i += 2;
                }
                else if (line[i] == '"')
                {
                    closed = true;
                    ++i;
                    break;
                }
                else
                {
                    word += line[i++];
                }
            }
            if (!closed)
            {
                error = "unterminated quote";
                return false;
            }
        }
        else
        {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        }
        // Reached for "" too, so an empty quoted word counts as an argument.
        words.push_back(word);
    }
    return true;
}

bool CheckArgs(const std::string& command, const std::vector<std::string>& args, std::string& error)
{
    // at() throws for an unknown command, so the caller has to look the command up first, as
    // ParseScenario does.
    const Syntax& syn = Commands().at(command);
    size_t max = syn.variadic ? SIZE_MAX : syn.kinds.size();
    if (args.size() < syn.required || args.size() > max)
    {
        // Gives "1 or more" for watch, "2" for screen and "3 to 6" for position.
        std::string count = syn.variadic ? std::to_string(syn.required) + " or more"
                            : syn.required == syn.kinds.size()
                                ? std::to_string(syn.required)
                                : std::to_string(syn.required) + " to " + std::to_string(syn.kinds.size());
        error = "'" + command + "' takes " + count + " argument(s); usage: " + syn.usage;
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i)
    {
        // Arguments past the last letter use that last letter, which is how a variadic command
        // repeats it. With no kinds the subtraction would wrap, but the count check has then
        // refused every argument and the loop does not run.
        char kind = syn.kinds[std::min(i, syn.kinds.size() - 1)];
        const std::string& a = args[i];
        bool ok =
            kind == 's' || (kind == 'n' && IsNumber(a)) || (kind == 'i' && IsInteger(a)) || (kind == 'o' && IsOnOff(a));
        if (!ok)
        {
            // Kind s accepts any word, so only the other three need a name here.
            const char* what = kind == 'n' ? "a number" : kind == 'i' ? "an integer" : "on or off";
            error = "argument " + std::to_string(i + 1) + " of '" + command + "' ('" + a + "') is not " + what +
                    "; usage: " + syn.usage;
            return false;
        }
    }
    // Word choices.
    auto oneOf = [&](const std::string& a, std::initializer_list<const char*> choices) {
        for (const char* c : choices)
            if (a == c)
                return true;
        error = "'" + a + "' is not a choice of '" + command + "'; usage: " + syn.usage;
        return false;
    };
    // The table can give only one kind per argument, so a choice between a number and a word is
    // marked s and settled here.
    if (command == "terrain" && args[0] != "none" && !IsNumber(args[0]))
    {
        error = "terrain takes a height in metres or none";
        return false;
    }
    if ((command == "com1" || command == "com2" || command == "com1_standby" || command == "com2_standby") &&
        !IsNumber(args[0]))
    {
        error = "'" + args[0] + "' is not a frequency (122.800 or 122800)";
        return false;
    }
    // From here each command has at most one check left, so its result can be returned directly.
    if (command == "gear")
        return oneOf(args[0], {"up", "down"});
    if (command == "lights")
        return oneOf(args[0], {"beacon", "landing", "nav", "strobe", "taxi"});
    if (command == "mouse")
        return oneOf(args[0], {"down", "drag", "up", "move"});
    // An integer mode passes without a look at the word list; any other text must be one of the
    // five words.
    if (command == "transponder" && args.size() > 1 && !IsInteger(args[1]))
        return oneOf(args[1], {"off", "standby", "on", "alt", "test"});
    // The size is in bytes, so a character that takes several bytes in UTF-8 is refused.
    if (command == "key" && args[0].size() != 1)
    {
        error = "key takes one character";
        return false;
    }
    return true;
}

}  // namespace

bool IsInteractive(const std::string& command)
{
    static const std::set<std::string> interactive = {"menu",    "message", "mouse",   "wheel", "key",
                                                      "disable", "enable",  "observe", "end"};
    return interactive.count(command) > 0;
}

bool ParseScenario(const std::string& text, const std::string& fileName, std::vector<ScenarioLine>& out,
                   std::string& error)
{
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line))
    {
        ++lineNo;
        // getline leaves the carriage return of a CRLF file in place, where it would become part
        // of the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Returns false so that a caller can set the message and leave in one statement. It reads
        // line and lineNo by reference, as they are at the time of the call.
        auto fail = [&](const std::string& why) {
            error = fileName + ":" + std::to_string(lineNo) + ": " + why + "\n  " + line;
            return false;
        };
        // Skipped lines have already been counted, so messages keep the file's own numbering. A #
        // further along a line is an ordinary character.
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::vector<std::string> words;
        std::string why;
        if (!SplitWords(line, words, why))
            return fail(why);
        // The line is not blank, so there is at least one word to look at.
        if (words[0].rfind("t=", 0) != 0 || !IsNumber(words[0].substr(2)))
            return fail("a line starts with a time stamp such as t=1.5");
        double t = std::strtod(words[0].c_str() + 2, nullptr);
        if (t < 0)
            return fail("the time stamp is negative");
        if (words.size() < 2)
            return fail("no command after the time stamp");
        ScenarioLine sl;
        sl.time = t;
        sl.lineNo = lineNo;
        sl.command = words[1];
        sl.args.assign(words.begin() + 2, words.end());
        sl.text = line;
        if (!Commands().count(sl.command))
            return fail("unknown command '" + sl.command + "'");
        if (!CheckArgs(sl.command, sl.args, why))
            return fail(why);
        // Lines are appended to what the caller passed in, and after a failure the good lines
        // before the bad one remain there.
        out.push_back(std::move(sl));
    }
    // The file may list times in any order. A stable sort keeps lines with equal times in file
    // order, so a "define" at t=0 still comes before the "set" that follows it.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScenarioLine& a, const ScenarioLine& b) { return a.time < b.time; });
    return true;
}

}  // namespace standin
