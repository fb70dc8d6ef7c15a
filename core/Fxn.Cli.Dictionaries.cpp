// The factory of the dictionary manager and the editor side of live spelling.
#include "core/Fxn.Cli.Dictionaries.h"

namespace fxn {

namespace {
TFxnDictionariesFactory gFactory = nullptr;
IFxnLiveSpellHost* gLiveSpellHost = nullptr;
}  // namespace

void SetDictionariesFactory(TFxnDictionariesFactory aFactory) {
    gFactory = aFactory;
}

std::unique_ptr<IFxnDictionaries> CreateDictionaries() {
    return gFactory ? gFactory() : nullptr;
}

void SetLiveSpellHost(IFxnLiveSpellHost* aHost) {
    gLiveSpellHost = aHost;
}

IFxnLiveSpellHost* GetLiveSpellHost() {
    return gLiveSpellHost;
}

}  // namespace fxn
