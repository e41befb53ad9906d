/*
 * Exports SendEmail under an unmangled C symbol whose type the assertion ties to SendEmailEntry.
 */
#include "app/EmailModule.h"

#include <type_traits>

#include "email/FvFormSendEmail.h"

extern "C" __attribute__((visibility("default"))) void KestrelonSendEmail(const QString& address) {
    kestrelon::SendEmail(address);
}

static_assert(std::is_same_v<decltype(KestrelonSendEmail), kestrelon::SendEmailEntry>);
