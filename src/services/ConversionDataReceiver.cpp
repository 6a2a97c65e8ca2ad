/*
 * Turns the service's two messages into outbox records with a log line each. The constructor binds
 * the message names to the handlers, so they are reached by name on the object that carries this
 * behaviour.
 */
#include "services/ConversionDataReceiver.h"

#include "platform/Log.h"
#include "platform/Outbox.h"
#include "services/AppsFlyerBase.h"
#include "platform/services/AttributionSdk.h"

namespace ps {

ConversionDataReceiver::ConversionDataReceiver() {
    Expose(AttributionSdk::kConversionDataMessage, &ConversionDataReceiver::OnConversionData);
    Expose(AttributionSdk::kConversionFailMessage, &ConversionDataReceiver::OnConversionDataFail);
}

// The data names the campaign that brought the install; it stays out of the log.
void ConversionDataReceiver::OnConversionData(const std::string& json) {
    Outbox::Append(AppsFlyerBase::kOutboxSource, AppsFlyerBase::kConversionDataEvent, nullptr, {{"data", json}});
    // Only the length is logged, so an answer of 120 characters shows as "(120 bytes)".
    Log::Write("-- AppsFlyer conversion data received (" + std::to_string(json.size()) + " bytes)");
}

void ConversionDataReceiver::OnConversionDataFail(const std::string& error) {
    // Unlike the data, the error text goes both to the outbox and, in full, to the log.
    Outbox::Append(AppsFlyerBase::kOutboxSource, AppsFlyerBase::kConversionFailEvent, nullptr, {{"error", error}});
    Log::Write("-- AppsFlyer conversion data failed: " + error);
}

}  // namespace ps
