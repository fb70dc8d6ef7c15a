// A command-line grammar (a global command, named commands, their options and actions) and the
// parser that runs the actions for the process arguments.
#pragma once

#include <functional>
#include <memory>
#include <QString>
#include <QStringList>
#include <vector>

namespace fxn::cmdline {

struct OptionDef {
    QString longName;  // empty for an unnamed option
    QString shortName;
    QString helpText;
    bool takesValue = true;  // false: a switch (Boolean option)
    bool required = false;
    bool allowMultiple = false;
    bool hidden = false;
    // The short name is matched only as written: "V" (version) beside "v" (verbose, variable).
    bool shortNameCaseSensitive = false;
    // For single-value options: what a repeat must share to replace an earlier value (for
    // "<build>:<value>" options, the build name). Unset: every repeat replaces the value.
    std::function<QString(const QString&)> repeatKey;
    // Text options receive the value; switches receive it converted to a Boolean.
    std::function<void(const QString&)> textAction;
    std::function<void(bool)> switchAction;
};

struct CommandDef {
    QString name;  // empty for the global command
    QString alias;
    QString description;
    QString helpText;
    QString usage;
    bool visible = true;
    // Bare words in order; the last one, when it allows multiple values, takes all the rest.
    std::vector<OptionDef> unnamedOptions;
    std::vector<OptionDef> namedOptions;

    OptionDef& AddOption(OptionDef option);
    OptionDef& AddUnnamedOption(OptionDef option);
    // The option whose long or short name equals the name, compared without regard to case
    // (a case-sensitive short name only as written).
    const OptionDef* FindOption(const QString& name) const;
    // The option whose case-sensitive short name is exactly the name.
    const OptionDef* FindExactOption(const QString& name) const;
};

struct ParseResult {
    QString command;  // the selected command's registered name, or empty
    // Each error ends with where it was found: "(argument 3, after the command word "build")".
    QStringList errors;
    // Options given more than once that take one value: the last occurrence wins.
    QStringList warnings;
    bool HasErrors() const { return !errors.isEmpty(); }
    // Every error line, each ended by a line break.
    QString ErrorText() const;
};

// Converts a switch value: true for "True", "T", "+", "Yes", "Y", "On", "Enable", "Enabled",
// "1", "-1" and the empty text; false for "False", "F", "-", "No", "N", "Off", "Disable",
// "Disabled", "0" (all without regard to case); raises "Invalid value, not boolean" otherwise.
bool SwitchValue(const QString& value);

class Registry {
public:
    Registry();
    CommandDef& Global() { return *global_; }
    CommandDef& AddCommand(CommandDef command);
    // The named command, compared without regard to case; nullptr for an empty or unknown name.
    const CommandDef* FindCommand(const QString& name) const;
    void SetSeparator(const QString& separator) { separator_ = separator; }

    // Examines every argument (after the program name), runs the actions, collects errors. The
    // argument "--" ends the options: every later argument is a bare word.
    ParseResult Parse(const QStringList& arguments) const;

    // " %s %s": command names padded to 19, then the description; visible commands sorted by name.
    QStringList CommandLines() const;
    // " %s %s %s": "-long" padded to 13, "(-short)" padded to 5, help; unnamed options first,
    // then named ones sorted by long name; hidden options skipped.
    static QStringList OptionLines(const CommandDef& command);

private:
    std::unique_ptr<CommandDef> global_;
    std::vector<std::unique_ptr<CommandDef>> commands_;
    QString separator_ = QStringLiteral("=");
};

}  // namespace fxn::cmdline
