#pragma once
// What only a development build has: the reference service's certificate to trust and the
// test hooks (mock capture devices, the automation socket). A release build has neither.

namespace fw::gtk {

extern const bool kDevBuild;
extern const char* const kDevCertificatePem;  // empty in a release build

}  // namespace fw::gtk
