// The remoting contract between the program and the project server, declared once as data:
// library "FxnServer", its three services with their operations in contract order, the types
// they carry and the typed errors. The server's dispatcher and the client's proxies are both
// built from FxnServerLibrary().
#pragma once

#include "platform/remoting/Contract.h"

namespace fxn {

namespace contract {
inline constexpr char kLibraryName[] = "FxnServer";
inline constexpr char kLibraryId[] = "{ECB657D8-5D18-47F8-9A61-33AE08D14DC5}";
inline constexpr char kNamespace[] = "Folionix";
inline constexpr char kServiceFxn5[] = "Fxn.RO.Service.Fxn5";
inline constexpr char kServiceLogin[] = "Fxn.RO.Service.Login";
inline constexpr char kServiceProjects[] = "Fxn.RO.Service.Projects";
}  // namespace contract

// Kinds of lockable resources.
enum class FxnResourceType : std::uint32_t { LibraryItem = 0, Topic = 1 };

// The contract, built on first use and kept for the life of the process.
const remoting::LibraryDecl& FxnServerLibrary();

// Typed errors of the contract. They cross the boundary by class name; the too-old error also
// carries VersionToUseToMigrate.
FXN_DECLARE_REMOTE_EXCEPTION(EFxnServerException, remoting::EROException);
FXN_DECLARE_REMOTE_EXCEPTION(EFxnProjectFileIsReadOnlyException, EFxnServerException);
FXN_DECLARE_REMOTE_EXCEPTION(EFxnProjectFileDoesntExistException, EFxnServerException);
FXN_DECLARE_REMOTE_EXCEPTION(EFxnProjectFormatIsUnknownException, EFxnServerException);
FXN_DECLARE_REMOTE_EXCEPTION(EFxnProjectIsLockedException, EFxnServerException);
FXN_DECLARE_REMOTE_EXCEPTION(EFxnProjectIsTooNewException, EFxnServerException);
FXN_DECLARE_REMOTE_EXCEPTION(EFxnProjectNeedsMigrationException, EFxnServerException);

class EFxnProjectIsTooOldException : public EFxnServerException {
public:
    EFxnProjectIsTooOldException(const QString& message, std::int32_t versionToUseToMigrate = 0)
        : EFxnServerException(message), VersionToUseToMigrate(versionToUseToMigrate) {}
    QString ClassName() const override { return QStringLiteral("EFxnProjectIsTooOldException"); }
    [[noreturn]] void Raise() const override { throw *this; }
    std::vector<remoting::Field> PublishedFields() const override;
    void AssignFields(const std::vector<remoting::Field>& fields) override;

    std::int32_t VersionToUseToMigrate = 0;
};

}  // namespace fxn
