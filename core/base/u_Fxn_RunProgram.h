// Running an outside program that the user may stop while it runs (a build's compiler).
#pragma once

#include <functional>
#include <optional>
#include <QString>
#include <QStringConverter>
#include <QStringList>

namespace fxn {

// RunProgramAndWait (u_Fxn_Utils.h) that also asks aStopRequested about every 50 ms while the
// program runs (it may process pending events; an empty one is never asked): once it answers
// true the program's process group is killed, "The program was stopped before it ended." ends
// aOutput and the call answers false.
bool RunProgramAndWait(const QString& aWorkingFolder, const QString& aProgramPath,
                       const QStringList& aArguments, QString& aOutput,
                       std::optional<QStringConverter::Encoding> aEncoding,
                       const std::function<bool(int)>& aSuccessTest, int aTimeLimitMs,
                       const std::function<bool()>& aStopRequested);

}  // namespace fxn
