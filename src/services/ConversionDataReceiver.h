// Receives the attribution service's conversion data on "AppsFlyerTrackerCallbacks". The game
// does nothing with the data; the receiver only notes its arrival in the debug log.
#pragma once
#include <string>

#include "platform/Behaviour.h"

namespace ps {

class ConversionDataReceiver : public Behaviour {
public:
    ConversionDataReceiver();

    /// The install's conversion data, as JSON text.
    void OnConversionData(const std::string& json);
    /// The service could not deliver the data.
    void OnConversionDataFail(const std::string& error);
};

}  // namespace ps
