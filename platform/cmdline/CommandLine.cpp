// A command-line grammar and its parser.
#include "platform/cmdline/CommandLine.h"

#include <algorithm>
#include <stdexcept>

namespace fxn::cmdline {

namespace {

// Errors raised by option actions carry a message; anything with what() will do.
QString MessageOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Takes off one outer pair at most. The two ends need not be the same kind of quote, and a lone
// quote character stays because the text is shorter than two.
QString StripQuotes(const QString& value) {
    if (value.size() >= 2) {
        const QChar f = value.front(), l = value.back();
        const bool fq = f == QLatin1Char('"') || f == QLatin1Char('\'');
        const bool lq = l == QLatin1Char('"') || l == QLatin1Char('\'');
        if (fq && lq) return value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

// The reference points into a vector and becomes invalid once another named option is added, so
// finish setting up one option before adding the next.
OptionDef& CommandDef::AddOption(OptionDef option) {
    namedOptions.push_back(std::move(option));
    return namedOptions.back();
}

OptionDef& CommandDef::AddUnnamedOption(OptionDef option) {
    unnamedOptions.push_back(std::move(option));
    return unnamedOptions.back();
}

const OptionDef* CommandDef::FindOption(const QString& name) const {
    const QString lower = name.toLower();
    // The first option in order of registration that matches by either name wins, so an earlier
    // short name can hide a later long one.
    for (const OptionDef& o : namedOptions) {
        if (o.longName.toLower() == lower) return &o;
        if (o.shortName.isEmpty()) continue;
        if (o.shortNameCaseSensitive ? o.shortName == name : o.shortName.toLower() == lower)
            return &o;
    }
    return nullptr;
}

// Parse asks this before FindOption, which lets "V" and "v" live side by side.
const OptionDef* CommandDef::FindExactOption(const QString& name) const {
    for (const OptionDef& o : namedOptions)
        if (o.shortNameCaseSensitive && o.shortName == name) return &o;
    return nullptr;
}

QString ParseResult::ErrorText() const {
    QString text;
    for (const QString& e : errors) text += e + QLatin1Char('\n');
    return text;
}

bool SwitchValue(const QString& value) {
    static const char* const yes[] = {"true",   "t",       "+", "yes", "y", "on",
                                      "enable", "enabled", "1", "-1",  ""};
    static const char* const no[] = {"false", "f",       "-",        "no", "n",
                                     "off",   "disable", "disabled", "0"};
    const QString v = value.toLower();
    for (const char* y : yes)
        if (v == QLatin1String(y)) return true;
    for (const char* n : no)
        if (v == QLatin1String(n)) return false;
    // Parse catches this inside runAction and turns it into an error line for the argument.
    throw std::invalid_argument("Invalid value, not boolean");
}

// The global command exists from the start, as Global and Parse dereference it without a check.
Registry::Registry() : global_(std::make_unique<CommandDef>()) {}

CommandDef& Registry::AddCommand(CommandDef command) {
    // Each command has its own allocation, so references returned earlier stay valid as the list
    // grows.
    commands_.push_back(std::make_unique<CommandDef>(std::move(command)));
    return *commands_.back();
}

const CommandDef* Registry::FindCommand(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (const auto& c : commands_)
        if (c->name.compare(name, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

// Errors are collected and the loop goes on, so one run reports all bad arguments. Actions run as
// their arguments are met, which means those before an error have already taken effect.
ParseResult Registry::Parse(const QStringList& arguments) const {
    ParseResult result;
    const CommandDef* current = global_.get();
    // Index of the next unnamed option to fill. It restarts when a command word is found, because
    // the command has its own list.
    std::size_t bareWords = 0;
    std::vector<std::pair<const OptionDef*, QString>> seen;  // single-value options given so far

    int position = 0;
    bool optionsEnded = false;
    // An error with where it was found: the argument's place, counted from 1 after the program
    // name, and the command whose options were looked at.
    auto located = [&](const QString& error) {
        // Reads position and current at the time of the call, so errors after a command word name
        // that command.
        QString where = QStringLiteral("argument %1").arg(position);
        if (current != global_.get())
            where += QStringLiteral(", after the command word \"%1\"").arg(current->name);
        result.errors << QStringLiteral("%1 (%2)").arg(error, where);
    };

    // Anything derived from std::exception that an action throws becomes an error line here and
    // does not end the parse.
    auto runAction = [&](const OptionDef& option, const QString& nameAsWritten,
                         const QString& value, bool hasValue) {
        try {
            if (option.takesValue) {
                if (option.textAction) option.textAction(value);
            } else {
                // A bare "-v" means true, while "-v=off" goes through SwitchValue and gives false.
                const bool b = hasValue ? SwitchValue(value) : true;
                if (option.switchAction) option.switchAction(b);
            }
        } catch (const std::exception& e) {
            located(QStringLiteral("Error setting option : %1 to %2 : %3")
                        .arg(nameAsWritten, value, MessageOf(e)));
        }
    };

    for (const QString& arg : arguments) {
        // Counted before empty arguments are skipped, so the reported place matches what was
        // typed.
        ++position;
        if (arg.isEmpty()) continue;
        // Only the first "--" is swallowed; a second one is an ordinary bare word.
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        int prefix = 0;
        if (optionsEnded)
            prefix = 0;
        else if (arg.startsWith(QLatin1String("--")))
            prefix = 2;
        else if (arg.startsWith(QLatin1Char('-')) || arg.startsWith(QLatin1Char('@')))
            prefix = 1;
        if (prefix == 0) {
            // A command is looked for only while none is selected, so later words that happen to
            // equal a command name are plain values.
            if (current == global_.get()) {
                if (const CommandDef* cmd = FindCommand(arg)) {
                    current = cmd;
                    bareWords = 0;
                    result.command = cmd->name;
                    continue;
                }
            }
            // The last unnamed option may take every further bare word (a list of files).
            const std::vector<OptionDef>& unnamed = current->unnamedOptions;
            const bool takesRest = !unnamed.empty() && unnamed.back().allowMultiple;
            if (bareWords < unnamed.size() || takesRest) {
                // With two unnamed options of which the last takes the rest, the words a, b and c
                // get the indexes 0, 1 and 1.
                const OptionDef& option = unnamed[std::min(bareWords++, unnamed.size() - 1)];
                runAction(option, option.longName, arg, true);
            } else {
                located(QStringLiteral("Unknown option : ") + arg);
            }
            continue;
        }
        const QString rest = arg.mid(prefix);
        // Splits at the first separator only: "-o=a=b" gives the name "o" and the value "a=b".
        const int sep = rest.indexOf(separator_);
        const QString name = sep < 0 ? rest : rest.left(sep);
        const bool hasValue = sep >= 0;
        const QString value = hasValue ? StripQuotes(rest.mid(sep + separator_.size())) : QString();
        // A name written exactly as a case-sensitive option wins over the case-blind names.
        const OptionDef* option = current->FindExactOption(name);
        // Both exact lookups come before the case-blind ones. A global case-sensitive "V" is
        // therefore found for "-V" even if the selected command has an option "v".
        if (!option && current != global_.get()) option = global_->FindExactOption(name);
        if (!option) option = current->FindOption(name);
        if (!option && current != global_.get()) option = global_->FindOption(name);
        if (!option) {
            located(QStringLiteral("Unknown command line option : ") + arg);
            continue;
        }
        // "-o", "-o=" and an empty pair of quotes after the separator are all treated as a missing
        // value, and the action is not run.
        if (option->takesValue && value.isEmpty()) {
            located(QStringLiteral("Option [%1] expected a following %2<value> but none was found")
                        .arg(name, separator_));
            continue;
        }
        if (!option->allowMultiple) {
            // With a repeatKey that returns the part before the colon, "a:1" and "b:2" differ,
            // while "a:1" and "a:3" share a key and give a warning.
            std::pair<const OptionDef*, QString> key{
                option, option->repeatKey ? option->repeatKey(value) : QString()};
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                result.warnings << QStringLiteral(
                                       "Option [%1] given more than once: the last value is used")
                                       .arg(name);
            else
                seen.push_back(std::move(key));
        }
        // Runs for repeats as well; the last value wins because its action runs last.
        runAction(*option, name, value, hasValue);
    }
    return result;
}

QStringList Registry::CommandLines() const {
    std::vector<const CommandDef*> visible;
    for (const auto& c : commands_)
        if (c->visible) visible.push_back(c.get());
    // Sorts pointers, so the registration order that FindCommand relies on is untouched.
    std::stable_sort(visible.begin(), visible.end(), [](const CommandDef* a, const CommandDef* b) {
        return a->name.compare(b->name, Qt::CaseInsensitive) < 0;
    });
    QStringList lines;
    // leftJustified pads but does not cut, so a longer name pushes its description to the right.
    // Passing both texts to one arg() call keeps a "%1" inside a description as written.
    for (const CommandDef* c : visible)
        lines << QStringLiteral(" %1 %2").arg(c->name.leftJustified(19), c->description);
    return lines;
}

QStringList Registry::OptionLines(const CommandDef& command) {
    std::vector<const OptionDef*> named;
    for (const OptionDef& o : command.namedOptions)
        if (!o.hidden) named.push_back(&o);
    // Named options are sorted for the reader, while the unnamed ones below keep their order
    // because it is the order they are typed in.
    std::stable_sort(named.begin(), named.end(), [](const OptionDef* a, const OptionDef* b) {
        return a->longName.compare(b->longName, Qt::CaseInsensitive) < 0;
    });
    QStringList lines;
    auto line = [&](const OptionDef& o) {
        // For "output" and "o" this gives "-output" padded to 13 characters, then "(-o)" padded to
        // 5, then the help text.
        lines << QStringLiteral(" %1 %2 %3")
                     .arg((QLatin1Char('-') + o.longName).leftJustified(13),
                          (QStringLiteral("(-") + o.shortName + QLatin1Char(')')).leftJustified(5),
                          o.helpText);
    };
    for (const OptionDef& o : command.unnamedOptions)
        if (!o.hidden) line(o);
    for (const OptionDef* o : named) line(*o);
    return lines;
}

}  // namespace fxn::cmdline
