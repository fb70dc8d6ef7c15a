// Shared types of the option models: the base interface and the records of the settings model.
#pragma once

#include <cstdint>
#include <QDateTime>
#include <QString>

namespace fxn {

// The base of every option model interface.
class IFxnCliOptions {
public:
    virtual ~IFxnCliOptions() = default;
};

// One entry of a recent list: a display name, a path and, for projects, when it was last
// opened (invalid when not known).
struct TFxnCliOptionsSettingsRecentItem {
    QString name;
    QString path;
    QDateTime opened;
};

enum class TFxnCliOptionsResetStatus : std::uint8_t {
    rsRecentHistory,
    rsGeneralSettings,
    rsFormsDocksToolbars,
    rsCompilers,
    rsCustomPaths,
    rsKeyboardShortcuts,
    rsImporters,
    rsSyntaxHighlighter
};

// A set of reset groups: bit n for member n.
class TFxnCliOptionsResetStatusList {
public:
    void Include(TFxnCliOptionsResetStatus s) { bits_ |= Bit(s); }
    bool Contains(TFxnCliOptionsResetStatus s) const { return (bits_ & Bit(s)) != 0; }
    bool IsEmpty() const { return bits_ == 0; }
    std::uint8_t Bits() const { return bits_; }

private:
    static std::uint8_t Bit(TFxnCliOptionsResetStatus s) {
        return static_cast<std::uint8_t>(1u << static_cast<unsigned>(s));
    }
    std::uint8_t bits_ = 0;
};

}  // namespace fxn
