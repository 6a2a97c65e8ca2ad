#include "services/ConversionDataReceiver.h"

#include "platform/Log.h"
#include "platform/services/AttributionSdk.h"

namespace ps {

ConversionDataReceiver::ConversionDataReceiver() {
    Expose(AttributionSdk::kConversionDataMessage, &ConversionDataReceiver::OnConversionData);
    Expose(AttributionSdk::kConversionFailMessage, &ConversionDataReceiver::OnConversionDataFail);
}

// The data names the campaign that brought the install; it stays out of the log.
void ConversionDataReceiver::OnConversionData(const std::string& json) {
    Log::Write("-- AppsFlyer conversion data received (" + std::to_string(json.size()) + " bytes)");
}

void ConversionDataReceiver::OnConversionDataFail(const std::string& error) {
    Log::Write("-- AppsFlyer conversion data failed: " + error);
}

}  // namespace ps
